// The record kinds that the GB layouts' kind rules name.
#pragma once

#include "records/field.h"

namespace tallyscope {

inline constexpr KindSet kAllButKind10 = kAllKinds & ~kind(0x10);
inline constexpr KindSet kAllButKind30 = kAllKinds & ~kind(0x30);
inline constexpr KindSet kOnlyKind30 = kind(0x30);

}  // namespace tallyscope
