// The meanings a layout's columns give: roles, units, answered and failed values, notes,
// personal numbers and the values tables that name codes.
#include "records/layout_reader.h"

#include "records/decodings.h"

namespace tallyscope {

// Returns false for a word it does not own, which readColumn then hands to readModifier; a bad
// value for a key it does own throws instead.
bool LayoutReader::readMeaning(const LayoutWord& word, ColumnMeaning& meaning) {
    if (word.quoted) {
        return false;
    }
    if (word.text == "personal") {
        if (meaning.personal) {
            fail("modifier 'personal' given twice");
        }
        meaning.personal = true;
        return true;
    }
    const std::size_t equals = word.text.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string key(word.text.substr(0, equals));
    std::string_view value = word.text.substr(equals + 1);
    if (key == "role") {
        onceModifier(meaning.role.has_value(), "role");
        meaning.role = parseRoleWord(value);
        if (!meaning.role) {
            fail("unknown role '" + std::string(value) + "' (" + roleVocabulary() + ")");
        }
    } else if (key == "unit") {
        onceModifier(meaning.unit.has_value(), key);
        meaning.unit = parseRoleUnit(value);
        if (!meaning.unit) {
            fail("unknown unit '" + std::string(value) +
                 "' (ms, cs, ds, s, min, h, or seconds as a number)");
        }
    } else if (key == "answered-if" || key == "failed-if") {
        // Both keys share one branch: the reference picks the list, and the repeat check has to
        // look at that list before it is overwritten.
        auto& target = key == "answered-if" ? meaning.answeredIf : meaning.failedIf;
        onceModifier(target.has_value(), key);
        target = valueList(value, key);
    } else if (key == "values") {
        onceModifier(meaning.values.has_value(), key);
        if (value.empty()) {
            fail("'values=' names a values table");
        }
        meaning.values = std::string(value);
    } else if (key == "note") {
        onceModifier(meaning.note.has_value(), key);
        // splitLayoutLine leaves the quotes in a key="..." word, so they come off here. The size
        // test also keeps front() and back() from being called on an empty value.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        meaning.note = std::string(value);
    } else {
        return false;
    }
    return true;
}

void LayoutReader::onceModifier(bool given, const std::string& key) const {
    if (given) {
        fail("modifier '" + key + "=' given twice");
    }
}

std::vector<std::string> LayoutReader::valueList(std::string_view list,
                                                 const std::string& key) const {
    std::vector<std::string> values;
    while (true) {
        const std::size_t comma = list.find(',');
        // Without a comma, substr takes the rest of the list. "16,17" gives "16", then "17", and
        // returns; "16," leaves an empty item for the second pass and fails.
        const std::string_view item = list.substr(0, comma);
        if (item.empty()) {
            fail("'" + key + "=' takes values separated by commas, none of them empty");
        }
        values.emplace_back(item);
        if (comma == std::string_view::npos) {
            return values;
        }
        list.remove_prefix(comma + 1);
    }
}

std::string LayoutReader::roleVocabulary() {
    std::string text;
    for (std::size_t r = 0; r < kCallRoleCount; ++r) {
        text += (text.empty() ? "" : ", ") + std::string(callRoleName(static_cast<CallRole>(r)));
    }
    return text + "; start.date, start.hour, ..., duration.minutes, ...";
}

// Runs once all modifiers of the column are read, so unit= may stand before or after the role= it
// depends on.
void LayoutReader::checkMeaning(const ColumnMeaning& meaning) const {
    const bool counts = meaning.role && (meaning.role->role == CallRole::Duration ||
                                         meaning.role->role == CallRole::Fee);
    if (meaning.unit && !counts) {
        fail("'unit=' is for a column of role duration or fee");
    }
    const bool flag = meaning.role && meaning.role->role == CallRole::Answered;
    if ((meaning.answeredIf || meaning.failedIf) && !flag) {
        fail(std::string(meaning.answeredIf ? "'answered-if='" : "'failed-if='") +
             " is for a column of role answered");
    }
    if (meaning.answeredIf && meaning.failedIf) {
        fail("give 'answered-if=' or 'failed-if=', not both");
    }
}

// Called before the column joins fields_, with the index it is about to take. Columns arrive in
// ascending order, so the resizes below only grow the tables.
void LayoutReader::addMeaning(ColumnMeaning meaning, std::uint32_t column) {
    if (meaning.role) {
        ColumnRole role;
        role.column = column;
        role.role = meaning.role->role;
        role.part = meaning.role->part;
        role.unit = meaning.unit.value_or(1);
        role.answeredIf = std::move(meaning.answeredIf).value_or(std::vector<std::string>{});
        role.failedIf = std::move(meaning.failedIf).value_or(std::vector<std::string>{});
        // Appended first, because duplicateRole compares the last entry with those before it.
        meanings_.roles.push_back(std::move(role));
        std::uint32_t blamed = column;
        if (const std::string problem = duplicateRole(blamed); !problem.empty()) {
            fail(problem);
        }
    }
    if (meaning.note) {
        // A first note on column 3 makes four entries, the first three empty; finish() stretches
        // the table to the full column count.
        meanings_.notes.resize(column + 1);
        meanings_.notes[column] = std::move(*meaning.note);
    }
    if (meaning.personal) {
        meanings_.personal.resize(column + 1);
        meanings_.personal[column] = true;
    }
    if (meaning.values) {
        // Stays only as long as the last column that names a table needs; resolveValueTables walks
        // just this length.
        tableNames_.resize(column + 1);
        tableNames_[column] = std::move(*meaning.values);
    }
}

std::string LayoutReader::duplicateRole(std::uint32_t& column) const {
    const ColumnRole& added = meanings_.roles.back();
    // Stops one short of the end, so the role just added is not compared with itself. The same
    // role with another part is no duplicate.
    for (std::size_t i = 0; i + 1 < meanings_.roles.size(); ++i) {
        const ColumnRole& r = meanings_.roles[i];
        if (r.role == added.role && r.part == added.part) {
            column = added.column;
            return "role '" + roleWordText(added.role, added.part) + "' given twice (also column " +
                   std::to_string(r.column) + ")";
        }
    }
    return {};
}

void LayoutReader::resolveValueTables() {
    if (tableNames_.empty()) {
        return;
    }
    // Every column starts at -1, meaning no table, including those past the end of tableNames_.
    meanings_.tableOf.assign(fields_.size(), -1);
    for (std::size_t column = 0; column < tableNames_.size(); ++column) {
        if (tableNames_[column].empty()) {
            continue;
        }
        for (std::size_t t = 0; t < meanings_.valueTables.size(); ++t) {
            if (meanings_.valueTables[t].name == tableNames_[column]) {
                // readSetting refuses a repeated table name, so at most one index can match.
                meanings_.tableOf[column] = static_cast<std::int32_t>(t);
            }
        }
        if (meanings_.tableOf[column] < 0) {
            // All lines have been read by now, so line_ is set back to the column's own line for
            // where() to report.
            line_ = lines_.at(column);
            fail("no values table '" + tableNames_[column] + "' (declare it with 'values " +
                 tableNames_[column] + "')");
        }
    }
}

void LayoutReader::checkRoles() {
    for (std::size_t r = 0; r < kCallRoleCount; ++r) {
        std::uint32_t column = 0;
        // Each role is judged over the whole layout, since its parts may be spread over several
        // columns. finish() has already made sure that there is a column, so index 0 has a line.
        const std::string problem = roleProblem(meanings_, static_cast<CallRole>(r), column);
        if (!problem.empty()) {
            line_ = lines_.at(column);
            fail(problem);
        }
    }
}

}  // namespace tallyscope
