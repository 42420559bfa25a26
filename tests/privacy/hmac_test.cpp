// HMAC-SHA-256 against Python's hmac module, run on the same keys and messages.
#include <gtest/gtest.h>

// SHA256_Transform, the block function the one here is checked against.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "privacy/hmac_sha256.h"
#include "privacy/sha256_blocks.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

std::string hex(const HmacSha256::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : digest) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

std::string hexOf(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Keys of 16 and 32 bytes (the masking keys), of a whole block and longer than one (hashed
// first); messages from empty to more than a block.
TEST(HmacSha256, MatchesPythonHmac) {
    const std::vector<std::string> keys = {std::string(16, '\x0b'),
                                           "0123456789abcdef0123456789abcdef",
                                           std::string(64, '\xaa'), std::string(131, '\x5c')};
    const std::vector<std::string> messages = {"", "13512345678", "0", std::string(100, '7')};
    test::TempDir dir;
    std::string script = "import hmac, hashlib\n";
    std::vector<std::string> ours;
    for (const std::string& key : keys) {
        const std::vector<std::uint8_t> bytes(key.begin(), key.end());
        const HmacSha256 hmac(bytes);
        for (const std::string& message : messages) {
            script += "print(hmac.new(bytes.fromhex('" + hexOf(key) + "'), bytes.fromhex('" +
                      hexOf(message) + "'), hashlib.sha256).hexdigest())\n";
            ours.push_back(hex(hmac.digest(message)));
        }
        // The batch of all messages at once must give the same digests.
        const std::vector<std::string_view> views(messages.begin(), messages.end());
        std::vector<HmacSha256::Digest> batch(views.size());
        hmac.digestAll(views, batch.data());
        for (std::size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(hex(batch[i]), ours[ours.size() - views.size() + i]) << i;
        }
    }
    const std::string scriptPath = dir.write("check_hmac.py", script);
    const std::string outPath = dir.file("out.txt");
    ASSERT_EQ(test::runProgram({"python3", scriptPath}, outPath), 0);
    std::string expected;
    for (const std::string& line : ours) {
        expected += line + "\n";
    }
    EXPECT_EQ(test::readFile(outPath), expected);
}

// Batches of every size up to three times the lanes, messages of every length up to one past
// what fits one block: each digest as the one-by-one path gives it.
TEST(HmacSha256, BatchesGiveTheDigestsOfOneByOne) {
    const std::vector<std::uint8_t> key(32, 0x42);
    const HmacSha256 hmac(key);
    std::vector<std::string> messages;
    for (std::size_t length = 0; length <= 56; ++length) {
        messages.push_back(std::string(length, static_cast<char>('0' + length % 10)));
    }
    for (std::size_t count = 1; count <= messages.size(); count += 1 + count / 8) {
        const std::vector<std::string_view> views(messages.begin(), messages.begin() + count);
        std::vector<HmacSha256::Digest> batch(count);
        hmac.digestAll(views, batch.data());
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(batch[i], hmac.digest(views[i])) << count << " messages, message " << i;
        }
    }
}

// The block function on random states and blocks, one to twenty at once, against OpenSSL's.
TEST(Sha256Blocks, MatchesOpenssl) {
    std::mt19937 random(7);
    constexpr std::size_t kMost = 20;
    for (std::size_t count = 1; count <= kMost; ++count) {
        std::vector<Sha256State> states(count);
        std::uint8_t blocks[kMost][64];
        std::vector<SHA256_CTX> expected(count);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::uint32_t& word : states[i].h) {
                word = static_cast<std::uint32_t>(random());
            }
            for (std::uint8_t& byte : blocks[i]) {
                byte = static_cast<std::uint8_t>(random());
            }
            SHA256_Init(&expected[i]);
            std::memcpy(expected[i].h, states[i].h, sizeof states[i].h);
            SHA256_Transform(&expected[i], blocks[i]);
        }
        sha256Blocks(states.data(), blocks, count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(std::memcmp(states[i].h, expected[i].h, sizeof states[i].h), 0)
                << count << " blocks, block " << i;
        }
    }
}

}  // namespace
}  // namespace tallyscope
