/*
 * Makes the mkstemp patterns for unfinished files and recognises the names that come of them. Both
 * patterns end in kMark and kUnique, the tail that isTemporaryName() tests, so the three functions
 * must change together.
 */
#include "reader/temporary_names.h"

#include <algorithm>
#include <cctype>

namespace tallyscope {
namespace {

constexpr std::string_view kMark = ".tallyscope-";
constexpr std::string_view kUnique = "XXXXXX";  // mkstemp fills in letters and digits

std::string::size_type nameStart(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// Keeps the target's folder: "out/a.csv" gives "out/.a.csv.tallyscope-XXXXXX".
std::string temporaryPattern(const std::string& target) {
    const auto start = nameStart(target);
    std::string pattern = target.substr(0, start);
    pattern += '.';
    pattern.append(target, start);
    pattern += kMark;
    pattern += kUnique;
    return pattern;
}

std::string shortTemporaryPattern(const std::string& target) {
    std::string pattern = target.substr(0, nameStart(target));
    pattern += kMark;
    pattern += kUnique;
    return pattern;
}

// Tests the last 18 characters, 12 of mark and 6 alphanumerics. The short form passes the leading
// dot test because the mark itself begins with a dot.
bool isTemporaryName(std::string_view name) {
    const std::size_t tail = kMark.size() + kUnique.size();
    if (name.size() < tail || name.front() != '.') {
        return false;
    }
    const std::string_view end = name.substr(name.size() - tail);
    return end.substr(0, kMark.size()) == kMark &&
           std::all_of(end.begin() + kMark.size(), end.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace tallyscope
