// The 150-byte ISDN record of the 02ISDN block files (TitleTable02ISDN), read from Gb02Record.
#pragma once

#include "records/layout.h"

namespace tallyscope {

inline constexpr std::size_t kGb02RecordSize = 150;

// BinDataToGrid_02GB's table: 34 fields over Gb02Record. It titles the whole 02ISDN grid,
// whose kind-0x10 and kind-0x30 rows come from TitleTableGB.
const Layout& TitleTable02ISDN();

}  // namespace tallyscope
