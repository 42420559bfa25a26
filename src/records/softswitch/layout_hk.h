// HALVEX HK: the 128-byte record (TitleTableHK), integers in machine order, dates without a year.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_HK's table: 40 fields over the 128 bytes.
const Layout& TitleTableHK();

}  // namespace tallyscope
