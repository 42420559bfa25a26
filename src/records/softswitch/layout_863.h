// HALVEX release 2.0.1.03R2, 863-byte form: the SC863 record (TitleTable863), the 715-byte
// record followed by customer, PreTp, Uni and physical number fields.
#pragma once

#include "records/layout.h"

namespace tallyscope {

// BinDataToGrid_201r2's table: 165 fields over the 863 bytes.
const Layout& TitleTable863();

}  // namespace tallyscope
