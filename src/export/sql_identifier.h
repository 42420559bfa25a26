// A name (of a table, a column or an index) as SQL writes it: in double quotes, a quote inside
// doubled. SQLite and PostgreSQL both read it so.
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

inline std::string quotedSqlIdentifier(std::string_view name) {
    std::string text = "\"";
    for (char c : name) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    return text + "\"";
}

}  // namespace tallyscope
