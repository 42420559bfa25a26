/*
 * Replaces coded cells by their names, column by column. The layout's tables come first, a names
 * file may then extend or override them, and NamedRows looks each cell up in the result while
 * passing the rows on. CodeNames owns the tables made from a names file, but only points at the
 * layout's.
 */
#include "export/named_rows.h"

#include <stdexcept>

#include "reader/catalogue.h"
#include "reader/layout_listing.h"
#include "records/layout_file.h"

namespace tallyscope {

bool CodeNames::any() const {
    for (const ValueTable* table : byColumn) {
        if (table) {
            return true;
        }
    }
    return false;
}

CodeNames layoutCodeNames(const CatalogueEntry& entry) {
    CodeNames names;
    names.byColumn.assign(entry.columnCount(), nullptr);
    const ColumnMeanings& meanings = titleLayoutOf(entry).meanings();
    for (std::size_t c = 0; c < entry.columnCount(); ++c) {
        names.byColumn[c] = meanings.valuesOf(c);
    }
    return names;
}

void addNamesFile(const CatalogueEntry& entry, const std::string& path, std::string_view text,
                  CodeNames& names) {
    // Pointers into fromFile are set once it is complete, so it may grow meanwhile.
    std::vector<std::size_t> tableOfColumn(entry.columnCount(), SIZE_MAX);
    std::size_t lineNumber = 0;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(begin, end - begin);
        // Without a final newline, end is the text's size and begin passes it, which ends the
        // loop; a final newline adds no empty line to the count.
        begin = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::string where = path + ":" + std::to_string(lineNumber) + ": ";
        const std::vector<LayoutWord> words = splitLayoutLine(line, where);
        if (words.empty()) {
            continue;
        }
        // The quotes are required even around a single word, so a line ending in Busy instead of
        // "Busy" is refused.
        if (words.size() != 4 || !words[3].quoted) {
            throw std::runtime_error(where + "a line is ENTRY TITLE CODE \"text\"");
        }
        const CatalogueEntry* named = findCatalogueEntry(words[0].text);
        if (!named) {
            throw std::runtime_error(where + "no record file type '" + std::string(words[0].text) +
                                     "'");
        }
        // Compared by address, so the caller must pass the catalogue's own entry, as a copy would
        // match no line. The titles of lines for other types are not checked.
        if (named != &entry) {
            continue;  // a line for another type
        }
        std::size_t column = SIZE_MAX;
        for (std::size_t c = 0; c < entry.columnCount(); ++c) {
            if (entry.titles[c] == words[1].text) {
                column = c;
                break;
            }
        }
        if (column == SIZE_MAX) {
            throw std::runtime_error(where + "entry " + std::to_string(entry.index) +
                                     " has no column '" + std::string(words[1].text) + "'");
        }
        if (tableOfColumn[column] == SIZE_MAX) {
            // A column's table from the file starts as the layout's, which the file extends.
            const ValueTable* layout =
                column < names.byColumn.size() ? names.byColumn[column] : nullptr;
            // The layout's table is copied, so the file's changes stay in this CodeNames and the
            // layout keeps its own names.
            names.fromFile.push_back(layout ? *layout : ValueTable{std::string(words[1].text), {}});
            tableOfColumn[column] = names.fromFile.size() - 1;
        }
        ValueTable& table = names.fromFile[tableOfColumn[column]];
        // The last line for a code wins: if the layout names 1 "Idle" and the file gives 1 "Ready"
        // and later 1 "Waiting", only "Waiting" is left.
        std::erase_if(table.names, [&](const auto& n) { return n.first == words[2].text; });
        table.names.emplace_back(std::string(words[2].text), std::string(words[3].text));
    }
    names.byColumn.resize(entry.columnCount(), nullptr);
    // Columns the file did not mention keep the pointer they had, be it a layout table or null.
    for (std::size_t c = 0; c < tableOfColumn.size(); ++c) {
        if (tableOfColumn[c] != SIZE_MAX) {
            names.byColumn[c] = &names.fromFile[tableOfColumn[c]];
        }
    }
}

// Reads into source_ and not into the caller's row, because the cells are views that must stay
// valid while the new row is built from them. A cell without a table, or whose code the table
// lacks, passes unchanged.
bool NamedRows::next(Row& row) {
    if (!rows_.next(source_)) {
        return false;
    }
    row.clear();
    for (std::size_t c = 0; c < source_.cellCount(); ++c) {
        const std::string_view cell = source_.cell(c);
        const ValueTable* table = c < names_.byColumn.size() ? names_.byColumn[c] : nullptr;
        const std::string* name = table ? table->find(cell) : nullptr;
        row.addCell(name ? std::string_view(*name) : cell);
    }
    row.markFreeText();  // names may hold any character
    return true;
}

}  // namespace tallyscope
