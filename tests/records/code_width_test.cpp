// Code widths: the longest text a field of a code decoding gives, which sets the width of the
// fixed-width columns that hold such fields.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "formatters/cell_text.h"
#include "records/builtin_layouts.h"
#include "records/decodings.h"
#include "records/layout.h"

namespace tallyscope {
namespace {

// With `digits` left at 0 the size alone sets the width: Hex0x on 2 bytes is "0x" and 4 digits, 6
// in all. A digit count overrides that, so 4 bytes with 3 digits give 5.
Field fieldOf(Decoding decoding, std::uint16_t size, std::uint8_t digits = 0) {
    Field field;
    field.decoding = decoding;
    field.size = size;
    field.digits = digits;
    return field;
}

TEST(CodeWidth, IsTheLongestTextOfTheField) {
    struct Case {
        Field field;
        // Empty for decodings that have no code width. The test over the built-in layouts skips
        // their fields.
        std::optional<std::uint32_t> width;
    };
    const Case cases[] = {
        {fieldOf(Decoding::BcdHighFirst, 32), 64},  // two digits a byte
        {fieldOf(Decoding::BcdLowFirstF, 8), 16},
        {fieldOf(Decoding::LowNibbles, 3), 6},  // "15" from a nibble of 0xF
        {fieldOf(Decoding::HexBytes, 4), 8},
        {fieldOf(Decoding::HexBytes0xTrimmed, 16), 34},
        {fieldOf(Decoding::Hex0x, 2), 6},  // "0x1A2B"
        {fieldOf(Decoding::Hex0x, 4, 3), 5},
        {fieldOf(Decoding::Hex, 4), 8},
        {fieldOf(Decoding::NibbleWord, 2), 4},
        {fieldOf(Decoding::Digit, 1), 1},
        {fieldOf(Decoding::Bits8, 1), 8},
        {fieldOf(Decoding::Triple, 3), 11},
        {fieldOf(Decoding::IPv4, 4), 15},
        {fieldOf(Decoding::HkCustomerId, 2), 4},
        {fieldOf(Decoding::Decimal, 4), std::nullopt},
        {fieldOf(Decoding::Time2000Ms, 5), std::nullopt},
        {fieldOf(Decoding::CallType, 1), std::nullopt},
        {fieldOf(Decoding::FieldText, 8), std::nullopt},
        {fieldOf(Decoding::ZeroText, 8), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codeWidth(c.field), c.width) << decodingName(c.field.decoding);
    }
}

TEST(CodeWidth, HoldsEveryCodeOfTheBuiltinLayoutsForAnyBytes) {
    // A fixed seed gives the same records on each run, so a failure can be repeated.
    std::mt19937 random(20261225);
    DecodeContext context;
    context.today = {2026, 12, 25};
    CellText text;
    // Filled across all layouts and both byte orders, because one layout alone need not bring each
    // decoding to its full width.
    std::map<Decoding, bool> reached;  // per decoding met: whether a cell was as long as its width
    for (const Layout* layout : BuiltinLayouts()) {
        const auto fields = layout->fields();
        for (const bool networkOrder : {true, false}) {
            context.networkOrder = networkOrder;
            for (int i = 0; i < 300; ++i) {
                // Random bytes; digits in both nibbles (full digit strings); 0xFF bytes (the
                // longest addresses, bit strings and nibble numbers).
                std::vector<std::uint8_t> record(layout->recordSize());
                for (std::uint8_t& b : record) {
                    const unsigned r = random();
                    // In the middle case both nibbles lie between 1 and 9. For r = 11 the high one
                    // is 1 + 2 and the low one 1 + 1, which makes the byte 0x32.
                    b = static_cast<std::uint8_t>(i % 3 == 0   ? r
                                                  : i % 3 == 1 ? (1 + r % 9) << 4 | (1 + r / 9 % 9)
                                                               : 0xFF);
                }
                for (std::size_t column = 0; column < fields.size(); ++column) {
                    const std::optional<std::uint32_t> width = codeWidth(fields[column]);
                    if (!width) {
                        continue;
                    }
                    text.clear();
                    decodeField(*layout, column, record, context, text);
                    const std::string_view cell = text.view();
                    // The lookup adds a decoding as false when it is first met, so one that stays
                    // short of its width remains in the map and fails the check at the end.
                    reached[fields[column].decoding] |= cell.size() == *width;
                    ASSERT_LE(cell.size(), *width)
                        << layout->name() << " " << fields[column].title << ": " << cell;
                    // Plain ASCII without blanks means one byte is one character, so the byte
                    // count compared above is also the width on screen. Bytes from 0x80 up fail
                    // whether `char` is signed or not.
                    for (const char ch : cell) {
                        ASSERT_TRUE(ch > ' ' && ch < 0x7F)
                            << layout->name() << " " << fields[column].title << ": " << cell;
                    }
                }
            }
        }
    }
    // Without a least count, the loop below would pass on an empty map and prove nothing.
    EXPECT_GE(reached.size(), 8u);
    for (const auto& [decoding, full] : reached) {
        EXPECT_TRUE(full) << decodingName(decoding) << " never fills its width";
    }
}

}  // namespace
}  // namespace tallyscope
