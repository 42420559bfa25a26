// FF1 against the sample vectors NIST publishes for SP 800-38G (samples 1-3 with AES-128 and
// 7-9 with AES-256), and round trips of lengths and radixes the samples do not cover.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "privacy/ff1.h"

namespace tallyscope {
namespace {

// Two digits make one byte: "2B7E" gives 0x2B and 0x7E. An odd last digit is dropped, and empty
// text gives no bytes.
std::vector<std::uint8_t> fromHex(std::string_view hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(
            static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

std::vector<std::uint8_t> numerals(std::string_view text) {
    std::vector<std::uint8_t> values;
    for (char c : text) {
        // Digits come before letters in ASCII, so one comparison tells them apart: '7' gives 7,
        // 'a' 10 and 'i' 18. Letters must be lower case.
        values.push_back(static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10));
    }
    return values;
}

// The reverse of numerals(), so results can be compared with the samples as text: 9 gives '9', 10
// gives 'a'.
std::string text(const std::vector<std::uint8_t>& values) {
    std::string result;
    for (std::uint8_t v : values) {
        result += static_cast<char>(v < 10 ? '0' + v : 'a' + v - 10);
    }
    return result;
}

constexpr std::string_view kKey128 = "2B7E151628AED2A6ABF7158809CF4F3C";
constexpr std::string_view kKey256 =
    "2B7E151628AED2A6ABF7158809CF4F3CEF4359D8D580AA4F7F036D6F04FC6A94";

// Key and tweak are hex for fromHex(); plain and cipher hold one character per numeral for
// numerals().
struct Sample {
    int number;
    std::string_view key;
    unsigned radix;
    std::string_view tweak;
    std::string_view plain;
    std::string_view cipher;
};

constexpr Sample kSamples[] = {
    {1, kKey128, 10, "", "0123456789", "2433477484"},
    {2, kKey128, 10, "39383736353433323130", "0123456789", "6124200773"},
    {3, kKey128, 36, "3737373770717273373737", "0123456789abcdefghi", "a9tv40mll9kdu509eum"},
    {7, kKey256, 10, "", "0123456789", "6657667009"},
    {8, kKey256, 10, "39383736353433323130", "0123456789", "1001623463"},
    {9, kKey256, 36, "3737373770717273373737", "0123456789abcdefghi", "xs8a0azh2avyalyzuwd"},
};

TEST(Ff1, NistSamples) {
    for (const Sample& sample : kSamples) {
        // Adds the sample's number to any failure inside the loop.
        SCOPED_TRACE("sample " + std::to_string(sample.number));
        Ff1 ff1(fromHex(sample.key), fromHex(sample.tweak), sample.radix);
        std::vector<std::uint8_t> values = numerals(sample.plain);
        ff1.encrypt(values);
        EXPECT_EQ(text(values), sample.cipher);
        // Works on the ciphertext just made, in place, so the plain text has to come back from the
        // class's own output.
        ff1.decrypt(values);
        EXPECT_EQ(text(values), sample.plain);
    }
}

// Every length, both arithmetic widths (up to 18 digits a half fit 64 bits) and S of more than
// one block (from 29 digits a half) come back as they were.
TEST(Ff1, RoundTripsEveryLength) {
    std::mt19937 random(24);
    for (std::string_view key : {kKey128, kKey256}) {
        Ff1 ff1(fromHex(key), fromHex("0102"), 10);
        // Fixes the upper bound for radix 10 before the loop relies on it; a smaller value would
        // quietly test fewer lengths.
        ASSERT_EQ(ff1.maxLength(), 72u);
        for (std::size_t n = ff1.minLength(); n <= ff1.maxLength(); ++n) {
            std::vector<std::uint8_t> values(n);
            for (std::uint8_t& v : values) {
                v = static_cast<std::uint8_t>(random() % 10);
            }
            // A copy is needed because encrypt() overwrites its input.
            const std::vector<std::uint8_t> original = values;
            ff1.encrypt(values);
            EXPECT_NE(values, original) << n;  // one chance in 10^n of a fixed point
            for (std::uint8_t v : values) {
                // The result must again be decimal digits, not just bytes that can be turned back.
                ASSERT_LT(v, 10) << n;
            }
            ff1.decrypt(values);
            EXPECT_EQ(values, original) << n;
        }
    }
}

// Strings enciphered together (side by side in the rounds) come out as each does alone.
TEST(Ff1, ManyAtOnceMatchOneByOne) {
    Ff1 ff1(fromHex(kKey256), {}, 10);
    std::mt19937 random(7);
    std::vector<std::vector<std::uint8_t>> strings;
    // Mixed on purpose in no order: 11 comes three times, the others once, from 2 up to 64, so
    // strings of equal and of different lengths share one call.
    for (std::size_t n : {11u, 2u, 40u, 19u, 11u, 7u, 64u, 13u, 11u, 5u, 36u, 3u}) {
        std::vector<std::uint8_t> values(n);
        for (std::uint8_t& v : values) {
            v = static_cast<std::uint8_t>(random() % 10);
        }
        strings.push_back(values);
    }
    std::vector<std::vector<std::uint8_t>> alone = strings;
    for (auto& values : alone) {
        ff1.encrypt(values);
    }
    std::vector<std::vector<std::uint8_t>> together = strings;
    // The spans point into the vectors of together, which therefore must not be resized while the
    // views are in use; both calls below change them through these views.
    std::vector<std::span<std::uint8_t>> views(together.begin(), together.end());
    ff1.encryptAll(views);
    EXPECT_EQ(together, alone);
    ff1.decryptAll(views);
    EXPECT_EQ(together, strings);
}

TEST(Ff1, RefusesWhatItCannotTake) {
    // Four bytes are no AES key length.
    EXPECT_THROW(Ff1(fromHex("00112233"), {}, 10), std::invalid_argument);
    // One above radix 36, the largest the samples use.
    EXPECT_THROW(Ff1(fromHex(kKey128), {}, 37), std::invalid_argument);
    Ff1 ff1(fromHex(kKey128), {}, 10);
    // A single digit is too short; two are accepted in the test above.
    std::vector<std::uint8_t> one = {5};
    EXPECT_THROW(ff1.encrypt(one), std::invalid_argument);
    // 73 digits, one more than the maximum of 72 for radix 10.
    std::vector<std::uint8_t> long_(73, 1);
    EXPECT_THROW(ff1.encrypt(long_), std::invalid_argument);
}

}  // namespace
}  // namespace tallyscope
