#include "records/layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formatters/ama_times.h"
#include "formatters/formatters.h"
#include "formatters/hk_dates.h"
#include "formatters/text_append.h"
#include "records/compiled_layout.h"
#include "records/decodings.h"

namespace tallyscope {
namespace {
Layout::FieldDecoder decoderFor(const Field& field);
bool isFreeText(Decoding decoding);
bool isByteDecimal(const Field& field);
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

// Each decoding is one small function, chosen once per field when the layout is built, so a
// field costs one indirect call and no switch. `p` points at the field's bytes, which the
// caller has checked lie inside the record; the text decodings look at the record themselves.

inline std::uint32_t rawValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    switch (field.size) {
        case 1:
            return p[0];
        case 2:
            return readU16(p, field.order, networkOrder);
        case 4:
            return readU32(p, field.order, networkOrder);
        default:
            return readUnsigned(p, field.size, field.order, networkOrder);
    }
}

inline std::uint32_t fieldValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    return (rawValue(field, p, networkOrder) >> field.shift) & field.mask;
}

inline Bytes fieldBytes(const Field& field, const std::uint8_t* p) {
    return Bytes(p, field.size);
}

int hexDigitsOf(const Field& field) {
    return field.digits ? field.digits : field.size * 2;
}

void decodeDecimal(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                   CellText& out) {
    const std::uint32_t value = fieldValue(f, p, c.networkOrder);
    if (value < 1000) {
        appendSmallDecimal(out, value);
    } else {
        appendDecimal(out, value);
    }
}

void decodeSignedDecimal(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                         CellText& out) {
    appendDecimal(out, static_cast<std::int32_t>(fieldValue(f, p, c.networkOrder)));
}

void decodeDecimal32(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                     CellText& out) {
    const std::uint32_t value = fieldValue(f, p, c.networkOrder);
    if (isBigEndian(f.order, c.networkOrder)) {
        appendDecimal(out, static_cast<std::int32_t>(value));
    } else {
        appendDecimal(out, value);
    }
}

void decodeHex0x(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    out.append("0x", 2);
    appendHexDigits(out, fieldValue(f, p, c.networkOrder), hexDigitsOf(f));
}

void decodeHex(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
               CellText& out) {
    appendHexDigits(out, fieldValue(f, p, c.networkOrder), hexDigitsOf(f));
}

template <void (*Format)(Bytes, std::size_t, CellText&)>
void decodeCounted(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                   CellText& out) {
    Format(fieldBytes(f, p), f.size, out);
}

void decodeHexTrimmed(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                      CellText& out) {
    const std::size_t from = out.size();
    FormatHexBytes0x(fieldBytes(f, p), f.size, out);
    TrimTrailingZeroPairs(out, from);
}

void decodeNibbleWord(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                      CellText& out) {
    FormatNibbleWord(fieldBytes(f, p), isBigEndian(f.order, c.networkOrder), out);
}

void decodeTime2000Ms(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                      CellText& out) {
    FormatTime2000Ms(fieldBytes(f, p), isBigEndian(f.order, c.networkOrder), out);
}

void decodeTime1994(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                    CellText& out) {
    FormatTime1994(rawValue(f, p, c.networkOrder), out);
}

template <void (*Format)(Bytes, CellText&)>
void decodeWhole(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                 CellText& out) {
    Format(fieldBytes(f, p), out);
}

template <void (*Format)(std::uint8_t, CellText&)>
void decodeByte(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    Format(p[0], out);
}

void decodeDigit(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    out.append(DigitChar(fieldValue(f, p, c.networkOrder)));
}

