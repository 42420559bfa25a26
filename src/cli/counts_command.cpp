// counts: how often each value of one column occurs, most frequent first.
#include <cstdio>
#include <iostream>

#include "cli/auto_type.h"
#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/terminal_progress.h"
#include "query/filter.h"
#include "query/value_counts.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

constexpr const char* kCountsHead =
    "Usage: tallyscope-cli counts --type T --column TITLE [OPTIONS] PATH...\n"
    "\n"
    "Counts the values of column TITLE over the records of the PATHs and prints one line per\n"
    "value, most frequent first (equal counts by value): VALUE<TAB>COUNT<TAB>SHARE, the share\n"
    "in percent of the records counted, under a title line.\n";

constexpr const char* kCountsTail =
    "Exit status: 0 success, 1 an input cannot be opened, 2 a usage error.\n";

}  // namespace

// The column, the conditions and the paths are checked before openPaths(), so a usage error ends
// the command with status 2 before any counting. The record type must be settled first, because
// the title and the conditions are looked up in its entry.
int runCounts(const std::vector<std::string>& args) {
    DecodeOptions options;
    std::string title;
    std::size_t top = 0;
    CommandLine line("counts", kCountsHead, kCountsTail);
    addTypeOption(line, options);
    // Kept as text because --type may come after --column; findColumn() turns it into a position
    // once the entry is known.
    line.add({'c', "column", "TITLE", "the column to count (a title, or #N for column N)",
              [&title](const std::string& v) -> std::optional<std::string> {
                  title = v;
                  return std::nullopt;
              }});
    line.add({'n', "top", "N", "only the N most frequent values (default: all)",
              [&top](const std::string& v) -> std::optional<std::string> {
                  char* end = nullptr;
                  const unsigned long long n = std::strtoull(v.c_str(), &end, 10);
                  // strtoull would accept "-1" and wrap it to a huge count, hence the test for a
                  // minus sign. "12x" fails because parsing stops at the x. 0 is refused since
                  // `top` keeps that value when the option is absent, meaning all values.
                  if (v.empty() || *end != '\0' || v[0] == '-' || n == 0) {
                      return "--top takes a count from 1, not '" + v + "'";
                  }
                  top = static_cast<std::size_t>(n);
                  return std::nullopt;
              }});
    line.add({'w', "where", "C", "count only the records that meet C (as decode's --where)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  // Repeated --where options accumulate here and are parsed together by
                  // parseQuery() after the type is known.
                  options.query.where.push_back(v);
                  return std::nullopt;
              }});
    addReadingOptions(line, options);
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
    // Without --type, finishTypeOption() succeeds and leaves the entry null, so the missing option
    // is reported here.
    if (!options.entry) {
        return usageError(line.command(), "counts needs --type");
    }
    if (title.empty()) {
        return usageError(line.command(), "counts needs --column");
    }
    const std::optional<std::size_t> column = findColumn(*options.entry, title);
    if (!column) {
        return usageError(line.command(), "no column '" + title + "' in this record type");
    }
    if (options.paths.empty()) {
        return usageError(line.command(), "counts needs at least one PATH");
    }
    ParsedQuery query;
    if (auto error = parseQuery(*options.entry, options.query, query)) {
        return usageError(line.command(), *error);
    }
    TerminalProgress indexing(0);
    // This command has no sort option and reads the records in file order, so checkpoints suffice
    // and the place of each record need not be kept.
    const OpenResult opened =
        openPaths(*options.entry, options.paths, &indexing, BlockIndexing::Checkpoints);
    indexing.clear();
    if (opened.error) {
        printError(*opened.error);
        return kExitFailure;
    }
    const RecordIndex& index = *opened.index;
    ValueCounts counts;
    try {
        TerminalProgress progress(0);
        // Without conditions the whole index is counted directly. Otherwise a first pass lists the
        // matching records and a second counts them, so the shares relate to the matching records
        // and not to the whole input.
        if (query.where.empty()) {
            counts = countValues(index, options.context, *column,
                                 RowSelection::all(index.rowCount()), top, &progress);
        } else {
            const RowList rows = filterRows(index, options.context, query.where,
                                            RowSelection::all(index.rowCount()), &progress);
            counts = countValues(index, options.context, *column, RowSelection::of(rows), top,
                                 &progress);
        }
        progress.clear();
    } catch (const std::length_error& error) {
        printError(error.what());
        return kExitFailure;
    }
    std::cout << "VALUE\tCOUNT\tSHARE\n";
    for (const ValueCount& value : counts.values) {
        char share[32];
        // The share is a fraction: 0.125 prints as "12.50%".
        std::snprintf(share, sizeof share, "%.2f%%", value.share * 100.0);
        std::cout << value.value << '\t' << value.count << '\t' << share << '\n';
    }
    // The totals go to standard error so that standard output holds nothing but the table. The
    // title comes from the entry, so a column asked for as #N is shown by its title.
    std::cerr << counts.rows << " records, " << counts.distinct << " distinct values of "
              << index.entry().titles[*column] << "\n";
    return kExitOk;
}

}  // namespace tallyscope
