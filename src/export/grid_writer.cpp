// Writing a grid in any format: the text formats through GridFormatter, the others through
// their libraries, then the output committed.
#include <new>

#include "export/grid_export.h"
#include "export/jsonl_export.h"
#include "export/row_adapters.h"
#include "export/sqlite_export.h"
#include "export/xlsx_export.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// A whole export is formatted into buffers of about this size before they are written.
constexpr std::size_t kChunkBytes = 1 << 20;

// The file an XLSX or SQLite library writes by name.
const std::string& libraryTarget(const Output& out, std::string_view format) {
    // An output with no regular file behind it ends in a WriteError before the library is called;
    // for "XLSX" the text reads "an XLSX file can only be written to a regular file".
    const std::string* path = out.regularFile();
    if (!path) {
        throw WriteError(out.name(), "an " + std::string(format) +
                                         " file can only be written to a regular file");
    }
    return *path;
}

CutCells writeGrid(const ExportOptions& options, const std::vector<std::string>& titles,
                   RowSource& rows, Output& out, std::string_view documentTitle,
                   Progress* progress) {
    // Keeps its zero count except for XLSX, the one branch that assigns it.
    CutCells cut;
    switch (options.format) {
        case ExportFormat::Csv:
        case ExportFormat::Xml:
        case ExportFormat::Html: {
            const GridFormatter formatter(options, titles);
            Utf8Cells utf8Rows(rows);
            // GridFormatter does not convert cells, so UTF-8 exports pull their rows through the
            // adapter and GBK exports take them straight from the source.
            RowSource& textRows =
                options.encoding == TextEncoding::Utf8 ? static_cast<RowSource&>(utf8Rows) : rows;
            CellText chunk;
            formatter.begin(documentTitle, chunk);
            Row row;
            while (textRows.next(row)) {
                formatter.row(row, chunk);
                // Tested after a whole row, so a chunk can pass the limit: at 1,048,570 bytes it
                // is kept, and a 100-byte row then makes it 1,048,670, written in one go.
                if (chunk.size() >= kChunkBytes) {
                    out.write(chunk.view());
                    chunk.clear();
                }
                if (progress && progress->cancelled()) {
                    throw Cancelled();
                }
            }
            // The closing text joins whatever the last flush left, so a source without rows still
            // yields the opening and closing text.
            formatter.end(chunk);
            out.write(chunk.view());
            break;
        }
        case ExportFormat::Jsonl:
            writeJsonLines(titles, rows, out, progress);
            break;
        case ExportFormat::Xlsx:
            cut = writeXlsx(titles, rows, libraryTarget(out, "XLSX"), out.name(), rows.rowCount(),
                            progress);
            break;
        case ExportFormat::Sqlite:
            writeSqlite(titles, rows, libraryTarget(out, "SQLite"), out.name(), progress);
            break;
    }
    // Reached only when the chosen branch ended without throwing, so a failed or cancelled export
    // is not committed.
    out.commit();
    return cut;
}

}  // namespace

// Translates only std::bad_alloc; WriteError, FileReadError and Cancelled pass through unchanged.
CutCells exportGrid(const ExportOptions& options, const std::vector<std::string>& titles,
                    RowSource& rows, Output& out, std::string_view documentTitle,
                    Progress* progress) {
    try {
        return writeGrid(options, titles, rows, out, documentTitle, progress);
    } catch (const std::bad_alloc&) {
        // Unwinding from here removes the unfinished file.
        throw WriteError(out.name(), "out of memory");
    }
}

CutCells exportGrid(ExportFormat format, const std::vector<std::string>& titles, RowSource& rows,
                    Output& out, std::string_view documentTitle, Progress* progress) {
    // The other options keep their defaults: GBK, no byte order mark, title row on.
    return exportGrid(ExportOptions{format}, titles, rows, out, documentTitle, progress);
}

}  // namespace tallyscope
