// The relative links of README.md and docs/*.md lead to files that exist, so that moving or
// renaming a page cannot leave a dead link behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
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

TEST(DocLinks, EveryRelativeLinkLeadsToAFile) {
    // [text](target) and ![text](target); the part after '#' names a heading, not a file.
    const std::regex link(R"(\]\(([^)#\s]+)(#[^)\s]*)?\))");
    int checked = 0;
    for (const fs::path& page : markdownPages()) {
        const std::string text = test::readFile(page.string());
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
            const std::string target = (*it)[1];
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
