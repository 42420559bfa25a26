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

bool isNameByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c >= 0x80;
}

bool isNameStartByte(unsigned char c) {
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

}  // namespace

std::string xmlElementName(std::string_view title) {
    const std::size_t bodyEnd = title.find_last_not_of(' ') + 1;  // npos + 1 == 0: all blank
    std::string name(title);
    for (std::size_t i = 0; i < bodyEnd; ++i) {
        if (!isNameByte(static_cast<unsigned char>(name[i]))) {
            name[i] = '_';
        }
    }
    if (bodyEnd == 0 || !isNameStartByte(static_cast<unsigned char>(name[0]))) {
        name.insert(0, 1, '_');
    }
    return name;
}

std::string gbkXmlElementName(std::string_view title) {
    std::string checked;
    checked.reserve(title.size());
    const auto* p = reinterpret_cast<const unsigned char*>(title.data());
    for (std::size_t i = 0; i < title.size();) {
        const GbkUnit unit = gbkUnitAt(p + i, title.size() - i);
        if (unit.valid) {
            checked.append(title.substr(i, unit.length));
        } else {
            checked += '_';
        }
        i += unit.length;
    }
    return xmlElementName(checked);
}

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
