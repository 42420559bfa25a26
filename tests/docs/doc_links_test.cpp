// The relative links of README.md and docs/*.md lead to files that exist, so that moving or
// renaming a page cannot leave a dead link behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tallyscope {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> markdownPages() {
    const fs::path source = TALLYSCOPE_SOURCE_DIR;
    std::vector<fs::path> pages{source / "README.md", source / "layouts" / "README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(source / "docs")) {
        if (entry.path().extension() == ".md") {
            pages.push_back(entry.path());
        }
    }
    return pages;
}

// The targets of the page's links, [text](target) and ![text](target), without the '#heading'
// part. (No <regex>: it alone takes seconds to compile.)
std::vector<std::string> linkTargets(const std::string& text) {
    std::vector<std::string> targets;
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
        const std::size_t end = text.find_first_of(")# \t\n", at + 2);
        if (end != std::string::npos && end > at + 2) {
            targets.push_back(text.substr(at + 2, end - at - 2));
        }
    }
    return targets;
}

TEST(DocLinks, EveryRelativeLinkLeadsToAFile) {
    int checked = 0;
    for (const fs::path& page : markdownPages()) {
        for (const std::string& target : linkTargets(test::readFile(page.string()))) {
            if (target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0) {
                continue;
            }
            ++checked;
            EXPECT_TRUE(fs::exists(page.parent_path() / target))
                << page.filename().string() << " links to " << target << ", which does not exist";
        }
    }
    EXPECT_GE(checked, 8) << "README.md links to the pages under docs/";
}

}  // namespace
}  // namespace tallyscope
