// HALVEX for TOLVANE: the 762-byte MID billing record (TitleTableMID).
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_tolvane's table: 174 fields over the 762 bytes.
const Layout& TitleTableMID();

}  // namespace tallyscope
