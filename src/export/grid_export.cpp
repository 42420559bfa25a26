#include "export/grid_export.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "export/column_names.h"
#include "export/row_adapters.h"
#include "formatters/gbk.h"

namespace tallyscope {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Bytes that make a CSV cell need quotes: comma, double quote, CR, LF.
constexpr std::array<bool, 256> kCsvSpecial = [] {
    std::array<bool, 256> table{};
    table[','] = table['"'] = table['\r'] = table['\n'] = true;
    return table;
}();

bool needsQuotes(std::string_view cell) {
    for (char c : cell) {
        if (kCsvSpecial[static_cast<unsigned char>(c)]) {
            return true;
        }
    }
    return false;
}

// RFC 4180: a cell holding a comma, quote or line break is quoted, inner quotes doubled.
void appendCsvCell(std::string_view cell, CellText& out) {
    if (!needsQuotes(cell)) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

// How many bytes of `text` are `c`, eight at a time: a byte of x ^ pattern is zero exactly
// where the text holds c, and ((x & 7F..) + 7F..) | x has its high bit clear only there.
std::size_t countByte(std::string_view text, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x = 0;
        std::memcpy(&x, p + i, 8);
        x ^= pattern;
        const std::uint64_t zeroBytes = ~(((x & kLow7) + kLow7) | x) >> 7 & kOnes;
        count += (zeroBytes * kOnes) >> 56;  // the sum of the eight 0-or-1 bytes
    }
    for (; i < n; ++i) {
        count += p[i] == c;
    }
    return count;
}

// How XML and HTML text write each byte value.
enum ByteClass : std::uint8_t {
    kPlain,    // as it stands
    kEntity,   // & < > " as entities
    kControl,  // XML: a byte XML 1.0 forbids, written "?"
    kHigh,     // XML: the lead byte of a GBK pair, or "?" when it is none
};
using ByteClasses = std::array<ByteClass, 256>;

constexpr ByteClasses kHtmlClasses = [] {
    ByteClasses table{};
    table['&'] = table['<'] = table['>'] = table['"'] = kEntity;
    return table;
}();

constexpr ByteClasses kXmlClasses = [] {
    ByteClasses table = kHtmlClasses;
    for (int c = 0; c < 0x20; ++c) {
        table[c] = c == '\t' || c == '\n' || c == '\r' ? kPlain : kControl;
    }
    for (int c = 0x80; c < 0x100; ++c) {
        table[c] = kHigh;
    }
    return table;
}();

// XML of text already made UTF-8: bytes from 0x80 up pass.
constexpr ByteClasses kXmlUtf8Classes = [] {
    ByteClasses table = kXmlClasses;
    for (int c = 0x80; c < 0x100; ++c) {
        table[c] = kPlain;
    }
    return table;
}();

// Room a cell of `length` bytes may need once escaped: "&quot;" for every byte.
constexpr std::size_t kEscapeGrowth = 6;

// Writes `text` at `to`, with & < > " as entities; in XML, bytes that XML 1.0 forbids and bytes
// that are no GBK character become "?". Runs of plain bytes are copied whole. Returns the end.
char* appendEscaped(std::string_view text, const ByteClasses& classes, char* to) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = i;
        while (run < n && classes[p[run]] == kPlain) {
            ++run;
        }
        std::memcpy(to, p + i, run - i);
        to += run - i;
        if (run == n) {
            break;
        }
        const unsigned char c = p[run];
        i = run + 1;
        std::string_view entity;
        switch (classes[c]) {
            case kPlain:
            case kEntity:
                entity = c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;";
                std::memcpy(to, entity.data(), entity.size());
                to += entity.size();
                break;
            case kControl:
                *to++ = '?';
                break;
            case kHigh: {
                // A pair that iconv's GBK (and so an XML parser) would reject becomes one "?".
                const GbkUnit unit = gbkUnitAt(p + run, n - run);
                if (unit.valid) {
                    std::memcpy(to, p + run, unit.length);
                    to += unit.length;
                } else {
                    *to++ = '?';
                }
                i = run + unit.length;
                break;
            }
        }
    }
    return to;
}

