#include "export/report_writers.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>

namespace tallyscope {
namespace {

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
    if (!std::isfinite(value)) {
        return;
    }
    char digits[32];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void writeReportCsv(const ReportTable& table, Output& out) {
    std::string line;
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        line.append(c > 0 ? "," : "");
        appendCsvText(line, table.columns[c]);
    }
    line.append("\r\n");
    out.write(line);
    for (const std::vector<ReportCell>& row : table.rows) {
        line.clear();
        for (std::size_t c = 0; c < row.size(); ++c) {
            line.append(c > 0 ? "," : "");
            if (row[c].kind == ReportCell::Kind::Text) {
                appendCsvText(line, row[c].text);
            } else if (row[c].kind == ReportCell::Kind::Number) {
                appendReportNumber(line, row[c].number);
            }
        }
        line.append("\r\n");
        out.write(line);
    }
}

void writeReportJsonl(const ReportTable& table, Output& out) {
    std::string line;
    for (const std::vector<ReportCell>& row : table.rows) {
        line.assign("{");
        for (std::size_t c = 0; c < row.size(); ++c) {
            line.append(c > 0 ? "," : "");
            appendJsonText(line, table.columns[c]);
            line.push_back(':');
            if (row[c].kind == ReportCell::Kind::Text) {
                appendJsonText(line, row[c].text);
            } else if (row[c].kind == ReportCell::Kind::Number && std::isfinite(row[c].number)) {
                appendReportNumber(line, row[c].number);
            } else {
                line.append("null");
            }
        }
        line.append("}\n");
        out.write(line);
    }
}

namespace {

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
    if (!table.columns.empty()) {
        check(worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(table.rows.size()),
                                   static_cast<lxw_col_t>(table.columns.size() - 1)));
    }
    const lxw_error status = workbook_close(workbook.release());
    if (status != LXW_NO_ERROR) {
        throw WriteError(name, lxw_strerror(status));
    }
}

}  // namespace tallyscope
