// The formats of the reconciliation detail.
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>

#include "export/jsonl_export.h"
#include "export/output.h"
#include "export/reconcile_detail.h"
#include "reader/file_error.h"
#include "reconcile/summary_text.h"

namespace tallyscope {
namespace {

// Columns that hold numbers, written as numbers where the format has them; the phone numbers
// stay text so that leading zeros survive.
bool isNumberColumn(std::size_t column) {
    const std::string& title = kReconcileDetailTitles[column];
    // So left_record, right_fee and start_difference are numbers, while left_start and left_called
    // are not.
    return title.ends_with("_record") || title.ends_with("_duration") || title.ends_with("_fee") ||
           title.ends_with("_difference");
}

// Called after each row. The exception leaves the writer before out.commit(), so a cancelled
// export is not committed. Without a progress there is nothing to cancel.
void checkCancel(Progress* progress) {
    if (progress && progress->cancelled()) {
        throw Cancelled();
    }
}

// exportGrid pulls the rows itself, already masked where asked. UTF-8 agrees with the encoding the
// rows' masker is set up for.
void writeCsv(const ReconcileDetail& detail, const std::string& path, Progress* progress) {
    FileOutput out(path);
    ReconcileDetailRows rows(detail);
    ExportOptions options;
    options.format = ExportFormat::Csv;
    options.encoding = TextEncoding::Utf8;
    exportGrid(options, kReconcileDetailTitles, rows, out, path, progress);
}

// Writes one object per row, its keys in column order. Readers must take a missing key as no
// value, since empty cells are left out.
void writeJsonl(const ReconcileDetail& detail, const std::string& path, Progress* progress) {
    FileOutput out(path);
    ReconcileDetailRows rows(detail);
    Row row;
    while (rows.next(row)) {
        out.write('{');
        // Tells the first key written, not column 0, so that skipped cells leave no stray comma.
        bool first = true;
        for (std::size_t c = 0; c < kReconcileDetailTitles.size(); ++c) {
            const std::string_view cell = row.cell(c);
            if (cell.empty()) {
                continue;  // a value the row does not have
            }
            if (!first) {
                out.write(',');
            }
            first = false;
            writeJsonString(kReconcileDetailTitles[c], out);
            out.write(':');
            if (isNumberColumn(c)) {
                // Written without quotes: appendSeconds puts a digit before the point, so -500 ms
                // arrives as -0.5, which is a JSON number as it stands.
                out.write(cell);
            } else {
                writeJsonString(cell, out);
            }
        }
        out.write("}\n");
        checkCancel(progress);
    }
    out.commit();
}

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

// Wraps one libxlsxwriter workbook and turns its error codes into WriteError under the target's
// name. The order of use is sheet(), then cells row by row downwards, then close() once. The
// workbook owns its sheets and formats, so those pointers are not freed here and end with it.
class DetailWorkbook {
  public:
    DetailWorkbook(const std::string& file, std::string name) : name_(std::move(name)) {
        lxw_workbook_options options{};
        // Keeps only the current row in memory, so a row cannot be written to once a later one has
        // begun.
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        workbook_.reset(workbook_new_opt(file.c_str(), &options));
        if (!workbook_) {
            throw WriteError(name_, "cannot create the workbook");
        }
        bold_ = workbook_add_format(workbook_.get());
        format_set_bold(bold_);
    }

    // Row 0 takes the bold titles and stays in view, so data starts at row 1. A column is as wide
    // as its title plus 2, at least 10: "side" gets 10, "duration_difference" 21.
    lxw_worksheet* sheet(const std::string& title, const std::vector<std::string>& titles) {
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_.get(), title.c_str());
        if (!sheet) {
            throw WriteError(name_, "cannot add the sheet " + title);
        }
        for (std::size_t c = 0; c < titles.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            check(worksheet_set_column(
                sheet, column, column,
                static_cast<double>(std::max<std::size_t>(titles[c].size() + 2, 10)), nullptr));
            check(worksheet_write_string(sheet, 0, column, titles[c].c_str(), bold_));
        }
        worksheet_freeze_panes(sheet, 1, 0);
        return sheet;
    }
    void cell(lxw_worksheet* sheet, lxw_row_t row, std::size_t column, std::string_view text,
              bool number) {
        if (text.empty()) {
            return;
        }
        const auto c = static_cast<lxw_col_t>(column);
        if (number) {
            double value = 0;
            // Only text that parses to its very end is a number; "12*" falls through and is stored
            // as text.
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error == std::errc{} && end == text.data() + text.size()) {
                check(worksheet_write_number(sheet, row, c, value, nullptr));
                return;
            }
        }
        // An Excel cell holds at most 32767 characters, and the library refuses more. The copy
        // also adds the closing null that a string_view lacks.
        text_.assign(text.substr(0, 32767));
        check(worksheet_write_string(sheet, row, c, text_.c_str(), nullptr));
    }
    void close() {
        // Writes the file and frees the workbook even when it fails, hence release(): the deleter
        // must not free it again.
        const lxw_error status = workbook_close(workbook_.release());
        if (status != LXW_NO_ERROR) {
            throw WriteError(name_, lxw_strerror(status));
        }
    }
    void check(lxw_error status) const {
        if (status != LXW_NO_ERROR) {
            throw WriteError(name_, lxw_strerror(status));
        }
    }

