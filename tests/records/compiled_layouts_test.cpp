// The decoders the build compiles from the built-in layouts give the table loop's cells for any
// record bytes, in both byte orders.
#include "records/compiled_layout.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "records/builtin_layouts.h"
#include "records/layout.h"

namespace tallyscope {
namespace {

// Records that reach the decodings' edges: random bytes, mostly zero bytes (empty digit strings
// and times), small nibbles (digits, ends and the 0xA to 0xF codes), text with commas, quotes
// and blanks, and each record kind in the first byte.
std::vector<std::uint8_t> testRecord(std::mt19937& random, std::size_t size, int style) {
    std::vector<std::uint8_t> record(size);
    for (std::uint8_t& b : record) {
        const auto r = static_cast<std::uint8_t>(random());
        switch (style) {
            case 0:
                b = r;
                break;
            case 1:
                b = r % 4 == 0 ? r : 0;
                break;
            case 2:
                b = static_cast<std::uint8_t>((r % 3 == 0 ? 0 : r & 0x0F) | (r & 0x30 ? 0 : 0xE0));
                break;
            default:
                b = static_cast<std::uint8_t>(" ,\"ab\r\n19\0\x7F\xB0\xA1"[r % 14]);
                break;
        }
    }
    if (size > 0 && random() % 2) {
        record[0] = static_cast<std::uint8_t>((random() % 16) << 4 | (record[0] & 0x0F));
    }
    return record;
}

void expectSameRows(const Row& expected, const Row& actual, const std::string& where) {
    ASSERT_EQ(expected.cellCount(), actual.cellCount()) << where;
    for (std::size_t c = 0; c < expected.cellCount(); ++c) {
        ASSERT_EQ(expected.cell(c), actual.cell(c)) << where << ", column " << c;
    }
    EXPECT_EQ(expected.hasFreeText(), actual.hasFreeText()) << where;
    EXPECT_EQ(
        std::vector<std::uint32_t>(expected.freeTextCells().begin(),
                                   expected.freeTextCells().end()),
        std::vector<std::uint32_t>(actual.freeTextCells().begin(), actual.freeTextCells().end()))
        << where;
}

TEST(CompiledLayouts, EveryBuiltinLayoutIsCompiled) {
    for (const Layout* layout : BuiltinLayouts()) {
        EXPECT_TRUE(layout->isCompiled()) << layout->name();
    }
}

TEST(CompiledLayouts, GiveTheTableLoopsCellsForAnyBytes) {
    std::mt19937 random(20240611);
    DecodeContext context;
    context.today = {2026, 6, 15};
    for (const Layout* compiled : BuiltinLayouts()) {
        // The same table as a layout of its own, which the build did not compile: the loop.
        const std::span<const Field> fields = compiled->fields();
        const Layout loop(std::string(compiled->name()), compiled->recordSize(),
                          std::vector<Field>(fields.begin(), fields.end()));
        ASSERT_FALSE(loop.isCompiled());
        Row expected;
        Row actual;
        for (const bool networkOrder : {true, false}) {
            context.networkOrder = networkOrder;
            for (int i = 0; i < 400; ++i) {
                // Whole records mostly; some longer (text that runs on) and some cut short.
                std::size_t size = compiled->recordSize();
                if (i % 10 == 8) {
                    size += random() % 16;
                } else if (i % 10 == 9) {
                    size = random() % (size + 1);
                }
                const std::vector<std::uint8_t> record = testRecord(random, size, i % 4);
                for (const std::size_t columns : {compiled->columnCount() + 2, std::size_t{3}}) {
                    expected.clear();
                    actual.clear();
                    decodeRecord(loop, record, context, columns, expected);
                    decodeRecord(*compiled, record, context, columns, actual);
                    expectSameRows(expected, actual,
                                   std::string(compiled->name()) + " record " + std::to_string(i) +
                                       (networkOrder ? " network" : " machine"));
                    if (testing::Test::HasFatalFailure()) {
                        return;
                    }
                }
            }
        }
    }
}

TEST(CompiledLayouts, AreUsedOnlyForTheTableTheyWereCompiledFrom) {
    const CompiledLayout* compiled559 = nullptr;
    for (const CompiledLayout& compiled : CompiledLayouts()) {
        if (compiled.name == "TitleTable559") {
            compiled559 = &compiled;
        }
    }
    ASSERT_NE(compiled559, nullptr);
    const std::span<const Field> fields = TitleTable559().fields();
    std::vector<Field> changed(fields.begin(), fields.end());
    Layout same("mine", TitleTable559().recordSize(), changed);
    EXPECT_TRUE(same.useCompiled(*compiled559));
    changed[7].decoding = Decoding::BcdHighFirst;
    Layout other("mine", TitleTable559().recordSize(), changed);
    EXPECT_FALSE(other.useCompiled(*compiled559));
    EXPECT_FALSE(other.isCompiled());
    Layout longer("mine", TitleTable559().recordSize() + 1,
                  std::vector<Field>(fields.begin(), fields.end()));
    EXPECT_FALSE(longer.useCompiled(*compiled559));
}

}  // namespace
}  // namespace tallyscope
