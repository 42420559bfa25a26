// Mask keys: their forms, their files, and that no message shows them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "privacy/mask_key.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// Checks how key text turns into key bytes and how a key is taken from a file or from the
// environment. The key text passes as 32 or 64 hex digits, or as 16 or 32 raw bytes, and refused
// text must raise MaskKeyError without being quoted. The file test works through one path in
// order: create, refuse to overwrite, overwrite on request, loosen the mode. Each step reads what
// the step before left there.
const std::string kHex64 = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

TEST(MaskKey, Forms) {
    EXPECT_EQ(parseMaskKey(kHex64 + "\n", "k").bytes().size(), 32u);
    EXPECT_EQ(parseMaskKey(kHex64.substr(0, 32), "k").bytes().size(), 16u);
    const MaskKey hex = parseMaskKey(kHex64, "k");
    EXPECT_EQ(hex.bytes()[1], 0x11);
    EXPECT_EQ(hex.bytes()[31], 0xFF);
    const std::string raw(32, '\xF3');  // not hex digits: taken as bytes
    EXPECT_EQ(parseMaskKey(raw, "k").bytes()[0], 0xF3);
    EXPECT_EQ(parseMaskKey(std::string(16, 'z'), "k").bytes().size(), 16u);

    // None of these lengths fits a form: 4 and 66 hex digits, 24 raw bytes, and nothing at all.
    for (const std::string& bad :
         {std::string("0011"), kHex64 + "00", std::string(24, 'q'), std::string()}) {
        try {
            parseMaskKey(bad, "key file K");
            ADD_FAILURE() << bad;
        } catch (const MaskKeyError& error) {
            // Searching backwards from position 0 can match only at the start, so 0 means the
            // message begins with these words.
            EXPECT_EQ(std::string(error.what()).rfind("key file K holds no key", 0), 0u);
            // An empty string is found in any text, so the check below would fail for the empty
            // key.
            if (!bad.empty()) {
                EXPECT_EQ(std::string(error.what()).find(bad), std::string::npos);
            }
        }
    }
}

TEST(MaskKey, NewKeyFile) {
    test::TempDir dir;
    const std::string path = dir.file("mask.key");
    writeNewMaskKey(path, 32, false);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    const std::string text = test::readFile(path);
    // 32 key bytes make 64 hex digits, and the newline is the 65th character.
    ASSERT_EQ(text.size(), 65u);
    EXPECT_EQ(text.back(), '\n');
    const LoadedMaskKey loaded = loadMaskKey(path);
    ASSERT_TRUE(loaded.key);
    EXPECT_EQ(loaded.key->bytes().size(), 32u);
    EXPECT_EQ(loaded.warning, "");

    // An existing key is never overwritten unless asked: what it masked could not be undone.
    EXPECT_THROW(writeNewMaskKey(path, 32, false), MaskKeyError);
    EXPECT_EQ(test::readFile(path), text);
    writeNewMaskKey(path, 16, true);
    EXPECT_EQ(test::readFile(path).size(), 33u);
    EXPECT_NE(test::readFile(path).substr(0, 32), text.substr(0, 32));

    ::chmod(path.c_str(), 0644);
    const LoadedMaskKey shared = loadMaskKey(path);
    EXPECT_NE(shared.warning.find("can be read by others (mode 0644)"), std::string::npos);
    EXPECT_EQ(shared.warning.find(test::readFile(path).substr(0, 32)), std::string::npos);

    EXPECT_THROW(loadMaskKey(dir.file("missing")), MaskKeyError);
    EXPECT_THROW(loadMaskKey(dir.path()), MaskKeyError);
}

TEST(MaskKey, FromTheEnvironment) {
    ::setenv("TALLYSCOPE_MASK_KEY", kHex64.c_str(), 1);
    const LoadedMaskKey loaded = loadMaskKey(std::nullopt);
    ASSERT_TRUE(loaded.key);
    EXPECT_EQ(loaded.key->bytes()[0], 0x00);
    ::setenv("TALLYSCOPE_MASK_KEY", "secret-words", 1);
    try {
        loadMaskKey(std::nullopt);
        ADD_FAILURE();
    } catch (const MaskKeyError& error) {
        EXPECT_EQ(std::string(error.what()).find("secret-words"), std::string::npos);
    }
    ::unsetenv("TALLYSCOPE_MASK_KEY");
    // With neither a path nor the variable there is no key, and that is not an error.
    EXPECT_FALSE(loadMaskKey(std::nullopt).key);
}

}  // namespace
}  // namespace tallyscope
