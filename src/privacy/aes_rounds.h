// AES on the processor's AES instructions, for FF1's rounds: the key schedule worked out once,
// up to eight blocks enciphered side by side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyscope {

// A round's blocks cost a few dozen cycles here where a call through OpenSSL's EVP interface
// costs as much again.
struct AesRounds {
    unsigned rounds = 0;  // 10 for AES-128, 14 for AES-256; 0: not on this processor
    alignas(16) std::uint8_t keys[15][16] = {};
};

// Whether this processor has the AES instructions; without them the functions below do nothing
// and FF1 goes through OpenSSL.
bool hasAesInstructions();
// The round keys of a 16- or 32-byte key into `aes`.
void expandKey(std::span<const std::uint8_t> key, AesRounds& aes);
// Enciphers `blocks` blocks of 16 bytes from `in` to `out` (ECB).
void encryptAes(const AesRounds& aes, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks);

}  // namespace tallyscope
