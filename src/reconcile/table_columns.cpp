/*
 * Finds the column of each role by comparing the header row's names with the mapped name or,
 * without one, the role's own name. When a column that must be there is missing, resolveColumns()
 * throws an error that lists the columns present and the option that maps them, with a hint if the
 * first line looks like data.
 */
#include "reconcile/table_columns.h"

#include <algorithm>

#include "reconcile/table_text.h"
#include "reconcile/time_text.h"

namespace tallyscope {
namespace {

std::string listColumns(const std::vector<std::string>& columns) {
    std::string out;
    for (const std::string& column : columns) {
        out += out.empty() ? "" : ", ";
        // An unnamed column still gets a text, so it shows in the message and the separator test
        // above holds for the column after it.
        out += column.empty() ? "(empty)" : column;
    }
    return out.empty() ? "none" : out;
}

// A header row holds names; a first row that holds a time or a long number is data.
bool looksLikeData(const std::vector<std::string>& fields) {
    const TimeFormat common;
    for (const std::string& field : fields) {
        const std::string_view text = trimBlanks(field);
        // Only five characters or more count, so "1" can pass as a name while "12345" is data. One
        // such field is enough.
        const bool number = text.size() >= 5 && std::all_of(text.begin(), text.end(), [](char c) {
                                return (c >= '0' && c <= '9') || c == '+';
                            });
        if (number || common.parse(text)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Folds ASCII letters only, whatever the locale; other bytes have to be equal.
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::array<int, kTableRoleCount> resolveColumns(const std::string& path,
                                                const std::vector<std::string>& columns,
                                                const CallTableOptions& options) {
    std::array<int, kTableRoleCount> found;
    found.fill(-1);
    const auto find = [&](std::string_view name) {
        // The exact pass covers all columns before case is ignored: with columns "Start" and
        // "start", the name "start" finds the second.
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] == name) {
                return static_cast<int>(i);
            }
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (equalsIgnoringCase(columns[i], name)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    const std::string hint = looksLikeData(columns)
                                 ? "; its first line looks like data: the table needs a header row"
                                 : "";
    for (std::size_t r = 0; r < kTableRoleCount; ++r) {
        const auto role = static_cast<TableRole>(r);
        const bool mapped = !options.columns[r].empty();
        const std::string name = mapped ? options.columns[r] : std::string(tableRoleName(role));
        found[r] = find(name);
        if (found[r] >= 0) {
            continue;
        }
        // A column asked for by name must be there, even for a role the calls could do without.
        if (mapped) {
            throw TableError(path + ": no column '" + name + "' (mapped to " +
                             std::string(tableRoleName(role)) + " by " + options.mapOption +
                             "); its columns: " + listColumns(columns) + hint);
        }
        const bool needed = role == TableRole::Start ||
                            (role == TableRole::Calling && options.needCalling) ||
                            (role == TableRole::Called && options.needCalled);
        // Here the name is the role's own, so it serves as both column and role in the message.
        // Other missing roles stay -1.
        if (needed) {
            throw TableError(path + ": no column '" + name + "' for the call's " + name +
                             "; its columns: " + listColumns(columns) + hint + "; name it with " +
                             options.mapOption + " " + name + "=COLUMN");
        }
    }
    // Either column is enough, so neither is needed on its own and the two are checked together
    // after the loop.
    if (found[static_cast<std::size_t>(TableRole::Duration)] < 0 &&
        found[static_cast<std::size_t>(TableRole::End)] < 0) {
        throw TableError(path + ": no column 'duration' nor 'end' for the call's duration; its " +
                         "columns: " + listColumns(columns) + hint + "; name one with " +
                         options.mapOption + " duration=COLUMN");
    }
    return found;
}

}  // namespace tallyscope