// Runs on past the field's own bytes to the first zero byte, never past the record.
void decodeZeroText(const Field& f, const std::uint8_t*, Bytes record, const DecodeContext&,
                    CellText& out) {
    const auto* begin = record.data() + f.offset;
    const auto* end = std::find(begin, record.data() + record.size(), std::uint8_t{0});
    out.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

// Cut at a zero byte, then codes 0 to 32 trimmed at both ends; the field may be cut short by
// the record's end (a last text line without its line end).
void decodeFieldText(const Field& f, const std::uint8_t*, Bytes record, const DecodeContext&,
                     CellText& out) {
    const Bytes field =
        record.subspan(f.offset, std::min<std::size_t>(f.size, record.size() - f.offset));
    std::size_t begin = 0;
    std::size_t end = 0;
    while (end < field.size() && field[end] != 0) {
        ++end;
    }
    while (begin < end && field[begin] <= 32) {
        ++begin;
    }
    while (end > begin && field[end - 1] <= 32) {
        --end;
    }
    out.append(reinterpret_cast<const char*>(field.data()) + begin, end - begin);
}

void decodeEmpty(const Field&, const std::uint8_t*, Bytes, const DecodeContext&, CellText&) {}

void hkDate(const Field&, const std::uint8_t* p, Bytes, const DecodeContext& c, CellText& out) {
    FormatYearDay(readU16Le(p), c.today, out);
}

// The day word lies in the two bytes before the seconds bytes.
void hkTime(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    FormatDaySeconds(readU16Le(p - 2), Bytes(p, f.size), out);
}

void hkSequence(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    appendDecimal(out, std::uint32_t{readU16Le(p + 2)} * 10000 + readU16Le(p));
}

// The customer id's high byte shares its upper nibble with the next column.
void hkCustomerId(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    appendHexByte(out, p[1] & 0x0F);
    appendHexByte(out, p[0]);
}

// The eighth byte's low nibble belongs to the next column; its high nibble is shown in decimal,
// so 10 to 15 show as such.
void tandemDateTime(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&,
                    CellText& out) {
    FormatBcdHighFirstE(Bytes(p, 7), 7, out);
    appendDecimal(out, p[7] >> 4);
}

void tandemServiceCat(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&,
                      CellText& out) {
    appendDecimal(out, p[0] & 0xF);
    FormatBcdHighFirstE(Bytes(p + 1, 1), 1, out);
}

// The second byte's low nibble holds the four flags that follow.
void tandemOpType(const Field&, const std::uint8_t* p, Bytes, const DecodeContext&, CellText& out) {
    FormatBcdHighFirstE(Bytes(p, 1), 1, out);
    out.append(DigitChar(p[1] >> 4));
}

void amaStartTime(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                  CellText& out) {
    FormatCallStartTime(Bytes(p, f.size), out);
}

void amaDuration(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext& c,
                 CellText& out) {
    FormatMinutesSeconds(Bytes(p, 2), p[2], isBigEndian(f.order, c.networkOrder), out);
}

void threeDecimals(const Field& f, const std::uint8_t* p, Bytes, const DecodeContext&,
                   CellText& out) {
    FormatThreeDecimals(Bytes(p, f.size), out);
}

// The mask keeps all of the byte's bits (0x1FE or 0x100 would not).
bool isByteDecimal(const Field& field) {
    return field.decoding == Decoding::Decimal && field.size == 1 && field.shift == 0 &&
           (field.mask & 0xFF) == 0xFF;
}

Layout::FieldDecoder decoderFor(const Field& field) {
    using enum Decoding;
    switch (field.decoding) {
        case Decimal:
            return decodeDecimal;
        case SignedDecimal:
            return decodeSignedDecimal;
        case Decimal32:
            return decodeDecimal32;
        case Hex0x:
            return decodeHex0x;
        case Hex:
            return decodeHex;
        case HexBytes:
            return decodeCounted<FormatHexBytes>;
        case HexBytes0x:
            return decodeCounted<FormatHexBytes0x>;
        case HexBytes0xTrimmed:
            return decodeHexTrimmed;
        case LowNibbles:
            return decodeCounted<FormatLowNibbles>;
        case BcdHighFirst:
            return decodeCounted<FormatBcdHighFirst>;
        case BcdLowFirst:
            return decodeCounted<FormatBcdLowFirst>;
        case BcdLowFirstF:
            return decodeCounted<FormatBcdLowFirstF>;
        case BcdHighFirstE:
            return decodeCounted<FormatBcdHighFirstE>;
        case NibbleWord:
            return decodeNibbleWord;
        case Time2000Ms:
            return decodeTime2000Ms;
        case Time1994:
            return decodeTime1994;
        case Triple:
            return decodeWhole<FormatTriple>;
        case IPv4:
            return decodeWhole<FormatIPv4>;
        case Int64:
            return decodeWhole<FormatInt64>;
        case CallType:
            return decodeByte<FormatCallType>;
        case ChargeFlags:
            return decodeByte<FormatChargeFlags>;
        case Bits8:
            return decodeByte<FormatBits8>;
        case Digit:
            return decodeDigit;
        case ZeroText:
            return decodeZeroText;
        case FieldText:
            return decodeFieldText;
        case Empty:
            return decodeEmpty;
        case HkDate:
            return hkDate;
        case HkTime:
            return hkTime;
        case HkSequence:
            return hkSequence;
        case HkCustomerId:
            return hkCustomerId;
        case TandemDateTime:
            return tandemDateTime;
        case TandemServiceCat:
            return tandemServiceCat;
        case TandemOpType:
            return tandemOpType;
        case AmaStartTime:
            return amaStartTime;
        case AmaDuration:
            return amaDuration;
        case ThreeDecimals:
            return threeDecimals;
    }
    return decodeEmpty;
}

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
