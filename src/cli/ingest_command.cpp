// ingest: load every new file of some folders into SQLite or PostgreSQL, exactly once.
#include <csignal>
#include <iostream>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/program_arguments.h"
#include "ingest/ingest_run.h"
#include "ingest/postgres_target.h"
#include "ingest/sqlite_target.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

constexpr const char* kIngestHead =
    "Usage: tallyscope-cli ingest --into TARGET [OPTIONS] DIR...\n"
    "\n"
    "Loads every record file of the folders into a database, each file once: its records go\n"
    "into the table of its type (the columns of decode --format sqlite), and a row of the\n"
    "ledger table tallyscope_files (content hash, size, first path, type, records, loaded at,\n"
    "status) is written in the same transaction, so that a kill at any moment leaves a file\n"
    "wholly loaded and listed, or not at all. A file is known by its content: the same file\n"
    "under another name or in another folder is skipped as loaded. Names starting with '.'\n"
    "are left alone (files being written under a temporary name). With --calls each file's\n"
    "calls also go into the table calls, in the same transaction: the columns of the calls\n"
    "command, typed (start and end as timestamps, duration and fee as numbers, answered as a\n"
    "boolean).\n";

constexpr const char* kIngestTail =
    "TARGET is sqlite:PATH, or a PostgreSQL connection URI (postgresql://USER@HOST/DB?...),\n"
    "or postgresql: alone for the standard PG* environment variables and ~/.pgpass. Give\n"
    "passwords in ~/.pgpass or PGPASSWORD: a password in the URI can be seen by other users.\n"
    "\n"
    "A file is taken once its size and time have not changed for --settle, or at once when\n"
    "it is renamed into the folder. A file no type fits clearly is listed as rejected and not\n"
    "tried again until it changes. A file whose content changed after it was loaded is\n"
    "reported and left, unless --reload-changed: a file that grew then replaces its earlier\n"
    "load, one of other content under a name used before is loaded beside it.\n"
    "\n"
    "With --watch the folders are watched (inotify, and listed every --rescan for network\n"
    "file systems), one line per file; SIGTERM or SIGINT finishes the file being loaded and\n"
    "stops, and a restart goes on where it was. A database that goes away is retried with\n"
    "backoff.\n"
    "\n"
    "Exit status: 0 every file loaded or loaded before, 1 a file was rejected or failed, or\n"
    "the database could not be reached (without --watch), 2 a usage error.\n";

// Set by the signal handler and read by the running ingest, which gets it by reference. It lives
// at namespace scope because a signal handler receives nothing but the signal number.
std::atomic<bool> stopRequested{false};

// Does no more than store the flag and reset the signal, since a handler may interrupt the program
// at any point, even inside an allocation or a database call. Only the signal that arrived is
// reset: after a SIGINT, a first SIGTERM still comes here.
extern "C" void requestStop(int signal) {
    stopRequested = true;
    std::signal(signal, SIG_DFL);  // a second one ends the program at once
}

// "30", "30s", "5m", "2h": seconds.
std::optional<std::chrono::seconds> parseDuration(const std::string& text) {
    std::size_t used = 0;
    long long value = 0;
    try {
        // Reads the leading number and leaves in `used` how many characters it took. It throws
        // when there is no number, as for "" or "m", and when the number is too large for long
        // long; both count as a bad duration.
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    const std::string unit = text.substr(used);
    // A scale of 0 marks an unknown unit. For "5m" the number takes one character, the rest is
    // "m", the scale is 60 and the result is 300 seconds; "5x" and "5 m" get 0 and are refused.
    const long long scale = unit.empty() || unit == "s" ? 1
                            : unit == "m"               ? 60
                            : unit == "h"               ? 3600
                                                        : 0;
    // stoll accepts a sign, so the first character is tested too: "+5" would otherwise pass as 5,
    // and "-0" as 0 because its value is not negative. Indexing is fine here, since empty text has
    // already left through the exception.
    if (value < 0 || scale == 0 || used == 0 || text[0] == '-' || text[0] == '+') {
        return std::nullopt;
    }
    return std::chrono::seconds(value * scale);
}

// Expects a value that the --into handler has accepted, since whatever does not begin with
// "sqlite:" goes to PostgreSQL unexamined. The caller owns the target.
std::unique_ptr<IngestTarget> makeTarget(const std::string& into) {
    if (into.rfind("sqlite:", 0) == 0) {
        // Drops the seven characters of the prefix: "sqlite:/data/t.db" opens "/data/t.db".
        return makeSqliteTarget(into.substr(7));
    }
    // A bare scheme holds no connection details, so an empty string is passed on and the standard
    // PG* variables and ~/.pgpass supply them.
    if (into == "postgresql:" || into == "postgres:") {
        return makePostgresTarget("");
    }
    return makePostgresTarget(into);
}

}  // namespace

