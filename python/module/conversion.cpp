/*
 * Turns a conversion request into one export: the options are checked first, then the input is
 * opened, the record range chosen, and its rows written to the output file. Wrong arguments are
 * thus refused before any file is opened.
 */
#include "module/conversion.h"

#include <algorithm>
#include <cctype>

#include "export/grid_export.h"
#include "export/index_row_source.h"
#include "export/xlsx_export.h"

namespace tallyscope::python {
namespace {

std::string lowerCase(std::string text) {
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which bytes from 0x80 would be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

ExportOptions chosenOptions(const ConversionRequest& request) {
    ExportOptions options;
    const std::optional<ExportFormat> format = parseExportFormat(lowerCase(request.format));
    if (!format) {
        throw ArgumentError("unknown format '" + request.format +
                            "' (csv, txt, xls, xml, html, xlsx, sqlite or jsonl)");
    }
    options.format = *format;
    if (request.encoding) {
        const std::string name = lowerCase(*request.encoding);
        if (name != "gbk" && name != "utf-8" && name != "utf8") {
            throw ArgumentError("unknown encoding '" + *request.encoding + "' (gbk or utf-8)");
        }
        options.encoding = name == "gbk" ? TextEncoding::Gbk : TextEncoding::Utf8;
        // Naming utf-8 is accepted for every format, while gbk is refused for those that are not
        // row text. With no encoding named, the default of ExportOptions stays.
        if (!isRowTextFormat(options.format) && options.encoding == TextEncoding::Gbk) {
            throw ArgumentError("the " + lowerCase(request.format) + " format is always utf-8");
        }
    }
    // Only CSV has a title line to leave out; the other formats have none, or cannot be cut.
    options.titleRow = request.header || options.format != ExportFormat::Csv;
    return options;
}

}  // namespace

Conversion convertRecords(const ConversionRequest& request, Progress* progress) {
    const ExportOptions options = chosenOptions(request);
    if (request.outPath.empty()) {
        throw ArgumentError("out_path must not be empty");
    }
    // Holds the index that the row source reads from, so it has to outlive the export.
    const OpenedInput input = openInput(request.input);
    const RowRange range = rowRange(*input.index, request.firstRecord, request.recordCount);
    FileOutput out(request.outPath, input.index->identities());
    IndexRowSource rows(*input.index, input.context, range.first, range.end);
    const CutCells cut =
        exportGrid(options, input.entry->titles, rows, out, request.outPath, progress);
    Conversion done;
    // rowsRead() counts from the start of the index, not of the range: a range from 100 to 150
    // read to its end gives 150 - 100 = 50.
    done.records = rows.rowsRead() - range.first;
    if (cut.count > 0) {
        done.cutCells = request.outPath + ": " + describeCutCells(cut, input.entry->titles);
    }
    return done;
}

// Answers from the index alone, for the whole input; no range applies and no output is made.
std::uint64_t countRecords(const InputRequest& request) {
    return openInput(request).index->rowCount();
}

}  // namespace tallyscope::python
