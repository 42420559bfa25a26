// The call-time texts of the AMA and CAMA billing records.
#pragma once

#include <cstdint>

#include "formatters/byte_order.h"
#include "formatters/cell_text.h"

namespace tallyscope {

// Month, day, hour, minute and second bytes as "M-D h:m:s", each byte in plain decimal; no byte
// is checked against a calendar or clock range.
void FormatCallStartTime(Bytes field, CellText& out);
// "<m>minutes <s>seconds": m the 16-bit minutes word in the given order, s the seconds byte, both
// unpadded and unchecked.
void FormatMinutesSeconds(Bytes minutes, std::uint8_t seconds, bool bigEndian, CellText& out);
// The three bytes of an hour:minute:second field in plain decimal, joined by ":".
void FormatThreeDecimals(Bytes field, CellText& out);

}  // namespace tallyscope
