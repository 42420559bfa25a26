// A record layout: the ordered field table of one record type, and the decode loop over it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/call_roles.h"
#include "records/field.h"
#include "records/row.h"

namespace tallyscope {

struct CompiledLayout;

class Layout {
  public:
    // Copies the fields' titles, so the fields given may point at text that goes away.
    Layout(std::string name, std::uint32_t recordSize, std::vector<Field> fields);
    Layout(const Layout&) = delete;
    Layout& operator=(const Layout&) = delete;
    Layout(Layout&&) noexcept = default;
    Layout& operator=(Layout&&) noexcept = default;

    std::string_view name() const { return name_; }
    // Bytes of the record (or record area) that the fields lie in.
    std::uint32_t recordSize() const { return recordSize_; }
    std::span<const Field> fields() const { return fields_; }
    std::size_t columnCount() const { return fields_.size(); }
    // The title table, as stored (untrimmed).
    std::vector<std::string_view> titles() const;
    // True when some field shows record bytes as they stand (and so may need quoting).
    bool hasFreeText() const { return hasFreeText_; }
    // What the columns mean (roles, notes, personal data), kept apart from the fields so that
    // the decode loop and the compiled decoders never see it.
    const ColumnMeanings& meanings() const { return meanings_; }
    void setMeanings(ColumnMeanings meanings) { meanings_ = std::move(meanings); }

    // Lets decodeRecord write whole records with the decoder the build compiled from this
    // layout's table; false (and nothing changes) unless the table is this layout's.
    bool useCompiled(const CompiledLayout& compiled);
    bool isCompiled() const { return compiled_ != nullptr; }

    // Appends one field's text; `p` points at the field's bytes, which lie inside the record.
    using FieldDecoder = void (*)(const Field& field, const std::uint8_t* p, Bytes record,
                                  const DecodeContext& context, CellText& out);

  private:
    friend void decodeRecord(const Layout&, Bytes, const DecodeContext&, std::size_t, Row&);
    friend void decodeField(const Layout&, std::size_t, Bytes, const DecodeContext&, CellText&);

    // How the decode loop treats one field, worked out once when the layout is built.
    struct FieldStep {
        FieldDecoder decode;
        std::uint32_t needed;  // record bytes the field needs to be shown at all
        KindSet kinds;
        bool byteDecimal;  // a whole byte in decimal, written without a call
    };

    std::string name_;
    std::uint32_t recordSize_ = 0;
    std::vector<std::string> titleText_;  // what the fields' titles view; never resized
    std::vector<Field> fields_;
    std::vector<FieldStep> steps_;  // the decode loop's plan, one step per field
    bool hasFreeText_ = false;
    std::vector<std::uint32_t>
        freeTextColumns_;          // the columns that show record bytes as they stand
    bool hasKinds_ = false;        // some field is written for some record kinds only
    std::uint32_t maxNeeded_ = 0;  // a record this long shows every field
    const CompiledLayout* compiled_ = nullptr;
    ColumnMeanings meanings_;
};

// Writes one cell per field of `layout`, at most `columns` of them, then pads the row with
// empty cells to `columns`. A field that lies (partly) outside the record gives an empty cell.
void decodeRecord(const Layout& layout, Bytes record, const DecodeContext& context,
                  std::size_t columns, Row& row);

// Appends the text that decodeRecord gives column `column`, decoding that field alone.
void decodeField(const Layout& layout, std::size_t column, Bytes record,
                 const DecodeContext& context, CellText& out);

// Appends the text of `field` (one that passes fieldProblem() for the record, and whose bytes
// the record holds), whatever the record's kind.
void appendFieldText(const Field& field, Bytes record, const DecodeContext& context, CellText& out);

}  // namespace tallyscope
