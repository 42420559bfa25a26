// Runs of fields that the AMA and CAMA binary records share.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formatters/ama_times.h"
#include "records/field.h"

namespace tallyscope {

inline void callStartTimeText(Bytes record, const Field& field, const DecodeContext&,
                              std::string& out) {
    FormatCallStartTime(record.subspan(field.offset, field.size), out);
}

// Minutes word in switch order, then the seconds byte.
inline void callDurationText(Bytes record, const Field& field, const DecodeContext& context,
                             std::string& out) {
    const Bytes bytes = record.subspan(field.offset, field.size);
    FormatMinutesSeconds(bytes.first(2), bytes[2], isBigEndian(field.order, context.networkOrder),
                         out);
}

inline void threeDecimalsText(Bytes record, const Field& field, const DecodeContext&,
                              std::string& out) {
    FormatThreeDecimals(record.subspan(field.offset, field.size), out);
}

// The six bytes that open both records: a 4-byte word of low-nibble digits, the record type in
// the low nibble of byte 4, and the basic length.
constexpr std::array<Field, 3> amaRecordHead(std::string_view wordTitle) {
    using enum Decoding;
    return {{
        {wordTitle, 0, 4, LowNibbles},
        Field{"bRecType", 4, 1, Decimal}.bits(0, 0x0F),
        {"bBasicLen", 5, 1, Decimal},
    }};
}

// The call's start (month, day, hour, minute, second bytes) and its duration (minutes word and
// seconds byte), 8 bytes from `at`.
constexpr std::array<Field, 2> amaCallTimes(std::uint16_t at) {
    return {{
        Field{"tCallStartTime", at, 5}.with(callStartTimeText),
        Field{"bCallDur", static_cast<std::uint16_t>(at + 5), 3}.with(callDurationText),
    }};
}

}  // namespace tallyscope
