// A record file type's layout as the `layout` command prints it: as a layout file, or as CSV.
#pragma once

#include <string>

#include "reader/catalogue.h"

namespace tallyscope {

// The layout file of the entry's type. A built-in entry's file, as the program holds it, is
// preceded by the entry's catalogue line as settings (entry text, header, framing), so that
// the text read back with addLayoutType() frames and decodes files as the entry does. An
// added entry's file is given as it was read.
std::string layoutFileText(const CatalogueEntry& entry);

// One CSV row per column: column,title,offset,size,decoding, then the modifiers order, shift,
// mask, width and kinds, each empty where the column keeps the default. Lines end in CR LF.
std::string layoutCsv(const CatalogueEntry& entry);

// The layout whose titles head the entry's grid (also for block and unread entries).
const Layout& titleLayoutOf(const CatalogueEntry& entry);

}  // namespace tallyscope
