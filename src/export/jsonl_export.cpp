#include "export/jsonl_export.h"

#include <array>
#include <charconv>
#include <cstring>

#include "export/column_names.h"
#include "formatters/cell_text.h"
#include "formatters/gbk.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// Bytes a JSON string cannot hold as they are: controls, the quote and the backslash; bytes from
// 0x80 are GBK and are converted.
constexpr std::array<bool, 256> kJsonSpecial = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 0x20; ++c) {
        table[c] = true;
    }
    table['"'] = table['\\'] = true;
    for (int c = 0x80; c < 0x100; ++c) {
        table[c] = true;
    }
    return table;
}();

// True when no byte of the text needs escaping or converting. Eight bytes at a time: a byte
// from 0x80, below 0x20, or equal to '"' or '\\' sets its high bit in `special`.
bool isPlainAscii(std::string_view text) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
    auto hasZeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        const std::uint64_t special = (w & kHigh) | ((w - 0x20 * kOnes) & ~w & kHigh) |
                                      hasZeroByte(w ^ ('"' * kOnes)) |
                                      hasZeroByte(w ^ ('\\' * kOnes));
        if (special) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (kJsonSpecial[static_cast<unsigned char>(text[i])]) {
            return false;
        }
    }
    return true;
}

// Appends UTF-8 text to a JSON string being written, escaping what JSON requires.
void appendEscaped(std::string_view utf8, CellText& line) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        line.append(utf8.substr(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (c) {
            case '"':
                line.append("\\\"");
                break;
            case '\\':
                line.append("\\\\");
                break;
            case '\n':
                line.append("\\n");
                break;
            case '\r':
                line.append("\\r");
                break;
            case '\t':
                line.append("\\t");
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                line.append(escape, sizeof escape);
            }
        }
    }
    line.append(utf8.substr(plainStart));
}

// The key with its quotes and colon, ready to write.
std::string keyText(std::string_view name, bool first) {
    CellText text;
    if (!first) {
        text.push_back(',');
    }
    text.push_back('"');
    appendEscaped(name, text);
    text.append("\":");
    return text.str();
}

// Keys are padded so that each can be copied as one block of this size; short cells are copied
// as one block of the other where the row's text reaches that far.
constexpr std::size_t kKeyBlock = 32;
constexpr std::size_t kCellBlock = 16;

}  // namespace

void writeJsonString(std::string_view utf8, Output& out) {
    CellText text;
    text.push_back('"');
    appendEscaped(utf8, text);
    text.push_back('"');
    out.write(text.view());
}

JsonLinesFormatter::JsonLinesFormatter(const std::vector<std::string>& titles) {
    const std::vector<std::string> names = uniqueColumnNames(titles, {"_file", "_record"});
    keys_.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        keys_.push_back(keyText(names[c], c == 0));
        keyBytes_ += keys_.back().size();
        keys_.back().append(kKeyBlock, '\0');
    }
    fileKey_ = keyText("_file", names.empty());
    recordKey_ = keyText("_record", false);
}

void JsonLinesFormatter::row(const Row& row, const RecordOrigin& origin, CellText& line) {
    line.push_back('{');
    // Room for every key, quote and plain cell byte, and the block copy's overrun.
    std::size_t room =
        keyBytes_ + row.joined(row.cellCount()).size() + 3 * keys_.size() + kKeyBlock + kCellBlock;
    char* cursor = line.tail(room);
    const std::string_view text = row.joined(row.cellCount());
    const char* textEnd = text.data() + text.size();
    const bool plain = isPlainAscii(text);
    for (std::size_t c = 0; c < keys_.size(); ++c) {
        const std::string& key = keys_[c];
        const std::size_t keyLength = key.size() - kKeyBlock;
        if (keyLength <= kKeyBlock) {
            std::memcpy(cursor, key.data(), kKeyBlock);
        } else {
            std::memcpy(cursor, key.data(), keyLength);
        }
        cursor += keyLength;
        *cursor++ = '"';
        const std::string_view cell = row.cell(c);
        if (plain) {
            // Short cells as one fixed-size block where the row's text reaches that far.
            if (cell.size() <= kCellBlock && cell.data() + kCellBlock <= textEnd) {
                std::memcpy(cursor, cell.data(), kCellBlock);
            } else {
                std::memcpy(cursor, cell.data(), cell.size());
            }
            cursor += cell.size();
            *cursor++ = '"';
            continue;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(cell.data());
        std::size_t i = 0;
        while (i < cell.size() && !kJsonSpecial[p[i]]) {
            cursor[i] = static_cast<char>(p[i]);
            ++i;
        }
        cursor += i;
        if (i < cell.size()) {
            // GBK or a byte to escape: the rest of the cell the slow way.
            line.setEnd(cursor);
            scratch_.clear();
            appendGbkAsUtf8(cell.substr(i), scratch_);
            appendEscaped(scratch_, line);
            cursor = line.tail(room);
        }
        *cursor++ = '"';
    }
    line.setEnd(cursor);
    if (origin.file != lastFile_ || lastFileJson_.empty()) {
        // The same file name for many records in a row: convert it once.
        lastFile_ = origin.file;
        scratch_.clear();
        appendFileNameAsUtf8(origin.file, scratch_);
        CellText json;
        json.push_back('"');
        appendEscaped(scratch_, json);
        json.push_back('"');
        lastFileJson_ = json.str();
    }
    line.append(fileKey_);
    line.append(lastFileJson_);
    line.append(recordKey_);
    char* digits = line.tail(24);
    line.setEnd(std::to_chars(digits, digits + 24, origin.number).ptr);
    line.append("}\n", 2);
}

void writeJsonLines(const std::vector<std::string>& titles, RowSource& rows, Output& out,
                    Progress* progress) {
    JsonLinesFormatter formatter(titles);
    CellText line;
    Row row;
    while (rows.next(row)) {
        line.clear();
        formatter.row(row, rows.origin(), line);
        out.write(line.view());
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
}

}  // namespace tallyscope
