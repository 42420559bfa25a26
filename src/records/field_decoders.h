// One small function per decoding, chosen once per field when a layout is built, so that a
// field costs one indirect call and no switch.
#pragma once

#include "records/layout.h"

namespace tallyscope {

Layout::FieldDecoder decoderFor(const Field& field);

// A one-byte decimal field whose mask keeps the whole byte: the decode loop writes it from a
// table, without a call.
bool isByteDecimal(const Field& field);

}  // namespace tallyscope
