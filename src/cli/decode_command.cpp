// decode: record files and folders into one table, in the format asked.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <new>
#include <sstream>
#include <variant>

#include "cli/auto_type.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/mixed_decode.h"
#include "cli/rejects_option.h"
#include "cli/standard_descriptors.h"
#include "cli/standard_input.h"
#include "cli/terminal_progress.h"
#include "export/index_row_source.h"
#include "export/listed_row_source.h"
#include "export/masked_rows.h"
#include "export/named_rows.h"
#include "export/prefetched_rows.h"
#include "export/row_adapters.h"
#include "export/sqlite_export.h"
#include "export/xlsx_export.h"
#include "reader/file_error.h"
#include "reader/file_remainder.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

constexpr const char* kDecodeHead =
    "Usage: tallyscope-cli decode --type T [OPTIONS] PATH...\n"
    "\n"
    "Decodes each PATH (a file, or every regular file of a folder, sorted by name; - for\n"
    "standard input) with the record file type T, in the order given, into one table.\n"
    "With --type auto over files of several types, --output names a folder that gets one\n"
    "output per type (INDEX-ENTRY.csv, ...); a file of no clear type is named and skipped.\n";

constexpr const char* kDecodeTail =
    "Exit status: 0 success, 1 an input cannot be opened or the output cannot be written\n"
    "(or xlsx cells were cut, unless --allow-truncation), 2 a usage error.\n";

// Counts the records read for the progress line, and names standard input "-".
template <typename Source>
class CountingSource : public RowSource {
  public:
    // Holds references only: the rows, the progress line and the input must outlive this object.
    CountingSource(Source& rows, TerminalProgress& progress, const StandardInput& input)
        : rows_(rows), progress_(progress), input_(input) {}
    bool next(Row& row) override {
        const bool more = rows_.next(row);
        // Updated after the call that finds no more rows as well, so the last figure shown is the
        // final count.
        progress_.setRecords(rows_.rowsRead());
        return more;
    }
    RecordOrigin origin() const override {
        RecordOrigin origin = rows_.origin();
        // Standard input is read through a path that StandardInput supplies; rows from it are
        // reported under "-", as the user typed it.
        if (input_.isStandardInput(origin.file)) {
            origin.file = kStandardInputName;
        }
        return origin;
    }
    const CatalogueEntry* entry() const override { return rows_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.rowCount(); }

  private:
    Source& rows_;
    TerminalProgress& progress_;
    const StandardInput& input_;
};

// Warns of each file whose end forms no record, and of each file without a record: a cut file
// or the wrong type.
void warnOfLeftovers(const RecordIndex& index, const StandardInput& input) {
    // These are warnings: they change neither the table nor the exit status. A file without any
    // record gets one message, not a second one about its trailing bytes: 40 bytes without a
    // record give "holds no record of this type (40 bytes)", and 0 bytes give "is empty".
    for (const IndexedFile& file : index.files()) {
        const std::uint64_t left = trailingBytes(index.entry(), file);
        const std::string name = input.shown(file.path);
        if (file.rowCount == 0) {
            printError(name + ": " +
                       (file.size == 0 ? std::string("is empty")
                                       : "holds no record of this type (" +
                                             std::to_string(file.size) + " bytes)"));
        } else if (left > 0) {
            printError(name + ": " + std::to_string(left) + " bytes at the end form no record");
        }
    }
}

// `appended` is set by the sqlite paths alone, and `cut` by those that go through exportGrid().
// The titles are kept because --columns may have dropped or reordered them, so a cut cell's column
// cannot be looked up in the entry's own titles.
struct Written {
    std::optional<AppendSummary> appended;
    CutCells cut;
    std::vector<std::string> cutTitles;  // the titles written, which the cut cells' column names
};

