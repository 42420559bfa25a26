/*
 * Serves the grid's cells, titles and row numbers from a record index, decoding a record only when
 * a cell of it is asked for. A grid row goes through recordRow to a record number, then to the row
 * cache or, on a miss, to the decoder and the masker if there is one. In the Calls view the cells
 * come from calls_ instead. Changes are announced to the views around the moment shownRows_ or
 * titleTexts_ changes, since rowCount and columnCount read those. The decoder, fault finder and
 * call cells belong to one index and are replaced with it.
 */
#include "gui/record_table_model.h"

#include <QColor>
#include <algorithm>

#include "export/call_rows.h"
#include "gui/gbk_text.h"
#include "gui/number_masking.h"
#include "privacy/call_masker.h"

namespace tallyscope::gui {
namespace {

// A few screens of rows; a repaint asks for every visible cell, row by row.
constexpr std::size_t kCachedRows = 512;
const QColor kFaultTint(255, 214, 196);

}  // namespace

RecordTableModel::RecordTableModel(DecodeContext context, QObject* parent)
    : QAbstractTableModel(parent),
      context_(context),
      titles_(kStartColumns),
      titleTexts_(kStartColumns),
      cache_(kCachedRows) {}

RecordTableModel::~RecordTableModel() = default;

void RecordTableModel::setTitles(const std::vector<std::string>& titles,
                                 const std::vector<std::string>& notes) {
    callsShown_ = false;  // a new type's columns are its own
    calls_.reset();
    titles_ = titles;
    notes_ = notes;
    std::vector<QString> texts;
    std::vector<QString> tips;
    for (const std::string& title : titles_) {
        texts.push_back(fromGbk(title));
    }
    // Tooltips are built only when there is one note per title; with another count tips stays
    // empty and headerData falls back to the title.
    if (notes.size() == titles_.size()) {
        for (std::size_t c = 0; c < notes.size(); ++c) {
            tips.push_back(notes[c].empty()
                               ? texts[c]
                               : texts[c] + QLatin1Char('\n') +
                                     QString::fromUtf8(notes[c].data(),
                                                       static_cast<qsizetype>(notes[c].size())));
        }
    }
    showTitles(std::move(texts), std::move(tips));
}

// Columns come and go at the right end only, so the views keep those that stay: going from 112
// titles to 40 removes 40 to 111, and from 40 to 45 adds 40 to 44. The staying columns may mean
// something else now, hence the signals for all titles and cells.
void RecordTableModel::showTitles(std::vector<QString> texts, std::vector<QString> tips) {
    const int before = static_cast<int>(titleTexts_.size());
    const int after = static_cast<int>(texts.size());
    if (after > before) {
        beginInsertColumns(QModelIndex(), before, after - 1);
    } else if (after < before) {
        beginRemoveColumns(QModelIndex(), after, before - 1);
    }
    titleTexts_ = std::move(texts);
    titleTips_ = std::move(tips);
    if (after > before) {
        endInsertColumns();
    } else if (after < before) {
        endRemoveColumns();
    }
    if (after > 0) {
        emit headerDataChanged(Qt::Horizontal, 0, after - 1);
        if (shownRows_ > 0) {
            emit dataChanged(index(0, 0), index(shownRows_ - 1, after - 1));
        }
    }
}

void RecordTableModel::setCallsShown(bool shown) {
    if (shown == callsShown_) {
        return;
    }
    if (!shown) {
        // Copies are passed because setTitles takes references and assigns to these same members.
        // It also turns callsShown_ off and drops calls_.
        setTitles(std::vector<std::string>(titles_), std::vector<std::string>(notes_));
        return;
    }
    // Set before makeCallCells, which builds nothing while the flag is off; the cells in turn must
    // be there before showTitles makes the views draw.
    callsShown_ = true;
    makeCallCells();
    std::vector<QString> texts;
    for (const std::string& title : callColumnTitles()) {
        texts.push_back(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    }
    showTitles(std::move(texts), {});
}

void RecordTableModel::makeCallCells() {
    calls_.reset();
    if (callsShown_ && index_) {
        calls_ =
            std::make_unique<CallCells>(index_, context_, maskNumbers_ ? callMasking_ : nullptr);
    }
}

// The rows are announced as gone first, so that no view asks for a cell while the decoder and the
// index behind it are being dropped.
void RecordTableModel::clearRows() {
    if (shownRows_ > 0) {
        beginRemoveRows(QModelIndex(), 0, shownRows_ - 1);
        shownRows_ = 0;
        endRemoveRows();
    }
    decoder_.reset();
    calls_.reset();
    faults_.reset();
    index_.reset();
    shown_.reset();
    cache_.clear();
}

void RecordTableModel::setIndex(std::shared_ptr<const RecordIndex> index) {
    clearRows();
    if (!index) {
        return;
    }
    // The minimum is taken in 64 bits before the cast, so a count too large for int cannot wrap;
    // recordCount still gives the full number.
    const auto rows = static_cast<int>(
        std::min<std::uint64_t>(index->rowCount(), static_cast<std::uint64_t>(kMaxShownRows)));
    if (rows > 0) {
        beginInsertRows(QModelIndex(), 0, rows - 1);
    }
    index_ = std::move(index);
    decoder_ = std::make_unique<RecordDecoder>(*index_, context_);
    // shownRows_ is still 0 here, so the call emits no dataChanged in the middle of the row
    // insertion.
    if (maskNumbers_) {
        setNumbersMasked(true);  // the plan of this index's type
    }
    faults_ = std::make_unique<CellFaults>(index_, context_);
    makeCallCells();
    shownRows_ = rows;
    if (rows > 0) {
        endInsertRows();
    }
}

// Builds the plan and the masker afresh from the index's entry. The wish stays in maskNumbers_
// even when no plan results, so setIndex tries again with the next index. Without an index the
// answer is true, as nothing has been refused yet. Cached rows were masked, or not, under the old
// setting, so the cache is emptied before the views redraw.
bool RecordTableModel::setNumbersMasked(bool masked, std::string* problem, std::string* warning) {
    maskNumbers_ = masked;
    masking_.reset();
    masker_.reset();
    std::string why, note;
    if (masked && index_) {
        masking_ = numberMasking(index_->entry(), maskSettings_, why, note);
        if (masking_) {
            masker_ = std::make_unique<RowMasker>(*masking_);
            // The Calls view masks the same numbers, by their roles in the calls table.
            std::string callWhy, callNote;
            callMasking_ = numberMasking(callMaskColumns(), "the calls table", maskSettings_,
                                         callWhy, callNote);
        }
    }
    if (problem) {
        *problem = why;
    }
    if (warning) {
        *warning = note;
    }
    if (!masking_) {
        callMasking_.reset();
    }
    makeCallCells();
    cache_.clear();
    if (shownRows_ > 0) {
        emit dataChanged(index(0, 0), index(shownRows_ - 1, columnCount() - 1));
    }
    return !masked || !index_ || masking_ != nullptr;
}

// Cached rows stay valid here, since the cache goes by record number and not by grid row. shown_
// is swapped while shownRows_ is 0, so no old grid row is looked up in the new list.
void RecordTableModel::setShownRows(std::shared_ptr<const RowList> rows) {
    if (!index_) {
        return;
    }
    // Rows go and come rather than the model being reset, so that the columns keep their
    // order, widths and hidden state.
    if (shownRows_ > 0) {
        beginRemoveRows(QModelIndex(), 0, shownRows_ - 1);
        shownRows_ = 0;
        endRemoveRows();
    }
    const std::uint64_t count = rows ? rows->size() : index_->rowCount();
    const int shown = static_cast<int>(std::min<std::uint64_t>(count, kMaxShownRows));
    if (shown > 0) {
        beginInsertRows(QModelIndex(), 0, shown - 1);
    }
    shown_ = std::move(rows);
    shownRows_ = shown;
    if (shown > 0) {
        endInsertRows();
    }
}

RowSelection RecordTableModel::shownSelection() const {
    if (shown_) {
        return RowSelection::of(*shown_);
    }
    return RowSelection::all(recordCount());
}

// With a shown list of 7 and 2, grid row 0 gives record 7 and row 1 gives record 2; without a list
// the number is unchanged. There is no range check, so callers keep gridRow below shownRows_.
std::uint64_t RecordTableModel::recordRow(int gridRow) const {
    const auto position = static_cast<std::uint64_t>(gridRow);
    return shown_ ? (*shown_)[position] : position;
}

// A miss decodes into the cache's own slot and masks it there, so later hits return the row
// already masked. The reference points into the cache and should be used before another row is
// asked for.
const Row& RecordTableModel::row(int gridRow) const {
    const std::uint64_t number = recordRow(gridRow);
    if (const Row* cached = cache_.find(number)) {
        return *cached;
    }
    Row& row = cache_.insert(number);
    ++decodedRows_;
    decoder_->decodeRow(number, row);  // a record that cannot be read shows empty cells
    if (masker_) {
        masker_->mask(row);
    }
    return row;
}

QString RecordTableModel::cellText(int rowNumber, int column) const {
    if (!decoder_ || rowNumber < 0 || rowNumber >= shownRows_ || column < 0 ||
        column >= columnCount()) {
        return {};
    }
    if (callsShown_) {
        return calls_ ? calls_->cell(recordRow(rowNumber), static_cast<std::size_t>(column))
                      : QString();
    }
    return fromGbk(row(rowNumber).cell(static_cast<std::size_t>(column)));
}

QString RecordTableModel::titleText(int column) const {
    if (column < 0 || column >= columnCount()) {
        return {};
    }
    return titleTexts_[static_cast<std::size_t>(column)];
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : shownRows_;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titleTexts_.size());
}

// The Calls view reports no faults, because its column numbers are not those of the type's own
// fields.
QString RecordTableModel::cellFault(int gridRow, int column) const {
    if (callsShown_ || !faults_ || gridRow < 0 || gridRow >= shownRows_ || column < 0 ||
        column >= columnCount()) {
        return {};
    }
    const std::string_view reason =
        faults_->reason(recordRow(gridRow), static_cast<std::size_t>(column));
    return QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::BackgroundRole) {
        // Cells whose bytes the decoding does not expect, such as a digit nibble 0xD.
        return cellFault(index.row(), index.column()).isEmpty() ? QVariant() : QVariant(kFaultTint);
    }
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    QString text = cellText(index.row(), index.column());
    if (role == Qt::ToolTipRole) {
        const QString fault = cellFault(index.row(), index.column());
        if (!fault.isEmpty()) {
            return text.isEmpty() ? tr("Unexpected bytes: %1").arg(fault)
                                  : tr("%1\nUnexpected bytes: %2").arg(text, fault);
        }
        if (text.isEmpty()) {
            return {};
        }
    }
    return text;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    if (orientation == Qt::Vertical) {
        // The record's number in the files, whatever the order shown.
        return section < shownRows_ ? QVariant(static_cast<qulonglong>(recordRow(section) + 1))
                                    : QVariant(section + 1);
    }
    if (role == Qt::ToolTipRole && section >= 0 &&
        static_cast<std::size_t>(section) < titleTips_.size()) {
        return titleTips_[static_cast<std::size_t>(section)];
    }
    return titleText(section);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace tallyscope::gui
