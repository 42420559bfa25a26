#include "export/column_names.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>

#include "formatters/gbk.h"

namespace tallyscope {
namespace {

std::string foldCase(std::string_view text) {
    std::string folded(text);
    std::transform(folded.begin(), folded.end(), folded.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return folded;
}

}  // namespace

std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& titles,
                                           const std::vector<std::string_view>& reserved) {
    std::unordered_set<std::string> taken;
    for (std::string_view name : reserved) {
        taken.insert(foldCase(name));
    }
    // The suffix to try next for each base: every one below it is taken, and stays taken, so a
    // title that comes thousands of times costs no more than one that comes once.
    std::unordered_map<std::string, int> nextSuffix;
    std::vector<std::string> names;
    names.reserve(titles.size());
    for (std::size_t c = 0; c < titles.size(); ++c) {
        std::string base;
        appendGbkAsUtf8(titles[c], base);
        if (base.empty()) {
            base = "column_" + std::to_string(c + 1);
        }
        std::string name = base;
        if (!taken.insert(foldCase(name)).second) {
            int& n = nextSuffix.try_emplace(foldCase(base), 2).first->second;
            do {
                name = base + "_" + std::to_string(n++);
            } while (!taken.insert(foldCase(name)).second);
        }
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace tallyscope
