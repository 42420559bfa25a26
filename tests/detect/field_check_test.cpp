// Field checks: what each checked decoding expects of its bytes.
#include <gtest/gtest.h>

#include "detect/field_check.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using enum Decoding;
using test::ByteVector;

struct CheckCase {
    Field field;
    std::vector<int> bytes;  // the record is these bytes from offset 0
    bool networkOrder;
    FieldVerdict verdict;
    std::string_view reason;
};

TEST(FieldCheck, TableOfCases) {
    constexpr auto E = FieldVerdict::Expected;
    constexpr auto U = FieldVerdict::Unexpected;
    constexpr auto B = FieldVerdict::Blank;
    const std::vector<CheckCase> cases = {
        // Packed digits: nibbles 1 to 12, then nothing but the layout's filler.
        {{"n", 0, 4, BcdLowFirst}, {0x31, 0x75, 0x09, 0x00}, true, E, ""},
        {{"n", 0, 4, BcdLowFirst}, {0x31, 0x75, 0x00, 0x05}, true, U, "digits after the end mark"},
        {{"n", 0, 2, BcdLowFirst}, {0x31, 0xD5}, true, U, "digit nibble 13-15"},
        {{"n", 0, 2, BcdLowFirst}, {0x00, 0x00}, true, B, ""},
        {{"n", 0, 3, BcdLowFirstF}, {0x31, 0xF5, 0xFF}, true, E, ""},
        {{"n", 0, 3, BcdLowFirstF}, {0x31, 0xF5, 0x12}, true, U, "digits after the end mark"},
        {{"n", 0, 3, BcdHighFirst}, {0x13, 0x57, 0x00}, true, E, ""},
        {{"n", 0, 2, BcdHighFirst}, {0x13, 0x50}, true, U, "a digit the end mark hides"},
        // Numbers padded with the filler nibble F: "13579" and "135", then zero or F bytes.
        {{"n", 0, 4, BcdHighFirst}, {0x13, 0x57, 0x9F, 0x00}, true, E, ""},
        {{"n", 0, 4, BcdHighFirst}, {0x13, 0x5F, 0xFF, 0xFF}, true, E, ""},
        {{"n", 0, 4, BcdHighFirst}, {0x13, 0xF0, 0x00, 0xFF}, true, E, ""},
        {{"n", 0, 3, BcdHighFirst}, {0x1F, 0x35, 0x00}, true, U, "a digit after the filler"},
        {{"n", 0, 3, BcdHighFirst}, {0x13, 0x00, 0x57}, true, U, "digits after the end mark"},
        {{"n", 0, 2, BcdHighFirst}, {0x1D, 0x00}, true, U, "digit nibble 13-15"},
        {{"n", 0, 3, BcdHighFirst}, {0xFF, 0xFF, 0xFF}, true, B, ""},
        {{"n", 0, 3, BcdLowFirst}, {0x31, 0xF5, 0xFF}, true, E, ""},
        {{"n", 0, 3, BcdLowFirst}, {0x31, 0xF5, 0x00}, true, E, ""},
        {{"n", 0, 2, BcdLowFirst}, {0xFF, 0xFF}, true, B, ""},
        {{"w", 0, 2, NibbleWord}, {0xF3, 0x21}, true, E, ""},
        {{"n", 0, 3, BcdHighFirstE}, {0x10, 0x2E, 0xEE}, true, E, ""},
        {{"n", 0, 2, BcdHighFirstE}, {0xEE, 0xEE}, true, B, ""},
        {{"n", 0, 2, BcdHighFirstE}, {0x1D, 0xEE}, true, U, "digit nibble 13-15"},
        // A Lata word read in each order: 0x03 0x21 is "123" only when read big-endian.
        {{"w", 0, 2, NibbleWord}, {0x03, 0x21}, true, E, ""},
        {{"w", 0, 2, NibbleWord}, {0x03, 0x21}, false, U, "digits after the end mark"},
        {{"d", 0, 3, LowNibbles}, {0x01, 0x02, 0x0A}, true, U, "low nibble over 9"},
        // Times against today, 2023-06-01: 0x2A000000 seconds after 2000 is in 2022, 0x2F000000
        // in 2024, more than a year ahead.
        {{"t", 0, 5, Time2000Ms}, {0x2A, 0x00, 0x00, 0x00, 0x05}, true, E, ""},
        {{"t", 0, 5, Time2000Ms}, {0x2A, 0x00, 0x00, 0x00, 0x64}, true, U, "hundredths over 99"},
        {{"t", 0, 5, Time2000Ms},
         {0xF0, 0x00, 0x00, 0x00, 0x00},
         true,
         U,
         "time before the format's first day"},
        // A time left out: all zero or all filler, whatever the hundredths.
        {{"t", 0, 5, Time2000Ms}, {0xFF, 0xFF, 0xFF, 0xFF, 0x00}, true, B, ""},
        {{"t", 0, 5, Time2000Ms}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, B, ""},
        {Field{"t", 0, 4, Time1994}.in(Order::Little), {0xFF, 0xFF, 0xFF, 0xFF}, true, B, ""},
        // Month, day, hour, minute, second bytes.
        {{"s", 0, 5, AmaStartTime}, {12, 31, 23, 59, 59}, true, E, ""},
        {{"s", 0, 5, AmaStartTime}, {2, 29, 0, 0, 0}, true, E, ""},
        {{"s", 0, 5, AmaStartTime}, {13, 1, 0, 0, 0}, true, U, "month outside 1-12"},
        {{"s", 0, 5, AmaStartTime}, {4, 31, 0, 0, 0}, true, U, "day outside the month"},
        {{"s", 0, 5, AmaStartTime}, {4, 0, 0, 0, 0}, true, U, "day outside the month"},
        {{"s", 0, 5, AmaStartTime},
         {4, 1, 24, 0, 0},
         true,
         U,
         "hour, minute or second out of range"},
        {{"s", 0, 5, AmaStartTime}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, B, ""},
        {{"d", 0, 3, AmaDuration}, {0x00, 0x0C, 59}, true, E, ""},
        {{"d", 0, 3, AmaDuration}, {0x00, 0x0C, 60}, true, U, "seconds over 59"},
        {{"t", 0, 5, Time2000Ms}, {0x00, 0x00, 0x00, 0x2F, 0x05}, false, U, "time in the future"},
        {{"t", 0, 5, Time2000Ms}, {0x00, 0x00, 0x00, 0x00, 0x05}, true, B, ""},
        {Field{"t", 0, 4, Time1994}.in(Order::Little),
         {0x00, 0x00, 0x00, 0x3A},
         true,
         U,
         "time in the future"},
        {Field{"t", 0, 4, Time1994}.in(Order::Little), {0x00, 0x00, 0x00, 0x30}, true, E, ""},
        // Codes inside their range.
        {{"c", 0, 1, Digit}, {12}, true, E, ""},
        {{"c", 0, 1, Digit}, {13}, true, U, "digit code over 12"},
        {{"c", 0, 1, CallType}, {0x21}, true, E, ""},
        {{"c", 0, 1, CallType}, {0x35}, true, U, "call type without a name"},
        // Text: printable up to a zero byte; blanks alone say nothing.
        {{"s", 0, 4, FieldText}, {'1', '2', ' ', ' '}, true, E, ""},
        {{"s", 0, 4, FieldText}, {' ', ' ', ' ', ' '}, true, B, ""},
        {{"s", 0, 4, FieldText}, {'1', '\r', '\n', ' '}, true, U, "line end inside a field"},
        {{"s", 0, 4, FieldText}, {'1', 0x01, ' ', ' '}, true, U, "control byte in text"},
        {{"s", 0, 4, FieldText}, {'1', 0x00, 0x01, 0x02}, true, E, ""},
        // Decodings that take any bytes are never judged.
        {{"h", 0, 2, HexBytes}, {0xFF, 0xFF}, true, B, ""},
        {{"h", 0, 4, Decimal32}, {0xFF, 0xFF, 0xFF, 0xFF}, true, B, ""},
    };
    for (const CheckCase& c : cases) {
        ByteVector record(c.bytes.begin(), c.bytes.end());
        const FieldCheck check =
            checkField(c.field, Bytes(record.data(), record.size()), test::context(c.networkOrder));
        EXPECT_EQ(check.verdict, c.verdict) << "case " << &c - cases.data();
        EXPECT_EQ(check.reason, c.reason) << "case " << &c - cases.data();
    }
}

