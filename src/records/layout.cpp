#include "records/layout.h"

#include <algorithm>

#include "formatters/formatters.h"
#include "formatters/text_append.h"

namespace tallyscope {

Layout::Layout(std::string_view name, std::initializer_list<std::span<const Field>> runs,
               std::initializer_list<TitleRename> renames)
    : name_(name) {
    for (std::span<const Field> run : runs) {
        fields_.insert(fields_.end(), run.begin(), run.end());
    }
    for (const TitleRename& rename : renames) {
        if (rename.column < fields_.size()) {
            fields_[rename.column].title = rename.title;
        }
    }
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

void appendZeroText(Bytes record, std::size_t offset, std::string& out) {
    // Runs on past the field's own bytes to the first zero byte, never past the record.
    const auto* begin = record.data() + offset;
    const auto* end = std::find(begin, record.data() + record.size(), std::uint8_t{0});
    out.append(reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin));
}

void appendFieldText(Bytes field, std::string& out) {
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

std::uint32_t fieldValue(const Field& field, const std::uint8_t* p, bool networkOrder) {
    return (readUnsigned(p, field.size, field.order, networkOrder) >> field.shift) & field.mask;
}

}  // namespace

void decodeField(const Field& field, Bytes record, const DecodeContext& context, std::string& out) {
    if (field.offset > record.size()) {
        return;
    }
    if (field.decoding == Decoding::ZeroText) {
        appendZeroText(record, field.offset, out);
        return;
    }
    const std::size_t available = record.size() - field.offset;
    if (field.decoding == Decoding::FieldText) {
        appendFieldText(record.subspan(field.offset, std::min<std::size_t>(field.size, available)),
                        out);
        return;
    }
    if (field.size > available) {
        return;  // a field cut off by the record's end shows nothing
    }
    const Bytes bytes = record.subspan(field.offset, field.size);
    const std::uint8_t* p = bytes.data();
    const bool net = context.networkOrder;
    const int hexDigits = field.digits ? field.digits : field.size * 2;
    switch (field.decoding) {
        case Decoding::Decimal:
            if (field.size == 1) {
                appendByteDecimal(out, fieldValue(field, p, net));
            } else {
                appendDecimal(out, fieldValue(field, p, net));
            }
            break;
        case Decoding::SignedDecimal:
            appendDecimal(out, static_cast<std::int32_t>(fieldValue(field, p, net)));
            break;
        case Decoding::Decimal32:
            if (isBigEndian(field.order, net)) {
                appendDecimal(out, static_cast<std::int32_t>(fieldValue(field, p, net)));
            } else {
                appendDecimal(out, fieldValue(field, p, net));
            }
            break;
        case Decoding::Hex0x:
            out.append("0x");
            appendHexDigits(out, fieldValue(field, p, net), hexDigits);
            break;
        case Decoding::Hex:
            appendHexDigits(out, fieldValue(field, p, net), hexDigits);
            break;
        case Decoding::HexBytes:
            FormatHexBytes(bytes, field.size, out);
            break;
        case Decoding::HexBytes0x:
            FormatHexBytes0x(bytes, field.size, out);
            break;
        case Decoding::HexBytes0xTrimmed: {
            const std::size_t from = out.size();
            FormatHexBytes0x(bytes, field.size, out);
            TrimTrailingZeroPairs(out, from);
            break;
        }
        case Decoding::LowNibbles:
            FormatLowNibbles(bytes, field.size, out);
            break;
        case Decoding::BcdHighFirst:
            FormatBcdHighFirst(bytes, field.size, out);
            break;
        case Decoding::BcdLowFirst:
            FormatBcdLowFirst(bytes, field.size, out);
            break;
        case Decoding::BcdLowFirstF:
            FormatBcdLowFirstF(bytes, field.size, out);
            break;
        case Decoding::BcdHighFirstE:
            FormatBcdHighFirstE(bytes, field.size, out);
            break;
        case Decoding::NibbleWord:
            FormatNibbleWord(bytes, isBigEndian(field.order, net), out);
            break;
        case Decoding::Time2000Ms:
            FormatTime2000Ms(bytes, isBigEndian(field.order, net), out);
            break;
        case Decoding::Time1994:
            FormatTime1994(readUnsigned(p, field.size, field.order, net), out);
            break;
        case Decoding::Triple:
            FormatTriple(bytes, out);
            break;
        case Decoding::IPv4:
            FormatIPv4(bytes, out);
            break;
        case Decoding::Int64:
            FormatInt64(bytes, out);
            break;
        case Decoding::CallType:
            FormatCallType(p[0], out);
            break;
        case Decoding::ChargeFlags:
            FormatChargeFlags(p[0], out);
            break;
        case Decoding::Bits8:
            FormatBits8(p[0], out);
            break;
        case Decoding::Digit:
            out.append(DigitChar(fieldValue(field, p, net)));
            break;
        case Decoding::Custom:
            if (field.custom) {
                field.custom(record, field, context, out);
            }
            break;
        case Decoding::ZeroText:
        case Decoding::FieldText:
        case Decoding::Empty:
            break;
    }
}

void decodeRecord(const Layout& layout, Bytes record, const DecodeContext& context,
                  std::size_t columns, Row& row) {
    const std::span<const Field> fields = layout.fields();
    const std::size_t count = std::min(columns, fields.size());
    const KindSet recordKind = record.empty() ? 0 : kind(record[0] & 0xF0);
    for (std::size_t c = 0; c < count; ++c) {
        const Field& field = fields[c];
        if (field.kinds & recordKind) {
            decodeField(field, record, context, row.out());
        }
        row.endCell();
    }
    row.padTo(columns);
}

}  // namespace tallyscope
