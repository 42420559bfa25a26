/*
 * Ties export formats to the names they go by: a format word, a file's extension and the filters
 * of a save dialog. The filter table also serves applySaveExtension(), which looks up an extension
 * in it by position.
 */
#include <algorithm>
#include <cctype>

#include "export/grid_export.h"

namespace tallyscope {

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

// The name must match exactly, in lower case; txt and xls are CSV text under another name.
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
    // A dot before the last slash belongs to a directory: out.d/calls has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return std::nullopt;
    }
    std::string extension(path.substr(dot));
    // Through unsigned char, since tolower is undefined for most negative values.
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
    // A shorter path cannot end in the extension, and the unsigned subtraction below would wrap.
    if (path.size() >= extension.size()) {
        std::string tail = path.substr(path.size() - extension.size());
        std::transform(tail.begin(), tail.end(), tail.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (tail == extension) {
            return path;
        }
    }
    // The extension is added, not exchanged: with filter 4, calls.CSV stays as it is and calls.txt
    // becomes calls.txt.csv.
    return path + std::string(extension);
}

bool isRowTextFormat(ExportFormat format) {
    return format == ExportFormat::Csv || format == ExportFormat::Xml ||
           format == ExportFormat::Html;
}

}  // namespace tallyscope