void appendEscaped(std::string_view text, const ByteClasses& classes, CellText& out) {
    out.setEnd(appendEscaped(text, classes, out.tail(text.size() * kEscapeGrowth)));
}

// Copies in 16-byte blocks, which compiles to two moves per block where a memcpy of a varying
// length is a call: `from` must have readable bytes, and `to` room, up to the next whole block.
constexpr std::size_t kBlock = 16;
inline char* copyBlocks(char* to, const char* from, std::size_t length) {
    char* const end = to + length;
    do {
        std::memcpy(to, from, kBlock);
        to += kBlock;
        from += kBlock;
    } while (to < end);
    return end;
}

constexpr std::size_t roundUpToBlock(std::size_t n) {
    return (n + kBlock - 1) / kBlock * kBlock;
}

}  // namespace

GridFormatter::GridFormatter(const ExportOptions& options, const std::vector<std::string>& titles)
    : options_(options),
      titles_(options.encoding == TextEncoding::Utf8 ? utf8Titles(titles) : titles) {
    if (options.format == ExportFormat::Csv) {
        return;
    }
    std::vector<std::string> pieces;
    if (options.format == ExportFormat::Xml) {
        std::string piece = "\t<cdr>\r\n";
        for (const std::string& title : titles_) {
            const std::string name = options.encoding == TextEncoding::Utf8
                                         ? xmlElementName(title)
                                         : gbkXmlElementName(title);
            pieces.push_back(piece + "\t\t<" + name + ">");
            piece = "</" + name + ">\r\n";
        }
        pieces.push_back(piece + "\t</cdr>\r\n\r\n");
    } else {
        std::string piece = "<tr>";
        for (std::size_t c = 0; c < titles_.size(); ++c) {
            pieces.push_back(piece + "<td><nobr>");
            piece = "</nobr></td>";
        }
        pieces.push_back(piece + "\r\n");
    }
    for (const std::string& piece : pieces) {
        pieceStarts_.push_back(static_cast<std::uint32_t>(pieceBytes_.size()));
        pieceLengths_.push_back(static_cast<std::uint32_t>(piece.size()));
        pieceBytes_ += piece;
        pieceBytes_.resize(pieceBytes_.size() + roundUpToBlock(piece.size()) - piece.size() +
                           kBlock);
        piecesTotal_ += piece.size();
    }
}

void GridFormatter::begin(std::string_view documentTitle, CellText& out) const {
    const bool utf8 = options_.encoding == TextEncoding::Utf8;
    switch (options_.format) {
        case ExportFormat::Csv:
            if (options_.byteOrderMark && utf8) {
                out.append("\xEF\xBB\xBF");
            }
            if (options_.titleRow) {
                for (std::size_t c = 0; c < titles_.size(); ++c) {
                    if (c > 0) {
                        out.push_back(',');
                    }
                    appendCsvCell(titles_[c], out);
                }
                out.append(kLineEnd);
            }
            break;
        case ExportFormat::Xml:
            out.append(utf8 ? "<?xml version = \"1.0\" encoding=\"UTF-8\" ?>\r\n\r\n"
                            : "<?xml version = \"1.0\" encoding=\"GBK\" ?>\r\n\r\n");
            out.append("<cdrcontent>\r\n\r\n");
            break;
        case ExportFormat::Html:
            out.append("<html>\r\n\r\n<head>\r\n\r\n");
            if (utf8) {
                out.append("<meta charset=\"utf-8\">\r\n\r\n");
            }
            out.append("<title>");
            appendEscaped(documentTitle, kHtmlClasses, out);
            out.append("</title>\r\n\r\n</head>\r\n\r\n<body>\r\n\r\n");
            out.append("<table border=1 frame=box align=left>\r\n\r\n");
            out.append("<caption align=left>SS's bill of Norvane</caption>\r\n\r\n");
            out.append("<tr>");
            for (const std::string& title : titles_) {
                out.append("<th><nobr>");
                appendEscaped(title, kHtmlClasses, out);
                out.append("</nobr></th>");
            }
            out.append(kLineEnd);
            break;
        default:
            break;
    }
}

