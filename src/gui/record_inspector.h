// The record inspector: one record's fields beside the grid, and a hex dump of its bytes in
// which the selected field's bytes are highlighted. Selecting in either selects in the other.
#pragma once

#include <QWidget>
#include <optional>

#include "reader/record_anatomy.h"

class QLabel;
class QPlainTextEdit;
class QSplitter;
class QTableWidget;

namespace tallyscope::gui {

class RecordInspector : public QWidget {
    Q_OBJECT

  public:
    explicit RecordInspector(QWidget* parent = nullptr);

    // Shows the record, keeping the selected column; nullopt shows that it cannot be read.
    void showRecord(const std::optional<RecordAnatomy>& record);
    bool hasRecord() const { return record_.has_value(); }
    std::uint64_t recordRow() const { return record_ ? record_->row : 0; }

    void selectField(int column);
    int selectedField() const;
    // Puts the dump's cursor on a byte of the record, which selects the field holding it.
    void selectByte(std::uint32_t offset);
    // The bytes highlighted in the dump: offset and count; count 0 when none.
    std::pair<std::uint32_t, std::uint32_t> highlightedBytes() const { return highlight_; }

    // The hex dump below the fields, or beside them; the choice and the split are kept.
    void setDumpBeside(bool beside);
    bool dumpBeside() const;
    // The inspector's width beside a grid that has `room` pixels.
    int preferredWidth(int room) const;

  signals:
    void closed();
    // The user selected the field of a column, in the list or in the dump.
    void fieldSelected(int column);
    // The inspector wants another width.
    void layoutChanged();

  private:
    // Marks the field's bytes in the dump, scrolling to them unless the dump was clicked.
    void highlightField(int column, bool scrollDump = true);
    void byteClicked();
    int fieldAt(std::uint32_t offset) const;
    QString splitKey() const;

    QLabel* where_ = nullptr;
    QTableWidget* fields_ = nullptr;
    QPlainTextEdit* dump_ = nullptr;
    QSplitter* split_ = nullptr;
    std::optional<RecordAnatomy> record_;
    std::pair<std::uint32_t, std::uint32_t> highlight_{0, 0};
    bool updating_ = false;
};

}  // namespace tallyscope::gui
