// A record layout: the ordered field table of one record type, and the decode loop over it.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "records/field.h"
#include "records/row.h"

namespace tallyscope {

// A column whose title differs from the shared run it comes from.
struct TitleRename {
    std::size_t column;
    std::string_view title;
};

class Layout {
  public:
    // Concatenates runs of fields, in column order; renames then replace single titles.
    Layout(std::string_view name, std::initializer_list<std::span<const Field>> runs,
           std::initializer_list<TitleRename> renames = {});

    std::string_view name() const { return name_; }
    std::span<const Field> fields() const { return fields_; }
    std::size_t columnCount() const { return fields_.size(); }
    // The title table, as stored (untrimmed).
    std::vector<std::string_view> titles() const;
    // The first `count` fields, for a layout that extends another.
    std::span<const Field> prefix(std::size_t count) const {
        return std::span<const Field>(fields_).first(count);
    }
    // The decoding function of each field, resolved once (used by the decode loop).
    const std::vector<void (*)()>::value_type* decoders() const { return decoders_.data(); }
    // True when some field shows record bytes as they stand (and so may need quoting).
    bool hasFreeText() const { return hasFreeText_; }

  private:
    std::string_view name_;
    std::vector<Field> fields_;
    std::vector<void (*)()> decoders_;
    bool hasFreeText_ = false;
};

// Writes one cell per field of `layout`, at most `columns` of them, then pads the row with
// empty cells to `columns`. A field that lies (partly) outside the record gives an empty cell.
void decodeRecord(const Layout& layout, Bytes record, const DecodeContext& context,
                  std::size_t columns, Row& row);

// The text of one field, appended to `out`.
void decodeField(const Field& field, Bytes record, const DecodeContext& context, CellText& out);

}  // namespace tallyscope