TEST(FieldCheck, FieldsOutsideTheRecordOrItsKindAreBlank) {
    const Field number{"n", 2, 4, BcdLowFirst};
    const ByteVector shortRecord = {0x10, 0x00, 0x3D, 0x3D};  // the field would need 6 bytes
    EXPECT_EQ(checkField(number, Bytes(shortRecord), test::context()).verdict, FieldVerdict::Blank);
    const Field only30 = Field{"n", 1, 1, Digit}.onlyKinds(kind(0x30));
    const ByteVector kind10 = {0x10, 0xFF};
    const ByteVector kind30 = {0x30, 0xFF};
    EXPECT_EQ(checkField(only30, Bytes(kind10), test::context()).verdict, FieldVerdict::Blank);
    EXPECT_EQ(checkField(only30, Bytes(kind30), test::context()).verdict, FieldVerdict::Unexpected);
    // A text field cut short by the end of a last line is judged on what there is.
    const Field text{"s", 2, 10, FieldText};
    const ByteVector lastLine = {'A', 'B', '1', '2'};
    EXPECT_EQ(checkField(text, Bytes(lastLine), test::context()).verdict, FieldVerdict::Expected);
}

TEST(FieldCheck, SmallNumbersTellTheByteOrder) {
    const Field word{"w", 0, 2, Decimal};
    const ByteVector bytes = {0x00, 0x2A};  // 42 big-endian, 10752 little-endian
    EXPECT_EQ(orderHint(word, Bytes(bytes), test::context(true)), 1);
    EXPECT_EQ(orderHint(word, Bytes(bytes), test::context(false)), -1);
    EXPECT_EQ(orderHint(Field{word}.in(Order::Big), Bytes(bytes), test::context(false)), 0);
    // A call's minutes word: 12 minutes big-endian, 3072 little-endian.
    const Field duration{"d", 0, 3, AmaDuration};
    const ByteVector minutes = {0x00, 0x0C, 0x05};
    EXPECT_EQ(orderHint(duration, Bytes(minutes), test::context(true)), 1);
    EXPECT_EQ(orderHint(duration, Bytes(minutes), test::context(false)), -1);
    EXPECT_TRUE(followsByteOrder(Field{"t", 0, 5, Time2000Ms}));
    EXPECT_FALSE(followsByteOrder(Field{"t", 0, 5, Time2000Ms}.in(Order::Big)));
    EXPECT_FALSE(followsByteOrder(Field{"b", 0, 1, Decimal}));
    EXPECT_FALSE(followsByteOrder(Field{"h", 0, 4, HexBytes}));
}

}  // namespace
}  // namespace tallyscope
