// HALVEX for TOLVANE: the 64-byte AMA record (TitleTableAMA) and the 44-byte CAMA record
// (TitleTableCAMA).
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_tolvane_ama's table: 26 fields over the 64 bytes.
const Layout& TitleTableAMA();
// BinDataToGrid_tolvane_cama's table: 14 fields over the 44 bytes.
const Layout& TitleTableCAMA();

}  // namespace tallyscope
