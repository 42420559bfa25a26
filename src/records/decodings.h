// The decodings by the names that layout files give them, and what each asks of its field.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "records/field.h"

namespace tallyscope {

struct DecodingName {
    Decoding decoding;
    std::string_view name;
    std::uint16_t minSize;  // bytes the decoding reads from the field's start
    std::uint16_t maxSize;  // largest field it reads whole
};

// Every decoding, in the order docs/layouts.md lists them.
std::span<const DecodingName> DecodingNames();
// nullptr for an unknown name.
const DecodingName* findDecoding(std::string_view name);
std::string_view decodingName(Decoding decoding);

// Why the decode loop could not show `field` safely inside a record of `recordSize` bytes:
// a size the decoding cannot read, a field past the record's end, a shift or width out of
// range. Empty when there is nothing wrong.
std::string fieldProblem(const Field& field, std::uint32_t recordSize);

// The most bytes of `field`'s text when its decoding gives a code: printable ASCII (digits, hex
// digits, "0x", the dots and dashes between bytes) whose length the field alone bounds, so a
// column of them fits a fixed width. nullopt for every other decoding (numbers, times, names,
// free text).
std::optional<std::uint32_t> codeWidth(const Field& field);

}  // namespace tallyscope
