#include "module/conversion.h"

#include <algorithm>
#include <cctype>

#include "export/grid_export.h"
#include "reader/record_decoder.h"

namespace tallyscope::python {
namespace {

// The records of one range in file order, with where each came from, as an export reads them.
class RangeRowSource : public RowSource {
  public:
    RangeRowSource(const RecordIndex& index, const DecodeContext& context, RowRange range)
        : index_(index), stream_(index, context, range.first, range.end), range_(range) {}
    bool next(Row& row) override {
        if (!stream_.next(row)) {
            return false;
        }
        ++given_;
        return true;
    }
    RecordOrigin origin() const override {
        const RecordLocation& location = stream_.lastLocation();
        const IndexedFile& file = index_.files()[location.file];
        return {file.path, stream_.rowsRead() - file.firstRow, location.offset,
                stream_.lastRecord()};
    }
    const CatalogueEntry* entry() const override { return &index_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return range_.size(); }
    std::uint64_t given() const { return given_; }

  private:
    const RecordIndex& index_;
    RowStream stream_;
    RowRange range_;
    std::uint64_t given_ = 0;
};

std::string lowerCase(std::string text) {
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
        if (!isRowTextFormat(options.format) && options.encoding == TextEncoding::Gbk) {
            throw ArgumentError("the " + lowerCase(request.format) + " format is always utf-8");
        }
    }
    // Only CSV has a title line to leave out; the other formats have none, or cannot be cut.
    options.titleRow = request.header || options.format != ExportFormat::Csv;
    return options;
}

}  // namespace

std::uint64_t convertRecords(const ConversionRequest& request, Progress* progress) {
    const ExportOptions options = chosenOptions(request);
    if (request.outPath.empty()) {
        throw ArgumentError("out_path must not be empty");
    }
    const OpenedInput input = openInput(request.input);
    const RowRange range = rowRange(*input.index, request.firstRecord, request.recordCount);
    FileOutput out(request.outPath, input.index->identities());
    RangeRowSource rows(*input.index, input.context, range);
    exportGrid(options, input.entry->titles, rows, out, request.outPath, progress);
    return rows.given();
}

std::uint64_t countRecords(const InputRequest& request) {
    return openInput(request).index->rowCount();
}

}  // namespace tallyscope::python
