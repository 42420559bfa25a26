// One line of JSON Lines read as a flat object: each member's key and its value as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

struct JsonMember {
    std::string_view key;
    std::string_view value;  // a string's text unescaped; a number or true/false as written;
                             // empty for null, an object or an array
};

// Parses `line`; false when it is no JSON object. Views point into `line` or `scratch`, and
// last until the next call with the same scratch.
bool parseJsonObject(std::string_view line, std::string& scratch, std::vector<JsonMember>& members);

}  // namespace tallyscope
