#include "records/layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formatters/formatters.h"
#include "formatters/text_append.h"
#include "records/compiled_layout.h"
#include "records/decodings.h"
#include "records/field_decoders.h"

namespace tallyscope {
namespace {
bool isFreeText(Decoding decoding);
std::uint32_t neededBytes(const Field& field);
}  // namespace

Layout::Layout(std::string name, std::uint32_t recordSize, std::vector<Field> fields)
    : name_(std::move(name)), recordSize_(recordSize), fields_(std::move(fields)) {
    titleText_.reserve(fields_.size());
    for (Field& field : fields_) {
        // A field the decode loop cannot show safely is a fault in whoever built the table.
        if (const std::string problem = fieldProblem(field, recordSize_); !problem.empty()) {
            throw std::invalid_argument(name_ + ": " + problem);
        }
        titleText_.emplace_back(field.title);
        field.title = titleText_.back();
        steps_.push_back(
            {decoderFor(field), neededBytes(field), field.kinds, isByteDecimal(field)});
        if (isFreeText(field.decoding)) {
            hasFreeText_ = true;
            freeTextColumns_.push_back(static_cast<std::uint32_t>(steps_.size() - 1));
        }
        hasKinds_ = hasKinds_ || field.kinds != kAllKinds;
        maxNeeded_ = std::max(maxNeeded_, steps_.back().needed);
    }
}

bool Layout::useCompiled(const CompiledLayout& compiled) {
    if (!matchesLayout(compiled, *this)) {
        return false;
    }
    compiled_ = &compiled;
    return true;
}

bool matchesLayout(const CompiledLayout& compiled, const Layout& layout) {
    const std::span<const Field> fields = layout.fields();
    return compiled.recordSize == layout.recordSize() &&
           std::equal(fields.begin(), fields.end(), compiled.fields.begin(), compiled.fields.end(),
                      [](const Field& f, const CompiledField& c) {
                          return f.offset == c.offset && f.size == c.size &&
                                 f.decoding == c.decoding && f.order == c.order &&
                                 f.shift == c.shift && f.mask == c.mask && f.digits == c.digits &&
                                 f.kinds == c.kinds;
                      });
}

std::vector<std::string_view> Layout::titles() const {
    std::vector<std::string_view> titles;
    titles.reserve(fields_.size());
    for (const Field& field : fields_) {
        titles.push_back(field.title);
    }
    return titles;
}

namespace {

// Decodings whose text comes from the record as it stands, so it may hold any byte.
bool isFreeText(Decoding decoding) {
    return decoding == Decoding::ZeroText || decoding == Decoding::FieldText;
}

// Text decodings may start inside the record and end beyond it; every other field must lie
// inside the record whole, or its cell stays empty.
std::uint32_t neededBytes(const Field& field) {
    if (field.decoding == Decoding::ZeroText || field.decoding == Decoding::FieldText) {
        return field.offset;
    }
    return std::uint32_t{field.offset} + field.size;
}

// One field's text, or nothing when the record's kind or length leaves it unset.
template <typename Step>
[[gnu::always_inline]] inline void appendField(const Field& field, const Step& step, Bytes record,
                                               KindSet recordKind, const DecodeContext& context,
                                               CellText& out) {
    if ((step.kinds & recordKind) && step.needed <= record.size()) {
        if (step.byteDecimal) {
            // Half the fields of a softswitch record: spare them the call.
            appendSmallDecimal(out, record[field.offset]);
        } else {
            step.decode(field, record.data() + field.offset, record, context, out);
        }
    }
}

KindSet recordKindOf(Bytes record) {
    return record.empty() ? 0 : kind(record[0] & 0xF0);
}

}  // namespace

void decodeField(const Layout& layout, std::size_t column, Bytes record,
                 const DecodeContext& context, CellText& out) {
    if (column < layout.columnCount()) {
        appendField(layout.fields()[column], layout.steps_[column], record, recordKindOf(record),
                    context, out);
    }
}

void appendFieldText(const Field& field, Bytes record, const DecodeContext& context,
                     CellText& out) {
    decoderFor(field)(field, record.data() + field.offset, record, context, out);
}

void decodeRecord(const Layout& layout, Bytes record, const DecodeContext& context,
                  std::size_t columns, Row& row) {
    if (layout.compiled_ && columns >= layout.columnCount() && record.size() >= layout.maxNeeded_) {
        const CompiledLayout& compiled = *layout.compiled_;
        (context.networkOrder ? compiled.networkOrder : compiled.machineOrder)(record, context,
                                                                               row);
        if (!layout.freeTextColumns_.empty()) {
            row.markFreeTextCells(layout.freeTextColumns_);
        }
        row.padTo(columns);
        return;
    }
    const std::span<const Field> fields = layout.fields();
    const std::span<const Layout::FieldStep> steps = layout.steps_;
    const std::size_t count = std::min(columns, fields.size());
    const KindSet recordKind = recordKindOf(record);
    const std::size_t size = record.size();
    // Most records are whole and most layouts have no kinds: then every field is shown, and
    // the loop tests nothing per field.
    const bool everyField = !layout.hasKinds_ && size >= layout.maxNeeded_;
    // The loop writes a byte's decimal (4 bytes stored, at most 3 kept) and a separator per
    // field straight into the buffer: room for all of them is made once, and again only after
    // a decoder has appended (which may have used it up).
    constexpr std::size_t kLoopBytes = 4;
    CellText& out = row.out();
    std::uint32_t* ends = row.addCells(count);
    char* p = out.tail(count * kLoopBytes);
    for (std::size_t c = 0; c < count; ++c) {
        const Layout::FieldStep& step = steps[c];
        if (everyField || ((step.kinds & recordKind) && step.needed <= size)) {
            const Field& field = fields[c];
            if (step.byteDecimal) {
                // Half the fields of a softswitch record: spare them the call.
                const char* text = kSmallDecimals.text[record[field.offset]];
                std::memcpy(p, text, 4);
                p += static_cast<unsigned char>(text[3]);
            } else {
                out.setEnd(p);
                step.decode(field, record.data() + field.offset, record, context, out);
                p = out.tail((count - c) * kLoopBytes);
            }
        }
        ends[c] = static_cast<std::uint32_t>(p - out.data());
        *p++ = Row::kSeparator;
    }
    out.setEnd(p);
    if (!layout.freeTextColumns_.empty()) {
        row.markFreeTextCells(layout.freeTextColumns_);
    }
    row.padTo(columns);
}

}  // namespace tallyscope
