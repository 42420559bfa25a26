#include "export/grid_export.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "export/jsonl_export.h"
#include "export/row_adapters.h"
#include "export/sqlite_export.h"
#include "export/xlsx_export.h"
#include "formatters/gbk.h"
#include "reader/file_error.h"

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
void writeCsvCell(std::string_view cell, Output& out) {
    if (!needsQuotes(cell)) {
        out.write(cell);
        return;
    }
    out.write('"');
    for (char c : cell) {
        if (c == '"') {
            out.write('"');
        }
        out.write(c);
    }
    out.write('"');
}

// Writes & < > " as entities. In XML, bytes that XML 1.0 forbids and bytes that are not
// GBK characters become "?"; HTML passes them through, as XML does text already made UTF-8.
void writeEscaped(std::string_view text, bool forXml, Output& out,
                  TextEncoding encoding = TextEncoding::Gbk) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = p[i];
        switch (c) {
            case '&':
                out.write("&amp;");
                continue;
            case '<':
                out.write("&lt;");
                continue;
            case '>':
                out.write("&gt;");
                continue;
            case '"':
                out.write("&quot;");
                continue;
            default:
                break;
        }
        if (!forXml) {
            out.write(static_cast<char>(c));
        } else if (c < 0x20) {
            out.write(c == '\t' || c == '\n' || c == '\r' ? static_cast<char>(c) : '?');
        } else if (c < 0x80 || encoding == TextEncoding::Utf8) {
            out.write(static_cast<char>(c));
        } else {
            // A pair that iconv's GBK (and so an XML parser) would reject becomes one "?".
            const GbkUnit unit = gbkUnitAt(p + i, n - i);
            if (unit.valid) {
                out.write(text.substr(i, unit.length));
            } else {
                out.write('?');
            }
            i += unit.length - 1;
        }
    }
}