void GridFormatter::row(const Row& row, CellText& out) const {
    if (options_.format == ExportFormat::Csv) {
        csvRow(row, out);
    } else {
        markupRow(row, out);
    }
}

void GridFormatter::end(CellText& out) const {
    switch (options_.format) {
        case ExportFormat::Xml:
            out.append("</cdrcontent>\r\n\r\n");
            break;
        case ExportFormat::Html:
            out.append("</table>\r\n\r\n</body>\r\n\r\n</html>\r\n\r\n");
            break;
        default:
            break;
    }
}

namespace {

// Whether the line that joins the row's first `columns` cells is the row's CSV line: no cell
// holds a quote, a line break or a comma of its own. Only the cells that may hold free text
// are looked at, when the row says which.
bool joinedIsCsvLine(const Row& row, std::size_t columns) {
    if (!row.hasFreeText()) {
        return true;  // numbers, digits, hex and dates never need quotes
    }
    if (const std::span<const std::uint32_t> cells = row.freeTextCells(); !cells.empty()) {
        for (std::uint32_t c : cells) {
            if (c < columns && needsQuotes(row.cell(c))) {
                return false;
            }
        }
        return true;
    }
    const std::string_view line = row.joined(columns);
    return line.find('"') == std::string_view::npos && line.find('\r') == std::string_view::npos &&
           line.find('\n') == std::string_view::npos && countByte(line, ',') + 1 == columns;
}

}  // namespace

void GridFormatter::csvRow(const Row& row, CellText& out) const {
    const std::size_t columns = titles_.size();
    if (columns <= row.cellCount() && joinedIsCsvLine(row, columns)) {
        out.append(row.joined(columns));
        out.append(kLineEnd);
        return;
    }
    for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) {
            out.push_back(',');
        }
        appendCsvCell(row.cell(c), out);
    }
    out.append(kLineEnd);
}

void GridFormatter::markupRow(const Row& row, CellText& out) const {
    const ByteClasses& classes = options_.format == ExportFormat::Html     ? kHtmlClasses
                                 : options_.encoding == TextEncoding::Utf8 ? kXmlUtf8Classes
                                                                           : kXmlClasses;
    const std::size_t columns = titles_.size();
    const std::string_view text = row.joined(row.cellCount());
    const char* pieces = pieceBytes_.data();
    // Cells of numbers, digits, hex and dates hold no byte that needs escaping: only free text
    // is escaped, in the cells the row names, or in every cell when it names none.
    const bool escapeAll = row.hasFreeText() && row.freeTextCells().empty();
    const std::span<const std::uint32_t> freeCells = row.freeTextCells();
    std::size_t nextFree = 0;  // the first of freeCells not yet passed
    char* to =
        out.tail(piecesTotal_ + text.size() * (row.hasFreeText() ? kEscapeGrowth : 1) + kBlock);
    for (std::size_t c = 0; c < columns; ++c) {
        to = copyBlocks(to, pieces + pieceStarts_[c], pieceLengths_[c]);
        const std::string_view cell = row.cell(c);
        bool escape = escapeAll;
        if (nextFree < freeCells.size() && freeCells[nextFree] == c) {
            escape = true;
            ++nextFree;
        }
        if (escape) {
            to = appendEscaped(cell, classes, to);
        } else if (cell.empty()) {
            // Nothing to copy (and a cell past the row's last has no bytes to point at).
        } else if (cell.data() + roundUpToBlock(cell.size()) <= text.data() + text.size()) {
            to = copyBlocks(to, cell.data(), cell.size());
        } else {
            std::memcpy(to, cell.data(), cell.size());
            to += cell.size();
        }
    }
    to = copyBlocks(to, pieces + pieceStarts_[columns], pieceLengths_[columns]);
    out.setEnd(to);
}

}  // namespace tallyscope
