// The find bar (Ctrl+F): a text, the column to look in, Next and Previous.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tallyscope::gui {

class FindBar : public QWidget {
    Q_OBJECT

  public:
    explicit FindBar(QWidget* parent = nullptr);

    // The column list: "All columns", then the titles.
    void setTitles(const std::vector<QString>& titles);
    // Shows the bar with the text selected, ready to type over.
    void open();
    QString text() const;
    // The column to look in; nullopt for every column.
    std::optional<std::size_t> column() const;
    void setColumn(std::optional<std::size_t> column);
    void setText(const QString& text);
    void setNote(const QString& note);

  signals:
    // Find the next (or previous) row holding the text.
    void findRequested(bool backward);
    void closed();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QLineEdit* text_ = nullptr;
    QComboBox* column_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace tallyscope::gui
