// The files of the repository's layouts/ folder, compiled into the programs.
#pragma once

#include <span>
#include <string_view>

namespace tallyscope {

struct EmbeddedLayoutFile {
    std::string_view name;  // file name, such as "TitleTable559.layout" or "catalogue.txt"
    std::string_view text;
};

// Sorted by name, the catalogue last.
std::span<const EmbeddedLayoutFile> EmbeddedLayoutFiles();

}  // namespace tallyscope