void writeCsv(const std::vector<std::string>& titles, RowSource& rows, Output& out,
              const ExportOptions& options, Progress* progress) {
    if (options.byteOrderMark && options.encoding == TextEncoding::Utf8) {
        out.write("\xEF\xBB\xBF");
    }
    if (options.titleRow) {
        writeCsvTitles(titles, out);
        out.write(kLineEnd);
    }
    Row row;
    while (rows.next(row)) {
        writeCsvLine(row, titles.size(), out);
        out.write(kLineEnd);
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
}

void writeXml(const std::vector<std::string>& titles, RowSource& rows, Output& out,
              TextEncoding encoding, Progress* progress) {
    out.write(encoding == TextEncoding::Utf8
                  ? "<?xml version = \"1.0\" encoding=\"UTF-8\" ?>\r\n\r\n"
                  : "<?xml version = \"1.0\" encoding=\"GBK\" ?>\r\n\r\n");
    out.write("<cdrcontent>\r\n\r\n");
    Row row;
    while (rows.next(row)) {
        out.write("\t<cdr>\r\n");
        for (std::size_t c = 0; c < titles.size(); ++c) {
            out.write("\t\t<");
            out.write(titles[c]);
            out.write('>');
            writeEscaped(row.cell(c), true, out, encoding);
            out.write("</");
            out.write(titles[c]);
            out.write(">\r\n");
        }
        out.write("\t</cdr>\r\n\r\n");
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
    out.write("</cdrcontent>\r\n\r\n");
}

void writeHtmlRow(const Row* row, const std::vector<std::string>& titles, Output& out) {
    out.write("<tr>");
    for (std::size_t c = 0; c < titles.size(); ++c) {
        out.write(row ? "<td><nobr>" : "<th><nobr>");
        writeEscaped(row ? row->cell(c) : std::string_view(titles[c]), false, out);
        out.write(row ? "</nobr></td>" : "</nobr></th>");
    }
    out.write(kLineEnd);
}

void writeHtml(const std::vector<std::string>& titles, RowSource& rows, Output& out,
               std::string_view documentTitle, TextEncoding encoding, Progress* progress) {
    out.write("<html>\r\n\r\n<head>\r\n\r\n");
    if (encoding == TextEncoding::Utf8) {
        out.write("<meta charset=\"utf-8\">\r\n\r\n");
    }
    out.write("<title>");
    writeEscaped(documentTitle, false, out);
    out.write("</title>\r\n\r\n</head>\r\n\r\n<body>\r\n\r\n");
    out.write("<table border=1 frame=box align=left>\r\n\r\n");
    out.write("<caption align=left>SS's bill of Norvane</caption>\r\n\r\n");
    writeHtmlRow(nullptr, titles, out);
    Row row;
    while (rows.next(row)) {
        writeHtmlRow(&row, titles, out);
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
    out.write("</table>\r\n\r\n</body>\r\n\r\n</html>\r\n\r\n");
}

}  // namespace

const std::vector<SaveFilter> kSaveFilters = {
    {"文本文件 (*.txt)", ".txt", ExportFormat::Csv},
    {"EXCEL文件 (*xls)", ".xls", ExportFormat::Csv},
    {"XML文件 (*.xml)", ".xml", ExportFormat::Xml},
    {"CSV文件 (*.csv)", ".csv", ExportFormat::Csv},
    {"HTML文件 (*.html)", ".html", ExportFormat::Html},
    {"Excel workbook (*.xlsx)", ".xlsx", ExportFormat::Xlsx},
    {"SQLite database (*.sqlite)", ".sqlite", ExportFormat::Sqlite},
    {"JSON Lines (*.jsonl)", ".jsonl", ExportFormat::Jsonl},
    {"CSV, UTF-8 (*.csv)", ".csv", ExportFormat::Csv, TextEncoding::Utf8, true},
};

std::optional<ExportFormat> parseExportFormat(std::string_view name) {
    if (name == "csv" || name == "txt" || name == "xls") {
        return ExportFormat::Csv;
    }
    if (name == "xml") {
        return ExportFormat::Xml;
    }
    if (name == "html") {
        return ExportFormat::Html;
    }
    if (name == "xlsx") {
        return ExportFormat::Xlsx;
    }
    if (name == "sqlite") {
        return ExportFormat::Sqlite;
    }
    if (name == "jsonl") {
        return ExportFormat::Jsonl;
    }
    return std::nullopt;
}

std::optional<ExportFormat> formatOfFileName(std::string_view path) {
    struct Extension {
        std::string_view text;
        ExportFormat format;
    };
    static constexpr Extension kExtensions[] = {
        {".csv", ExportFormat::Csv},      {".txt", ExportFormat::Csv},
        {".xls", ExportFormat::Csv},      {".xml", ExportFormat::Xml},
        {".html", ExportFormat::Html},    {".htm", ExportFormat::Html},
        {".xlsx", ExportFormat::Xlsx},    {".sqlite", ExportFormat::Sqlite},
        {".db", ExportFormat::Sqlite},    {".jsonl", ExportFormat::Jsonl},
        {".ndjson", ExportFormat::Jsonl},
    };
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension(path.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const Extension& known : kExtensions) {
        if (known.text == extension) {
            return known.format;
        }
    }
    return std::nullopt;
}

std::string applySaveExtension(const std::string& path, int filter) {
    if (filter < 1 || filter > static_cast<int>(kSaveFilters.size())) {
        return path;
    }
    const std::string_view extension = kSaveFilters[filter - 1].extension;
    if (path.size() >= extension.size()) {
        std::string tail = path.substr(path.size() - extension.size());
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == extension) {
            return path;
        }
    }
    return path + std::string(extension);
}

void writeCsvTitles(const std::vector<std::string>& titles, Output& out) {
    for (std::size_t c = 0; c < titles.size(); ++c) {
        if (c > 0) {
            out.write(',');
        }
        writeCsvCell(titles[c], out);
    }
}

void writeCsvLine(const Row& row, std::size_t columns, Output& out) {
    if (columns <= row.cellCount() && !row.hasFreeText()) {
        // Numbers, digits, hex and dates never need quotes: the row's buffer is the line.
        out.write(row.joined(columns));
        return;
    }
    if (columns <= row.cellCount()) {
        // No cell needs quotes when the only commas are the separators between cells.
        const std::string_view line = row.joined(columns);
        const bool special = line.find('"') != std::string_view::npos ||
                             line.find('\r') != std::string_view::npos ||
                             line.find('\n') != std::string_view::npos;
        if (!special &&
            static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')) + 1 == columns) {
            out.write(line);
            return;
        }
    }
    for (std::size_t c = 0; c < columns; ++c) {
        if (c > 0) {
            out.write(',');
        }
        writeCsvCell(row.cell(c), out);
    }
}

namespace {

// The file an XLSX or SQLite library writes by name.
const std::string& libraryTarget(const Output& out, std::string_view format) {
    const std::string* path = out.regularFile();
    if (!path) {
        throw WriteError(out.name(), "an " + std::string(format) +
                                         " file can only be written to a regular file");
    }
    return *path;
}

}  // namespace

void exportGrid(const ExportOptions& options, const std::vector<std::string>& titles,
                RowSource& rows, Output& out, std::string_view documentTitle, Progress* progress) {
    const bool utf8 = options.encoding == TextEncoding::Utf8;
    Utf8Cells utf8Rows(rows);
    RowSource& textRows = utf8 ? static_cast<RowSource&>(utf8Rows) : rows;
    const std::vector<std::string> textTitles = utf8 ? utf8Titles(titles) : titles;
    switch (options.format) {
        case ExportFormat::Csv:
            writeCsv(textTitles, textRows, out, options, progress);
            break;
        case ExportFormat::Xml:
            writeXml(textTitles, textRows, out, options.encoding, progress);
            break;
        case ExportFormat::Html:
            writeHtml(textTitles, textRows, out, documentTitle, options.encoding, progress);
            break;
        case ExportFormat::Jsonl:
            writeJsonLines(titles, rows, out, progress);
            break;
        case ExportFormat::Xlsx:
            writeXlsx(titles, rows, libraryTarget(out, "XLSX"), out.name(), rows.rowCount(),
                      progress);
            break;
        case ExportFormat::Sqlite:
            writeSqlite(titles, rows, libraryTarget(out, "SQLite"), out.name(), progress);
            break;
    }
    out.commit();
}

void exportGrid(ExportFormat format, const std::vector<std::string>& titles, RowSource& rows,
                Output& out, std::string_view documentTitle, Progress* progress) {
    exportGrid(ExportOptions{format}, titles, rows, out, documentTitle, progress);
}

}  // namespace tallyscope
