// Whether a field's bytes hold what its decoding expects: valid digit nibbles and filler,
// plausible times, codes inside their range, printable text. Fields whose decoding shows any
// byte pattern (hex, plain bytes) are never flagged.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/decode_context.h"
#include "records/field.h"

namespace tallyscope {

enum class FieldVerdict : std::uint8_t {
    Blank,       // nothing to judge: zero bytes, no digits, not shown for this record's kind
    Expected,    // a value of the kind the decoding expects
    Unexpected,  // bytes the decoding does not expect
};

// What a checked decoding tells about a field.
enum class CheckClass : std::uint8_t { None, Digits, Time, Code, Text };

struct FieldCheck {
    FieldVerdict verdict = FieldVerdict::Blank;
    std::string_view reason;  // why the bytes are unexpected, such as "digit nibble 0xD"
    std::int64_t year = 0;    // the year a time field shows, when Expected
};

// The class of evidence a field's decoding gives; None for decodings that take any bytes.
CheckClass checkClassOf(const Field& field);

// How much one Expected or Unexpected verdict of the field weighs as evidence: long digit
// strings are rarely valid by chance, a 1-byte code often is.
double evidenceWeight(const Field& field);

// Checks one field of `record` (the record as decoded: a block record's area). A field that
// lies outside the record, or is not written for the record's kind, is Blank.
FieldCheck checkField(const Field& field, Bytes record, const DecodeContext& context);

// Which byte order a switch-order number field suggests: counts, durations and fees are mostly
// small. +1 when the bytes read as a smaller number in the context's order than in the other,
// -1 when larger, 0 when both read the same.
int orderHint(const Field& field, Bytes record, const DecodeContext& context);

// True when a field's value depends on the byte-order setting.
bool followsByteOrder(const Field& field);

}  // namespace tallyscope
