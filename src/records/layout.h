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

// Appends one field's text; `p` points at the field's bytes, which lie inside the record.
using FieldDecoder = void (*)(const Field& field, const std::uint8_t* p, Bytes record,
                              const DecodeContext& context, CellText& out);

// How the decode loop treats one field, worked out once when the layout is built.
struct FieldStep {
    FieldDecoder decode;
    std::uint32_t needed;  // record bytes the field needs to be shown at all
    KindSet kinds;
    bool byteDecimal;  // a whole byte in decimal, written without a call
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
    // The decode loop's plan, one step per field.
    std::span<const FieldStep> steps() const { return steps_; }
    // True when some field shows record bytes as they stand (and so may need quoting).
    bool hasFreeText() const { return hasFreeText_; }

  private:
    std::string_view name_;
    std::vector<Field> fields_;
    std::vector<FieldStep> steps_;
    bool hasFreeText_ = false;
};

// Writes one cell per field of `layout`, at most `columns` of them, then pads the row with
// empty cells to `columns`. A field that lies (partly) outside the record gives an empty cell.
void decodeRecord(const Layout& layout, Bytes record, const DecodeContext& context,
                  std::size_t columns, Row& row);

}  // namespace tallyscope
