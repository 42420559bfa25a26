// check: a framing and record report of files read as one type.
#include <iostream>

#include "analysis/archive_reading.h"
#include "cli/archive_output.h"
#include "cli/auto_type.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/terminal_progress.h"
#include "detect/record_check.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

constexpr const char* kCheckHead =
    "Usage: tallyscope-cli check --type T [OPTIONS] PATH...\n"
    "\n"
    "Reads each PATH (a file, or every regular file of a folder) as record file type T and\n"
    "reports the framing and the records: records read, bytes left over at the end, for block\n"
    "files the blocks skipped and why and the blocks whose BlockLength is not where their\n"
    "records end, and per column the values outside what its decoding expects (bad digit\n"
    "nibbles or filler, implausible times and dates, codes out of range, control bytes in\n"
    "text), each with the first examples: file, record number, file offset, bytes in hex.\n"
    "Numbers padded with filler nibbles, and times left unset (all zero or all 0xFF), are\n"
    "legal.\n";

constexpr const char* kCheckTail =
    "With --archive, the files are also judged together, per type (with --type auto each\n"
    "file is detected on its own, and files without a clear type are passed over), ordered by\n"
    "their first call: gaps and repeats in the sequence numbers (from, to, how many, and the\n"
    "records around them), records held twice (the same bytes, or the same call: start,\n"
    "calling and called number, duration), and files whose time ranges overlap or that are\n"
    "listed out of time order. --json writes that report as one JSON object.\n"
    "\n"
    "Exit status: 0 nothing is wrong, 1 something is (or an input cannot be read, or with\n"
    "--archive a file is passed over), 2 a usage error.\n";

// The caller passes both forms, so they may include a verb or a possessive, as in "1 block ends"
// and "2 blocks end". Zero takes the plural.
std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Writes the lowest eight bits as two digits: 26 gives 1 from its upper four bits and 10 from its
// lower four, so "0x1A". Higher bits are dropped.
std::string hexByte(std::uint64_t value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string("0x") + kHex[(value >> 4) & 15] + kHex[value & 15];
}

// Prints one summary line for the file, then an indented line for each kind of block trouble whose
// count is above zero. A file without such trouble takes a single line.
void printFile(const FileCheck& file) {
    std::cout << file.path << ": " << plural(file.records, "record", "records");
    if (file.blockFile) {
        std::cout << " in " << plural(file.blocks.blocks, "block", "blocks");
    }
    // Only one ending is reported: left-over bytes take precedence over a last line without its
    // line end.
    if (file.leftOver > 0) {
        std::cout << ", " << plural(file.leftOver, "byte", "bytes") << " left over at the end";
    } else if (file.lastLineShort) {
        std::cout << ", the last line without its line end";
    } else {
        std::cout << ", no bytes left over";
    }
    std::cout << "\n";
    const BlockSkips& skips = file.blocks;
    if (skips.emptyBlocks > 0) {
        std::cout << "  " << plural(skips.emptyBlocks, "block", "blocks")
                  << " empty (BlockLength 20 or less, zeros after it)\n";
    }
    if (skips.shortLength > 0) {
        std::cout << "  " << plural(skips.shortLength, "block", "blocks")
                  << " skipped: BlockLength 20 or less with record bytes after it\n";
    }
    if (skips.unknownKind > 0) {
        std::cout << "  " << plural(skips.unknownKind, "block ends", "blocks end")
                  << " early at a record kind without a length (first " +
                         hexByte(skips.firstUnknownKind) + ")\n";
    }
    if (skips.crossing > 0) {
        std::cout << "  " << plural(skips.crossing, "block ends", "blocks end")
                  << " early at a record that would cross the block's end\n";
    }
    if (skips.wrongLength > 0) {
        std::cout << "  " << plural(skips.wrongLength, "block's", "blocks'")
                  << " records end elsewhere than BlockLength says (first: block "
                  << skips.firstWrongLength << ", BlockLength " << skips.firstWrongLengthSays
                  << ", records end at " << skips.firstWrongLengthEnd << ")\n";
    }
    // Block numbers count from 0 here, so the number times the block size is the file offset:
    // block 3 starts three block sizes into the file.
    if (skips.hasProblem()) {
        std::cout << "  first such block: " << skips.firstProblemBlock << " (offset "
                  << skips.firstProblemBlock * BlockFormat::kBlockSize << ")\n";
    }
}

