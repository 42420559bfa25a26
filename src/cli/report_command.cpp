// report: what the calls amount to, per group and per time bucket.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>

#include "analysis/local_time_text.h"
#include "analysis/report_calls.h"
#include "calls/call_query.h"
#include "calls/call_reader.h"
#include "cli/commands.h"
#include "cli/layout_files.h"
#include "cli/terminal_progress.h"
#include "export/output.h"
#include "export/report_writers.h"
#include "reader/catalogue.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr const char* kReportHead =
    "Usage: tallyscope-cli report [--type T|auto] PATH... [--by KEY[,KEY]] [--every 15m|1h|1d]\n"
    "                             [--from T] [--to T] [--where COND] [--gos P] [--format F]\n"
    "                             [-o OUT]\n"
    "\n"
    "Adds up the calls of the PATHs (files or folders, each file read with its type) per group\n"
    "and per time bucket: attempts, answered, ASR, answered minutes, ACD, median and 95th\n"
    "percentile duration, fees, carried Erlangs, peak simultaneous calls, the busy hour and the\n"
    "time-consistent busy hour, with --gos the circuits Erlang B gives for it, the top causes\n"
    "and a duration histogram. A KEY is a role (trunk_out, trunk_in, cause), entry, file, or a\n"
    "number's first digits (called:4, calling:3).\n";

constexpr const char* kReportTail =
    "Times are the exchange's clock as written. Exit status: 0 success, 1 an input cannot be\n"
    "read or a file has no clear type, 2 a usage error.\n";

enum class ReportFormat { Text, Csv, Jsonl, Xlsx, Html };

// Serves both --format and the extension of the output file, which is why the short forms "txt"
// and "htm" are taken too. Matching is case-sensitive.
std::optional<ReportFormat> parseReportFormat(std::string_view name) {
    if (name == "text" || name == "txt") {
        return ReportFormat::Text;
    }
    if (name == "csv") {
        return ReportFormat::Csv;
    }
    if (name == "jsonl") {
        return ReportFormat::Jsonl;
    }
    if (name == "xlsx") {
        return ReportFormat::Xlsx;
    }
    if (name == "html" || name == "htm") {
        return ReportFormat::Html;
    }
    return std::nullopt;
}

// What the options leave behind. `by`, `every`, `from` and `to` keep the text as typed, since
// runReport parses them only after the whole command line is read; an unset optional means the
// option was not given.
struct ReportCommand {
    ReportOptions report;
    CallReadOptions read;
    std::string type = "auto";
    std::vector<std::string> layoutFiles;
    std::optional<std::string> by, every, from, to;
    std::optional<ReportFormat> format;
    std::optional<std::string> output;
    std::vector<std::string> where;
    bool quiet = false;
};

using OptionError = std::optional<std::string>;

// Stores the text and never refuses it, so a bad value given to one of these options is reported
// later by runReport. A repeated option overwrites the earlier text.
OptionError setText(std::optional<std::string>& field, const std::string& value) {
    field = value;
    return std::nullopt;
}

