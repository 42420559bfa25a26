// Which columns hold decimal numbers, so that they compare and sort as numbers.
#pragma once

#include <cstddef>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope {

// True when every layout of the entry decodes the column as a decimal number.
bool isDecimalColumn(const CatalogueEntry& entry, std::size_t column);
std::vector<bool> decimalColumns(const CatalogueEntry& entry);

}  // namespace tallyscope