// Prints the files, then the faulty columns with their examples, then a verdict with the totals.
// The entry must be the one the report was made with, because the column numbers in the report
// index its titles.
void printReport(const CheckReport& report, const CatalogueEntry& entry) {
    std::uint64_t leftOver = 0;
    for (const FileCheck& file : report.files) {
        printFile(file);
        // The total of left-over bytes is added up here from the files, while records and flagged
        // records come ready from the report.
        leftOver += file.leftOver;
    }
    if (!report.columns.empty()) {
        std::cout << "Columns with values outside what their decoding expects:\n";
    }
    for (const ColumnFaults& column : report.columns) {
        // Titles are indexed from 0, but the number shown counts from 1, so index 0 is printed as
        // column 1.
        std::cout << "  " << entry.titles[column.column] << " (column " << column.column + 1
                  << "): " << plural(column.count, "value", "values") << "\n";
        for (const FaultExample& example : column.examples) {
            // An example names its file by position in this report's own list, so it cannot be
            // looked up in another report.
            std::cout << "    " << report.files[example.file].path << " record " << example.record
                      << ", offset " << example.offset << ": " << example.hex << " ("
                      << example.reason << ")\n";
        }
    }
    std::cout << (report.clean() ? "No fault found: " : "Faults found: ")
              << plural(report.records, "record", "records") << " in "
              << plural(report.files.size(), "file", "files") << ", "
              << plural(report.flaggedRecords, "record", "records") << " flagged, "
              << plural(leftOver, "byte", "bytes") << " left over.\n";
}

// Checks the files together and prints either the JSON object alone or the text: one report per
// group, then the archive part. Only the two file errors become messages here; other exceptions
// pass to the caller.
int runArchiveCheck(const DecodeOptions& options, bool json) {
    ArchiveCheckOptions archive;
    archive.paths = options.paths;
    // A null entry leaves the choice to the archive check, file by file, so the groups in the
    // result may differ in type.
    archive.entry = options.autoType ? nullptr : options.entry;
    archive.context = options.context;
    archive.byteOrderGiven = options.byteOrderGiven;
    archive.threads = options.threads;
    try {
        TerminalProgress progress(0);
        const ArchiveCheckResult result = checkArchive(archive, &progress);
        // The progress line is cleared before the report is printed, since both may share a
        // terminal. If an exception leaves the block instead, the progress object is destroyed
        // before the handler prints its message.
        progress.clear();
        if (json) {
            printArchiveJson(std::cout, result);
        } else {
            for (const ArchiveGroup& group : result.groups) {
                // Each group brings its own entry, because the column titles depend on the type
                // the group was read as.
                printReport(group.check, *group.entry);
            }
            printArchiveText(std::cout, result);
        }
        // The verdict covers the whole archive result and is the same for text and JSON.
        return result.clean() ? kExitOk : kExitFailure;
    } catch (const FileOpenError& error) {
        printError(error.what());
    } catch (const FileReadError& error) {
        printError(error.what());
    }
    return kExitFailure;
}

}  // namespace

// Takes one of two paths after parsing. With --archive the files go to runArchiveCheck();
// otherwise they are all opened as one type, indexed and checked. The status is 0 only when the
// report is clean, so faults found and unreadable inputs both give 1.
int runCheck(const std::vector<std::string>& args) {
    DecodeOptions options;
    bool archive = false;
    bool json = false;
    CommandLine line("check", kCheckHead, kCheckTail);
    addTypeOption(line, options);
    addReadingOptions(line, options);
    line.add({0, "archive", "", "also judge the files together (see below)",
              [&archive](const std::string&) -> std::optional<std::string> {
                  archive = true;
                  return std::nullopt;
              }});
    line.add({0, "json", "", "with --archive: the report as one JSON object",
              [&json](const std::string&) -> std::optional<std::string> {
                  json = true;
                  return std::nullopt;
              }});
    if (auto status = line.parse(args, options.paths)) {
        return *status;
    }
    if (auto status = finishTypeOption(line, options)) {
        return *status;
    }
    if (json && !archive) {
        return usageError(line.command(), "--json goes with --archive");
    }
    if (archive) {
        // These are the checks of resolveType() without its detection step. That step settles a
        // single type for all inputs, while an archive may mix types and has each file detected on
        // its own.
        if (!options.entry && !options.autoType) {
            return usageError(line.command(), "check needs --type");
        }
        if (options.paths.empty()) {
            return usageError(line.command(), "check needs at least one PATH");
        }
        return runArchiveCheck(options, json);
    }
    // From here on options.entry is set: it was given, or detection filled it in. The code below
    // dereferences it without a further test.
    if (auto status = resolveType(line, options)) {
        return *status;
    }
    // Opening and checking each have their own progress. The first starts with a total of 0, as
    // the byte count comes from the index that is only now being built.
    TerminalProgress indexing(0);
    OpenResult opened =
        openPaths(*options.entry, options.paths, &indexing, BlockIndexing::Checkpoints);
    indexing.clear();
    // The index is used only once the error has been ruled out.
    if (opened.error) {
        printError(*opened.error);
        return kExitFailure;
    }
    try {
        TerminalProgress progress(opened.index->byteCount());
        const CheckReport report = checkIndex(*opened.index, options.context, &progress);
        progress.clear();
        printReport(report, *options.entry);
        return report.clean() ? kExitOk : kExitFailure;
    } catch (const FileOpenError& error) {
        printError(error.what());
    } catch (const FileReadError& error) {
        printError(error.what());
    }
    return kExitFailure;
}

}  // namespace tallyscope
