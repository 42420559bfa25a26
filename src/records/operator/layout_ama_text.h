// HALVEX for TOLVANE: the fixed-width text lines of the AMA (TitleTableAMAText, 284 characters)
// and CAMA (TitleTableCAMAText, 257 characters) records, each followed by a 2-byte line end.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_ama_txt's table: 61 text fields over characters 0 to 283.
const Layout& TitleTableAMAText();
// BinDataToGrid_cama_txt's table: 52 text fields over characters 0 to 256.
const Layout& TitleTableCAMAText();

}  // namespace tallyscope
