/*
 * Streams rows into a workbook, turning each cell from GBK into UTF-8 and cutting it to Excel's
 * limit on the way. writeXlsx pulls rows one by one and starts a further sheet when the current
 * one is full. XlsxWriter holds the libxlsxwriter handles and needs startSheet before writeRow,
 * and close last. Cuts are tallied in a CutCells, which describeCutCells puts into words.
 */
#include "export/xlsx_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

#include "export/row_adapters.h"
#include "formatters/gbk.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// Excel's limit for the text of one cell, in characters (every GBK character is one).
constexpr std::size_t kMaxCellCharacters = 32767;

// Where `text` (UTF-8) must end to hold at most kMaxCellCharacters; npos when it does already.
std::size_t cellCut(std::string_view text) {
    // Characters never outnumber bytes, so a short text needs no count.
    if (text.size() <= kMaxCellCharacters) {
        return std::string_view::npos;
    }
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character. The cut falls on the first byte of
        // character 32,768, so none is split.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && ++characters > kMaxCellCharacters) {
            return i;
        }
    }
    return std::string_view::npos;
}

// Runs when an exception ends the writing early; after close the pointer is empty.
struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

class XlsxWriter {
  public:
    XlsxWriter(const std::vector<std::string>& titles, const std::string& path, std::string name)
        : titles_(utf8Titles(titles)), name_(std::move(name)) {
        lxw_workbook_options options{};
        // In this mode the library keeps just the current row in memory, so rows must be written
        // in ascending order, titles first.
        options.constant_memory = LXW_TRUE;
        // A sheet of a million long rows can pass the 4 GB of a plain zip member.
        options.use_zip64 = LXW_TRUE;
        workbook_.reset(workbook_new_opt(path.c_str(), &options));
        if (!workbook_) {
            throw WriteError(name_, "cannot create the workbook");
        }
        bold_ = workbook_add_format(workbook_.get());
        format_set_bold(bold_);
    }

    void startSheet(const std::string& sheetName) {
        // Must come before row_ is reset, since row_ still holds the last row of the sheet being
        // left.
        finishSheet();
        sheet_ = workbook_add_worksheet(workbook_.get(), sheetName.c_str());
        if (!sheet_) {
            throw WriteError(name_, "cannot add the sheet " + sheetName);
        }
        for (std::size_t c = 0; c < titles_.size(); ++c) {
            const auto column = static_cast<lxw_col_t>(c);
            const double width =
                std::clamp<double>(static_cast<double>(titles_[c].size()) + 2, 8, 60);
            check(worksheet_set_column(sheet_, column, column, width, nullptr));
            check(worksheet_write_string(sheet_, 0, column, titles_[c].c_str(), bold_));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
        row_ = 0;
    }

    void writeRow(const Row& row) {
        ++row_;
        ++recordsWritten_;
        for (std::size_t c = 0; c < titles_.size(); ++c) {
            const std::string_view cell = row.cell(c);
            if (cell.empty()) {
                continue;
            }
            cellText_.clear();
            appendGbkAsUtf8(cell, cellText_);
            if (cutToXlsxCell(cellText_)) {
                // Only the first cut is located: its record counted from 1 across all sheets, its
                // column from 0.
                if (cut_.count++ == 0) {
                    cut_.firstRecord = recordsWritten_;
                    cut_.firstColumn = c;
                }
            }
            check(worksheet_write_string(sheet_, row_, static_cast<lxw_col_t>(c), cellText_.c_str(),
                                         nullptr));
        }
    }

    std::uint32_t rowsOnSheet() const { return row_; }
    const CutCells& cut() const { return cut_; }

    void close() {
        finishSheet();
        // workbook_close frees the workbook even when it fails, so ownership is given up first to
        // prevent a second free.
        const lxw_error status = workbook_close(workbook_.release());
        if (status != LXW_NO_ERROR) {
            throw WriteError(name_, lxw_strerror(status));
        }
    }

  private:
    void finishSheet() {
        // The first startSheet finds no sheet to finish; without titles, size() - 1 would wrap
        // round.
        if (sheet_ && !titles_.empty()) {
            check(worksheet_autofilter(sheet_, 0, 0, row_,
                                       static_cast<lxw_col_t>(titles_.size() - 1)));
        }
    }
    void check(lxw_error status) const {
        if (status != LXW_NO_ERROR) {
            throw WriteError(name_, lxw_strerror(status));
        }
    }

    std::vector<std::string> titles_;
    std::string name_;
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook_;
    lxw_format* bold_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_row_t row_ = 0;
    std::string cellText_;
    std::uint64_t recordsWritten_ = 0;
    CutCells cut_;
};

}  // namespace

std::string xlsxSheetName(std::uint64_t firstRecord, std::uint64_t lastRecord) {
    return "records " + std::to_string(firstRecord) + "-" + std::to_string(lastRecord);
}

CutCells writeXlsx(const std::vector<std::string>& titles, RowSource& rows, const std::string& path,
                   const std::string& name, std::optional<std::uint64_t> recordCount,
                   Progress* progress) {
    XlsxWriter writer(titles, path, name);
    // A sheet is named before its rows are read, so its end comes from recordCount. With 2,000,000
    // records the second sheet starts at 1,048,576 and would run to 2,097,150 when full, so its
    // name ends at 2000000. The outer max keeps the range from running backwards if more rows come
    // than were counted.
    auto sheetName = [&](std::uint64_t first) {
        std::uint64_t last = first + kXlsxRecordsPerSheet - 1;
        if (recordCount) {
            if (*recordCount == 0) {
                return std::string("records");
            }
            last = std::max(first, std::min(last, *recordCount));
        }
        return xlsxSheetName(first, last);
    };
    std::uint64_t written = 0;
    // Started before the first read, so that a source without rows still gives a sheet of titles.
    writer.startSheet(sheetName(1));
    Row row;
    while (rows.next(row)) {
        // Tested with a row in hand, so exactly 1,048,575 records do not leave an empty second
        // sheet.
        if (writer.rowsOnSheet() == kXlsxRecordsPerSheet) {
            writer.startSheet(sheetName(written + 1));
        }
        writer.writeRow(row);
        ++written;
        if (progress && progress->cancelled()) {
            throw Cancelled();
        }
    }
    writer.close();
    return writer.cut();
}

bool cutToXlsxCell(std::string& utf8) {
    const std::size_t end = cellCut(utf8);
    if (end == std::string_view::npos) {
        return false;
    }
    utf8.resize(end);
    return true;
}

// The titles are taken as GBK, unlike the writer's converted copies; a column beyond them leaves
// the brackets empty.
std::string describeCutCells(const CutCells& cut, const std::vector<std::string>& titles) {
    std::string title;
    if (cut.firstColumn < titles.size()) {
        appendGbkAsUtf8(titles[cut.firstColumn], title);
    }
    return std::to_string(cut.count) + (cut.count == 1 ? " cell was" : " cells were") +
           " cut to Excel's 32,767 characters, the first in record " +
           std::to_string(cut.firstRecord) + ", column " + std::to_string(cut.firstColumn + 1) +
           " (" + title + ")";
}

}  // namespace tallyscope
