// The softswitch's 02GB record (TitleTable02GB), read from its 221-byte record area Gb02ComRecord.
#pragma once

#include "records/layout.h"

namespace tallyscope {

inline constexpr std::size_t kGb02ComRecordSize = 221;

// BinDataToGrid_02COMGB's table: 44 fields over Gb02ComRecord; kind rules in each row.
const Layout& TitleTable02GB();

}  // namespace tallyscope
