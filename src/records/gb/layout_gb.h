// The GB call record (TitleTableGB), read from its 171-byte record area GbRecord.
#pragma once

#include "records/layout.h"

namespace tallyscope {

inline constexpr std::size_t kGbRecordSize = 171;

// BinDataToGrid_GB's table: 40 fields over GbRecord; kind rules in each row.
const Layout& TitleTableGB();

}  // namespace tallyscope
