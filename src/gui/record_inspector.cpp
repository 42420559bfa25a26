/*
 * Shows one record as a table of fields and a hex dump, and keeps the selection in the two in
 * step. showRecord copies the record into record_ and refills both. After that a table row goes
 * through highlightField to marks in the dump, and a cursor move in the dump goes through
 * byteClicked and fieldAt back to a table row. updating_ is set while the code itself moves a
 * selection, so that byteClicked does nothing and the table's handler emits no fieldSelected.
 */
#include "gui/record_inspector.h"

#include <algorithm>

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "gui/gbk_text.h"
#include "gui/viewer_settings.h"
#include "reader/hex_dump.h"

namespace tallyscope::gui {
namespace {

// Logical columns of the field table, in the order of the header labels and of the cells array in
// showRecord. The constructor moves kText on screen only, so cells are still addressed by these
// values.
enum FieldColumn { kColumn, kTitle, kOffset, kSize, kBytes, kText, kFieldColumns };

const QString kBesideKey = QStringLiteral("inspector/dumpBeside");

QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

RecordInspector::RecordInspector(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("RecordInspector"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    auto* top = new QHBoxLayout;
    where_ = new QLabel(this);
    where_->setObjectName(QStringLiteral("inspectorWhere"));
    where_->setWordWrap(true);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* close = new QPushButton(tr("Close"), this);
    close->setObjectName(QStringLiteral("inspectorClose"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, [this] {
        hide();
        emit closed();
    });
    auto* beside = new QToolButton(this);
    beside->setObjectName(QStringLiteral("inspectorDumpBeside"));
    beside->setText(tr("Dump beside"));
    beside->setToolTip(tr("Show the hex dump beside the fields instead of below them"));
    beside->setCheckable(true);
    top->addWidget(where_, 1);
    top->addWidget(beside);
    top->addWidget(close);
    layout->addLayout(top);

    split_ = new QSplitter(Qt::Vertical, this);
    split_->setObjectName(QStringLiteral("inspectorSplit"));
    QSplitter* split = split_;
    fields_ = new QTableWidget(0, kFieldColumns, split);
    fields_->setObjectName(QStringLiteral("inspectorFields"));
    fields_->setHorizontalHeaderLabels(
        {tr("Column"), tr("Title"), tr("Offset"), tr("Size"), tr("Bytes"), tr("Text")});
    fields_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fields_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fields_->setSelectionMode(QAbstractItemView::SingleSelection);
    fields_->verticalHeader()->hide();
    fields_->verticalHeader()->setDefaultSectionSize(18);
    fields_->horizontalHeader()->setStretchLastSection(true);
    fields_->setWordWrap(false);
    connect(fields_, &QTableWidget::currentCellChanged, this, [this](int row) {
        highlightField(row);
        if (!updating_) {
            emit fieldSelected(row);
        }
    });
    dump_ = new QPlainTextEdit(split);
    dump_->setObjectName(QStringLiteral("inspectorDump"));
    dump_->setReadOnly(true);
    dump_->setLineWrapMode(QPlainTextEdit::NoWrap);
    dump_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    dump_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    connect(dump_, &QPlainTextEdit::cursorPositionChanged, this, &RecordInspector::byteClicked);
    split->addWidget(fields_);
    split->addWidget(dump_);
    layout->addWidget(split, 1);
    // The decoded text comes right after the title, where it shows without scrolling.
    fields_->horizontalHeader()->moveSection(kText, kOffset);

    // The remembered choice is applied before toggled is connected, so that opening the inspector
    // neither writes the setting back nor asks for a new width.
    beside->setChecked(rememberedValue(kBesideKey).toBool());
    setDumpBeside(beside->isChecked());
    connect(beside, &QToolButton::toggled, this, [this](bool on) {
        setDumpBeside(on);
        rememberValue(kBesideKey, on);
        emit layoutChanged();
    });
    connect(split_, &QSplitter::splitterMoved, this,
            [this] { rememberValue(splitKey(), split_->saveState()); });
}

QString RecordInspector::splitKey() const {
    return dumpBeside() ? QStringLiteral("inspector/splitBeside")
                        : QStringLiteral("inspector/splitBelow");
}

bool RecordInspector::dumpBeside() const {
    return split_->orientation() == Qt::Horizontal;
}

// The orientation is set first because splitKey reads it back from the splitter; the other way
// round, the state of the old layout would be looked up. With no usable state the sizes 3 and 2
// act as proportions, which the splitter scales to its room.
void RecordInspector::setDumpBeside(bool beside) {
    split_->setOrientation(beside ? Qt::Horizontal : Qt::Vertical);
    const QByteArray state = rememberedValue(splitKey()).toByteArray();
    if (state.isEmpty() || !split_->restoreState(state)) {
        split_->setSizes({3, 2});  // the fields first: their text is what is looked for
    }
    if (auto* button = findChild<QToolButton*>(QStringLiteral("inspectorDumpBeside"))) {
        const QSignalBlocker quiet(button);
        button->setChecked(beside);
    }
}

// Beside takes three fifths of the room within 480 to 900 pixels, below two fifths within 300 to
// 520. A room of 1000 gives 600 or 400; a room of 600 gives 480, raised from 360, or 300, raised
// from 240.
int RecordInspector::preferredWidth(int room) const {
    return dumpBeside() ? std::clamp(room * 3 / 5, 480, 900) : std::clamp(room * 2 / 5, 300, 520);
}

void RecordInspector::showRecord(const std::optional<RecordAnatomy>& record) {
    const int keep = std::max(0, selectedField());
    // Emptying and refilling the table and the dump can move their current row and cursor. With
    // updating_ set, those moves are not taken for the user's; both ways out of the method must
    // clear it again.
    updating_ = true;
    record_ = record;
    highlight_ = {0, 0};
    fields_->clearContents();
    fields_->setRowCount(0);
    dump_->clear();
    if (!record_) {
        where_->setText(
            tr("This record can no longer be read: its file is shorter than when "
               "it was opened."));
        updating_ = false;
        return;
    }
    QString where = tr("Record %1: %2, offset %3, %4 bytes")
                        .arg(record_->row + 1)
                        .arg(QString::fromLocal8Bit(record_->path.c_str()))
                        .arg(record_->fileOffset)
                        .arg(record_->bytes.size());
    if (record_->block) {
        where += tr(", block %1, kind 0x%2")
                     .arg(*record_->block)
                     .arg(*record_->kind, 2, 16, QChar(u'0'))
                     .toUpper()
                     .replace(QStringLiteral("0X"), QStringLiteral("0x"));
    }
    where_->setText(where);
    fields_->setRowCount(static_cast<int>(record_->fields.size()));
    for (int r = 0; r < fields_->rowCount(); ++r) {
        const FieldAnatomy& field = record_->fields[static_cast<std::size_t>(r)];
        const bool placed = field.offset.has_value();
        const QString bytes = placed ? fromUtf8(hexBytes(record_->bytes.data() + *field.offset,
                                                         record_->shownSize(field)))
                                     : QString();
        const QString cells[kFieldColumns] = {
            QString::number(r + 1),
            fromGbk(field.title),
            placed ? QString::number(*field.offset) : QStringLiteral("-"),
            placed ? QString::number(field.size) : QStringLiteral("-"),
            bytes,
            fromGbk(field.text)};
        for (int c = 0; c < kFieldColumns; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setToolTip(cells[c]);
            fields_->setItem(r, c, item);
        }
    }
    fields_->resizeColumnsToContents();
    // Long titles and the bytes of wide fields are cut (their tooltips hold them whole), so that
    // the text stays in view.
    for (const auto& [column, widest] :
         {std::pair{kTitle, 130}, std::pair{kBytes, 150}, std::pair{kText, 200}}) {
        fields_->setColumnWidth(column, std::min(fields_->columnWidth(column), widest));
    }
    dump_->setPlainText(fromUtf8(hexDump(record_->bytes.data(), record_->bytes.size())));
    updating_ = false;
    // A kept field 7 becomes 4 in a record of five fields, and -1 in one without fields, which
    // selectField ignores.
    selectField(std::min(keep, fields_->rowCount() - 1));
}

// Selects without emitting fieldSelected, as updating_ is set. highlightField is called again once
// the flag is off: the call made by the table's signal cannot scroll the dump, and there is no
// signal at all when the cell is already current.
void RecordInspector::selectField(int column) {
    if (column >= 0 && column < fields_->rowCount()) {
        updating_ = true;
        fields_->setCurrentCell(column, kTitle);
        fields_->scrollToItem(fields_->item(column, kTitle));
        updating_ = false;
        highlightField(column);
    }
}

int RecordInspector::selectedField() const {
    return fields_->currentRow();
}

// The marks are extra selections laid over the dump, so they change neither its text nor its
// cursor, and each new list replaces the last. An unknown column or a missing record leaves the
// earlier marks.
void RecordInspector::highlightField(int column, bool scrollDump) {
    if (!record_ || column < 0 || column >= static_cast<int>(record_->fields.size())) {
        return;
    }
    const FieldAnatomy& field = record_->fields[static_cast<std::size_t>(column)];
    const std::uint32_t size = record_->shownSize(field);
    highlight_ = {field.offset.value_or(0), size};
    QList<QTextEdit::ExtraSelection> marks;
    QTextCharFormat format;
    format.setBackground(palette().highlight());
    format.setForeground(palette().highlightedText());
    for (std::uint32_t b = 0; b < size; ++b) {
        const std::uint32_t offset = highlight_.first + b;
        // Each byte is marked twice: its two hex digits and its one character in the text part.
        // The line is the offset divided by the bytes per line; the column functions give the
        // place within it.
        for (const int at : {hexDumpHexColumn(offset), hexDumpTextColumn(offset)}) {
            QTextCursor cursor(dump_->document()->findBlockByNumber(
                static_cast<int>(offset / kHexDumpBytesPerLine)));
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, at);
            cursor.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor,
                                at == hexDumpHexColumn(offset) ? 2 : 1);
            marks.append({cursor, format});
        }
    }
    dump_->setExtraSelections(marks);
    // Moving the cursor to the line of the first byte would set off byteClicked, which could take
    // the position there for a click and select another field; updating_ prevents that.
    if (size > 0 && scrollDump && !updating_) {
        updating_ = true;
        QTextCursor at(dump_->document()->findBlockByNumber(
            static_cast<int>(highlight_.first / kHexDumpBytesPerLine)));
        dump_->setTextCursor(at);
        dump_->ensureCursorVisible();
        updating_ = false;
    }
}

// Finds the first field, in column order, whose shown bytes hold the offset, or -1. The end is
// exclusive: offset 10 with a shown size of 4 covers 10 to 13.
int RecordInspector::fieldAt(std::uint32_t offset) const {
    if (!record_) {
        return -1;
    }
    for (std::size_t c = 0; c < record_->fields.size(); ++c) {
        const FieldAnatomy& field = record_->fields[c];
        if (field.offset && offset >= *field.offset &&
            offset < *field.offset + record_->shownSize(field)) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

// Moves the cursor only and leaves byteClicked to find the field, so fieldSelected is emitted as
// for a click. An offset past the record's end is ignored.
void RecordInspector::selectByte(std::uint32_t offset) {
    if (!record_ || offset >= record_->bytes.size()) {
        return;
    }
    QTextCursor cursor(
        dump_->document()->findBlockByNumber(static_cast<int>(offset / kHexDumpBytesPerLine)));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, hexDumpHexColumn(offset));
    dump_->setTextCursor(cursor);  // byteClicked follows
}

void RecordInspector::byteClicked() {
    if (updating_ || !record_) {
        return;
    }
    const QTextCursor cursor = dump_->textCursor();
    const std::optional<std::uint32_t> offset =
        hexDumpOffsetAt(static_cast<std::uint32_t>(cursor.blockNumber()),
                        static_cast<std::uint32_t>(cursor.positionInBlock()));
    if (!offset || *offset >= record_->bytes.size()) {
        return;
    }
    const int column = fieldAt(*offset);
    // A cursor moving within the selected field's bytes changes nothing, so listeners hear only of
    // a new field. The dump is not scrolled, as that would pull the cursor away from the byte just
    // clicked.
    if (column >= 0 && column != selectedField()) {
        updating_ = true;
        fields_->setCurrentCell(column, kTitle);
        fields_->scrollToItem(fields_->item(column, kTitle));
        updating_ = false;
        highlightField(column, false);
        emit fieldSelected(column);
    }
}

}  // namespace tallyscope::gui
