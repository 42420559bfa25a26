#include "export/jsonl_export.h"

#include <array>
#include <charconv>

#include "export/column_names.h"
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

bool isPlain(std::string_view text) {
    for (char c : text) {
        if (kJsonSpecial[static_cast<unsigned char>(c)]) {
            return false;
        }
    }
    return true;
}

// The key with its quotes and colon, ready to write.
std::string keyText(std::string_view name, bool first) {
    StringOutput out;
    if (!first) {
        out.write(',');
    }
    writeJsonString(name, out);
    out.write(':');
    return out.text();
}

// A GBK cell as a JSON string.
void writeJsonCell(std::string_view gbk, std::string& scratch, Output& out) {
    if (isPlain(gbk)) {
        out.write('"');
        out.write(gbk);
        out.write('"');
        return;
    }
    scratch.clear();
    appendGbkAsUtf8(gbk, scratch);
    writeJsonString(scratch, out);
}

}  // namespace

void writeJsonString(std::string_view utf8, Output& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.write('"');
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            continue;
        }
        out.write(utf8.substr(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (c) {
            case '"':
                out.write("\\\"");
                break;
            case '\\':
                out.write("\\\\");
                break;
            case '\n':
                out.write("\\n");
                break;
            case '\r':
                out.write("\\r");
                break;
            case '\t':
                out.write("\\t");
                break;
            default: {
                const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                out.write(std::string_view(escape, sizeof escape));
            }
        }
    }
    out.write(utf8.substr(plainStart));
    out.write('"');
}

void writeJsonLines(const std::vector<std::string>& titles, RowSource& rows, Output& out,
                    Progress* progress) {
    const std::vector<std::string> names = uniqueColumnNames(titles, {"_file", "_record"});
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
        keys.push_back(keyText(names[c], c == 0));
    }
    const std::string fileKey = keyText("_file", names.empty());
    const std::string recordKey = keyText("_record", false);
    std::string scratch;
    std::string lastFile;
    std::string lastFileJson;
    Row row;
    while (rows.next(row)) {
        out.write('{');
        for (std::size_t c = 0; c < keys.size(); ++c) {
            out.write(keys[c]);
            writeJsonCell(row.cell(c), scratch, out);
        }
        const RecordOrigin origin = rows.origin();
        if (origin.file != lastFile || lastFileJson.empty()) {
            // The same file name for many records in a row: convert it once.
            lastFile = origin.file;
            StringOutput json;
            scratch.clear();
            appendFileNameAsUtf8(origin.file, scratch);
            writeJsonString(scratch, json);
            lastFileJson = json.text();
        }
        out.write(fileKey);
        out.write(lastFileJson);
        out.write(recordKey);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, origin.number).ptr;
        out.write(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        out.write("}\n");
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
}

}  // namespace tallyscope
