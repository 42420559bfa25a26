/*
 * Reads --where and --sort and applies them to the rows of an index. The options are kept as text
 * at first, because titles can be looked up only once the record type is known; parseQuery() then
 * splits them into conditions and keys on columns and those on call roles. queryRows() filters by
 * columns, then by calls, and sorts what is left by one of the two kinds of key.
 */
#include "cli/query_options.h"

#include <stdexcept>

#include "calls/row_calls.h"
#include "query/filter.h"

namespace tallyscope {
namespace {

// "TITLE", "TITLE:asc" or "TITLE:desc"; a title that itself ends in ":desc" is taken whole.
std::optional<SortKey> parseSortKey(const CatalogueEntry& entry, std::string_view text) {
    // The whole text is tried as a title before any suffix is cut off, which is what lets a title
    // ending in ":desc" be found.
    if (auto column = findColumn(entry, text)) {
        return SortKey{*column, false};
    }
    for (auto [suffix, descending] :
         {std::pair<std::string_view, bool>{":asc", false}, {":desc", true}}) {
        if (text.size() > suffix.size() && text.substr(text.size() - suffix.size()) == suffix) {
            if (auto column = findColumn(entry, text.substr(0, text.size() - suffix.size()))) {
                return SortKey{*column, descending};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

void addQueryOptions(CommandLine& line, QueryOptions& options) {
    line.add({'w', "where", "C",
              "only records whose cells meet C: TITLE=VALUE, or with != *= (contains)\n"
              "^= (starts with) ~= (wildcard * ?) < > <= >= (numbers in decimal\n"
              "columns); TITLE= is empty; repeat for AND; @ROLE for TITLE (@duration>60,\n"
              "@start>=2025-03-01) compares the call's value (see 'calls')",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.where.push_back(v);
                  return std::nullopt;
              }});
    line.add({0, "sort", "TITLE[,TITLE]",
              "records in the order of these columns, TITLE:desc for descending;\n"
              "numbers in decimal columns, text otherwise; equal records keep file order;\n"
              "@ROLE keys (@start, @duration:desc) sort by the call's values",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.sort.push_back(v);
                  return std::nullopt;
              }});
}

// Stops at the first error and may leave `query` partly filled, so a caller must not use it after
// a message is returned.
std::optional<std::string> parseQuery(const CatalogueEntry& entry, const QueryOptions& options,
                                      ParsedQuery& query) {
    for (const std::string& text : options.where) {
        if (text.starts_with("@")) {
            // The condition is parsed in place, into the element just added.
            query.callWhere.emplace_back();
            if (auto error = parseCallCondition(text, query.callWhere.back())) {
                return "--where: " + *error;
            }
            continue;
        }
        try {
            query.where.push_back(parseCondition(entry, text));
            // Built for its constructor's exception alone: a bad number is then reported as a
            // usage error and not in the middle of the filtering.
            CellTest check(entry, query.where.back());  // a number where one is needed
        } catch (const std::invalid_argument& error) {
            return std::string("--where: ") + error.what();
        }
    }
    for (const std::string& list : options.sort) {
        std::size_t from = 0;
        // For "A,B" the items start at 0 and 2, and 4 ends the loop. The <= lets a trailing comma
        // yield an empty last item, which is looked up like the others.
        while (from <= list.size()) {
            const std::size_t comma = std::min(list.find(',', from), list.size());
            const std::string_view item = std::string_view(list).substr(from, comma - from);
            if (item.starts_with("@")) {
                if (auto error = parseCallSort(item, query.callSort)) {
                    return "--sort: " + *error;
                }
                from = comma + 1;
                continue;
            }
            const std::optional<SortKey> key = parseSortKey(entry, item);
            if (!key) {
                return "--sort: no column '" + std::string(item) + "' in this record type";
            }
            query.sort.push_back(*key);
            from = comma + 1;
        }
    }
    // Checked after all --sort options are read, since the two kinds may come from separate ones.
    if (!query.callSort.empty() && !query.sort.empty()) {
        return std::string("--sort: give roles (@start) or titles, not both");
    }
    return std::nullopt;
}

RowList queryRows(const RecordIndex& index, const DecodeContext& context, const ParsedQuery& query,
                  Progress* progress) {
    const RowSelection all = RowSelection::all(index.rowCount());
    // Empty means that no filter has run, which differs from a filter that kept no rows.
    std::optional<RowList> kept;
    if (!query.where.empty()) {
        kept = filterRows(index, context, query.where, all, progress);
    }
    if (!query.callWhere.empty()) {
        // Sees only the rows that the column conditions kept, so both kinds of condition are
        // joined by AND.
        kept = filterRowsByCalls(index, context, query.callWhere,
                                 kept ? RowSelection::of(*kept) : all, progress);
    }
    const RowSelection chosen = kept ? RowSelection::of(*kept) : all;
    // parseQuery() refuses a mix of both kinds of key, so at most one of these sorts applies.
    if (!query.callSort.empty()) {
        return sortRowsByCalls(index, context, query.callSort, chosen, progress);
    }
    if (!query.sort.empty()) {
        return sortedRows(index, context, query.sort, chosen, progress);
    }
    // Without keys, filtered rows are returned as they are; with neither filter nor keys,
    // sortedRows() with no keys lists all the rows.
    return kept ? std::move(*kept) : sortedRows(index, context, {}, all, progress);
}

}  // namespace tallyscope
