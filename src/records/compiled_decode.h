// The decode function the build makes of a compiled field table (included by the generated
// compiled_layouts.cpp only). Every field is known to the compiler, so a field costs neither an
// indirect call nor a test of its kinds, size or order that the table settles: the row's
// worst-case length is made room for once, and the cells are written through one pointer.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "formatters/field_writers.h"
#include "records/compiled_layout.h"
#include "records/layout.h"

namespace tallyscope::compiled {

// Spare room past the row's worst case, for writers that store a few bytes more than they keep.
inline constexpr std::size_t kSlack = 64;

// Decodings written here; the others (rare, or of unbounded length) call the table loop's
// decoder for the one field.
constexpr bool isWrittenInPlace(Decoding decoding) {
    using enum Decoding;
    switch (decoding) {
        case Decimal:
        case SignedDecimal:
        case Decimal32:
        case Hex0x:
        case Hex:
        case HexBytes:
        case HexBytes0x:
        case HexBytes0xTrimmed:
        case BcdHighFirst:
        case BcdLowFirst:
        case BcdLowFirstF:
        case BcdHighFirstE:
        case NibbleWord:
        case Time2000Ms:
        case Triple:
        case IPv4:
        case Int64:
        case CallType:
        case ChargeFlags:
        case Bits8:
        case Digit:
        case FieldText:
        case Empty:
            return true;
        default:
            return false;
    }
}

constexpr std::size_t hexDigitsOf(const CompiledField& f) {
    return f.digits ? f.digits : f.size * 2u;
}

// The most a field written in place stores at the write pointer (see field_writers.h).
constexpr std::size_t roomOf(const CompiledField& f) {
    using enum Decoding;
    switch (f.decoding) {
        case Decimal:
        case SignedDecimal:
        case Decimal32:
            return 21;
        case Hex0x:
            return 2 + hexDigitsOf(f);
        case Hex:
            return hexDigitsOf(f);
        case HexBytes:
        case BcdHighFirst:
        case BcdLowFirst:
        case BcdLowFirstF:
        case BcdHighFirstE:
            return 2u * f.size;
        case HexBytes0x:
        case HexBytes0xTrimmed:
            return 2 + 2u * f.size;
        case NibbleWord:
            return 4;
        case Time2000Ms:
            return kDateTimeRoom + 5;
        case Triple:
        case IPv4:
            return 16;
        case Int64:
            return 21;
        case CallType:
            return 42;
        case ChargeFlags:
            return 17;
        case Bits8:
            return 8;
        case Digit:
            return 1;
        case FieldText:
            return f.size;
        default:
            return 0;  // not written in place
    }
}

template <CompiledField F, bool NetworkOrder>
inline constexpr bool kBigEndian = F.order == Order::Big ||
                                   (F.order == Order::Switch && NetworkOrder);

// The field's value after shift and mask, as the table loop reads it.
template <CompiledField F, bool NetworkOrder>
[[gnu::always_inline]] inline std::uint32_t valueOf(const std::uint8_t* p) {
    constexpr bool big = kBigEndian<F, NetworkOrder>;
    std::uint32_t raw = 0;
    if constexpr (F.size == 1) {
        raw = p[0];
    } else if constexpr (F.size == 2) {
        raw = big ? readU16Be(p) : readU16Le(p);
    } else if constexpr (F.size == 4) {
        raw = big ? readU32Be(p) : readU32Le(p);
    } else {
        raw = readUnsigned(p, F.size, big ? Order::Big : Order::Little, NetworkOrder);
    }
    return (raw >> F.shift) & F.mask;
}

// One field's text at `out`; `p` points at the field's bytes in a whole record.
template <CompiledField F, bool NetworkOrder>
[[gnu::always_inline]] inline char* writeCell(const std::uint8_t* p, Bytes record, char* out) {
    using enum Decoding;
    constexpr bool big = kBigEndian<F, NetworkOrder>;
    if constexpr (F.decoding == Decimal) {
        const std::uint32_t value = valueOf<F, NetworkOrder>(p);
        if constexpr (F.size == 1) {
            return writeSmallDecimal(value, out);
        } else if constexpr (F.size == 2) {
            return writeDecimalBelow100000(value, out);
        } else {
            return writeDecimal32(value, out);
        }
    } else if constexpr (F.decoding == SignedDecimal) {
        return writeDecimal32(static_cast<std::int32_t>(valueOf<F, NetworkOrder>(p)), out);
    } else if constexpr (F.decoding == Decimal32) {
        const std::uint32_t value = valueOf<F, NetworkOrder>(p);
        if constexpr (big) {
            return writeDecimal32(static_cast<std::int32_t>(value), out);
        } else {
            return writeDecimal32(value, out);
        }
    } else if constexpr (F.decoding == Hex0x) {
        std::memcpy(out, "0x", 2);
        return writeHexDigits<hexDigitsOf(F)>(valueOf<F, NetworkOrder>(p), out + 2);
    } else if constexpr (F.decoding == Hex) {
        return writeHexDigits<hexDigitsOf(F)>(valueOf<F, NetworkOrder>(p), out);
    } else if constexpr (F.decoding == HexBytes) {
        return writeHexBytes(p, F.size, out);
    } else if constexpr (F.decoding == HexBytes0x) {
        std::memcpy(out, "0x", 2);
        return writeHexBytes(p, F.size, out + 2);
    } else if constexpr (F.decoding == HexBytes0xTrimmed) {
        // Trailing "00" pairs trimmed from the text are the trailing zero bytes.
        std::size_t n = F.size;
        while (n > 0 && p[n - 1] == 0) {
            --n;
        }
        std::memcpy(out, "0x", 2);
        return writeHexBytes(p, n, out + 2);
    } else if constexpr (F.decoding == BcdHighFirst) {
        return writePacked<Packing::HighFirst>(p, F.size, out);
    } else if constexpr (F.decoding == BcdLowFirst) {
        return writePacked<Packing::LowFirst>(p, F.size, out);
    } else if constexpr (F.decoding == BcdLowFirstF) {
        return writePacked<Packing::LowFirstF>(p, F.size, out);
    } else if constexpr (F.decoding == BcdHighFirstE) {
        return writePacked<Packing::HighFirstE>(p, F.size, out);
    } else if constexpr (F.decoding == NibbleWord) {
        return writeNibbleWord(big ? readU16Be(p) : readU16Le(p), out);
    } else if constexpr (F.decoding == Time2000Ms) {
        return writeTime2000Ms(p, big, out);
    } else if constexpr (F.decoding == Triple) {
        return writeJoinedBytes(p, 3, '-', out);
    } else if constexpr (F.decoding == IPv4) {
        return writeJoinedBytes(p, 4, '.', out);
    } else if constexpr (F.decoding == Int64) {
        return writeInt64(p, out);
    } else if constexpr (F.decoding == CallType) {
        return writeCallType(p[0], out);
    } else if constexpr (F.decoding == ChargeFlags) {
        return writeChargeFlags(p[0], out);
    } else if constexpr (F.decoding == Bits8) {
        return writeBits8(p[0], out);
    } else if constexpr (F.decoding == Digit) {
        const std::uint32_t code = valueOf<F, NetworkOrder>(p);
        if (code < 13) {
            *out++ = kDigitChars[code];
        }
        return out;
    } else if constexpr (F.decoding == FieldText) {
        // The field may run past the record's end (a last text line without its line end).
        const std::size_t available = record.size() - F.offset;
        return writeTrimmedText(p, available < F.size ? available : F.size, out);
    } else {
        static_assert(F.decoding == Empty);
        return out;
    }
}

constexpr Field asField(const CompiledField& f) {
    Field field;
    field.offset = f.offset;
    field.size = f.size;
    field.decoding = f.decoding;
    field.order = f.order;
    field.shift = f.shift;
    field.mask = f.mask;
    field.digits = f.digits;
    field.kinds = f.kinds;
    return field;
}

// Where the row is being written: the pointer, and the buffer's start that cell ends count from.
struct Cursor {
    char* p;
    const char* base;
};

// One cell and its separator. `RoomAfter` is what the cells after this one may need, made room
// for again after a decoder that appends through the buffer (and may have moved it).
template <CompiledField F, bool NetworkOrder, std::size_t RoomAfter>
[[gnu::always_inline]] inline void writeColumn(Bytes record, KindSet recordKind,
                                               const DecodeContext& context, CellText& out,
                                               Cursor& at, std::uint32_t& end) {
    if (F.kinds == kAllKinds || (F.kinds & recordKind)) {
        if constexpr (isWrittenInPlace(F.decoding)) {
            at.p = writeCell<F, NetworkOrder>(record.data() + F.offset, record, at.p);
        } else {
            static constexpr Field kField = asField(F);
            out.setEnd(at.p);
            appendFieldText(kField, record, context, out);
            at.p = out.tail(RoomAfter + kSlack);
            at.base = out.data();
        }
    }
    end = static_cast<std::uint32_t>(at.p - at.base);
    *at.p++ = Row::kSeparator;
}

template <const auto& Fields>
constexpr auto kRoomsFrom = [] {
    constexpr std::size_t n = std::size(Fields);
    std::array<std::size_t, n + 1> rooms{};
    for (std::size_t i = n; i-- > 0;) {
        rooms[i] = rooms[i + 1] + roomOf(Fields[i]) + 1;  // and the separator
    }
    return rooms;
}();

// Writes every field of a whole record, each followed by the separator, as decodeRecord does.
template <const auto& Fields, bool NetworkOrder>
void decodeCompiled(Bytes record, const DecodeContext& context, Row& row) {
    constexpr std::size_t n = std::size(Fields);
    constexpr auto& rooms = kRoomsFrom<Fields>;
    const KindSet recordKind = record.empty() ? 0 : kind(record[0] & 0xF0);
    CellText& out = row.out();
    std::uint32_t* ends = row.addCells(n);
    Cursor at{out.tail(rooms[0] + kSlack), out.data()};
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (writeColumn<Fields[I], NetworkOrder, rooms[I + 1]>(record, recordKind, context, out, at,
                                                            ends[I]),
         ...);
    }
    (std::make_index_sequence<n>{});
    out.setEnd(at.p);
}

}  // namespace tallyscope::compiled
