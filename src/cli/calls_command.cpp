// calls: one row per record with the same columns whatever the type, files of mixed types
// each read as its own.
#include <unistd.h>

#include <charconv>
#include <iostream>
#include <memory>

#include "calls/call_query.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/layout_files.h"
#include "cli/terminal_progress.h"
#include "detect/catalogue_match.h"
#include "export/call_rows.h"
#include "export/parallel_export.h"
#include "privacy/call_masker.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

using OptionError = std::optional<std::string>;

constexpr const char* kCallsHead =
    "Usage: tallyscope-cli calls [--type T|auto|LIST] [OPTIONS] PATH...\n"
    "\n"
    "Writes one row per record of each PATH (a file, or every regular file of a folder), with\n"
    "the same columns whatever the record file type: file, record, entry, start, end,\n"
    "duration, answered, calling, called, dialled, connected, trunk_in, trunk_out, cause, fee,\n"
    "sequence, call_id, problems. Times are ISO 8601 without a zone, the duration in seconds;\n"
    "a value the type has no field for is empty. With --type auto (the default) each file is\n"
    "detected on its own; a file that no type clearly fits is named and skipped.\n";

constexpr const char* kCallsTail =
    "Conditions and sort keys name a value with @: @start, @end, @duration, @answered,\n"
    "@calling, @called, @dialled, @connected, @trunk_in, @trunk_out, @cause, @fee, @sequence,\n"
    "@call_id. Times compare as date-times (@start>=2025-03-01), durations and fees as\n"
    "numbers (@duration>60).\n"
    "\n"
    "Exit status: 0 success, 1 a file was skipped, an input cannot be read or the output\n"
    "cannot be written, 2 a usage error.\n";

// Holds the options mostly as typed. Format and thread count are checked while parsing, but type,
// columns, conditions and sort keys stay text until runCalls() resolves them. An empty format
// means it is picked from the output name, and an empty output means standard output. The reading
// member also carries the mask options.
struct CallsOptions {
    std::string type = "auto";
    std::vector<std::string> layoutFiles;
    std::optional<ExportFormat> format;
    std::optional<std::string> output;
    std::optional<std::string> columns;
    std::vector<std::string> where;
    std::optional<std::string> sort;
    bool titleRow = true;
    bool byteOrderMark = false;
    bool quiet = false;
    DecodeOptions reading;  // --byte-order and --today
    unsigned threads = availableCores();
};

// "auto", one type, or a list of types "0,8,13".
std::optional<std::string> chooseEntries(const std::string& text, std::vector<int>& entries) {
    // An empty list is how auto is passed on, so it has to be cleared before the early return.
    entries.clear();
    if (text == "auto") {
        return std::nullopt;
    }
    const bool list = text.find(',') != std::string::npos;
    std::size_t begin = 0;
    // Walks the comma-separated items. For "0,8,13" the item starts are 0, 2 and 4; after "13" the
    // search finds no comma, so the end is the size, 6, and begin becomes 7, which ends the loop.
    // Because the test is <=, a trailing comma yields one more item, an empty one, which is looked
    // up like the others.
    while (begin <= text.size()) {
        const std::size_t comma = std::min(text.find(',', begin), text.size());
        const std::string item = text.substr(begin, comma - begin);
        const auto matches = matchCatalogueEntries(item);
        // Exactly one match is required, so a text that fits several types is refused rather than
        // resolved to the first of them.
        if (matches.size() != 1) {
            return "record file type '" + item + "' " +
                   (matches.empty() ? "is unknown" : "could be several") +
                   " (see 'tallyscope-cli types')";
        }
        entries.push_back(matches.front()->index);
        begin = comma + 1;
    }
    if (list && entries.size() == 1) {
        entries.push_back(entries.front());  // a list of one still detects
    }
    return std::nullopt;
}

