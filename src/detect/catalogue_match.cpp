/*
 * Resolves typed text to catalogue entries in falling order of certainty: the catalogue's own
 * lookup, then equal folded text, then folded text that contains it. The result points into the
 * catalogue and does not own the entries.
 */
#include "detect/catalogue_match.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace tallyscope {
namespace {

std::string folded(std::string_view text) {
    // The cast matters: isspace() is undefined for negative char values, which bytes above 127 can
    // be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

}  // namespace

std::vector<const CatalogueEntry*> matchCatalogueEntries(std::string_view text) {
    if (const CatalogueEntry* exact = findCatalogueEntry(text)) {
        return {exact};
    }
    const std::string wanted = folded(text);
    // An empty string is part of every name, so blank input would otherwise match the whole
    // catalogue.
    if (wanted.empty()) {
        return {};
    }
    std::vector<const CatalogueEntry*> parts;
    for (const CatalogueEntry& entry : Catalogue()) {
        const std::string name = folded(entry.text);
        // Equality drops the parts collected so far: "abc" finds the entry "ABC" even if "abcd"
        // came earlier.
        if (name == wanted) {
            return {&entry};
        }
        if (name.find(wanted) != std::string::npos) {
            parts.push_back(&entry);
        }
    }
    return parts;
}

}  // namespace tallyscope
