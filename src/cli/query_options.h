// decode's --where and --sort, and the rows they pick.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "calls/call_query.h"
#include "cli/command_line.h"
#include "query/condition.h"
#include "query/row_selection.h"
#include "query/sort.h"
#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

struct QueryOptions {
    std::vector<std::string> where;  // as given; read once the type is known
    std::vector<std::string> sort;
    bool any() const { return !where.empty() || !sort.empty(); }
};

void addQueryOptions(CommandLine& line, QueryOptions& options);

// The conditions and keys of the options, read for the entry; the message of a usage error
// when one cannot be read.
struct ParsedQuery {
    std::vector<Condition> where;
    std::vector<SortKey> sort;
    // Conditions and keys on a role (@duration>60, @start:desc), compared by the call's value.
    std::vector<CallCondition> callWhere;
    std::vector<CallSortKey> callSort;
};
std::optional<std::string> parseQuery(const CatalogueEntry& entry, const QueryOptions& options,
                                      ParsedQuery& query);

// The rows that meet the conditions, in the order of the keys. Throws Cancelled or
// std::invalid_argument.
RowList queryRows(const RecordIndex& index, const DecodeContext& context, const ParsedQuery& query,
                  Progress* progress);

}  // namespace tallyscope
