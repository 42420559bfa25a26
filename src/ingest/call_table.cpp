/*
 * Derives the typed columns and the cells of the calls table from one list of titles, so that cell
 * c of a row belongs to column c.
 */
#include "ingest/call_table.h"

#include "export/call_rows.h"

namespace tallyscope {

const std::vector<CallColumn>& callTableColumns() {
    static const std::vector<CallColumn> columns = [] {
        std::vector<CallColumn> made;
        for (const std::string& title : callColumnTitles()) {
            // A title not named below stays text, so one added to callColumnTitles() becomes a
            // text column unless it gets a branch here.
            CallColumnType type = CallColumnType::Text;
            if (title == "record" || title == "entry") {
                type = CallColumnType::Integer;
            } else if (title == "start" || title == "end") {
                type = CallColumnType::Time;
            } else if (title == "duration" || title == "fee") {
                type = CallColumnType::Real;
            } else if (title == "answered") {
                type = CallColumnType::Boolean;
            }
            made.push_back({title, type});
        }
        return made;
    }();
    return columns;
}

void callCells(const Call& call, std::string_view path, Row& row) {
    // The indexes 0, 1, 2 and so on, which ask callToRow for every column in order; built on the
    // first call and then shared.
    static const std::vector<std::size_t> all = [] {
        std::vector<std::size_t> columns(callColumnTitles().size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            columns[c] = c;
        }
        return columns;
    }();
    callToRow(call, path, all, row);
}

}  // namespace tallyscope