// Every callback holds `command` by reference, so it must outlive the parsing of `line`.
void addOptions(CommandLine& line, ReportCommand& command) {
    line.add({'t', "type", "T",
              "auto (default: each file detected on its own), an entry\n"
              "(0), or the entries to choose among (0,8,13)",
              [&command](const std::string& v) -> OptionError {
                  command.type = v;
                  return std::nullopt;
              }});
    addLayoutFileOption(line, command.layoutFiles);
    line.add({'b', "by", "KEY[,KEY]",
              "the groups: trunk_out, trunk_in, cause, entry, file, called:N, ...",
              [&command](const std::string& v) { return setText(command.by, v); }});
    line.add({'e', "every", "LENGTH", "time buckets of 15m, 1h, 1d (any length that divides a day)",
              [&command](const std::string& v) { return setText(command.every, v); }});
    line.add({0, "from", "T",
              "only calls that start at or after T (2025-03-01 or\n2025-03-01T10:00)",
              [&command](const std::string& v) { return setText(command.from, v); }});
    line.add({0, "to", "T", "only calls that start before T; traffic is counted up to T",
              [&command](const std::string& v) { return setText(command.to, v); }});
    line.add({'w', "where", "COND",
              "only the calls whose value meets COND, as @ROLE OP VALUE\n(@duration>0, "
              "@trunk_in=12; repeat for AND)",
              [&command](const std::string& v) -> OptionError {
                  // Each use adds one condition, unlike most options here, where the last use
                  // wins.
                  command.where.push_back(v);
                  return std::nullopt;
              }});
    line.add({0, "gos", "P",
              "a grade of service (1% or 0.01): the circuits the busy\nhour needs by Erlang B",
              [&command](const std::string& v) -> OptionError {
                  std::string text = v;
                  // The percent sign is taken off before the number is read and applied
                  // afterwards: "1%" is read as 1 and becomes 0.01, the same as "0.01".
                  const bool percent = !text.empty() && text.back() == '%';
                  if (percent) {
                      text.pop_back();
                  }
                  double value = 0;
                  const auto [end, error] =
                      std::from_chars(text.data(), text.data() + text.size(), value);
                  // from_chars stops at the first character it cannot use, so the end must be
                  // checked as well; otherwise "0.01x" would pass as 0.01.
                  if (error != std::errc() || end != text.data() + text.size()) {
                      return "--gos takes a blocking probability such as 1% or 0.01, not '" + v +
                             "'";
                  }
                  value = percent ? value / 100 : value;
                  // Written as a negated range so that NaN, which from_chars can read, is refused
                  // too. Both ends are excluded: "100%" becomes 1 and fails.
                  if (!(value > 0 && value < 1)) {
                      return "--gos takes a blocking probability between 0 and 1 (0% and 100%)";
                  }
                  command.report.gos = value;
                  return std::nullopt;
              }});
    line.add({'f', "format", "F",
              "text, csv, jsonl, xlsx or html (default: from the -o\nextension, else text)",
              [&command](const std::string& v) -> OptionError {
                  command.format = parseReportFormat(v);
                  if (!command.format) {
                      return "--format takes text, csv, jsonl, xlsx or html, not '" + v + "'";
                  }
                  return std::nullopt;
              }});
    line.add({'o', "output", "OUT", "the file to write (default: standard output)",
              [&command](const std::string& v) { return setText(command.output, v); }});
    line.add({0, "byte-order", "ORDER",
              "network (default) or machine: how switch-order fields are read",
              [&command](const std::string& v) -> OptionError {
                  if (v != "network" && v != "machine") {
                      return std::string("--byte-order takes network or machine");
                  }
                  // Any other word was refused above, so false here means "machine".
                  command.read.networkOrder = v == "network";
                  return std::nullopt;
              }});
    line.add({0, "today", "YYYY-MM-DD",
              "the date times without a year are placed against\n(default: today)",
              [&command](const std::string& v) -> OptionError {
                  if (!parseCivilDate(v, command.read.today)) {
                      return std::string("--today takes a date YYYY-MM-DD");
                  }
                  return std::nullopt;
              }});
    line.add({0, "threads", "N", "read on N threads (default: all cores)",
              [&command](const std::string& v) -> OptionError {
                  unsigned n = 0;
                  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
                  // An unsigned from_chars takes no minus sign and reports overflow as an error,
                  // so the range test only has to stop 0 and numbers above 1024.
                  if (error != std::errc() || end != v.data() + v.size() || n < 1 || n > 1024) {
                      return std::string("--threads takes a number from 1 to 1024");
                  }
                  command.read.threads = n;
                  return std::nullopt;
              }});
    line.add({'q', "quiet", "", "no progress line", [&command](const std::string&) -> OptionError {
                  command.quiet = true;
                  return std::nullopt;
              }});
}

// The entries --type names; empty for auto. The message of a usage error otherwise.
OptionError parseTypes(const std::string& text, std::vector<int>& entries) {
    // For "auto" the list stays empty, which runReport uses to put off the role check until the
    // files' types are known.
    if (text == "auto") {
        return std::nullopt;
    }
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        // Names are looked up one at a time, and the first unknown one ends the parse with a
        // message. For "0,8,13" the indexes of the three entries are added in that order.
        const CatalogueEntry* entry = findCatalogueEntry(name);
        if (entry == nullptr) {
            return "no record file type '" + std::string(name) + "' (see 'tallyscope-cli types')";
        }
        entries.push_back(entry->index);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return std::nullopt;
}

