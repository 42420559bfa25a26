/*
 * Compresses one 64-byte block into each of many independent SHA-256 states. sha256Blocks sends
 * the whole batch either to the SHA instructions or to OpenSSL, by a flag settled once on x86-64
 * and fixed to false elsewhere. Both ways update the states in place; padding, starting values and
 * the order of a message's blocks are left to the caller, so two blocks of one message cannot
 * share a call.
 */
#include "privacy/sha256_blocks.h"

#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstring>

namespace tallyscope {
namespace {

// One state's block by OpenSSL, which picks its own code for the processor.
void blocksByOpenssl(Sha256State* states, const std::uint8_t (*blocks)[64], std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // The transform uses only the eight h words of the context, so the other members need no
        // setting.
        SHA256_CTX context;
        std::memcpy(context.h, states[i].h, sizeof context.h);
        SHA256_Transform(&context, blocks[i]);
        std::memcpy(states[i].h, context.h, sizeof context.h);
    }
}

#if defined(__x86_64__)

bool hasShaExtensions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d)) {
        return false;
    }
    // The second query overwrites `c`, so these bits are taken first. All three features are
    // needed: the block code also uses SSSE3 byte shuffles and SSE4.1 blends.
    const bool sse41 = (c & bit_SSE4_1) != 0;
    const bool ssse3 = (c & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        return false;
    }
    return sse41 && ssse3 && (b & bit_SHA) != 0;
}

// The alignment is required by _mm_load_si128, which reads four constants at a time.
alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// `Lanes` states through their blocks with the SHA extensions, each step done for every lane
// in turn: the round instruction's latency is several of its issue intervals.
template <std::size_t Lanes>
__attribute__((target("sha,sse4.1,ssse3"))) void blocksByShaExtensions(
    Sha256State* states, const std::uint8_t (*blocks)[64]) {
    // SHA-256 reads its words big-endian; this shuffle reverses the four bytes within each word.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    __m128i abef[Lanes], cdgh[Lanes], savedAbef[Lanes], savedCdgh[Lanes];
    __m128i words[Lanes][4];  // the last four groups of four message words
    for (std::size_t l = 0; l < Lanes; ++l) {
        // The instructions keep the state as A B E F and C D G H.
        const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[l].h));
        const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(states[l].h + 4));
        // The names list words from the highest lane to the lowest. The shuffles turn DCBA into
        // CDAB and HGFE into EFGH; the align then joins AB with EF, and the blend joins CD with
        // GH.
        const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
        const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
        abef[l] = _mm_alignr_epi8(cdab, efgh, 8);
        cdgh[l] = _mm_blend_epi16(efgh, cdab, 0xF0);
        // The block function ends by adding the state it began with, so that is kept aside.
        savedAbef[l] = abef[l];
        savedCdgh[l] = cdgh[l];
    }
#pragma GCC unroll 16
    // Each pass does four rounds, and 16 passes make the 64.
    for (std::size_t group = 0; group < 16; ++group) {
        const __m128i constants =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group));
        for (std::size_t l = 0; l < Lanes; ++l) {
            __m128i& w = words[l][group % 4];
            if (group < 4) {
                w = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks[l] + 16 * group)),
                    byteSwap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four words at a time.
                const __m128i previous = words[l][(group + 3) % 4];
                // `words` is a ring, and `w` still holds the group from 16 words back. In group 5,
                // which makes W[20] to W[23], `w` holds W[4] to W[7], `previous` W[16] to W[19],
                // and this align picks W[13] to W[16].
                const __m128i sevenBack = _mm_alignr_epi8(previous, words[l][(group + 2) % 4], 4);
                w = _mm_sha256msg2_epu32(
                    _mm_add_epi32(_mm_sha256msg1_epu32(w, words[l][(group + 1) % 4]), sevenBack),
                    previous);
            }
            const __m128i sum = _mm_add_epi32(w, constants);
            // Each instruction does two rounds with the low two words of `sum` and returns the new
            // ABEF, while the old ABEF serves as the new CDGH. Writing to cdgh and then to abef
            // thus swaps the roles twice, and the shuffle brings the upper two words down for the
            // second call.
            cdgh[l] = _mm_sha256rnds2_epu32(cdgh[l], abef[l], sum);
            abef[l] = _mm_sha256rnds2_epu32(abef[l], cdgh[l], _mm_shuffle_epi32(sum, 0x0E));
        }
    }
    for (std::size_t l = 0; l < Lanes; ++l) {
        const __m128i abefSum = _mm_add_epi32(abef[l], savedAbef[l]);
        const __m128i cdghSum = _mm_add_epi32(cdgh[l], savedCdgh[l]);
        // Undoes the reordering: ABEF becomes FEBA and CDGH becomes DCHG, from which the blend
        // makes DCBA and the align HGFE, the order in memory.
        const __m128i feba = _mm_shuffle_epi32(abefSum, 0x1B);
        const __m128i dchg = _mm_shuffle_epi32(cdghSum, 0xB1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[l].h),
                         _mm_blend_epi16(feba, dchg, 0xF0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(states[l].h + 4),
                         _mm_alignr_epi8(dchg, feba, 8));
    }
}

void blocksByShaExtensions(Sha256State* states, const std::uint8_t (*blocks)[64],
                           std::size_t count) {
    // Eight side by side ran fastest on the processors measured (four: a fifth slower).
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        blocksByShaExtensions<8>(states + i, blocks + i);
    }
    // At most seven blocks are left here and at most three after it: 15 blocks run as 8, 4 and 3.
    if (count - i >= 4) {
        blocksByShaExtensions<4>(states + i, blocks + i);
        i += 4;
    }
    // The lane count is a template argument and must be a constant, hence one case for each
    // remainder.
    switch (count - i) {
        case 3:
            blocksByShaExtensions<3>(states + i, blocks + i);
            break;
        case 2:
            blocksByShaExtensions<2>(states + i, blocks + i);
            break;
        case 1:
            blocksByShaExtensions<1>(states + i, blocks + i);
            break;
        default:
            break;
    }
}

// Set during static initialization. A call from an initializer that runs earlier sees false and
// goes through OpenSSL, with the same result.
const bool kAccelerated = hasShaExtensions();

#else

constexpr bool kAccelerated = false;
// Lets sha256Blocks compile unchanged; with the flag false it is not called.
void blocksByShaExtensions(Sha256State*, const std::uint8_t (*)[64], std::size_t) {}

#endif

}  // namespace

void sha256Blocks(Sha256State* states, const std::uint8_t (*blocks)[64], std::size_t count) {
    if (kAccelerated) {
        blocksByShaExtensions(states, blocks, count);
    } else {
        blocksByOpenssl(states, blocks, count);
    }
}

bool sha256BlocksAccelerated() {
    return kAccelerated;
}

}  // namespace tallyscope
