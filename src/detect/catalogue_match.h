// Finding a record file type by what a user types: an index, the entry text in any case with
// blanks around it ignored, or a unique part of it.
#pragma once

#include <string_view>
#include <vector>

#include "reader/catalogue.h"

namespace tallyscope {

// The entries `text` may mean: one for an index, an entry text (case and surrounding blanks
// aside) or a part of only one entry's text; several when the text is part of several; none when
// it matches nothing.
std::vector<const CatalogueEntry*> matchCatalogueEntries(std::string_view text);

}  // namespace tallyscope
