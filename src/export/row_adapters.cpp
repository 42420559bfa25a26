/*
 * Resolves a user's column list to indices, and changes rows on their way from one RowSource to
 * the next. Each next() pulls a row from the source beneath into source_ and builds the caller's
 * row from it, so the adapters can be stacked and hold one row at a time. Titles do not travel
 * with the rows: the caller converts or selects them separately, to match what is done to the
 * cells.
 */
#include "export/row_adapters.h"

#include <algorithm>
#include <charconv>

#include "formatters/ascii.h"
#include "formatters/gbk.h"
#include "reader/layout_listing.h"

namespace tallyscope {
namespace {

// Accepts digits only, to the last character: "12a", "-1", an empty text and a number too large
// for size_t all give nullopt.
std::optional<std::size_t> parseIndex(std::string_view text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

}  // namespace

// Tries each item as a title, then a role, an index and a range, so a column titled "3" wins over
// index 3. "2, 0-1" gives 2, 0, 1. The first bad item ends the parse with its message.
std::variant<std::vector<std::size_t>, std::string> parseColumnList(
    std::string_view list, const std::vector<std::string>& titles, const CatalogueEntry* entry) {
    std::vector<std::size_t> columns;
    const std::size_t count = titles.size();
    auto outOfRange = [&](std::string_view item) {
        return "column " + std::string(item) + " is out of range (0-" + std::to_string(count - 1) +
               ")";
    };
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = trimmed(list.substr(0, comma));
        // Also catches an empty list and a trailing comma, which leaves an empty last item.
        if (item.empty()) {
            return std::string("an empty column in the column list");
        }
        // A title first: titles such as TOLL-SRCE-CD hold a dash.
        const auto title = std::find(titles.begin(), titles.end(), item);
        const std::size_t dash = item.find('-');
        const auto role =
            item.size() > 1 && item[0] == '@' ? findCallRole(item.substr(1)) : std::nullopt;
        if (title != titles.end()) {
            columns.push_back(static_cast<std::size_t>(title - titles.begin()));
        } else if (role && entry) {
            const std::size_t before = columns.size();
            for (const ColumnRole& r : titleLayoutOf(*entry).meanings().roles) {
                // The layout may describe columns past the titles given; those are left out.
                if (r.role == *role && r.column < count) {
                    columns.push_back(r.column);
                }
            }
            if (columns.size() == before) {
                return "this record type has no column of role '" + std::string(item) + "'";
            }
        } else if (auto index = parseIndex(item)) {
            if (*index >= count) {
                return outOfRange(item);
            }
            columns.push_back(*index);
        } else if (auto first = parseIndex(item.substr(0, dash)),
                   last = dash == std::string_view::npos ? std::nullopt
                                                         : parseIndex(item.substr(dash + 1));
                   first && last) {
            // "0-5" was split at its dash into 0 and 5. "-5", "1-" and "0 - 5" have a side that is
            // no index, and end in the title message below.
            if (*first > *last) {
                return "column range " + std::string(item) + " runs backwards";
            }
            // The range does not run backwards, so checking its end covers its start.
            if (*last >= count) {
                return outOfRange(item);
            }
            for (std::size_t c = *first; c <= *last; ++c) {
                columns.push_back(c);
            }
        } else {
            return "no column is titled '" + std::string(item) + "'";
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return columns;
}

bool SelectedColumns::next(Row& row) {
    if (!rows_.next(source_)) {
        return false;
    }
    // Cleared only once a source row has come, so at the end of the rows the caller's row is left
    // as it was.
    row.clear();
    for (std::size_t column : columns_) {
        row.out().append(source_.cell(column));
        row.endCell();
    }
    // The mark belongs to the whole row, so it is carried over whichever columns were chosen.
    if (source_.hasFreeText()) {
        row.markFreeText();
    }
    return true;
}

// `all` must be the titles the columns were resolved against, since the indices are not checked
// here.
std::vector<std::string> SelectedColumns::titles(const std::vector<std::string>& all) const {
    std::vector<std::string> chosen;
    chosen.reserve(columns_.size());
    for (std::size_t column : columns_) {
        chosen.push_back(all[column]);
    }
    return chosen;
}

bool Utf8Cells::next(Row& row) {
    if (!rows_.next(source_)) {
        return false;
    }
    // ASCII bytes mean the same in GBK and UTF-8, so one scan over the joined cells can spare the
    // row its conversion.
    if (isAscii(source_.joined(source_.cellCount()))) {
        std::swap(row, source_);  // nothing to convert; the buffers trade places
        return true;
    }
    row.clear();
    for (std::size_t c = 0; c < source_.cellCount(); ++c) {
        appendGbkAsUtf8(source_.cell(c), row.out());
        row.endCell();
    }
    if (source_.hasFreeText()) {
        row.markFreeText();
    }
    return true;
}

std::vector<std::string> utf8Titles(const std::vector<std::string>& titles) {
    std::vector<std::string> converted;
    converted.reserve(titles.size());
    for (const std::string& title : titles) {
        std::string text;
        appendGbkAsUtf8(title, text);
        converted.push_back(std::move(text));
    }
    return converted;
}

}  // namespace tallyscope
