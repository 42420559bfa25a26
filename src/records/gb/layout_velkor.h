// The VELKOR switch's own 123-byte record (TitleTableVELKOR).
#pragma once

#include "records/layout.h"

namespace tallyscope {

inline constexpr std::size_t kVelkorRecordSize = 123;

// BinDataToGrid_VELKOR's table: 30 fields, every integer in machine order.
const Layout& TitleTableVELKOR();

}  // namespace tallyscope