// Turns the command line into IngestOptions, then hands over to the other runIngest, the overload
// that does the loading. All usage checks come before the signal handlers and the database are
// touched, so a wrong command line ends without connecting.
int runIngest(const std::vector<std::string>& args) {
    DecodeOptions decode;
    IngestOptions options;
    std::string into;
    // Kept only to refuse --once together with --watch; one pass is already what happens when
    // `watch` is not set.
    bool once = false;
    CommandLine line("ingest", kIngestHead, kIngestTail);
    line.add({0, "into", "TARGET", "sqlite:PATH, postgresql://... or postgresql:",
              [&into](const std::string& v) -> std::optional<std::string> {
                  // "sqlite:" alone is refused because it names no file, hence the test for more
                  // than seven characters. "postgresql:" alone is accepted, as the environment can
                  // complete it.
                  const bool known = v.rfind("sqlite:", 0) == 0 ? v.size() > 7
                                                                : v.rfind("postgresql:", 0) == 0 ||
                                                                      v.rfind("postgres:", 0) == 0;
                  if (!known) {
                      return std::string(
                          "--into takes sqlite:PATH, postgresql://... or postgresql:");
                  }
                  into = v;
                  return std::nullopt;
              }});
    addTypeOption(line, decode);
    addReadingOptions(line, decode);
    line.add({0, "watch", "", "keep running, loading files as they arrive",
              [&options](const std::string&) -> std::optional<std::string> {
                  options.watch = true;
                  return std::nullopt;
              }});
    line.add({0, "once", "", "load what is there and end (the default)",
              [&once](const std::string&) -> std::optional<std::string> {
                  once = true;
                  return std::nullopt;
              }});
    line.add({0, "settle", "TIME", "how long a file must stay unchanged (default 30s; s, m, h)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  const auto value = parseDuration(v);
                  if (!value) {
                      return std::string("--settle takes a time such as 30s, 5m or 1h");
                  }
                  options.settle = *value;
                  return std::nullopt;
              }});
    line.add({0, "rescan", "TIME", "watching: list the folders this often anyway (default 60s)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  const auto value = parseDuration(v);
                  // Zero is refused here, unlike for --settle, where "0s" is a valid way to ask
                  // for no waiting time.
                  if (!value || value->count() == 0) {
                      return std::string("--rescan takes a time such as 60s or 5m");
                  }
                  options.rescan = *value;
                  return std::nullopt;
              }});
    line.add({0, "calls", "", "also load each file's calls into the typed calls table",
              [&options](const std::string&) -> std::optional<std::string> {
                  options.calls = true;
                  return std::nullopt;
              }});
    line.add({0, "reload-changed", "", "load a file whose content changed after it was loaded",
              [&options](const std::string&) -> std::optional<std::string> {
                  options.reloadChanged = true;
                  return std::nullopt;
              }});
    if (auto status = line.parse(args, options.folders)) {
        return *status;
    }
    if (auto status = finishTypeOption(line, decode)) {
        return *status;
    }
    if (into.empty()) {
        return usageError(line.command(), "ingest needs --into TARGET");
    }
    if (options.folders.empty()) {
        return usageError(line.command(), "ingest needs at least one DIR");
    }
    if (once && options.watch) {
        return usageError(line.command(), "--once and --watch exclude each other");
    }
    // An empty result means that there is no password to hide. `into` is a string of its own,
    // separate from argv, so makeTarget still receives the full URI afterwards.
    if (const std::string password = connectionPassword(into); !password.empty()) {
        hideArgumentText(password);
        printError(
            "warning: a password in --into can be seen by other users of this machine; "
            "give it in ~/.pgpass or PGPASSWORD");
    }
    // Restricts the run to the one type named by --type. Without it `entry` is null and `entries`
    // keeps its default.
    if (decode.entry) {
        options.entries = {decode.entry->index};
    }
    // Of the reading options, the context and whether a byte order was given are what ingest takes
    // over; the output fields of DecodeOptions play no part here.
    options.context = decode.context;
    options.byteOrderGiven = decode.byteOrderGiven;

    // Cleared before the handlers are installed. In the opposite order, a signal arriving between
    // the two steps would set the flag and then be forgotten.
    stopRequested = false;
    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    try {
        // Opened inside the try block, so a database that cannot be opened is reported like a
        // failure during the run, and the target is released on either way out.
        const std::unique_ptr<IngestTarget> target = makeTarget(into);
        const IngestSummary summary = runIngest(options, *target, std::cout, stopRequested);
        std::cout.flush();
        // A single pass reports its totals even when they are all zero. A watching run reports
        // them only if it dealt with at least one file; the sum serves as that test. They go to
        // standard error, apart from the output that the run writes to standard output.
        if (!options.watch ||
            summary.loaded + summary.skipped + summary.rejected + summary.failed) {
            std::cerr << summary.loaded << " files loaded (" << summary.records << " records), "
                      << summary.skipped << " loaded before, " << summary.rejected << " rejected, "
                      << summary.failed << " failed\n";
        }
        // Files loaded before are no failure: 5 loaded, 3 skipped and none rejected or failed
        // gives kExitOk, while a single rejected file is enough for kExitFailure.
        return summary.rejected + summary.failed > 0 ? kExitFailure : kExitOk;
    } catch (const std::exception& error) {
        std::cout.flush();
        printError(error.what());
        return kExitFailure;
    }
}

}  // namespace tallyscope
