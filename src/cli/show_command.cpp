// show: one record laid open, field by field, with a hex dump of its bytes.
#include <cstdio>
#include <iostream>
#include <limits>

#include "cli/auto_type.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "privacy/masked_record.h"
#include "reader/hex_dump.h"
#include "reader/layout_listing.h"
#include "reader/open_commands.h"
#include "reader/record_anatomy.h"

namespace tallyscope {
namespace {

constexpr const char* kShowHead =
    "Usage: tallyscope-cli show --type T --record N [OPTIONS] PATH...\n"
    "\n"
    "Shows record N (counted from 1, across the PATHs in the order given, as decode numbers\n"
    "its rows) field by field: column, title, offset and size in the record, the bytes in\n"
    "hex and the decoded text, tab-separated; then what the columns that have a note mean\n"
    "(column, title, note); then a hex dump of the whole record.\n";

constexpr const char* kShowTail =
    "Exit status: 0 success, 1 an input cannot be opened or has no record N, 2 a usage "
    "error.\n";

// The layout's notes, after the fields so that their lines keep their columns.
void printNotes(const RecordAnatomy& record, const std::vector<std::string>& notes) {
    // The heading waits for the first note that is not empty, so a record without notes prints no
    // empty table.
    bool any = false;
    // Stops at the shorter of the two lists, as the notes need not be as many as the fields. The
    // printed number is c + 1, the same one the field table gives that column.
    for (std::size_t c = 0; c < record.fields.size() && c < notes.size(); ++c) {
        if (notes[c].empty()) {
            continue;
        }
        if (!any) {
            std::cout << "\nColumn\tTitle\tNote\n";
            any = true;
        }
        std::cout << c + 1 << '\t' << record.fields[c].title << '\t' << notes[c] << '\n';
    }
}

void printRecord(const RecordAnatomy& record, const std::vector<std::string>& notes,
                 const std::vector<bool>& hidden) {
    std::cout << "Record " << record.row + 1 << ": " << record.path << ", offset "
              << record.fileOffset << ", " << record.bytes.size() << " bytes";
    // `kind` is read without a test of its own, so a record that has a block must have a kind too.
    if (record.block) {
        char kind[8];
        // Two hex digits with leading zeros, so 10 prints as 0x0A. That takes five bytes with the
        // terminator and fits the buffer.
        std::snprintf(kind, sizeof kind, "0x%02X", unsigned{*record.kind});
        std::cout << ", block " << *record.block << ", kind " << kind;
    }
    std::cout << "\n\nColumn\tTitle\tOffset\tSize\tBytes\tText\n";
    for (std::size_t c = 0; c < record.fields.size(); ++c) {
        const FieldAnatomy& field = record.fields[c];
        std::cout << c + 1 << '\t' << field.title << '\t';
        // A field without an offset has no bytes of its own to show. Dashes fill Offset and Size
        // and the Bytes column stays empty, so the text still falls in the sixth column.
        if (field.offset) {
            std::cout << *field.offset << '\t' << field.size << '\t'
                      << maskedHexBytes(record, field, hidden);
        } else {
            std::cout << "-\t-\t";
        }
        std::cout << '\t' << field.text << '\n';
    }
    printNotes(record, notes);
    // The dump shows the same bytes as the field table, so it has to be given the same `hidden`
    // flags, or it would reveal what the table masks.
    std::cout << '\n' << maskedHexDump(record, hidden);
}

}  // namespace

int runShow(const std::vector<std::string>& args) {
    DecodeOptions options;
    // 0 stands for "not given"; the option refuses 0, so the two cannot be confused.
    std::uint64_t record = 0;
    CommandLine line("show", kShowHead, kShowTail);
    addTypeOption(line, options);
    addReadingOptions(line, options);
    addMaskOptions(line, options.mask);
    line.add({'r', "record", "N", "the record to show, counted from 1",
              [&record](const std::string& v) -> std::optional<std::string> {
                  char* end = nullptr;
                  const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
                  // strtoull takes a minus sign and wraps the value round, hence the test of the
                  // first character. The end test refuses trailing text such as "12x". A number
                  // too large for the type becomes the largest value and is caught later by the
                  // row count.
                  if (v.empty() || *end != '\0' || v[0] == '-' || n == 0) {
                      return "--record takes a record number from 1, not '" + v + "'";
                  }
                  record = n;
                  return std::nullopt;
              }});
    if (auto status = line.parse(args, options.paths)) {
        return *status;
    }
    if (auto status = finishTypeOption(line, options)) {
        return *status;
    }
    if (options.autoType) {
        if (auto status = resolveType(line, options)) {
            return *status;
        }
    }
    // Everything below dereferences options.entry, so this test has to stay ahead of the masking
    // and the opening.
    if (!options.entry) {
        return usageError(line.command(), "show needs --type");
    }
    if (record == 0) {
        return usageError(line.command(), "show needs --record");
    }
    if (options.paths.empty()) {
        return usageError(line.command(), "show needs at least one PATH");
    }
    // Stays empty when no masking is set up, and the masking step further down is then skipped.
    std::optional<Masking> masking;
    if (auto status = prepareMasking(line, options.mask, maskColumns(*options.entry),
                                     options.entry->text, masking)) {
        return *status;
    }
    const OpenResult opened =
        openPaths(*options.entry, options.paths, nullptr, BlockIndexing::Checkpoints);
    if (opened.error) {
        printError(*opened.error);
        return kExitFailure;
    }
    const std::uint64_t count = opened.index->rowCount();
    // Record numbers start at 1, so with 10 rows number 10 is the last valid one. It is passed on
    // as row 9, and printRecord adds the 1 back.
    if (record > count) {
        printError("there is no record " + std::to_string(record) + ": the input holds " +
                   std::to_string(count));
        return kExitFailure;
    }
    std::optional<RecordAnatomy> anatomy =
        inspectRecord(*opened.index, record - 1, options.context);
    // The count comes from the opened index, so a record within range can still fail to be read.
    if (!anatomy) {
        printError("Cannot read record " + std::to_string(record) +
                   ": its file is shorter than when it was opened");
        return kExitFailure;
    }
    // Left empty without masking; otherwise filled by maskRecordAnatomy and handed to both the
    // field table and the hex dump.
    std::vector<bool> hidden;
    if (masking) {
        RowMasker masker(*masking);
        try {
            // Runs before anything is printed, so a masking error ends the command without showing
            // any part of the record.
            hidden = maskRecordAnatomy(*anatomy, masker);
        } catch (const MaskError& error) {
            printError(error.what());
            return kExitFailure;
        }
    }
    printRecord(*anatomy, titleLayoutOf(*options.entry).meanings().notes, hidden);
    return kExitOk;
}

}  // namespace tallyscope
