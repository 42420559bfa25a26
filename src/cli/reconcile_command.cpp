// reconcile: do both sides agree? Our calls against a partner's, or two exchanges'.
#include <cmath>
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/layout_files.h"
#include "cli/mask_options.h"
#include "cli/reconcile_side_options.h"
#include "cli/terminal_progress.h"
#include "detect/catalogue_match.h"
#include "export/reconcile_detail.h"
#include "reader/file_error.h"
#include "reconcile/read_side.h"
#include "reconcile/summary_text.h"

namespace tallyscope {
namespace {

using OptionError = std::optional<std::string>;

// Opening part of the help. The matching order, tolerances and defaults it describes must stay in
// step with the options in runReconcile().
constexpr const char* kReconcileHead =
    "Usage: tallyscope-cli reconcile LEFT... --with RIGHT... [OPTIONS] [-o OUT]\n"
    "\n"
    "Matches the calls of two sides one to one and tells which agree, which differ and which\n"
    "only one side has. Each side is record files or folders, or tables of calls (.csv, .tsv,\n"
    ".jsonl, .ndjson: a header row; the columns of 'tallyscope-cli calls' need no map). Two\n"
    "calls match when their numbers agree and their starts lie within the time tolerance once\n"
    "the right side's clock offset is taken off; the nearest start wins, then the nearest\n"
    "duration. The summary goes to standard output; -o writes one row per pair or lone call.\n";

// The statuses must agree with the returns at the end of runReconcile(): 1 is a finished run that
// found differences, 2 a run that could not be done.
constexpr const char* kReconcileTail =
    "Exit status: 0 every call matched, 1 some calls differ, 2 a usage error or an input that\n"
    "cannot be reconciled (a table without the columns, a side with no calls, an unreadable\n"
    "path, an output that cannot be written).\n";

}  // namespace

// Parses the options, checks them as a whole, reads the left and then the right side, matches
// them, prints the summary and, with -o, writes the detail. What can be refused from the options
// alone is refused before any record is read, as reading may take long.
int runReconcile(const std::vector<std::string>& givenArgs) {
    // A copy, because takeRightPaths() changes the list.
    std::vector<std::string> args = givenArgs;
    SideOptions left, right;
    // An option handler gets one value at a time, so the paths that follow --with are taken out
    // before the general parse, which puts its plain paths on the left side.
    right.source.paths = takeRightPaths(args);
    ReconcileOptions reconcileOptions;
    std::string prefixes;
    std::optional<std::string> output;
    std::optional<ExportFormat> format;
    bool onlyMismatches = false;
    bool quiet = false;
    bool networkOrder = true;
    // Stays the default unless --today overwrites it.
    CivilDate today = todayLocal();
    // Zero stands for all cores; --threads does not accept it, so it always means that the option
    // was not given.
    unsigned threads = 0;
    std::vector<std::string> layoutFiles;

    // The handlers added below hold references to the locals above, which is why those are
    // declared first.
    CommandLine line("reconcile", kReconcileHead, kReconcileTail);
    line.add({'w', "with", "RIGHT...", "the right side: the paths after it, up to the next option",
              [&](const std::string& v) -> OptionError {
                  // Adds to the paths taken out above and does not replace them.
                  right.source.paths.push_back(v);
                  return std::nullopt;
              }});
    // Both sides get the same set of options, told apart by the name, each writing to its own
    // SideOptions.
    addSideOptions(line, "left", left);
    addSideOptions(line, "right", right);
    addLayoutFileOption(line, layoutFiles);
    line.add({0, "key", "NUMBERS",
              "the numbers calls are matched by: calling,called (default),\ncalling or called",
              [&](const std::string& v) -> OptionError {
                  // The order of the two numbers makes no difference.
                  if (v == "calling,called" || v == "called,calling") {
                      reconcileOptions.key = KeyNumbers::CallingAndCalled;
                  } else if (v == "calling") {
                      reconcileOptions.key = KeyNumbers::Calling;
                  } else if (v == "called") {
                      reconcileOptions.key = KeyNumbers::Called;
                  } else {
                      return std::string("--key takes calling,called, calling or called");
                  }
                  return std::nullopt;
              }});
    line.add({0, "strip-prefix", "LIST",
              "prefixes taken off numbers before they are compared, the longest that\n"
              "fits: +86,0086,0 (default: none; only digits count)",
              [&](const std::string& v) -> OptionError {
                  // Parsed here just to report a bad list as an error of this option. The text is
                  // kept and parsed again for the matching.
                  try {
                      (void)PrefixRules::parse(v);
                  } catch (const std::invalid_argument& error) {
                      return std::string("--strip-prefix: ") + error.what();
                  }
                  prefixes = v;
                  return std::nullopt;
              }});
    line.add({0, "time-tolerance", "T",
              "how far apart two starts may be, after the offset: 5s (default), 1m",
              [&](const std::string& v) -> OptionError {
                  const auto seconds = parseSeconds(v, false);
                  // Starts are compared in whole seconds, so 1.5s is refused and not rounded.
                  if (!seconds || *seconds != std::floor(*seconds)) {
                      return std::string("--time-tolerance takes whole seconds, such as 5s");
                  }
                  reconcileOptions.timeToleranceSeconds = static_cast<std::int64_t>(*seconds);
                  return std::nullopt;
              }});
    line.add({0, "duration-tolerance", "T",
              "durations this close are matched within tolerance: 1s (default), 0.5s",
              [&](const std::string& v) -> OptionError {
                  const auto seconds = parseSeconds(v, false);
                  // The limit keeps the milliseconds within 32 bits: 2e6 seconds are 2,000,000,000
                  // ms, and an int32 ends at 2,147,483,647.
                  if (!seconds || *seconds > 2e6) {
                      return std::string("--duration-tolerance takes seconds, such as 1s");
                  }
                  // Rounded to the nearest millisecond: 0.5s gives 500 and 0.0016s gives 2.
                  reconcileOptions.durationToleranceMs =
                      static_cast<std::int32_t>(std::llround(*seconds * 1000));
                  return std::nullopt;
              }});
    line.add({0, "fee-tolerance", "AMOUNT",
              "fees this close agree (default 0: any difference is a fee mismatch)",
              [&](const std::string& v) -> OptionError {
                  const auto amount = parseDecimal(v);
                  // The finite check also catches a NaN, which is not less than 0 and would pass
                  // the first test.
                  if (!amount || *amount < 0 || !std::isfinite(*amount)) {
                      return std::string("--fee-tolerance takes an amount, such as 0.01");
                  }
                  reconcileOptions.feeTolerance = *amount;
                  return std::nullopt;
              }});
    line.add({0, "clock-offset", "OFFSET",
              "how far the right side's clock is ahead: auto (default: the most\n"
              "common start difference of keys with one call a side), or +37s, -2m",
              [&](const std::string& v) -> OptionError {
                  if (v == "auto") {
                      // An empty offset means that it is to be worked out from the calls. The
                      // reset matters when an earlier --clock-offset set a number: the last one
                      // given wins.
                      reconcileOptions.clockOffsetSeconds.reset();
                      return std::nullopt;
                  }
                  // An offset may point either way, so this call passes true where the tolerances
                  // pass false.
                  const auto seconds = parseSeconds(v, true);
                  if (!seconds || *seconds != std::floor(*seconds)) {
                      return std::string(
                          "--clock-offset takes auto or whole seconds, such as "
                          "+37s");
                  }
                  reconcileOptions.clockOffsetSeconds = static_cast<std::int64_t>(*seconds);
                  return std::nullopt;
              }});
    line.add({'o', "output", "OUT",
              "write the detail to OUT: .csv, .jsonl, .xlsx (the summary and a\n"
              "sheet per category) or .sqlite (tables summary and calls)",
              [&](const std::string& v) -> OptionError {
                  output = v;
                  return std::nullopt;
              }});
    line.add({'f', "format", "F", "the detail's format when OUT's extension does not tell it",
              [&](const std::string& v) -> OptionError {
                  const auto parsed = parseExportFormat(v);
                  // ExportFormat has further values, such as Xml and Html, that the detail does
                  // not offer. The same four are checked again below for a format taken from the
                  // file name.
                  if (!parsed ||
                      (*parsed != ExportFormat::Csv && *parsed != ExportFormat::Jsonl &&
                       *parsed != ExportFormat::Xlsx && *parsed != ExportFormat::Sqlite)) {
                      return std::string("--format takes csv, jsonl, xlsx or sqlite");
                  }
                  format = parsed;
                  return std::nullopt;
              }});
    line.add({0, "only", "ROWS",
              "mismatches: the detail leaves out the matched pairs; all (default)",
              [&](const std::string& v) -> OptionError {
                  if (v != "mismatches" && v != "all") {
                      return std::string("--only takes mismatches or all");
                  }
                  // Set both ways, so that a later "--only all" undoes an earlier "--only
                  // mismatches".
                  onlyMismatches = v == "mismatches";
                  return std::nullopt;
              }});
    line.add({0, "byte-order", "ORDER",
              "network (default) or machine: how switch-order fields are read",
              [&](const std::string& v) -> OptionError {
                  if (v != "network" && v != "machine") {
                      return std::string("--byte-order takes network or machine");
                  }
                  networkOrder = v == "network";
                  return std::nullopt;
              }});
    line.add({0, "today", "YYYY-MM-DD",
              "the date that times without a year are placed against\n(default: today)",
              [&](const std::string& v) -> OptionError {
                  // Writes the parsed date straight into `today`; on failure the run ends, so the
                  // value left there is not used.
                  if (!parseCivilDate(v, today)) {
                      return std::string("--today takes a date YYYY-MM-DD");
                  }
                  return std::nullopt;
              }});
    line.add({0, "threads", "N", "threads that read record files (default: all cores)",
              [&](const std::string& v) -> OptionError {
                  const auto n = parseDecimal(v);
                  // 2.5 is refused for its fraction and a NaN because it does not equal its own
                  // floor.
                  if (!n || *n < 1 || *n > 1024 || *n != std::floor(*n)) {
                      return std::string("--threads takes a number from 1");
                  }
                  threads = static_cast<unsigned>(*n);
                  return std::nullopt;
              }});
    line.add(
        {'q', "quiet", "", "no progress on standard error", [&](const std::string&) -> OptionError {
             quiet = true;
             return std::nullopt;
         }});
    MaskOptions mask;  // masks the detail's cells (@calling: both sides' calling numbers)
    addMaskOptions(line, mask);

    // A status here ends the command at once, before the checks of the options as a whole.
    if (auto status = line.parse(args, left.source.paths)) {
        return *status;
    }
    if (left.source.paths.empty()) {
        return usageError("reconcile", "no left side given");
    }
    if (right.source.paths.empty()) {
        return usageError("reconcile", "no right side given: --with RIGHT...");
    }
    // An explicit --format wins, and OUT's extension is then not looked at. After this block
    // `format` is set whenever `output` is, which the write at the end relies on.
    if (output && !format) {
        format = formatOfFileName(*output);
        if (!format || (*format != ExportFormat::Csv && *format != ExportFormat::Jsonl &&
                        *format != ExportFormat::Xlsx && *format != ExportFormat::Sqlite)) {
            return usageError("reconcile", "cannot tell the detail's format from '" + *output +
                                               "': name it .csv, .jsonl, .xlsx or .sqlite, or "
                                               "give --format");
        }
    }
    // Comes before the sides are read, so that the types of the layout files are there for their
    // record files.
    if (auto status = addLayoutFileTypes(layoutFiles)) {
        return *status;
    }
    std::optional<Masking> masking;
    // The masking is handed to the detail alone, so without one the rules would have no effect.
    // Checked before prepareMasking(), so no key is loaded for a run that is refused.
    if (!mask.rules.empty() && !output) {
        return usageError("reconcile", "--mask masks the detail: give --output");
    }
    // The rules are planned against the columns of the detail and not those of the input records.
    if (auto status = prepareMasking(line, mask, reconcileDetailMaskColumns(),
                                     "the reconcile detail", masking)) {
        return *status;
    }
    // With --key calling, needCalling is true and needCalled false; with the default key both are
    // true.
    const bool needCalling = reconcileOptions.key != KeyNumbers::Called;
    const bool needCalled = reconcileOptions.key != KeyNumbers::Calling;
    // These settings hold for both sides. They are copied after the parse because their options
    // may stand anywhere on the command line.
    for (SideOptions* side : {&left, &right}) {
        side->source.networkOrder = networkOrder;
        side->source.today = today;
        side->source.threads = threads;
        side->source.table.needCalling = needCalling;
        side->source.table.needCalled = needCalled;
    }

    try {
        // One set of rules for both sides, so that equal numbers are still equal once their
        // prefixes are taken off.
        const PrefixRules rules = PrefixRules::parse(prefixes);
        SideReport leftReport, rightReport;
        // Optional, so that each side can be filled inside a block of its own and outlive the
        // progress display there.
        std::optional<CallSide> leftSide, rightSide;
        {
            // The block ends the left side's display before the right side's begins. With --quiet
            // the display is off.
            TerminalProgress progress(0, !quiet);
            leftSide.emplace(readSide("left", left.source, rules, leftReport, &progress));
            progress.clear();
        }
        {
            TerminalProgress progress(0, !quiet);
            rightSide.emplace(readSide("right", right.source, rules, rightReport, &progress));
            progress.clear();
        }
        // Matching uses the numbers as read, since masking applies later, in the detail.
        const Reconciliation result = reconcile(*leftSide, *rightSide, reconcileOptions);
        std::vector<std::string> lines = describeSide("left", leftReport);
        for (std::string& text : describeSide("right", rightReport)) {
            lines.push_back(std::move(text));
        }
        // Printed and flushed before the detail is written, so the summary is out even when that
        // write fails.
        std::cout << summaryText(result, lines) << std::flush;
        if (output) {
            // Takes a pointer to the local `masking`, or null when no --mask was given.
            const ReconcileDetail detail{*leftSide, *rightSide, result, onlyMismatches,
                                         masking ? &*masking : nullptr};
            writeReconcileDetail(detail, *format, *output);
        }
        // Differences are a result and not an error: kExitFailure tells a script that the run was
        // completed but not every call matched.
        return result.allMatched() ? kExitOk : kExitFailure;
    } catch (const std::exception& error) {
        printError(error.what());
        // Whatever goes wrong while reading, matching or writing gives the usage status, so that
        // it cannot be mistaken for calls that differ.
        return kExitUsage;
    }
}

}  // namespace tallyscope