// Says what the entries cannot show; false when a key role is missing.
bool checkRoles(const std::vector<int>& entries, const std::vector<ReportKey>& keys) {
    // Every problem is printed, but only those that make roleProblems set `fatal` stop the
    // command; the others serve as warnings.
    bool fatal = false;
    for (const std::string& problem : roleProblems(entries, keys, fatal)) {
        printError(problem);
    }
    return !fatal;
}

// The size handed to the progress display; the report's figures do not depend on it. Only files
// directly inside a folder are counted, not those in its sub-folders, and a path that is neither a
// folder nor a regular file adds nothing.
std::uint64_t totalBytes(const std::vector<std::string>& paths) {
    std::uint64_t total = 0;
    std::error_code error;
    for (const std::string& path : paths) {
        if (std::filesystem::is_directory(path, error)) {
            for (const auto& file : std::filesystem::directory_iterator(path, error)) {
                total += file.is_regular_file(error) ? file.file_size(error) : 0;
            }
        } else if (std::filesystem::is_regular_file(path, error)) {
            total += std::filesystem::file_size(path, error);
        }
    }
    return total;
}

// An explicit --format wins over the extension, so "-f csv -o out.txt" writes CSV. With no format
// given, "out.xlsx" yields ".xlsx", and dropping the dot leaves "xlsx". An unknown or absent
// extension falls back to text.
ReportFormat formatFor(const ReportCommand& command) {
    if (command.format) {
        return *command.format;
    }
    if (command.output) {
        const std::string extension = std::filesystem::path(*command.output).extension().string();
        if (auto format = parseReportFormat(extension.empty() ? "" : extension.substr(1))) {
            return *format;
        }
    }
    return ReportFormat::Text;
}

// Text and HTML are written from the report itself, the other three from the table made out of it.
// `source` is used by the HTML page alone.
void writeReport(const TrafficReport& report, ReportFormat format, const std::string& source,
                 Output& out) {
    switch (format) {
        case ReportFormat::Text:
            writeReportText(report, out);
            break;
        case ReportFormat::Csv:
            writeReportCsv(reportTable(report), out);
            break;
        case ReportFormat::Jsonl:
            writeReportJsonl(reportTable(report), out);
            break;
        case ReportFormat::Html:
            writeReportHtml(report, source, out);
            break;
        case ReportFormat::Xlsx:
            // regularFile() is dereferenced here without a test, so the caller must have made sure
            // it is not null; runReport does so right after opening the output.
            writeReportXlsx(reportTable(report), *out.regularFile(), out.name());
            break;
    }
    // Reached only when the writer did not throw, so a failed report is not committed.
    out.commit();
}

}  // namespace

