// HALVEX release 2.0.1.03R2, 898-byte form: the SC898 record (TitleTable898), the 863-byte
// record's first 859 bytes, then the LinkPhy number and the closing flags.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_03R2_898's table: 168 fields over the 898 bytes.
const Layout& TitleTable898();

}  // namespace tallyscope
