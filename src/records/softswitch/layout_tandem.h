// Tandem (TM) exchange: the 278-byte record (TitleTableTandem), numbers and times as digit
// strings high nibble first ended by a nibble 0xE.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_HUIJIEJU's table: 58 fields over the 278 bytes; titles stored padded to 21
// characters.
const Layout& TitleTableTandem();

}  // namespace tallyscope
