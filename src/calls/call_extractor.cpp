/*
 * Reads the bytes of a record into a Call, by way of the roles its layout's columns play. The
 * constructor lists the columns of each wanted role once and notes which can be read straight from
 * their bytes. For each record, read() first tries prepared steps for a Blocks record, then steps
 * for the layout found by findFields(), and otherwise reads role by role; each way ends in
 * derive(), which fills gaps from the other values. What is known of the current record is kept in
 * members, so one extractor must not serve two threads at once.
 */
#include "calls/call_extractor.h"

#include <cmath>

#include "calls/call_values.h"
#include "formatters/byte_order.h"
#include "reader/layout_listing.h"
#include "reader/record_decoder.h"

namespace tallyscope {
namespace {

bool has(CallRoleSet set, CallRole role) {
    return (set & roleBit(role)) != 0;
}

}  // namespace

// derive() can make an end from start and duration, a duration from start and end, and answered
// from duration. Asking for one of these four therefore decodes all three times: Answered alone
// brings in Start, End and Duration.
CallRoleSet rolesToDecode(CallRoleSet roles) {
    const CallRoleSet times =
        roleBit(CallRole::Start) | roleBit(CallRole::End) | roleBit(CallRole::Duration);
    if (roles & (times | roleBit(CallRole::Answered))) {
        roles |= times;
    }
    return roles;
}

// Fixed-size records only, whose field offsets are record offsets, and fields shown for every
// record kind.
void CallExtractor::chooseDirectRead(RoleColumn& c) const {
    if (entry_->framing != Framing::Fixed || !entry_->layout ||
        c.column >= entry_->layout->columnCount()) {
        return;
    }
    const Field& field = entry_->layout->fields()[c.column];
    if (field.kinds != kAllKinds) {
        return;
    }
    const bool time = c.role->role == CallRole::Start || c.role->role == CallRole::End;
    // A moment, or minutes with seconds, must be the whole value in one column. A Decimal duration
    // may also be just a part of the value, since it is read as a plain count.
    const bool whole = c.part == RolePart::Whole;
    Direct direct = Direct::None;
    // readDirectTime() and directCount() index the bytes without checking the size again, so they
    // rely on the sizes tested here: five bytes for b[0] to b[4], three for a 16-bit minute count
    // and a byte of seconds.
    if (time && whole && field.decoding == Decoding::Time2000Ms && field.size == 5) {
        direct = Direct::Time2000;
    } else if (time && whole && field.decoding == Decoding::Time1994 && field.size == 4) {
        direct = Direct::Time1994;
    } else if (time && whole && field.decoding == Decoding::AmaStartTime && field.size == 5) {
        direct = Direct::AmaStart;
    } else if (c.role->role == CallRole::Duration && field.decoding == Decoding::Decimal &&
               field.size >= 1 && field.size <= 4) {
        direct = Direct::Decimal;
    } else if (c.role->role == CallRole::Duration && whole &&
               field.decoding == Decoding::AmaDuration && field.size == 3) {
        direct = Direct::AmaDuration;
    }
    if (direct != Direct::None) {
        // Set together with direct and null otherwise, so fieldIn() may be called only for a
        // column whose direct is not None.
        c.field = &field;
        c.direct = direct;
    }
}

// In a Fixed record the fields lie in the record itself; a Blocks record has to be laid out first.
// If that fails, fieldsKnown_ stays false and decode() goes through the block row instead.
void CallExtractor::findFields(Bytes record) {
    fieldsKnown_ = false;
    if (entry_->framing == Framing::Fixed && entry_->layout) {
        fieldLayout_ = entry_->layout;
        fieldBytes_ = record;
        fieldsKnown_ = true;
    } else if (entry_->framing == Framing::Blocks && entry_->blocks) {
        if (const auto laid = entry_->blocks->layOutRecord(record, area_)) {
            fieldLayout_ = laid->layout;
            fieldBytes_ = laid->bytes;
            fieldsKnown_ = true;
        }
    }
}

// Gets a column's bytes as packed digits without making text of them. Other means the column does
// not qualify and the caller has to use its text.
PackedValue CallExtractor::packedDigits(const RoleColumn& c, Bytes record, std::uint8_t* digits,
                                        std::size_t& count) const {
    Bytes bytes;
    if (fieldsKnown_) {
        const Field* field =
            fieldLayout_ ? shownField(*fieldLayout_, c.column, fieldBytes_) : nullptr;
        if (!field || field->decoding != Decoding::HexBytes || field->size > 8) {
            return PackedValue::Other;  // the text path decides
        }
        bytes = fieldBytes_.subspan(field->offset, field->size);
    } else if (entry_->framing == Framing::Blocks && entry_->blocks) {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        if (!entry_->blocks->columnBytes(record, c.column, offset, size) || size > 8) {
            return PackedValue::Other;
        }
        bytes = record.subspan(offset, size);
    } else {
        return PackedValue::Other;
    }
    // Two digits a byte and at most 8 bytes, so `digits` needs room for 16.
    count = 2 * bytes.size();
    // Zero is a duration or fee of nothing, and no time.
    const bool zeroIsUnset = c.role->role != CallRole::Duration && c.role->role != CallRole::Fee;
    return readPackedDigits(bytes, zeroIsUnset, digits);
}

Bytes CallExtractor::fieldIn(const RoleColumn& c, Bytes record) {
    // Widened before adding, so that the sum cannot wrap in a narrower type. A record too short
    // for the field gives an empty view, which must be tested before the bytes are indexed.
    if (std::size_t{c.field->offset} + c.field->size > record.size()) {
        return {};
    }
    return record.subspan(c.field->offset, c.field->size);
}

// Returns false when the column has no direct form, leaving `read` untouched. True means the
// column is dealt with, even if it was unset. Counts of seconds go to `out` as a finished moment;
// the AMA form has no year, so it only fills `parts` and sets `read`, and the caller completes it.
bool CallExtractor::readDirectTime(const RoleColumn& c, Bytes record, const DecodeContext& context,
                                   TimeParts& parts, std::optional<LocalSeconds>& out,
                                   bool& read) const {
    if (c.direct == Direct::None) {
        return false;
    }
    const Bytes bytes = fieldIn(c, record);
    read = false;
    if (bytes.empty()) {
        return true;
    }
    const bool big = isBigEndian(c.field->order, context.networkOrder);
    if (c.direct == Direct::Time2000 || c.direct == Direct::Time1994) {
        const std::uint32_t raw = big ? readU32Be(bytes.data()) : readU32Le(bytes.data());
        if (raw == 0) {
            return true;  // unset
        }
        // A raw value of 86,400 gives 946,684,800 + 86,400 = 946,771,200, the second day of 2000.
        // With all bits set, big-endian is -1, the last second of 1999, while little-endian is
        // over four billion seconds later.
        if (c.direct == Direct::Time2000) {
            // As the decoding shows it: signed while read big-endian. 10957 days to 2000.
            const std::int64_t seconds =
                big ? std::int64_t{static_cast<std::int32_t>(raw)} : std::int64_t{raw};
            out = 10957 * std::int64_t{86400} + seconds;
        } else {
            out = 8766 * std::int64_t{86400} + raw;  // 8766 days to 1994
        }
        return true;
    }
    const std::uint8_t* b = bytes.data();
    // All five must be zero: a start at midnight has hour, minute and second zero, but still a
    // month and a day.
    if ((b[0] | b[1] | b[2] | b[3] | b[4]) == 0) {
        return true;  // unset
    }
    parts.month = b[0];
    parts.day = b[1];
    parts.hour = b[2];
    parts.minute = b[3];
    parts.second = b[4];
    read = true;
    return true;
}

// Needs the field's full bytes. A Decimal count comes back as stored, with no unit applied; an AMA
// duration comes back in seconds.
double CallExtractor::directCount(const RoleColumn& c, Bytes bytes, const DecodeContext& context) {
    if (c.direct == Direct::Decimal) {
        const std::uint32_t raw =
            readUnsigned(bytes.data(), bytes.size(), c.field->order, context.networkOrder);
        // The field may be some bits of a larger number: 0x1234 with shift 4 and mask 0xFF gives
        // 0x23, or 35.
        return static_cast<double>((raw >> c.field->shift) & c.field->mask);
    }
    const bool big = isBigEndian(c.field->order, context.networkOrder);
    const unsigned minutes = big ? readU16Be(bytes.data()) : readU16Le(bytes.data());
    // 2 minutes and a byte of 30 give 150 seconds.
    return minutes * 60.0 + bytes[2];
}

CallExtractor::CallExtractor(const CatalogueEntry& entry, CallRoleSet roles)
    : entry_(&entry), wanted_(rolesToDecode(roles)), columns_(kCallRoleCount) {
    if (entry.framing == Framing::None) {
        return;
    }
    const Layout& layout = titleLayoutOf(entry);
    for (const ColumnRole& role : layout.meanings().roles) {
        if (role.column >= entry.columnCount()) {
            continue;  // a column the entry's grid does not show
        }
        // Set before the test for wanted roles, so given_ covers what the entry offers and not
        // just what was asked for.
        given_ |= roleBit(role.role);
        if (has(wanted_, role.role)) {
            auto& columns = columns_[static_cast<std::size_t>(role.role)];
            const Decoding decoding = layout.fields()[role.column].decoding;
            const bool counted = role.role == CallRole::Duration || role.role == CallRole::Fee ||
                                 role.role == CallRole::Start || role.role == CallRole::End;
            // The pointer to the role, and the field that chooseDirectRead() may add, point into
            // the layout, which must outlive the extractor. The last flag marks whole values in at
            // most 8 hex bytes, the same limits that packedDigits() keeps.
            columns.push_back({role.column, role.part, role.unit, &role, nullptr, Direct::None,
                               decoding == Decoding::FieldText || decoding == Decoding::ZeroText,
                               counted && role.part == RolePart::Whole &&
                                   decoding == Decoding::HexBytes &&
                                   layout.fields()[role.column].size <= 8});
            chooseDirectRead(columns.back());
        }
    }
    if (entry.framing == Framing::Blocks) {
        // Maps a column to its cell in the decoded row, -1 for one that is not decoded. A column
        // with two roles is decoded once: columns 7, 3, 7 give blockColumns_ 7, 3 and cells 0 for
        // column 7 and 1 for column 3.
        blockCell_.assign(entry.columnCount(), -1);
        for (const auto& columns : columns_) {
            for (const RoleColumn& c : columns) {
                if (blockCell_[c.column] < 0) {
                    blockCell_[c.column] = static_cast<std::int32_t>(blockColumns_.size());
                    blockColumns_.push_back(c.column);
                }
            }
        }
    }
}

// The view points into text_ or blockRow_, so use or copy it before the next decode() or the next
// record.
std::string_view CallExtractor::decode(std::uint32_t column, Bytes record,
                                       const DecodeContext& context) {
    if (fieldsKnown_) {
        text_.clear();
        if (fieldLayout_) {
            decodeField(*fieldLayout_, column, fieldBytes_, context, text_);
        }
        return text_.view();
    }
    if (entry_->framing == Framing::Blocks && entry_->blocks) {
        // The first column asked for decodes all the listed ones in one pass; later calls for the
        // same record just pick their cell. read() resets the flag, without which the previous
        // record's values would return.
        if (!blockRowRead_) {
            blockRow_.clear();
            entry_->blocks->decodeColumns(record, context, blockColumns_, blockRow_);
            blockRowRead_ = true;
        }
        const std::int32_t cell = column < blockCell_.size() ? blockCell_[column] : -1;
        return cell < 0 ? std::string_view{} : blockRow_.cell(static_cast<std::size_t>(cell));
    }
    text_.clear();
    decodeEntryField(*entry_, record, context, column, text_);
    return text_.view();
}

// Fills only what is empty, so values from the record win. The order matters: answered comes last
// because it may rest on a duration worked out just above. An end before the start gives no
// duration, and then answered stays empty too.
void CallExtractor::derive(Call& call) {
    if (!call.end && call.start && call.duration) {
        // Rounded to whole seconds: a start of 1000 and a duration of 59.6 give 1060.
        call.end = *call.start + static_cast<LocalSeconds>(std::llround(*call.duration));
    }
    if (!call.duration && call.start && call.end && *call.end >= *call.start) {
        call.duration = static_cast<double>(*call.end - *call.start);
    }
    if (!call.answered && call.duration) {
        call.answered = *call.duration > 0;
    }
}

void CallExtractor::read(Bytes record, const DecodeContext& context, Call& call) {
    blockRowRead_ = false;
    fieldsKnown_ = false;
    call.entry = entry_->index;
    if (entry_->framing == Framing::Blocks && entry_->blocks && !record.empty()) {
        // A record shorter than the steps need takes the slower ways below, so the steps are not
        // run past its end.
        if (const Steps* steps = kindSteps(record); steps && steps->needed <= record.size()) {
            readSteps(*steps, record, record, context, call);  // clears the call its own way
            derive(call);
            return;
        }
    }
    findFields(record);
    if (fieldsKnown_ && fieldLayout_) {
        if (const Steps& steps = stepsFor(*fieldLayout_); steps.direct) {
            readSteps(steps, fieldBytes_, record, context, call);
            derive(call);
            return;
        }
    }
    // Cleared first, as the Call still holds the previous record's values. The entry set above
    // survives, since clear() does not touch it.
    call.clear();
    if (has(wanted_, CallRole::Start)) {
        readTime(CallRole::Start, record, context, call, call.start);
    }
    if (has(wanted_, CallRole::End)) {
        readTime(CallRole::End, record, context, call, call.end);
    }
    if (has(wanted_, CallRole::Duration)) {
        readDuration(record, context, call);
    }
    if (has(wanted_, CallRole::Answered)) {
        readAnswered(record, context, call);
    }
    if (has(wanted_, CallRole::Fee)) {
        readFee(record, context, call);
    }
    // The text roles need no test of wanted_: the constructor gives a role that is not wanted no
    // columns.
    readText(CallRole::Calling, record, context, call, call.calling);
    readText(CallRole::Called, record, context, call, call.called);
    readText(CallRole::Dialled, record, context, call, call.dialled);
    readText(CallRole::Connected, record, context, call, call.connected);
    readText(CallRole::TrunkIn, record, context, call, call.trunkIn);
    readText(CallRole::TrunkOut, record, context, call, call.trunkOut);
    readText(CallRole::Cause, record, context, call, call.cause);
    readText(CallRole::Sequence, record, context, call, call.sequence);
    readText(CallRole::CallId, record, context, call, call.callId);
    derive(call);
}

}  // namespace tallyscope
