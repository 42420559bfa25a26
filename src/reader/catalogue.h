// The record file types: the 22 built in (layouts/catalogue.txt), then those that layout files
// add. Entry text, column titles, framing and decoder of each.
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
    std::string_view blockVariant;        // Framing::Blocks: the variant's name, such as "gb"
    // The layout file whose titles head the grid, by name and as the program holds it.
    std::string_view layoutName;
    std::string_view layoutText;
    bool builtIn = true;

    std::size_t columnCount() const { return titles.size(); }
};

// Every entry, in index order: the 22 built-in ones, then the added ones.
const std::vector<CatalogueEntry>& Catalogue();

// The entry of an index ("0" to "21", or on for added types) or of an exact entry text;
// nullptr when none matches.
const CatalogueEntry* findCatalogueEntry(std::string_view indexOrText);

// Reads the layout file at `path` and adds its record file type after the others, with the
// file's entry text (or else its name without the extension). Adding never moves the entries
// already there, so pointers to them stay good; call it from one thread. Throws LayoutError,
// with the path and line, when the file cannot be read or is not a layout the program can use.
const CatalogueEntry& addLayoutFileType(const std::string& path);

// The same for a layout file's text, read from `path`.
const CatalogueEntry& addLayoutType(const std::string& path, std::string text);

// How many types layout files may add.
inline constexpr std::size_t kMaxAddedTypes = 1000;

// Removes leading and trailing blanks and control characters, as the title row shows titles.
std::string FillTitle(std::string_view title);

}  // namespace tallyscope
