/*
 * Checks how a written phone number is reduced to digits and then to a key that can be compared. A
 * rule list is parsed first, one fitting prefix is taken off, signs and separators are dropped,
 * and two keys must be equal just when the remaining digits are.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "reconcile/number_key.h"

namespace tallyscope {
namespace {

struct DigitsCase {
    const char* rules;
    const char* number;
    const char* digits;
};

// Both "0" and "0086" fit 008613812345678. Taking off "0" would leave 08613812345678, so the
// longer rule has to win.
TEST(PrefixRules, TheLongestRuleThatFitsIsTakenOff) {
    const DigitsCase cases[] = {
        {"+86,0086,0", "+8613812345678", "13812345678"},
        {"+86,0086,0", "008613812345678", "13812345678"},
        {"0,0086,+86", "008613812345678", "13812345678"},  // order given does not matter
        {"+86,0086,0", "013812345678", "13812345678"},
        {"+86,0086,0", "13812345678", "13812345678"},
        {"+86,0086,0", "+86 138-1234-5678", "13812345678"},
        {"0", "0013812345678", "013812345678"},  // one rule, once
        {"", "+86 138-1234-5678", "8613812345678"},
        {"86", "+8613812345678", "8613812345678"},  // "86" is not "+86"
        {"", "", ""},
    };
    for (const DigitsCase& c : cases) {
        const PrefixRules rules = PrefixRules::parse(c.rules);
        EXPECT_EQ(rules.digits(c.number), c.digits) << c.rules << " " << c.number;
    }
}

TEST(PrefixRules, KeysAgreeExactlyWhenTheDigitsDo) {
    const PrefixRules rules = PrefixRules::parse("+86,0");
    EXPECT_EQ(rules.key("+8613812345678"), rules.key("013812345678"));
    EXPECT_NE(rules.key("13812345678"), rules.key("13812345679"));
    const PrefixRules none;
    EXPECT_NE(none.key("012"), none.key("12"));  // leading zeros count
    // Both read as the value zero, so the digit count in the key, 0 against 1, has to tell them
    // apart.
    EXPECT_NE(none.key(""), none.key("0"));
    // Longer than 19 digits: still equal for equal digits, however the text is spelt.
    EXPECT_EQ(none.key("1234567890123456789012345"), none.key("12345-67890-12345-67890-12345"));
    EXPECT_NE(none.key("1234567890123456789012345"), none.key("1234567890123456789012346"));
    EXPECT_EQ(none.key("1234567890123456789012345").length, kHashedLength);
    EXPECT_EQ(none.key("1234567890123456789").length, 19);
    // Any 19 digits fit in 64 unsigned bits, so up to there the key can hold the number itself.
    EXPECT_EQ(none.key("1234567890123456789").digits, 1234567890123456789ull);
}

TEST(PrefixRules, ABadRuleIsRefused) {
    for (const char* list : {"86a", "+", "++86", "0-0"}) {
        EXPECT_THROW(PrefixRules::parse(list), std::invalid_argument) << list;
    }
    // Blanks around a rule and the empty item after the last comma are skipped.
    EXPECT_EQ(PrefixRules::parse(" +86 , 0 ,").rules().size(), 2u);
}

}  // namespace
}  // namespace tallyscope