// Writes the table; returns the append counts for --append. `wholeIndex` says that `rows` are
// every record of `index` in file order, which csv, xml, html and jsonl then decode on many
// threads.
Written writeTable(const DecodeOptions& options, const RecordIndex& index,
                   const std::optional<std::vector<std::size_t>>& columns,
                   TerminalProgress& progress, RowSource& decoded, bool wholeIndex,
                   const StandardInput& input, const Masking* masking, const CodeNames* codeNames) {
    const ExportOptions exporting = exportOptions(options);
    // The rows pass through up to three optional wrappers: masking, then code names, then column
    // selection. Masking and names were prepared for the entry's full record, so the selection has
    // to come last. Each wrapper refers to the one beneath it, which is why they all live in this
    // function until the writing is done.
    std::optional<MaskedRows> masked;
    if (masking) {
        masked.emplace(decoded, *masking);
    }
    RowSource& unnamed = masked ? static_cast<RowSource&>(*masked) : decoded;
    std::optional<NamedRows> named;
    if (codeNames) {
        named.emplace(unnamed, *codeNames);
        wholeIndex = false;  // names are put in row by row, on this thread
    }
    RowSource& rows = named ? static_cast<RowSource&>(*named) : unnamed;
    // Built even when no columns were asked for; it then has an empty list and goes unused,
    // because `chosen` bypasses it.
    SelectedColumns selected(rows, columns.value_or(std::vector<std::size_t>{}));
    RowSource& chosen = columns ? static_cast<RowSource&>(selected) : rows;
    const std::vector<std::string> titles =
        columns ? selected.titles(index.entry().titles) : index.entry().titles;
    Written written;
    // An existing database is added to in place, without an Output and its commit(). When the file
    // does not exist yet, --append falls through and creates it like any new sqlite output.
    // `options.output` is set here because checkDecodeOptions() ties --append to sqlite and sqlite
    // to --output.
    if (options.append && ::access(options.output->c_str(), F_OK) == 0) {
        checkTarget(*options.output, index.identities());
        PrefetchedRows prefetched(chosen);
        written.appended = appendSqlite(titles, prefetched, *options.output, &progress);
        return written;
    }
    std::unique_ptr<Output> out;
    if (options.output) {
        out = std::make_unique<FileOutput>(*options.output, index.identities());
    } else {
        if (wasClosedAtStart(STDOUT_FILENO)) {
            // Its descriptor is /dev/null now: writing there would be a silent loss.
            throw WriteError("(standard output)", std::strerror(EBADF));
        }
        out = std::make_unique<DescriptorOutput>(STDOUT_FILENO, "(standard output)");
    }
    // An output that is not a regular file skips this branch and goes through exportGrid() at the
    // end.
    if (exporting.format == ExportFormat::Sqlite && out->regularFile()) {
        // Written here rather than by exportGrid for the counts of records skipped.
        // Decoded on a thread of their own while this one inserts.
        PrefetchedRows prefetched(chosen);
        const AppendSummary summary =
            writeSqlite(titles, prefetched, *out->regularFile(), out->name(), &progress);
        // Reached only if writeSqlite() returned, so an exception on the way leaves the output
        // uncommitted.
        out->commit();
        // A fresh database reports counts only when they tell something: 100 distinct records
        // without --append give no "records added" line, but a single skipped duplicate does.
        if (options.append || summary.alreadyPresent > 0) {
            written.appended = summary;
        }
        return written;
    }
    // This path reads the index itself and bypasses the whole chain of row sources. What the
    // wrappers would have done must therefore be passed in the job: columns, masking, the progress
    // count and "-" for standard input. Code names have no place in it, which is why they cleared
    // wholeIndex above. A new wrapper needs the same care: pass its work in the job or clear the
    // flag.
    if (wholeIndex && decodesInParallel(exporting.format)) {
        const std::string documentTitle = options.output.value_or("-");
        IndexExport job;
        job.options = exporting;
        job.columns = columns;
        job.documentTitle = documentTitle;
        job.threads = options.threads;
        job.progress = &progress;
        job.rowsWritten = [&progress](std::uint64_t count) { progress.setRecords(count); };
        job.masking = masking;
        job.fileName = [&input](std::string_view path) {
            return input.isStandardInput(path) ? std::string_view(kStandardInputName) : path;
        };
        exportIndex(index, options.context, titles, *out, job);
        return written;
    }
    if (exporting.format == ExportFormat::Xlsx) {
        PrefetchedRows prefetched(chosen);
        written.cut = exportGrid(exporting, titles, prefetched, *out, options.output.value_or("-"),
                                 &progress);
        written.cutTitles = titles;
        return written;
    }
    // The remaining cases are written row by row through the wrappers, such as csv with --where,
    // --sort or --names.
    written.cut =
        exportGrid(exporting, titles, chosen, *out, options.output.value_or("-"), &progress);
    written.cutTitles = titles;
    return written;
}

}  // namespace

