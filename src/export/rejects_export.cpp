/*
 * Checks the records of an index and turns the flagged ones into CSV rows. checkRecords drives the
 * work through a callback that fills one row and appends it to a shared text buffer, which goes to
 * the output in large pieces. The buffer, row and reason string are reused without a lock, so the
 * callback must not run on several threads at once.
 */
#include "export/rejects_export.h"

#include <string>

#include "detect/record_check.h"
#include "export/grid_export.h"

namespace tallyscope {
namespace {

const std::vector<std::string> kRejectTitles = {"file", "record", "offset", "reasons", "bytes"};

// Written out once this much text is buffered.
constexpr std::size_t kFlushBytes = 1 << 20;

}  // namespace

std::uint64_t writeRejects(const RecordIndex& index, const DecodeContext& context, Output& out,
                           Progress* progress) {
    // The grid's own CSV writer, which quotes the cells that need it; the bytes as they are.
    const GridFormatter csv(ExportOptions{ExportFormat::Csv, TextEncoding::Gbk, false, true},
                            kRejectTitles);
    CellText text;
    csv.begin({}, text);
    const std::vector<std::string>& titles = index.entry().titles;
    std::uint64_t flagged = 0;
    std::string reasons;
    Row row;
    checkRecords(
        index, context,
        [&](const CheckedRecord& record) {
            if (record.faults.empty()) {
                return;
            }
            ++flagged;
            reasons.clear();
            // Two faults give one cell such as "date: too short; fee: not a number".
            for (const FieldFault& fault : record.faults) {
                if (!reasons.empty()) {
                    reasons += "; ";
                }
                reasons += titles[fault.column];
                reasons += ": ";
                reasons += fault.reason;
            }
            row.clear();
            row.addCell(index.files()[record.file].path);
            row.addCell(std::to_string(record.number));
            row.addCell(std::to_string(record.offset));
            row.addCell(reasons);
            row.addCell(hexBytes(record.bytes, false));
            csv.row(row, text);
            // Tested after a whole row, so no write splits one.
            if (text.size() >= kFlushBytes) {
                out.write(text.view());
                text.clear();
            }
        },
        progress);
    csv.end(text);
    // Writes what stayed below the threshold; with nothing flagged, that includes the title row.
    out.write(text.view());
    return flagged;
}

}  // namespace tallyscope
