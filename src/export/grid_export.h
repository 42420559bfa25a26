// Writing the grid as comma-separated text, XML, HTML, JSON Lines, an XLSX workbook or an
// SQLite database.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/output.h"
#include "formatters/byte_order.h"
#include "formatters/cell_text.h"
#include "reader/progress.h"
#include "records/row.h"

namespace tallyscope {

struct CatalogueEntry;

enum class ExportFormat { Csv, Xml, Html, Xlsx, Sqlite, Jsonl };

// "csv", "txt" and "xls" are comma-separated text; "xml"; "html"; "xlsx"; "sqlite"; "jsonl".
std::optional<ExportFormat> parseExportFormat(std::string_view name);
// The format a file name's extension asks for (.csv .txt .xls .xml .html .htm .xlsx .sqlite .db
// .jsonl .ndjson, in any case); nullopt for any other name.
std::optional<ExportFormat> formatOfFileName(std::string_view path);

// The text encoding of csv, xml and html; the other formats are always UTF-8.
enum class TextEncoding { Gbk, Utf8 };

struct ExportOptions {
    ExportFormat format = ExportFormat::Csv;
    TextEncoding encoding = TextEncoding::Gbk;
    bool byteOrderMark = false;  // CSV in UTF-8 starts with EF BB BF
    bool titleRow = true;        // CSV starts with the titles
};

// The save dialog's filters, in their order (numbered from 1).
struct SaveFilter {
    std::string_view label;      // as the dialog shows it
    std::string_view extension;  // appended when the name does not end in it
    ExportFormat format;
    TextEncoding encoding = TextEncoding::Gbk;
    bool byteOrderMark = false;
    ExportOptions options() const { return {format, encoding, byteOrderMark, true}; }
};
extern const std::vector<SaveFilter> kSaveFilters;

// The name the file is saved under: the filter's extension is appended unless the name already
// ends in it (compared in lower case). Filter numbers count from 1.
std::string applySaveExtension(const std::string& path, int filter);

// Where the row last given comes from, for the formats that record it.
struct RecordOrigin {
    std::string_view file;     // the path the file was opened by
    std::uint64_t number = 0;  // 1 for the file's first record
    std::uint64_t offset = 0;  // of the record's first byte in the file
    Bytes bytes;               // the record as read
};

// The record rows, in grid order.
class RowSource {
  public:
    virtual ~RowSource() = default;
    virtual bool next(Row& row) = 0;
    // The origin of the row the last next() gave; empty when the source does not know it.
    virtual RecordOrigin origin() const { return {}; }
    // The record file type of the rows, when known; it names the SQLite table.
    virtual const CatalogueEntry* entry() const { return nullptr; }
    // How many rows the source gives in all, when known beforehand.
    virtual std::optional<std::uint64_t> rowCount() const { return std::nullopt; }
};

// Cells a format had to cut: XLSX holds at most 32,767 characters in a cell.
struct CutCells {
    std::uint64_t count = 0;
    std::uint64_t firstRecord = 0;  // of the first cut cell: 1 for the first record written
    std::size_t firstColumn = 0;    // and its column, from 0 among the titles written
};

// Writes the whole grid: titles, then every row the source gives, and commits `out`; returns the
// cells it had to cut.
// `documentTitle` is the HTML title (the target path). XLSX and SQLite are written by name into
// the file `out` writes (a FileOutput). Throws WriteError, FileReadError or Cancelled.
CutCells exportGrid(const ExportOptions& options, const std::vector<std::string>& titles,
                    RowSource& rows, Output& out, std::string_view documentTitle,
                    Progress* progress = nullptr);
CutCells exportGrid(ExportFormat format, const std::vector<std::string>& titles, RowSource& rows,
                    Output& out, std::string_view documentTitle, Progress* progress = nullptr);

// Whether the format is text made row by row (csv, xml and html), which GridFormatter writes.
bool isRowTextFormat(ExportFormat format);

// The bytes of one text format (csv, xml or html), appended to a buffer: what comes before the
// first record row, each record row, and what comes after the last. Every export of these
// formats, on one thread or on many, is made of these, so they all write the same bytes. Rows
// must already be in the options' encoding; titles are converted here.
class GridFormatter {
  public:
    GridFormatter(const ExportOptions& options, const std::vector<std::string>& titles);
    // `documentTitle` is the HTML title (the target path).
    void begin(std::string_view documentTitle, CellText& out) const;
    void row(const Row& row, CellText& out) const;
    void end(CellText& out) const;

  private:
    void csvRow(const Row& row, CellText& out) const;
    void markupRow(const Row& row, CellText& out) const;

    ExportOptions options_;
    std::vector<std::string> titles_;
    // XML and HTML rows are the cells between fixed pieces: piece c is written before cell c
    // (closing cell c - 1 and opening cell c), the last piece after the last cell. Each piece
    // is padded, so it can be copied in whole 16-byte blocks.
    std::string pieceBytes_;
    std::vector<std::uint32_t> pieceStarts_;
    std::vector<std::uint32_t> pieceLengths_;
    std::size_t piecesTotal_ = 0;  // bytes of all pieces' texts
};

}  // namespace tallyscope
