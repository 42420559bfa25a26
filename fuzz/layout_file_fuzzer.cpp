// A libFuzzer target over layout files, which users write: any text either parses into a layout
// whose every field the decode loop can show inside its record, or gives one LayoutError with
// the path and a line. A layout that parses decodes any record to a full row, and its rows
// export: GBK XML that is well-formed with an element per title (titles hold any bytes), and
// XLSX cells cut to at most 32,767 whole characters. A layout whose rows could write more than
// the export budget is decoded but not exported, to keep each input within time and memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "export/worst_row_size.h"
#include "export/xlsx_export.h"
#include "export_invariants.h"
#include "formatters/gbk.h"
#include "reader/catalogue.h"
#include "records/decodings.h"
#include "records/layout_file.h"

namespace {

using namespace tallyscope;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken invariant: %s\n", what.c_str());
    std::abort();
}

// The most one input's rows may write at their longest before they are exported.
constexpr std::uint64_t kExportBudget = 4 << 20;

std::size_t characters(const std::string& utf8) {
    std::size_t count = 0;
    for (char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

void checkExports(const Layout& layout, const std::vector<Row>& rows) {
    CatalogueEntry entry;
    for (std::string_view title : layout.titles()) {
        entry.titles.emplace_back(title);
    }
    entry.layout = &layout;
    if (worstRowBytes(entry, ExportFormat::Xml, std::nullopt) * rows.size() > kExportBudget) {
        return;
    }
    const GridFormatter formatter(ExportOptions{ExportFormat::Xml, TextEncoding::Gbk},
                                  entry.titles);
    CellText xml;
    formatter.begin("fuzz.xml", xml);
    for (const Row& row : rows) {
        formatter.row(row, xml);
    }
    formatter.end(xml);
    if (const std::string problem = fuzz::checkXml(xml.view(), entry.titles, rows.size());
        !problem.empty()) {
        broken(problem);
    }
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < row.cellCount(); ++c) {
            std::string cell;
            appendGbkAsUtf8(row.cell(c), cell);
            const std::string whole = cell;
            const bool cut = cutToXlsxCell(cell);
            if (cut != (characters(whole) > 32767) || characters(cell) > 32767 ||
                whole.compare(0, cell.size(), cell) != 0 ||
                (cut && (static_cast<unsigned char>(whole[cell.size()]) & 0xC0) == 0x80)) {
                broken("an XLSX cell cut wrongly in column " + std::to_string(c));
            }
        }
    }
}

void checkLayout(const LayoutFile& file, const std::uint8_t* data, std::size_t size) {
    const Layout& layout = file.layout;
    if (layout.columnCount() == 0 || layout.recordSize() == 0) {
        broken("an empty layout parsed");
    }
    for (const Field& field : layout.fields()) {
        if (!fieldProblem(field, layout.recordSize()).empty()) {
            broken("a field the decode loop cannot show parsed: " + std::string(field.title));
        }
    }
    // Records as long as the layout's, shorter and longer, of the input's own bytes, zeros and
    // ones: the sanitizers see every read.
    std::vector<std::uint8_t> record;
    std::vector<Row> rows;
    for (std::size_t length :
         {std::size_t{layout.recordSize()}, std::size_t{layout.recordSize() / 2}, std::size_t{0},
          std::size_t{layout.recordSize()} + 3}) {
        for (int fill : {-1, 0x00, 0xFF}) {
            record.assign(length, static_cast<std::uint8_t>(fill));
            for (std::size_t i = 0; fill < 0 && i < length; ++i) {
                record[i] = size ? data[i % size] : 0;
            }
            for (bool networkOrder : {true, false}) {
                DecodeContext context;
                context.networkOrder = networkOrder;
                context.today = {2023, 6, 1};
                Row row;
                decodeRecord(layout, Bytes(record.data(), record.size()), context,
                             layout.columnCount(), row);
                if (row.cellCount() != layout.columnCount()) {
                    broken("a row without a cell per column");
                }
                rows.push_back(std::move(row));
            }
        }
    }
    checkExports(layout, rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        checkLayout(parseLayoutFile("fuzz", "fuzz.layout", std::move(text)), data, size);
    } catch (const LayoutError& error) {
        const std::string message = error.what();
        if (message.rfind("fuzz.layout:", 0) != 0) {
            broken("a message without the path: " + message);
        }
    }
    return 0;
}
