// HALVEX releases 2.0.0.5 and 2.0.1: the 715-byte record (TitleTable715), the 559-byte record
// followed by the media gateway, media channel, fax and roaming fields.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_201's table: 145 fields over the 715 bytes.
const Layout& TitleTable715();

}  // namespace tallyscope