// Works in stages whose order matters: parse and check the options, open the output, read the
// calls, check roles that could not be checked earlier, then write. Most usage errors thus surface
// before a file is opened for writing or the reading starts.
int runReport(const std::vector<std::string>& args) {
    ReportCommand command;
    CommandLine line("report", kReportHead, kReportTail);
    addOptions(line, command);
    if (auto status = line.parse(args, command.read.paths)) {
        return *status;
    }
    if (command.read.paths.empty()) {
        return usageError(line.command(), "report needs at least one PATH");
    }
    if (auto status = addLayoutFileTypes(command.layoutFiles)) {
        return *status;
    }
    if (auto problem = parseTypes(command.type, command.read.entries)) {
        return usageError(line.command(), *problem);
    }
    // Sized up front so that each --where text is parsed into the condition with the same index.
    // The first bad one ends the command.
    std::vector<CallCondition> conditions(command.where.size());
    for (std::size_t i = 0; i < command.where.size(); ++i) {
        if (auto error = parseCallCondition(command.where[i], conditions[i])) {
            return usageError(line.command(), "--where: " + *error);
        }
    }
    try {
        if (command.by) {
            command.report.keys = parseReportKeys(*command.by);
        }
        const ReportFormat format = formatFor(command);
        // The inner try is needed because a ReportError that reaches the outer handlers gives the
        // failure status, while a bad --every is a usage error.
        if (command.every) {
            try {
                command.report.bucketSeconds = parseBucketLength(*command.every);
            } catch (const ReportError& error) {
                return usageError(line.command(), error.what());
            }
        } else if (format == ReportFormat::Html) {
            command.report.bucketSeconds = 3600;  // the page's charts are per hour unless asked
        }
        // The pairs hold pointers, so one loop handles both options and the parsed time lands in
        // command.report. A field whose option was not given is left untouched.
        for (auto [text, field] : {std::pair{&command.from, &command.report.from},
                                   std::pair{&command.to, &command.report.to}}) {
            if (*text) {
                *field = parseLocalTime(**text);
                if (!*field) {
                    return usageError(line.command(), "'" + **text +
                                                          "' is no time: write 2025-03-01 or "
                                                          "2025-03-01T10:00:00");
                }
            }
        }
        // Equal times are refused as well: --from is inclusive and --to exclusive, so they would
        // leave no calls at all.
        if (command.report.from && command.report.to &&
            *command.report.to <= *command.report.from) {
            return usageError(line.command(), "--to must come after --from");
        }
        // Tested on the chosen format, so it can only fire for an explicit --format; a format
        // taken from an extension implies an output name.
        if (format == ReportFormat::Xlsx && !command.output) {
            return usageError(line.command(), "xlsx needs a file: give -o OUT.xlsx");
        }
        // With exactly one entry named, its roles can be judged before any reading. With "auto" or
        // a list, the check waits until the files show which entries they use.
        if (command.read.entries.size() == 1 &&
            !checkRoles(command.read.entries, command.report.keys)) {
            return kExitFailure;
        }
        // The output is opened first, so that a bad path fails before the reading.
        std::unique_ptr<Output> out;
        if (command.output) {
            out = std::make_unique<FileOutput>(*command.output);
        } else {
            out = std::make_unique<DescriptorOutput>(1, "standard output");
        }
        // Having a name is not enough, since -o may point at something other than a regular file.
        // This test is what allows writeReport to dereference the pointer.
        if (format == ReportFormat::Xlsx && out->regularFile() == nullptr) {
            return usageError(line.command(), "xlsx needs a regular file for -o");
        }

        TerminalProgress progress(totalBytes(command.read.paths), !command.quiet);
        // The command ends the process: the report's many small blocks are left for the system
        // to take back at exit, all at once, rather than freed one by one on one thread. The
        // pointer keeps them reachable, so leak checkers stay quiet.
        static ReportRun* finished = nullptr;
        delete finished;
        finished = new ReportRun(reportCalls(command.read, command.report, conditions, &progress));
        const ReportRun& run = *finished;
        // The progress line goes first, ahead of the messages about skipped files.
        progress.clear();
        const std::vector<CallFile>& files = run.files;

        // The distinct entries found in the files, in order of first appearance. A negative entry
        // marks a file that was not read with a type, and its reason is printed instead.
        std::vector<int> used;
        std::size_t skipped = 0;
        for (const CallFile& file : files) {
            if (file.entry < 0) {
                printError(file.path + ": " + file.skipReason);
                ++skipped;
            } else if (std::find(used.begin(), used.end(), file.entry) == used.end()) {
                used.push_back(file.entry);
            }
        }
        // The counterpart of the check before the reading: the conditions on the number of entries
        // are opposite, so the roles are checked exactly once per run. A missing key role returns
        // here, before the report is written.
        if (command.read.entries.size() != 1 && !checkRoles(used, command.report.keys)) {
            return kExitFailure;
        }
        const TrafficReport& report = run.report;
        std::string source;
        // Joins the paths as given, so "a" and "b" become "a, b".
        for (const std::string& path : command.read.paths) {
            source += (source.empty() ? "" : ", ") + path;
        }
        writeReport(report, format, source, *out);
        // The report has already been written and committed, so skipped files do not cost the user
        // the rest, but the exit status still tells a script that it is incomplete. The total
        // includes the skipped files, as in "2 of 10 files skipped".
        if (skipped > 0) {
            printError(std::to_string(skipped) + " of " + std::to_string(files.size()) +
                       " files skipped: no clear type");
            return kExitFailure;
        }
        return kExitOk;
    } catch (const ReportKeyError& error) {
        // Handlers are tried from top to bottom, so the more specific ones must stay above
        // std::exception, which would otherwise take invalid_argument as well. A bad key or an
        // invalid argument ends as a usage error, anything else as a failure.
        return usageError(line.command(), error.what());
    } catch (const ReportError& error) {
        printError(error.what());
        return kExitFailure;
    } catch (const std::invalid_argument& error) {
        return usageError(line.command(), error.what());
    } catch (const std::exception& error) {
        printError(error.what());
        return kExitFailure;
    }
}

}  // namespace tallyscope
