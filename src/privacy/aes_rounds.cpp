/*
 * Expands an AES key into round keys and enciphers 16-byte blocks with the x86-64 AES
 * instructions. Ff1's constructor asks hasAesInstructions() first and only then calls expandKey(),
 * which sets aes.rounds; a nonzero count is what sends Ff1::cipher() to encryptAes() instead of
 * OpenSSL. On other processors the stubs at the end keep that count at 0.
 */
#include "privacy/aes_rounds.h"

#include <openssl/crypto.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace tallyscope {

#if defined(__x86_64__)

bool hasAesInstructions() {
    // Zeroed because __get_cpuid returns 0 and fills nothing in when leaf 1 is unsupported.
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(1, &a, &b, &c, &d) && (c & bit_AES) != 0;
}

namespace {

// The next four words of the schedule from the last four and the assist of the latest ones.
__attribute__((target("aes"))) __m128i nextKey(__m128i key, __m128i assist) {
    // Three shift-and-xor steps give each word the xor of itself and all lower ones: (w0, w1, w2,
    // w3) becomes (w0, w0^w1, w0^w1^w2, w0^w1^w2^w3).
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    key = _mm_xor_si128(key, _mm_slli_si128(key, 4));
    return _mm_xor_si128(key, assist);
}

// A template parameter, since the instruction encodes the round constant as an immediate.
template <int Rcon>
__attribute__((target("aes"))) __m128i withRcon(__m128i key, __m128i latest) {
    // 0xff copies the assist's top word, the rotated and substituted last word xor Rcon, into all
    // four.
    return nextKey(key, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(latest, Rcon), 0xff));
}

// AES-256's odd round keys take SubWord without RotWord or the round constant.
__attribute__((target("aes"))) __m128i withoutRcon(__m128i key, __m128i latest) {
    // 0xaa picks the assist's third word instead: the last word substituted, but not rotated.
    return nextKey(key, _mm_shuffle_epi32(_mm_aeskeygenassist_si128(latest, 0), 0xaa));
}

}  // namespace

// Any size but 16 is read as 32 bytes, so the caller checks the length beforehand, as Ff1's
// constructor does.
__attribute__((target("aes"))) void expandKey(std::span<const std::uint8_t> key, AesRounds& aes) {
    __m128i k[15];
    k[0] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data()));
    if (key.size() == 16) {
        k[1] = withRcon<0x01>(k[0], k[0]);
        k[2] = withRcon<0x02>(k[1], k[1]);
        k[3] = withRcon<0x04>(k[2], k[2]);
        k[4] = withRcon<0x08>(k[3], k[3]);
        k[5] = withRcon<0x10>(k[4], k[4]);
        k[6] = withRcon<0x20>(k[5], k[5]);
        k[7] = withRcon<0x40>(k[6], k[6]);
        k[8] = withRcon<0x80>(k[7], k[7]);
        k[9] = withRcon<0x1b>(k[8], k[8]);
        k[10] = withRcon<0x36>(k[9], k[9]);
        aes.rounds = 10;
    } else {
        // A 32-byte key fills two round keys, so each later one builds on the key two back and
        // takes its assist from the one just before.
        k[1] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(key.data() + 16));
        k[2] = withRcon<0x01>(k[0], k[1]);
        k[3] = withoutRcon(k[1], k[2]);
        k[4] = withRcon<0x02>(k[2], k[3]);
        k[5] = withoutRcon(k[3], k[4]);
        k[6] = withRcon<0x04>(k[4], k[5]);
        k[7] = withoutRcon(k[5], k[6]);
        k[8] = withRcon<0x08>(k[6], k[7]);
        k[9] = withoutRcon(k[7], k[8]);
        k[10] = withRcon<0x10>(k[8], k[9]);
        k[11] = withoutRcon(k[9], k[10]);
        k[12] = withRcon<0x20>(k[10], k[11]);
        k[13] = withoutRcon(k[11], k[12]);
        k[14] = withRcon<0x40>(k[12], k[13]);
        aes.rounds = 14;
    }
    // Inclusive: there is one more key than rounds, 11 or 15.
    for (unsigned r = 0; r <= aes.rounds; ++r) {
        _mm_store_si128(reinterpret_cast<__m128i*>(aes.keys[r]), k[r]);
    }
    OPENSSL_cleanse(k, sizeof k);
}

namespace {

// `Blocks` blocks side by side, each round's instruction issued for all of them in turn.
template <std::size_t Blocks>
__attribute__((target("aes"))) void encryptSideBySide(const AesRounds& aes, const std::uint8_t* in,
                                                      std::uint8_t* out) {
    const auto key = [&](unsigned r) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(aes.keys[r]));
    };
    // All inputs of a batch are loaded before any output is stored, so `in` may equal `out`, as in
    // Ff1::runNarrow().
    __m128i x[Blocks];
#pragma GCC unroll 8
    for (std::size_t b = 0; b < Blocks; ++b) {
        x[b] =
            _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * b)), key(0));
    }
    for (unsigned r = 1; r < aes.rounds; ++r) {
        const __m128i k = key(r);
#pragma GCC unroll 8
        // The blocks don't depend on each other, so the processor can overlap their instructions.
        for (std::size_t b = 0; b < Blocks; ++b) {
            x[b] = _mm_aesenc_si128(x[b], k);
        }
    }
    const __m128i last = key(aes.rounds);
#pragma GCC unroll 8
    for (std::size_t b = 0; b < Blocks; ++b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * b),
                         _mm_aesenclast_si128(x[b], last));
    }
}

}  // namespace

void encryptAes(const AesRounds& aes, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
    // Largest batches first: 15 blocks go as 8, 4 and 3.
    for (; blocks >= 8; blocks -= 8, in += 128, out += 128) {
        encryptSideBySide<8>(aes, in, out);
    }
    if (blocks >= 4) {
        encryptSideBySide<4>(aes, in, out);
        blocks -= 4, in += 64, out += 64;
    }
    switch (blocks) {
        case 3:
            encryptSideBySide<3>(aes, in, out);
            break;
        case 2:
            encryptSideBySide<2>(aes, in, out);
            break;
        case 1:
            encryptSideBySide<1>(aes, in, out);
            break;
        default:
            break;
    }
}

#else

bool hasAesInstructions() {
    return false;
}
void expandKey(std::span<const std::uint8_t>, AesRounds&) {}
void encryptAes(const AesRounds&, const std::uint8_t*, std::uint8_t*, std::size_t) {}

#endif

}  // namespace tallyscope
