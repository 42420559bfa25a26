// docs/layouts.md shows every decoding and modifier with an example: each one decodes as shown.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "records/decodings.h"
#include "records/layout_file.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// One table row turned into input and expected output: a column line in layout syntax, the bytes
// of a whole record, and the cell text they must give.
struct Example {
    std::string line;
    test::ByteVector bytes;
    std::string text;
};

// What lies between the first pair of backticks of a table cell; "(empty)" is the empty text.
std::string code(std::string cell) {
    const std::size_t open = cell.find('`');
    // A cell without backticks gives the empty string, which is how a plain (empty) in the text
    // column comes to mean an empty cell.
    if (open == std::string::npos) {
        return {};
    }
    // With no closing backtick the computed length is far too large, and substr cuts it at the end
    // of the cell.
    return cell.substr(open + 1, cell.find('`', open + 1) - open - 1);
}

// The example rows of the README's tables: | name | ... | `line` | `bytes` | `text` |.
std::vector<Example> readmeExamples() {
    std::istringstream readme(test::readFile(TALLYSCOPE_SOURCE_DIR "/docs/layouts.md"));
    std::vector<Example> examples;
    std::string row;
    while (std::getline(readme, row)) {
        std::vector<std::string> cells;
        std::istringstream split(row);
        std::string cell;
        // The leading bar yields an empty first cell, while nothing is added after the closing
        // bar, so six columns make seven cells.
        while (std::getline(split, cell, '|')) {
            cells.push_back(cell);
        }
        // "", name, applies, meaning, example, bytes, text
        if (cells.size() != 7 || code(cells[4]).empty() || !std::isdigit(code(cells[4])[0])) {
            // Drops prose, headings and tables of another width, and rows whose example does not
            // begin with a column number. The test for empty comes before the look at the first
            // character.
            continue;
        }
        Example example{code(cells[4]), {}, code(cells[6])};
        std::istringstream hex(code(cells[5]));
        std::string byte;
        while (hex >> byte) {
            example.bytes.push_back(static_cast<std::uint8_t>(std::stoi(byte, nullptr, 16)));
        }
        examples.push_back(std::move(example));
    }
    return examples;
}

TEST(LayoutReadme, EveryExampleDecodesAsShown) {
    const std::vector<Example> examples = readmeExamples();
    // Guards against a changed table format: if no row were recognised, the loop below would pass
    // without checking anything.
    EXPECT_GE(examples.size(), 45u);
    std::set<std::string> shown;
    for (const Example& e : examples) {
        // The record is exactly as long as the example's bytes, so a field reaching past them is
        // refused by the parser.
        const std::string text = "record " + std::to_string(e.bytes.size()) + "\n" + e.line + "\n";
        const LayoutFile file = parseLayoutFile("example", "README.md", text);
        EXPECT_EQ(test::decode(file.layout, e.bytes).cell(0), e.text) << e.line;
        shown.insert(std::string(decodingName(file.layout.fields()[0].decoding)));
        for (const char* modifier :
             {"order=", "shift=", "mask=", "width=", "kinds=", "not-kinds="}) {
            // The leading space keeps "kinds=" from being counted as shown when the line has
            // "not-kinds=".
            if (e.line.find(std::string(" ") + modifier) != std::string::npos) {
                shown.insert(modifier);
            }
        }
    }
    // Works from the program's own list of names, so a decoding added there fails here until the
    // document has an example for it.
    for (const DecodingName& d : DecodingNames()) {
        EXPECT_TRUE(shown.count(std::string(d.name))) << d.name << " has no example";
    }
    for (const char* modifier : {"order=", "shift=", "mask=", "width=", "kinds=", "not-kinds="}) {
        EXPECT_TRUE(shown.count(modifier)) << modifier << " has no example";
    }
}

}  // namespace
}  // namespace tallyscope
