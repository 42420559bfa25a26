// Typed columns for read(typed=True): decimal cells as 64-bit integers with a mask of empty
// cells, date-times as nanoseconds for datetime64, made from the batch's text without one
// Python object per cell. Every other column stays text.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope::python {

enum class ColumnType : std::uint8_t {
    Text,
    Integer,  // every layout of the type decodes the column as a decimal number
    Time      // every layout decodes it as a date or date-time
};

// The type of each of `columns` (indices into the entry's titles).
std::vector<ColumnType> columnTypes(const CatalogueEntry& entry,
                                    const std::vector<std::size_t>& columns);

// The integer a decimal cell shows; nullopt for an empty cell (or text that is no integer).
std::optional<std::int64_t> parseIntegerCell(std::string_view text);

// Nanoseconds after 1970-01-01 00:00:00 of a "yyyy-mm-dd", "yyyy-mm-dd hh:mm:ss" or
// "yyyy-mm-dd hh:mm:ss.fff" cell; nullopt for an empty cell, a date datetime64[ns] cannot hold
// (before 1678 or after 2261), or anything else.
std::optional<std::int64_t> parseTimeCell(std::string_view text);

}  // namespace tallyscope::python
