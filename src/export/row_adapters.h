// Row sources that change the rows of another on the way to a writer: a choice of columns, and
// cells converted from GBK to UTF-8.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

// A column list as the user writes it: titles or 0-based indices, and ranges of indices
// ("0-5"), separated by commas, in the order wanted; a column may come more than once. Returns
// the columns, or the message that says what is wrong. With `entry`, "@calling" names the
// columns that play the role in its layout (a time given in parts names every part).
std::variant<std::vector<std::size_t>, std::string> parseColumnList(
    std::string_view list, const std::vector<std::string>& titles,
    const CatalogueEntry* entry = nullptr);

// The given columns of each row of `rows`, in the given order.
class SelectedColumns : public RowSource {
  public:
    SelectedColumns(RowSource& rows, std::vector<std::size_t> columns)
        : rows_(rows), columns_(std::move(columns)) {}
    bool next(Row& row) override;
    RecordOrigin origin() const override { return rows_.origin(); }
    const CatalogueEntry* entry() const override { return rows_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.rowCount(); }
    std::vector<std::string> titles(const std::vector<std::string>& all) const;

  private:
    RowSource& rows_;
    std::vector<std::size_t> columns_;
    Row source_;
};

// Every cell of `rows` converted from GBK to UTF-8.
class Utf8Cells : public RowSource {
  public:
    explicit Utf8Cells(RowSource& rows) : rows_(rows) {}
    bool next(Row& row) override;
    RecordOrigin origin() const override { return rows_.origin(); }
    const CatalogueEntry* entry() const override { return rows_.entry(); }
    std::optional<std::uint64_t> rowCount() const override { return rows_.rowCount(); }

  private:
    RowSource& rows_;
    Row source_;
};

std::vector<std::string> utf8Titles(const std::vector<std::string>& titles);

}  // namespace tallyscope