// Turns the --columns text into indexes into callColumnTitles(), in the order typed. A name given
// twice is kept twice, and without the option the columns are all titles in their own order.
// Returns a message on an unknown name and nothing on success.
std::optional<std::string> chooseColumns(const std::optional<std::string>& text,
                                         std::vector<std::size_t>& columns) {
    const auto& titles = callColumnTitles();
    columns.clear();
    if (!text) {
        for (std::size_t c = 0; c < titles.size(); ++c) {
            columns.push_back(c);
        }
        return std::nullopt;
    }
    std::size_t begin = 0;
    while (begin <= text->size()) {
        const std::size_t comma = std::min(text->find(',', begin), text->size());
        std::string item = text->substr(begin, comma - begin);
        // Conditions and sort keys write names with an @, so one leading @ is accepted here too:
        // "@start" and "start" select the same column.
        if (!item.empty() && item.front() == '@') {
            item.erase(0, 1);
        }
        const auto found = std::find(titles.begin(), titles.end(), item);
        if (found == titles.end()) {
            return "no column '" + item +
                   "' (file, record, entry, start, end, duration, "
                   "answered, calling, called, dialled, connected, trunk_in, trunk_out, "
                   "cause, fee, sequence, call_id, problems)";
        }
        // The position among the titles is the column number that the export works with.
        columns.push_back(static_cast<std::size_t>(found - titles.begin()));
        begin = comma + 1;
    }
    return std::nullopt;
}

// Registers the options with handlers that write into the caller's CallsOptions by reference, so
// that object must stay alive while the line is parsed. A handler returns a message to refuse its
// value, or nothing to accept it.
void addCallsOptions(CommandLine& line, CallsOptions& options) {
    line.add({'t', "type", "T",
              "auto (default): each file detected on its own; a type (index or\n"
              "entry text); or a list 0,8,13 that auto chooses among",
              [&options](const std::string& v) -> OptionError {
                  // Only stored here: the lookup waits until runCalls() has handled the layout
                  // files, since one of them may be named later on the line than this option.
                  options.type = v;
                  return std::nullopt;
              }});
    addLayoutFileOption(line, options.layoutFiles);
    line.add({'f', "format", "F", "csv (default), jsonl, sqlite or xlsx; all UTF-8",
              [&options](const std::string& v) -> OptionError {
                  const auto format = parseExportFormat(v);
                  // parseExportFormat() also knows xml and html, which this command does not
                  // write, so they are refused just like an unknown word.
                  if (!format || *format == ExportFormat::Xml || *format == ExportFormat::Html) {
                      return "unknown format '" + v + "' (csv, jsonl, sqlite or xlsx)";
                  }
                  options.format = *format;
                  return std::nullopt;
              }});
    line.add({'o', "output", "P", "write to P (replaced only when complete); default or -: stdout",
              [&options](const std::string& v) -> OptionError {
                  // A dash clears the output instead of naming a file, so the rest of the command
                  // has a single test for standard output.
                  options.output = v == "-" ? std::nullopt : std::optional<std::string>(v);
                  return std::nullopt;
              }});
    line.add({'c', "columns", "LIST", "the columns to write, in this order (start,calling,...)",
              [&options](const std::string& v) -> OptionError {
                  options.columns = v;
                  return std::nullopt;
              }});
    line.add({'w', "where", "COND",
              "keep the calls whose value meets COND, as @ROLE OP VALUE\n(repeat for AND)",
              [&options](const std::string& v) -> OptionError {
                  options.where.push_back(v);
                  return std::nullopt;
              }});
    line.add({'s', "sort", "KEYS", "order the calls by @ROLE[:desc][,...]; equal calls keep order",
              [&options](const std::string& v) -> OptionError {
                  options.sort = v;
                  return std::nullopt;
              }});
    line.add({0, "no-header", "", "leave out the title row of csv",
              [&options](const std::string&) -> OptionError {
                  options.titleRow = false;
                  return std::nullopt;
              }});
    line.add({0, "bom", "", "start csv with a byte-order mark, for Excel",
              [&options](const std::string&) -> OptionError {
                  options.byteOrderMark = true;
                  return std::nullopt;
              }});
    addReadingOptions(line, options.reading);
    addMaskOptions(line, options.reading.mask);
    line.add({0, "threads", "N", "read on N threads (default: the processors available)",
              [&options](const std::string& v) -> OptionError {
                  unsigned n = 0;
                  // The whole text must be a number: "4x" stops before its end, "-1" and "+4" do
                  // not parse as unsigned, and a value too large for the type sets an error code.
                  // Zero and anything above 256 are refused as well.
                  const auto parsed = std::from_chars(v.data(), v.data() + v.size(), n);
                  if (parsed.ec != std::errc{} || parsed.ptr != v.data() + v.size() || n == 0 ||
                      n > 256) {
                      return std::string("--threads takes a number from 1 to 256");
                  }
                  options.threads = n;
                  return std::nullopt;
              }});
    line.add({'q', "quiet", "", "no progress line and no status on standard error",
              [&options](const std::string&) -> OptionError {
                  options.quiet = true;
                  return std::nullopt;
              }});
}

