// The most text one record can write, so that work is cut into pieces by what they may write
// and not only by what they read: a user layout may decode one byte into 65,536 cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/grid_export.h"

namespace tallyscope {

struct CatalogueEntry;

// An upper bound on the bytes of one row of `entry` in `format` (each cell at its longest, every
// byte of a text escaped at its longest), for the columns picked (every column when unset).
// Types without a layout of fields get a bound from their column count alone.
std::uint64_t worstRowBytes(const CatalogueEntry& entry, ExportFormat format,
                            const std::optional<std::vector<std::size_t>>& columns);

}  // namespace tallyscope