  private:
    std::string name_;
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
    lxw_format* bold_ = nullptr;
    std::string text_;
};

void writeXlsx(const ReconcileDetail& detail, const std::string& path, Progress* progress) {
    FileOutput out(path);
    // The library opens the file by its name, so an output without a regular file cannot be used.
    const std::string* file = out.regularFile();
    if (!file) {
        throw WriteError(path, "an XLSX workbook must go to a regular file");
    }
    DetailWorkbook book(*file, path);
    lxw_worksheet* summary = book.sheet("summary", kSummaryTitles);
    lxw_row_t at = 0;
    for (const SummaryRow& row : summaryRows(detail.result)) {
        ++at;
        const std::string* cells[] = {&row.category,    &row.leftCalls,    &row.rightCalls,
                                      &row.leftMinutes, &row.rightMinutes, &row.leftFee,
                                      &row.rightFee};
        for (std::size_t c = 0; c < 7; ++c) {
            book.cell(summary, at, c, *cells[c], c > 0);
        }
    }
    // Leaves one row blank: after 8 summary rows this is row 10, counted from 0.
    book.check(
        worksheet_write_string(summary, at + 2, 0, "clock offset of the right side", nullptr));
    book.check(worksheet_write_string(summary, at + 2, 1,
                                      describeOffset(detail.result.offset).c_str(), nullptr));

    // A sheet per category, in the summary's order; one that outgrows a sheet goes on.
    ReconcileDetailRows rows(detail);
    Row row;
    lxw_worksheet* sheet = nullptr;
    // No row has this category, so the first one opens a sheet.
    std::size_t sheetCategory = kOutcomeCount;
    int part = 1;
    lxw_row_t line = 0;
    // An XLSX sheet has 1,048,576 rows, and the titles take one.
    constexpr lxw_row_t kRowsPerSheet = 1'048'575;
    while (rows.next(row)) {
        const auto category = static_cast<std::size_t>(rows.outcome());
        // Rows come grouped by category, so a change of category means its sheets are done. Row
        // 1,048,576 of a category opens its second sheet, titled with " 2" at the end, and line
        // starts again under the titles.
        if (category != sheetCategory || line == kRowsPerSheet) {
            part = category == sheetCategory ? part + 1 : 1;
            sheetCategory = category;
            std::string title(outcomeLabel(rows.outcome()));
            if (part > 1) {
                title += " " + std::to_string(part);
            }
            sheet = book.sheet(title, kReconcileDetailTitles);
            line = 0;
        }
        ++line;
        for (std::size_t c = 0; c < kReconcileDetailTitles.size(); ++c) {
            book.cell(sheet, line, c, row.cell(c), isNumberColumn(c));
        }
        checkCancel(progress);
    }
    // The file is complete only after this, so it must come before the commit.
    book.close();
    out.commit();
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Wraps one SQLite connection that works in a single transaction, from BEGIN in the constructor to
// COMMIT in close(). Statements from table() must be finalized before close(), as sqlite3_close
// refuses a connection that still has some.
class DetailDatabase {
  public:
    DetailDatabase(const std::string& file, std::string name) : name_(std::move(name)) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE the file must already exist. NOMUTEX drops SQLite's own
        // locking, so only one thread at a time may use the connection.
        const int status = sqlite3_open_v2(file.c_str(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        // Taken over before the status is checked, as a failed open usually still yields a handle,
        // which holds the message and must be closed.
        db_.reset(db);
        if (status != SQLITE_OK) {
            fail();
        }
        // The file becomes final only by its rename, so a journal would guard nothing.
        execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
    }
    void execute(const std::string& sql) {
        if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail();
        }
    }
    // A table of the columns; those holding numbers get the affinity that stores them so.
    std::unique_ptr<sqlite3_stmt, StatementFinalizer> table(const std::string& name,
                                                            const std::vector<std::string>& columns,
                                                            bool (*isNumber)(std::size_t)) {
        std::string create = "CREATE TABLE " + name + " (";
        std::string insert = "INSERT INTO " + name + " VALUES (";
        // Builds both statements side by side: category and left_record give ("category" TEXT,
        // "left_record" NUMERIC) and VALUES (?, ?).
        for (std::size_t c = 0; c < columns.size(); ++c) {
            create += (c ? ", \"" : "\"") + columns[c] + "\" " + (isNumber(c) ? "NUMERIC" : "TEXT");
            insert += c ? ", ?" : "?";
        }
        execute(create + ")");
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), (insert + ")").c_str(), -1, &statement, nullptr) !=
            SQLITE_OK) {
            fail();
        }
        return std::unique_ptr<sqlite3_stmt, StatementFinalizer>(statement);
    }
    void insert(sqlite3_stmt* statement, const std::vector<std::string_view>& cells) {
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // Parameters count from 1. Each is bound anew for every row, with NULL for an empty
            // cell, so nothing stays from the row before; this needs as many cells as the table
            // has columns.
            const int column = static_cast<int>(c + 1);
            if (cells[c].empty()) {
                sqlite3_bind_null(statement, column);
            } else {
                sqlite3_bind_text(statement, column, cells[c].data(),
                                  static_cast<int>(cells[c].size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(statement) != SQLITE_DONE) {
            fail();
        }
        // Lets the statement run again for the next row.
        sqlite3_reset(statement);
    }
    void close() {
        execute("COMMIT");
        // release() keeps the deleter from closing the connection a second time.
        if (sqlite3_close(db_.release()) != SQLITE_OK) {
            throw WriteError(name_, "cannot close the database");
        }
    }
    // Reports the connection's latest error, so it must follow the failed call directly. The
    // handle is null only if opening gave none.
    [[noreturn]] void fail() const {
        throw WriteError(name_, db_ ? sqlite3_errmsg(db_.get()) : "cannot open the database");
    }

  private:
    std::string name_;
    std::unique_ptr<sqlite3, DatabaseCloser> db_;
};

// Column 0 is the category and stays text, as in the summary sheet of writeXlsx.
bool summaryNumber(std::size_t column) {
    return column > 0;
}

void writeSqliteDetail(const ReconcileDetail& detail, const std::string& path, Progress* progress) {
    FileOutput out(path);
    const std::string* file = out.regularFile();
    if (!file) {
        throw WriteError(path, "an SQLite database must go to a regular file");
    }
    {
        DetailDatabase db(*file, path);
        std::vector<std::string> summaryColumns;
        for (const std::string& title : kSummaryTitles) {
            std::string column = title;
            // Underscores let queries name these columns without quotes.
            std::replace(column.begin(), column.end(), ' ', '_');
            summaryColumns.push_back(column);
        }
        auto summary = db.table("summary", summaryColumns, summaryNumber);
        for (const SummaryRow& row : summaryRows(detail.result)) {
            db.insert(summary.get(), {row.category, row.leftCalls, row.rightCalls, row.leftMinutes,
                                      row.rightMinutes, row.leftFee, row.rightFee});
        }
        summary.reset();
        auto calls = db.table("calls", kReconcileDetailTitles, isNumberColumn);
        ReconcileDetailRows rows(detail);
        Row row;
        std::vector<std::string_view> cells(kReconcileDetailTitles.size());
        while (rows.next(row)) {
            for (std::size_t c = 0; c < cells.size(); ++c) {
                // Views into the row, to be used before next() refills it.
                cells[c] = row.cell(c);
            }
            db.insert(calls.get(), cells);
            checkCancel(progress);
        }
        calls.reset();
        // Built once after the inserts instead of being updated with each row.
        db.execute("CREATE INDEX calls_category ON calls (category)");
        db.close();
    }
    out.commit();
}

}  // namespace

void writeReconcileDetail(const ReconcileDetail& detail, ExportFormat format,
                          const std::string& path, Progress* progress) {
    switch (format) {
        case ExportFormat::Csv:
            return writeCsv(detail, path, progress);
        case ExportFormat::Jsonl:
            return writeJsonl(detail, path, progress);
        case ExportFormat::Xlsx:
            return writeXlsx(detail, path, progress);
        case ExportFormat::Sqlite:
            return writeSqliteDetail(detail, path, progress);
        default:
            break;
    }
    // Reached before any output is opened, so a refused format leaves the path untouched.
    throw std::invalid_argument("the detail is written as csv, jsonl, xlsx or sqlite");
}

}  // namespace tallyscope