// An explicit --format comes first, then the output file's name, then csv. A name that stands for
// xml or html is passed over, which leaves csv, whereas asking for those with --format is an
// error.
ExportFormat chosenFormat(const CallsOptions& options) {
    if (options.format) {
        return *options.format;
    }
    if (options.output) {
        const auto format = formatOfFileName(*options.output);
        if (format && *format != ExportFormat::Xml && *format != ExportFormat::Html) {
            return *format;
        }
    }
    return ExportFormat::Csv;
}

}  // namespace

// Resolves every option into a read request and an export job first, so that usage errors are
// reported before the plan is made and the output opened. Then it plans the files, names the
// skipped ones, and exports either directly or through a sorted list. The order matters in places:
// layout files come before the type lookup, and the format before the test for a missing output
// file.
int runCalls(const std::vector<std::string>& args) {
    CommandLine line("calls", kCallsHead, kCallsTail);
    CallsOptions options;
    addCallsOptions(line, options);
    std::vector<std::string> operands;
    if (auto status = line.parse(args, operands)) {
        return *status;
    }
    if (operands.empty()) {
        return usageError(line.command(), "calls needs at least one PATH");
    }
    if (auto status = addLayoutFileTypes(options.layoutFiles)) {
        return *status;
    }
    CallReadOptions reading;
    reading.paths = operands;
    reading.networkOrder = options.reading.context.networkOrder;
    reading.today = options.reading.context.today;
    reading.threads = options.threads;
    if (auto error = chooseEntries(options.type, reading.entries)) {
        return usageError(line.command(), *error);
    }
    CallExport job;
    job.format = chosenFormat(options);
    job.titleRow = options.titleRow;
    job.byteOrderMark = options.byteOrderMark;
    job.threads = options.threads;
    if (auto error = chooseColumns(options.columns, job.columns)) {
        return usageError(line.command(), *error);
    }
    // Sized up front so that each condition is parsed into its own place. The filter below refers
    // to this vector instead of copying it, so it must outlive the export.
    std::vector<CallCondition> conditions(options.where.size());
    for (std::size_t i = 0; i < options.where.size(); ++i) {
        if (auto error = parseCallCondition(options.where[i], conditions[i])) {
            return usageError(line.command(), "--where: " + *error);
        }
    }
    std::vector<CallSortKey> keys;
    if (options.sort) {
        if (auto error = parseCallSort(*options.sort, keys)) {
            return usageError(line.command(), "--sort: " + *error);
        }
    }
    // Without conditions the filter stays empty, which the sorted path tests for before calling
    // it. With several, a call must meet them all, and the first that fails settles it.
    if (!conditions.empty()) {
        job.keep = [&conditions](const Call& call) {
            for (const CallCondition& condition : conditions) {
                if (!callMatches(condition, call)) {
                    return false;
                }
            }
            return true;
        };
    }
    if ((job.format == ExportFormat::Sqlite || job.format == ExportFormat::Xlsx) &&
        !options.output) {
        return usageError(line.command(), "sqlite and xlsx are written to a file: give --output");
    }
    std::optional<Masking> masking;
    if (auto status = prepareMasking(line, options.reading.mask, callMaskColumns(),
                                     "the calls table", masking)) {
        return *status;
    }
    // The job only points at the masking, which therefore has to stay in this scope until the
    // export is done. A null pointer stands for no masking.
    job.masking = masking ? &*masking : nullptr;
    try {
        const CallPlan plan(reading);
        std::size_t skipped = 0;
        for (const CallFile& file : plan.files()) {
            // A negative entry marks a file for which no type was settled. It is named here, even
            // with --quiet, and counted for the exit status.
            if (file.entry < 0) {
                ++skipped;
                printError(file.path + ": skipped, " + file.skipReason);
            }
        }
        TerminalProgress progress(plan.byteCount(), !options.quiet);
        job.progress = &progress;
        // The job holds a pointer and this callback into the progress object, so both are set only
        // once it exists, and it must last through the export.
        job.rowsWritten = [&progress](std::uint64_t rows) { progress.setRecords(rows); };
        std::unique_ptr<Output> out;
        if (options.output) {
            out = std::make_unique<FileOutput>(*options.output, plan.identities());
        } else {
            out = std::make_unique<DescriptorOutput>(STDOUT_FILENO, "(standard output)");
        }
        std::uint64_t written = 0;
        std::uint64_t total = 0;
        for (const CallFile& file : plan.files()) {
            // Counts the records before any filter, to be set against the rows written in the
            // closing line.
            total += file.records;
        }
        // Without sort keys the export works from the plan and applies the filter itself. Sorting
        // needs every call at hand first, so that path keeps all the matching calls in memory.
        if (keys.empty()) {
            written = exportCalls(plan, *out, job);
        } else {
            std::vector<Call> calls;
            CallSliceReader reader(plan);
            // Slices are read one after another in rising order, so the list starts out in the
            // order that calls with equal keys are meant to keep.
            for (std::size_t slice = 0; slice < plan.sliceCount(); ++slice) {
                reader.read(
                    slice,
                    [&](const Call& call) {
                        // Filtering while reading keeps unwanted calls out of memory and out of
                        // the sort.
                        if (!job.keep || job.keep(call)) {
                            calls.push_back(call);
                        }
                        return true;
                    },
                    &progress);
            }
            sortCalls(calls, keys);
            CallExport listed = job;
            // The list was filtered as it was read, so the copied job drops the filter rather than
            // testing each call again.
            listed.keep = nullptr;
            written = exportCallList(calls, plan, *out, listed);
        }
        // The progress line has to go before the status is printed to the same terminal.
        progress.clear();
        if (!options.quiet) {
            std::cerr << written << " calls from " << plan.files().size() - skipped << " files";
            // The extra part appears only when the counts differ. With 40 of 1000 records kept
            // from 8 files it reads "40 calls from 8 files (40 of 1000 records shown)".
            if (written != total) {
                std::cerr << " (" << written << " of " << total << " records shown)";
            }
            std::cerr << "\n";
        }
        // The rows of the other files are already written at this point; the failure status tells
        // a script that the table does not cover every input.
        if (skipped > 0) {
            printError(std::to_string(skipped) + " of " + std::to_string(plan.files().size()) +
                       " files skipped: no clear type");
            return kExitFailure;
        }
    } catch (const Cancelled&) {
        // A cancelled run ends without a message but still with the failure status, unlike the
        // errors below, which are printed.
        return kExitFailure;
    } catch (const std::exception& error) {
        printError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tallyscope
