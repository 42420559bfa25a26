/*
 * Turns a ReportTable into CSV, JSON Lines or an xlsx workbook. The two text formats share one
 * path: a lambda appends one row to a string, and writeRows decides whether that runs on the
 * calling thread or in parallel chunks, then hands the text to the Output in row order. The
 * workbook is filled cell by cell through libxlsxwriter instead, and its error codes become
 * WriteError. A number that is not finite comes out as an empty field in CSV, null in JSON and no
 * cell in the sheet.
 */
#include "export/report_writers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <vector>

#include "analysis/parallel_for.h"

namespace tallyscope {
namespace {

// Quotes a field only when a comma, quote, CR or LF would break it up: 6" pipe becomes "6"" pipe",
// while plain text is copied as it is.
void appendCsvText(std::string& out, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out.append(text);
        return;
    }
    out.push_back('"');
    for (char c : text) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
}

void appendJsonText(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        // Where char is signed, the bytes of a UTF-8 character are negative and would pass the
        // test for control characters; unsigned, they go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20) {
            out.append("\\u00");
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace

void appendReportNumber(std::string& out, double value) {
    // to_chars would write "inf" or "nan" here, which is no number in JSON.
    if (!std::isfinite(value)) {
        return;
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the conversion cannot run out of room.
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

namespace {

// Rows are made into text a chunk at a time on all cores, a batch of chunks at once, and
// written in order: the text of a large table is much of the report's time, and a batch
// bounds what is held.
constexpr std::size_t kRowsPerChunk = 512;
constexpr std::size_t kChunksPerBatch = 64;

// appendRow is called from several threads at once for different rows, so it may only read what it
// shares and append to the string it is given.
template <typename AppendRow>
void writeRows(std::size_t rows, Output& out, const AppendRow& appendRow) {
    if (rows <= kRowsPerChunk) {
        std::string text;
        for (std::size_t r = 0; r < rows; ++r) {
            appendRow(text, r);
        }
        out.write(text);
        return;
    }
    // The strings outlive a batch, so that later batches reuse their buffers.
    std::vector<std::string> chunks(kChunksPerBatch);
    for (std::size_t first = 0; first < rows; first += kRowsPerChunk * kChunksPerBatch) {
        const std::size_t batchRows = std::min(rows - first, kRowsPerChunk * kChunksPerBatch);
        // Rounds up so that a part chunk counts: 1000 rows make (1000 + 511) / 512 = 2 chunks,
        // rows 0-511 and 512-999.
        const std::size_t count = (batchRows + kRowsPerChunk - 1) / kRowsPerChunk;
        parallelFor(count, [&](std::size_t k) {
            std::string& text = chunks[k];
            text.clear();
            const std::size_t begin = first + k * kRowsPerChunk;
            const std::size_t end = std::min(first + batchRows, begin + kRowsPerChunk);
            for (std::size_t r = begin; r < end; ++r) {
                appendRow(text, r);
            }
        });
        // Stops at count, since a short last batch leaves old text in the other strings: of 40,000
        // rows the second batch has 7,232, which fill 15 chunks, and the remaining 49 still hold
        // rows of the first.
        for (std::size_t k = 0; k < count; ++k) {
            out.write(chunks[k]);
        }
    }
}

}  // namespace

void writeReportCsv(const ReportTable& table, Output& out) {
    std::string line;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        line.append(c > 0 ? "," : "");
        appendCsvText(line, table.columns[c]);
    }
    line.append("\r\n");
    out.write(line);
    writeRows(table.rows.size(), out, [&](std::string& text, std::size_t r) {
        const std::vector<ReportCell>& row = table.rows[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            text.append(c > 0 ? "," : "");
            // A cell of another kind adds nothing, but its comma is already out, so later cells
            // stay in their columns.
            if (row[c].kind == ReportCell::Kind::Text) {
                appendCsvText(text, row[c].text);
            } else if (row[c].kind == ReportCell::Kind::Number) {
                appendReportNumber(text, row[c].number);
            }
        }
        text.append("\r\n");
    });
}

// Each cell's key is the title at the same index, so a row must not have more cells than the table
// has columns. Line breaks inside text are escaped, which keeps one object to one line.
void writeReportJsonl(const ReportTable& table, Output& out) {
    writeRows(table.rows.size(), out, [&](std::string& text, std::size_t r) {
        const std::vector<ReportCell>& row = table.rows[r];
        text.push_back('{');
        for (std::size_t c = 0; c < row.size(); ++c) {
            text.append(c > 0 ? "," : "");
            appendJsonText(text, table.columns[c]);
            text.push_back(':');
            if (row[c].kind == ReportCell::Kind::Text) {
                appendJsonText(text, row[c].text);
            } else if (row[c].kind == ReportCell::Kind::Number && std::isfinite(row[c].number)) {
                appendReportNumber(text, row[c].number);
            } else {
                text.append("null");
            }
        }
        text.append("}\n");
    });
}

namespace {

// Frees a workbook that is given up before it is closed, on any throw below.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

}  // namespace

void writeReportXlsx(const ReportTable& table, const std::string& path, const std::string& name) {
    // One sheet holds 1,048,576 rows, one of them the titles.
    if (table.rows.size() >= 1'048'576) {
        throw WriteError(name, std::to_string(table.rows.size()) +
                                   " rows are more than a sheet holds: report fewer groups or "
                                   "longer buckets");
    }
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(workbook_new(path.c_str()));
    if (!workbook) {
        throw WriteError(name, "cannot create the workbook");
    }
    const auto check = [&](lxw_error status) {
        if (status != LXW_NO_ERROR) {
            throw WriteError(name, lxw_strerror(status));
        }
    };
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), "report");
    lxw_format* bold = workbook_add_format(workbook.get());
    format_set_bold(bold);
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        const auto column = static_cast<lxw_col_t>(c);
        const double width = std::clamp<double>(table.columns[c].size() + 2.0, 10, 40);
        check(worksheet_set_column(sheet, column, column, width, nullptr));
        check(worksheet_write_string(sheet, 0, column, table.columns[c].c_str(), bold));
    }
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // Sheet row 0 holds the titles, so table row r goes to r + 1.
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < table.rows[r].size(); ++c) {
            const ReportCell& cell = table.rows[r][c];
            const auto column = static_cast<lxw_col_t>(c);
            if (cell.kind == ReportCell::Kind::Text) {
                check(worksheet_write_string(sheet, row, column, cell.text.c_str(), nullptr));
            } else if (cell.kind == ReportCell::Kind::Number && std::isfinite(cell.number)) {
                check(worksheet_write_number(sheet, row, column, cell.number, nullptr));
            }
        }
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // With no columns, size() - 1 would wrap around to a huge column number.
    if (!table.columns.empty()) {
        check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows.size()),
                                   static_cast<lxw_col_t>(table.columns.size() - 1)));
    }
    // workbook_close writes the file and frees the workbook even when it fails, so ownership is
    // released first; otherwise the deleter would free it a second time.
    const lxw_error status = workbook_close(workbook.release());
    if (status != LXW_NO_ERROR) {
        throw WriteError(name, lxw_strerror(status));
    }
}

}  // namespace tallyscope