// Each step returns a status when the command has to end there and nullopt to go on.
// finishTypeOption() must run before anything uses the entry, since it adds the types of the
// --layout files and looks the type up again.
int runDecode(const std::vector<std::string>& args) {
    DecodeOptions options;
    CommandLine line("decode", kDecodeHead, kDecodeTail);
    addDecodeOptions(line, options);
    if (auto status = line.parse(args, options.paths)) {
        return *status;
    }
    if (auto status = checkRejectsTarget(line, options)) {
        return *status;
    }
    if (auto status = finishTypeOption(line, options)) {
        return *status;
    }
    // With --type auto the mixed decoder gets the first say. If it returns no status,
    // resolveType() settles one type for all the paths and the ordinary decode follows.
    if (options.autoType && !options.paths.empty()) {
        if (auto status = decodeMixedTypes(line, options)) {
            return *status;
        }
    }
    if (auto status = resolveType(line, options)) {
        return *status;
    }
    return decodeAs(line, options);
}

// Expects options.entry to be set and options.paths not to be empty: both are used here without a
// test. Options, query and column list are checked before the inputs are opened, so mistakes in
// them end with status 2 and no output is touched.
int decodeAs(const CommandLine& line, DecodeOptions& options) {
    if (auto error = checkDecodeOptions(options)) {
        return usageError(line.command(), *error);
    }
    ParsedQuery query;
    if (auto error = parseQuery(*options.entry, options.query, query)) {
        return usageError(line.command(), *error);
    }
    std::optional<std::vector<std::size_t>> columns;
    // The list is parsed only now because titles and ranges refer to the entry. The variant holds
    // either the message of a usage error or the positions; with no list `columns` stays unset,
    // which means all titles.
    if (options.columns) {
        auto parsed = parseColumnList(*options.columns, options.entry->titles, options.entry);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            return usageError(line.command(), *error);
        }
        columns = std::get<std::vector<std::size_t>>(parsed);
    }
    std::optional<CodeNames> codeNames;
    if (options.names) {
        codeNames = layoutCodeNames(*options.entry);
        // Names from the file go into the same object as those from the layout, after them. A file
        // that cannot be opened or used ends with status 1, unlike a wrong option, which gives 2.
        if (options.namesFile) {
            try {
                std::ifstream in(*options.namesFile, std::ios::binary);
                if (!in) {
                    throw std::runtime_error("Cannot open file " + *options.namesFile);
                }
                std::ostringstream text;
                // With an empty file this sets failbit on `text`, which does no harm: str() still
                // returns an empty string.
                text << in.rdbuf();
                addNamesFile(*options.entry, *options.namesFile, text.str(), *codeNames);
            } catch (const std::runtime_error& error) {
                printError(error.what());
                return kExitFailure;
            }
        }
    }
    std::optional<Masking> masking;
    if (auto status = prepareMasking(line, options.mask, maskColumns(*options.entry),
                                     options.entry->text, masking)) {
        return *status;
    }

    TerminalProgress indexing(0, !options.quiet);
    StandardInput input;
    // A copy, because options.paths must keep the "-" that is tested again after opening, while
    // openPaths() needs the real path.
    std::vector<std::string> paths = options.paths;
    try {
        for (std::string& path : paths) {
            if (path == kStandardInputName) {
                path = input.path(&indexing);
            }
        }
    } catch (const std::runtime_error& error) {
        printError(error.what());
        return kExitFailure;
    }
    // Sorted records are read in any order, so a block file then needs every record's place;
    // records read in file order (all, or those --where keeps) are found by walking its blocks.
    const BlockIndexing blockIndexing =
        options.query.sort.empty() ? BlockIndexing::Checkpoints : BlockIndexing::EachRecord;
    OpenResult opened = openPaths(*options.entry, paths, &indexing, blockIndexing);
    indexing.clear();
    if (opened.error) {
        printError(*opened.error);
        return kExitFailure;
    }
    const RecordIndex& index = *opened.index;
    // The status would otherwise name the path opened in place of standard input.
    if (options.paths.back() == kStandardInputName) {
        opened.status = fileStatus(index.rowCount(), std::string(kStandardInputName));
    }
    warnOfLeftovers(index, input);
    std::optional<RowList> picked;  // unset: every record in file order
    // Being unset is different from being empty: an empty list means that no record matched and
    // writes a table without records, while unset writes them all and permits decoding on many
    // threads.
    if (options.query.any()) {
        try {
            TerminalProgress progress(0, !options.quiet);
            picked = queryRows(index, options.context, query, &progress);
            progress.clear();
        } catch (const std::length_error& error) {
            printError(error.what());
            return kExitFailure;
        }
    }
    Written written;
    try {
        // The byte total suits a read of the whole index. Picked records are a part of it or come
        // in another order, so the progress line gets 0 there.
        TerminalProgress progress(picked ? 0 : index.byteCount(), !options.quiet);
        // Generic because the two sources below have different types and CountingSource is a
        // template over them. `counting` lives as long as the call, which is enough since
        // writeTable() finishes its work before returning.
        const auto write = [&](auto& rows) {
            CountingSource counting(rows, progress, input);
            written = writeTable(options, index, columns, progress, counting, !picked, input,
                                 masking ? &*masking : nullptr, codeNames ? &*codeNames : nullptr);
        };
        if (picked) {
            ListedRowSource<RowNumber> rows(index, options.context, *picked, &progress);
            write(rows);
        } else {
            IndexRowSource rows(index, options.context, &progress);
            write(rows);
        }
        progress.clear();
    } catch (const WriteError& error) {
        printError(error.what());
        return kExitFailure;
    } catch (const FileReadError& error) {
        printError(error.what());
        return kExitFailure;
    } catch (const std::bad_alloc&) {
        // From the SQLite writers, which write by name: the database stays as it was.
        printError("Cannot write file " + options.output.value_or("(standard output)") +
                   ": out of memory");
        return kExitFailure;
    } catch (const MaskError& error) {
        printError(error.what());
        return kExitFailure;
    }
    // Reached only once the table has been written, as each failure above has already returned. A
    // failure here leaves the table in place but ends the command with its own status, before the
    // summary lines.
    if (const int status = writeRejectsFile(index, options); status != kExitOk) {
        return status;
    }
    if (!options.quiet) {
        std::cerr << opened.status << "\n";
        // With --sort alone all records are picked, so "N of N records shown" would say nothing;
        // the line appears only when a condition could have left some out.
        if (picked && (!query.where.empty() || !query.callWhere.empty())) {
            std::cerr << picked->size() << " of " << index.rowCount() << " records shown\n";
        }
        if (written.appended) {
            std::cerr << written.appended->added << " records added, "
                      << written.appended->alreadyPresent << " already present\n";
        }
    }
    if (written.cut.count > 0) {
        // Said even with --quiet: the workbook lacks part of what the records hold.
        printError(
            *options.output + ": " + describeCutCells(written.cut, written.cutTitles) +
            (options.allowTruncation ? "" : "; give --allow-truncation to accept cut cells"));
        // The writing is over by now, so --allow-truncation decides only the exit status and
        // whether the hint is added, not what the workbook holds.
        return options.allowTruncation ? kExitOk : kExitFailure;
    }
    return kExitOk;
}

}  // namespace tallyscope
