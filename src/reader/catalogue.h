// The 22 record file types: entry text, column titles, framing and decoder of each.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/block_format.h"
#include "records/layout.h"

namespace tallyscope {

enum class Framing : std::uint8_t {
    None,   // no byte is read
    Fixed,  // a header, then fixed-size records
    Blocks  // 2048-byte blocks of records of several kinds
};

struct CatalogueEntry {
    int index = 0;
    std::string_view text;
    std::vector<std::string> titles;  // trimmed as FillTitle trims them
    Framing framing = Framing::None;
    std::uint32_t headerSize = 0;
    std::uint32_t recordSize = 0;
    // Bytes that must remain for one more record; less than recordSize for the text records,
    // whose line end may be missing on the last line.
    std::uint32_t neededSize = 0;
    const Layout* layout = nullptr;       // Framing::Fixed
    const BlockFormat* blocks = nullptr;  // Framing::Blocks

    std::size_t columnCount() const { return titles.size(); }
};

// Every entry built so far, in index order.
const std::vector<CatalogueEntry>& Catalogue();

// The entry of an index ("0" to "21") or of an exact entry text; nullptr when none matches.
const CatalogueEntry* findCatalogueEntry(std::string_view indexOrText);

// Removes leading and trailing blanks and control characters, as the title row shows titles.
std::string FillTitle(std::string_view title);

}  // namespace tallyscope
