// HALVEX release 2.0.0.4: the 559-byte record (TitleTable559), which also opens the 715-,
// 863- and 898-byte records.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid's table: 112 fields over the 559 bytes.
const Layout& TitleTable559();

}  // namespace tallyscope
