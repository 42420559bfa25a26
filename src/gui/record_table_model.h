// The record grid's model: column titles, and the records of an index decoded only when shown.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "gui/call_cells.h"
#include "gui/cell_faults.h"
#include "gui/number_masking.h"
#include "privacy/row_masker.h"
#include "query/row_selection.h"
#include "reader/record_decoder.h"
#include "reader/record_index.h"
#include "reader/row_cache.h"
#include "records/decode_context.h"

namespace tallyscope::gui {

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Empty columns shown before any file is opened.
    static constexpr int kStartColumns = 112;
    // A view cannot scroll past 2^31 pixels; rows beyond this are counted but not shown.
    static constexpr int kMaxShownRows = 100'000'000;

    explicit RecordTableModel(DecodeContext context = {}, QObject* parent = nullptr);
    ~RecordTableModel() override;

    // The column count becomes the number of titles; columns that stay keep their width.
    // `notes` (UTF-8, empty or one per title) say what a column means, in its title's tooltip.
    void setTitles(const std::vector<std::string>& titles,
                   const std::vector<std::string>& notes = {});
    const std::vector<std::string>& titles() const { return titles_; }
    // Removes every record row; the titles stay.
    void clearRows();
    // Shows the records of the index in place of the rows shown so far.
    void setIndex(std::shared_ptr<const RecordIndex> index);
    // Shared with work that reads the records off the window thread.
    const std::shared_ptr<const RecordIndex>& recordIndex() const { return index_; }
    std::uint64_t recordCount() const { return index_ ? index_->rowCount() : 0; }
    // Shows only these rows of the index, in this order; nullptr shows every row in file order.
    void setShownRows(std::shared_ptr<const RowList> rows);
    // nullptr while every row shows in file order.
    const std::shared_ptr<const RowList>& shownRows() const { return shown_; }
    // The rows shown, in their order, for work on them.
    RowSelection shownSelection() const;
    // The index row that a grid row shows.
    std::uint64_t recordRow(int gridRow) const;

    // Masks the number fields of the rows shown (View > Mask Numbers) while on; the plan
    // follows the type of each index shown. False, with the reason in `problem`, when the type
    // has no number field.
    bool setNumbersMasked(bool masked, std::string* problem = nullptr,
                          std::string* warning = nullptr);
    // What is masked, and with which key, once masking is on.
    void setMaskSettings(ViewerMaskSettings settings) { maskSettings_ = std::move(settings); }
    const ViewerMaskSettings& maskSettings() const { return maskSettings_; }
    bool numbersMasked() const { return maskNumbers_; }
    // The masking in force for the rows shown; nullptr while none is.
    const std::shared_ptr<const Masking>& masking() const { return masking_; }

    // The Calls view: the columns of the calls table (callColumnTitles()) in place of the
    // type's own, for the same rows, each read as a call when drawn. titles() stays the type's.
    void setCallsShown(bool shown);
    bool callsShown() const { return callsShown_; }

    QString cellText(int row, int column) const;
    // Why the cell's bytes are outside what its decoding expects; empty when they are not.
    QString cellFault(int gridRow, int column) const;
    QString titleText(int column) const;
    // How many times a record was decoded, cache misses only.
    std::uint64_t decodedRows() const { return decodedRows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    const Row& row(int rowNumber) const;
    // Shows these column titles, inserting or removing columns at the end.
    void showTitles(std::vector<QString> texts, std::vector<QString> tips);
    void makeCallCells();

    DecodeContext context_;
    std::vector<std::string> titles_;
    std::vector<QString> titleTexts_;
    std::vector<QString> titleTips_;  // empty, or one per title
    std::vector<std::string> notes_;
    bool callsShown_ = false;
    mutable std::unique_ptr<CallCells> calls_;
    std::shared_ptr<const Masking> callMasking_;
    std::shared_ptr<const RecordIndex> index_;
    std::shared_ptr<const RowList> shown_;
    std::unique_ptr<RecordDecoder> decoder_;
    int shownRows_ = 0;
    mutable RowCache cache_;
    mutable std::unique_ptr<CellFaults> faults_;
    mutable std::uint64_t decodedRows_ = 0;
    bool maskNumbers_ = false;
    ViewerMaskSettings maskSettings_;
    std::shared_ptr<const Masking> masking_;
    mutable std::unique_ptr<RowMasker> masker_;
};

}  // namespace tallyscope::gui
