/*
 * Gathers rows in one growing buffer that the caller sends and then clears. Record cells that are
 * not ASCII are turned from GBK into UTF-8 first, while calls table cells go in as they are. Cell
 * text passes through addCell, so the only bare tabs and line ends in the buffer are the
 * separators the row methods write.
 */
#include "ingest/copy_text.h"

#include <charconv>

#include "formatters/ascii.h"
#include "formatters/gbk.h"
#include "ingest/record_columns.h"

namespace tallyscope {

void CopyText::addCell(std::string_view utf8) {
    for (char c : utf8) {
        switch (c) {
            case '\\':
                text_ += "\\\\";
                break;
            case '\t':
                text_ += "\\t";
                break;
            case '\n':
                text_ += "\\n";
                break;
            case '\r':
                text_ += "\\r";
                break;
            case '\0':
                break;  // a text value cannot hold it
            default:
                text_ += c;
        }
    }
}

void CopyText::addTypedRow(const Row& row, const std::vector<CallColumn>& columns) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string_view cell = row.cell(c);
        if (c > 0) {
            text_ += '\t';
        }
        // COPY reads \N as NULL; an empty string would be refused as a number, time or boolean. It
        // is appended directly because addCell would double its backslash.
        if (cell.empty() && columns[c].type != CallColumnType::Text) {
            text_ += "\\N";
        } else {
            addCell(cell);  // the calls table is UTF-8 already
        }
    }
    text_ += '\n';
}

void CopyText::addRow(const Row& row, const RecordOrigin& origin) {
    for (std::size_t c = 0; c < titleCount_; ++c) {
        const std::string_view cell = row.cell(c);
        if (isAscii(cell)) {
            addCell(cell);
        } else {
            converted_.clear();
            appendGbkAsUtf8(cell, converted_);
            addCell(converted_);
        }
        text_ += '\t';
    }
    // The name is converted again only when the file changes, which spares the work for a run of
    // rows from one file. The second test covers the first row.
    if (origin.file != lastFile_ || lastFileUtf8_.empty()) {
        lastFile_ = origin.file;
        lastFileUtf8_.clear();
        appendFileNameAsUtf8(origin.file, lastFileUtf8_);
    }
    addCell(lastFileUtf8_);
    // A signed 64-bit number takes at most 20 characters, so to_chars cannot run out of room.
    char number[24];
    for (const std::int64_t value :
         {static_cast<std::int64_t>(origin.number), static_cast<std::int64_t>(origin.offset),
          recordBytesHash(origin.bytes)}) {
        text_ += '\t';
        text_.append(number, std::to_chars(number, number + sizeof number, value).ptr);
    }
    text_ += '\n';
}

}  // namespace tallyscope
