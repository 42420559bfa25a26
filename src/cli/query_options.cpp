#include "cli/query_options.h"

#include <stdexcept>

#include "query/filter.h"

namespace tallyscope {
namespace {

// "TITLE", "TITLE:asc" or "TITLE:desc"; a title that itself ends in ":desc" is taken whole.
std::optional<SortKey> parseSortKey(const CatalogueEntry& entry, std::string_view text) {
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
              "columns); TITLE= is empty; repeat for AND",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.where.push_back(v);
                  return std::nullopt;
              }});
    line.add({0, "sort", "TITLE[,TITLE]",
              "records in the order of these columns, TITLE:desc for descending;\n"
              "numbers in decimal columns, text otherwise; equal records keep file order",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.sort.push_back(v);
                  return std::nullopt;
              }});
}

std::optional<std::string> parseQuery(const CatalogueEntry& entry, const QueryOptions& options,
                                      ParsedQuery& query) {
    for (const std::string& text : options.where) {
        try {
            query.where.push_back(parseCondition(entry, text));
            CellTest check(entry, query.where.back());  // a number where one is needed
        } catch (const std::invalid_argument& error) {
            return std::string("--where: ") + error.what();
        }
    }
    for (const std::string& list : options.sort) {
        std::size_t from = 0;
        while (from <= list.size()) {
            const std::size_t comma = std::min(list.find(',', from), list.size());
            const std::string_view item = std::string_view(list).substr(from, comma - from);
            const std::optional<SortKey> key = parseSortKey(entry, item);
            if (!key) {
                return "--sort: no column '" + std::string(item) + "' in this record type";
            }
            query.sort.push_back(*key);
            from = comma + 1;
        }
    }
    return std::nullopt;
}

RowList queryRows(const RecordIndex& index, const DecodeContext& context, const ParsedQuery& query,
                  Progress* progress) {
    const RowSelection all = RowSelection::all(index.rowCount());
    if (query.where.empty()) {
        return sortedRows(index, context, query.sort, all, progress);
    }
    const RowList kept = filterRows(index, context, query.where, all, progress);
    if (query.sort.empty()) {
        return kept;
    }
    return sortedRows(index, context, query.sort, RowSelection::of(kept), progress);
}

}  // namespace tallyscope
