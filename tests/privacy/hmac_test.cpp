// HMAC-SHA-256 against Python's hmac module, run on the same keys and messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_program.h"
#include "privacy/hmac_sha256.h"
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

}  // namespace
}  // namespace tallyscope
