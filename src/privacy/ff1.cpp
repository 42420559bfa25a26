#include "privacy/ff1.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>
#include <stdexcept>

#include "privacy/aes_rounds.h"

namespace tallyscope {
namespace {

__extension__ using Wide = unsigned __int128;

// Numbers below 2^120 leave room for a byte's worth of Horner steps in 128 bits.
constexpr int kWideBits = 120;

int bitLength(Wide value) {
    int bits = 0;
    while (value) {
        value >>= 1;
        ++bits;
    }
    return bits;
}

// radix^count, or 0 once it reaches 2^kWideBits.
Wide power(unsigned radix, std::size_t count) {
    Wide result = 1;
    for (std::size_t i = 0; i < count; ++i) {
        result *= radix;
        if (bitLength(result) > kWideBits) {
            return 0;
        }
    }
    return result;
}

template <typename Int>
Int numeralValue(const std::uint8_t* numerals, std::size_t count, unsigned radix) {
    Int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value * radix + numerals[i];
    }
    return value;
}

template <typename Int>
void writeNumerals(Int value, std::uint8_t* numerals, std::size_t count, unsigned radix) {
    if (radix == 10) {  // a constant divisor: a multiplication instead of a division
        for (std::size_t i = count; i-- > 0;) {
            numerals[i] = static_cast<std::uint8_t>(value % 10);
            value /= 10;
        }
        return;
    }
    for (std::size_t i = count; i-- > 0;) {
        numerals[i] = static_cast<std::uint8_t>(value % radix);
        value /= radix;
    }
}

template <typename Int>
void writeBigEndian(Int value, std::uint8_t* out, std::size_t count) {
    for (std::size_t i = count; i-- > 0;) {
        out[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// NUM(S) mod `modulus`, for S of `size` bytes.
template <typename Int>
Int bytesModulo(const std::uint8_t* s, std::size_t size, Int modulus) {
    if (size <= sizeof(Int)) {
        Int value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = value << 8 | s[i];
        }
        return value % modulus;
    }
    if (size <= sizeof(Wide)) {
        Wide value = 0;
        for (std::size_t i = 0; i < size; ++i) {
            value = value << 8 | s[i];
        }
        return static_cast<Int>(value % modulus);
    }
    // Longer than the type: Horner's rule a byte at a time, which stays inside 128 bits.
    Wide value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8 | s[i]) % static_cast<Wide>(modulus);
    }
    return static_cast<Int>(value);
}

}  // namespace

Ff1::Reducer::Reducer(std::uint64_t modulus)
    : modulus(modulus), reciprocal(modulus ? ~std::uint64_t{0} / modulus : 0) {}

std::uint64_t Ff1::Reducer::reduce(std::uint64_t value) const {
    // With value below 2^64, the quotient from the reciprocal falls short by at most one:
    // one subtraction, which compiles to a conditional move, not a branch to mispredict.
    const auto quotient = static_cast<std::uint64_t>((static_cast<Wide>(value) * reciprocal) >> 64);
    const std::uint64_t rest = value - quotient * modulus;
    return rest >= modulus ? rest - modulus : rest;
}

struct Ff1::Cipher {
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    AesRounds aes;
    ~Cipher() {
        EVP_CIPHER_CTX_free(context);
        OPENSSL_cleanse(&aes, sizeof aes);
    }
};

Ff1::Ff1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> tweak, unsigned radix)
    : cipher_(std::make_unique<Cipher>()), tweak_(tweak.begin(), tweak.end()), radix_(radix) {
    if (radix < 2 || radix > 36) {
        throw std::invalid_argument("FF1 takes a radix from 2 to 36");
    }
    const EVP_CIPHER* aes = key.size() == 16   ? EVP_aes_128_ecb()
                            : key.size() == 32 ? EVP_aes_256_ecb()
                                               : nullptr;
    if (!aes) {
        throw std::invalid_argument("an FF1 key is 16 or 32 bytes");
    }
    if (!cipher_->context ||
        EVP_EncryptInit_ex(cipher_->context, aes, nullptr, key.data(), nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(cipher_->context, 0) != 1) {
        throw std::runtime_error("AES is not available from OpenSSL");
    }
    if (hasAesInstructions()) {
        expandKey(key, cipher_->aes);
    }
    std::size_t v = 1;
    while (power(radix, v + 1) != 0) {
        ++v;
    }
    maxLength_ = 2 * v;
    plans_.resize(maxLength_ + 1);
}

Ff1::~Ff1() {
    OPENSSL_cleanse(plans_.data(), plans_.size() * sizeof(LengthPlan));
}

void Ff1::cipher(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    if (cipher_->aes.rounds != 0) {
        encryptAes(cipher_->aes, in, out, blocks);
        return;
    }
    int written = 0;
    if (EVP_EncryptUpdate(cipher_->context, out, &written, in, static_cast<int>(blocks * 16)) !=
        1) {
        throw std::runtime_error("AES failed in OpenSSL");
    }
}

const Ff1::LengthPlan& Ff1::plan(std::size_t n) {
    LengthPlan& plan = plans_[n];
    if (plan.ready) {
        return plan;
    }
    plan.u = n / 2;
    plan.v = n - plan.u;
    plan.modulusU = power(radix_, plan.u);
    plan.modulusV = power(radix_, plan.v);
    // Sums of two numbers below radix^v stay inside 64 bits.
    plan.narrow = plan.modulusV < (Wide{1} << 62);
    if (plan.narrow) {
        plan.reduceU = Reducer(static_cast<std::uint64_t>(plan.modulusU));
        plan.reduceV = Reducer(static_cast<std::uint64_t>(plan.modulusV));
    }
    const int bits = bitLength(plan.modulusV - 1);  // ceil(v * log2(radix))
    plan.b = static_cast<std::size_t>((bits + 7) / 8);
    plan.d = 4 * ((plan.b + 3) / 4) + 4;

    const std::size_t t = tweak_.size();
    Block p = {1,
               2,
               1,
               static_cast<std::uint8_t>(radix_ >> 16),
               static_cast<std::uint8_t>(radix_ >> 8),
               static_cast<std::uint8_t>(radix_),
               10,
               static_cast<std::uint8_t>(plan.u % 256)};
    writeBigEndian<std::uint32_t>(static_cast<std::uint32_t>(n), p.data() + 8, 4);
    writeBigEndian<std::uint32_t>(static_cast<std::uint32_t>(t), p.data() + 12, 4);
    cipher(p.data(), plan.chained.data(), 1);

    // Q = T || 0^((-t-b-1) mod 16) || [round] || [NUM(B)]^b, a whole number of blocks.
    const std::size_t pad = (16 - (t + plan.b + 1) % 16) % 16;
    std::vector<std::uint8_t> q(t + pad + 1 + plan.b, 0);
    if (t > 0) {  // an empty tweak's data() may be null
        std::memcpy(q.data(), tweak_.data(), t);
    }
    for (std::size_t at = 0; at + 16 < q.size(); at += 16) {
        Block x;
        for (std::size_t i = 0; i < 16; ++i) {
            x[i] = plan.chained[i] ^ q[at + i];
        }
        cipher(x.data(), plan.chained.data(), 1);
    }
    for (std::size_t i = 0; i < 16; ++i) {
        plan.roundBase[i] = plan.chained[i] ^ q[q.size() - 16 + i];
    }
    for (std::size_t i = 0; i < 16; ++i) {
        plan.baseWords[i / 8] = plan.baseWords[i / 8] << 8 | plan.roundBase[i];
    }
    for (unsigned round = 0; round < 10; ++round) {
        // The round number stands just before NUM(B)'s b bytes (at most 8 when narrow).
        std::uint64_t first = plan.baseWords[0];
        std::uint64_t second = plan.baseWords[1];
        if (plan.b < 8) {
            second ^= std::uint64_t{round} << (8 * plan.b);
        } else {
            first ^= round;
        }
        plan.roundWords[round][0] = __builtin_bswap64(first);
        plan.roundWords[round][1] = __builtin_bswap64(second);
    }
    OPENSSL_cleanse(q.data(), q.size());
    plan.ready = true;
    return plan;
}

void Ff1::roundBytes(const LengthPlan& plan, unsigned round, const std::uint8_t* numB,
                     std::uint8_t* s) {
    Block x = plan.roundBase;
    x[15 - plan.b] ^= static_cast<std::uint8_t>(round);
    for (std::size_t i = 0; i < plan.b; ++i) {
        x[16 - plan.b + i] ^= numB[i];
    }
    Block r;
    cipher(x.data(), r.data(), 1);
    std::memcpy(s, r.data(), 16);
    // S runs on past R as CIPH(R xor [j]^16), j = 1, 2, ...: d is at most 20 here.
    if (plan.d > 16) {
        r[15] ^= 1;
        Block more;
        cipher(r.data(), more.data(), 1);
        std::memcpy(s + 16, more.data(), plan.d - 16);
    }
}

template <typename Int>
void Ff1::run(std::span<std::uint8_t> numerals, bool decrypting) {
    const LengthPlan& p = plans_[numerals.size()];
    const Int modulusU = static_cast<Int>(p.modulusU);
    const Int modulusV = static_cast<Int>(p.modulusV);
    // The halves as numbers: A the first u numerals, B the other v.
    Int a = numeralValue<Int>(numerals.data(), p.u, radix_);
    Int b = numeralValue<Int>(numerals.data() + p.u, p.v, radix_);
    std::uint8_t numB[16];
    std::uint8_t s[32];
    for (unsigned step = 0; step < 10; ++step) {
        const unsigned round = decrypting ? 9 - step : step;
        const Int modulus = round % 2 == 0 ? modulusU : modulusV;
        // Encrypting, B goes into Q and A takes y; decrypting, A goes in and B gives y back.
        writeBigEndian<Int>(decrypting ? a : b, numB, p.b);
        roundBytes(p, round, numB, s);
        const Int y = bytesModulo<Int>(s, p.d, modulus);
        // The half that takes y holds m numerals, so its value is below the modulus.
        if (!decrypting) {
            const Int c = a + y >= modulus ? a + y - modulus : a + y;
            a = b;
            b = c;
        } else {
            const Int c = b >= y ? b - y : b + (modulus - y);
            b = a;
            a = c;
        }
    }
    writeNumerals<Int>(a, numerals.data(), p.u, radix_);
    writeNumerals<Int>(b, numerals.data() + p.u, p.v, radix_);
}

// The rounds of several narrow strings side by side: each round enciphers one block per
// string in a single call, which costs OpenSSL about what one block alone does.
void Ff1::runNarrow(std::span<const std::span<std::uint8_t>> strings, bool decrypting) {
    struct Lane {
        const LengthPlan* plan;
        std::uint64_t a, b;
    };
    Lane lanes[kLanes];
    Block blocks[kLanes];
    const std::size_t count = strings.size();
    for (std::size_t l = 0; l < count; ++l) {
        const LengthPlan& p = plans_[strings[l].size()];
        lanes[l] = {&p, numeralValue<std::uint64_t>(strings[l].data(), p.u, radix_),
                    numeralValue<std::uint64_t>(strings[l].data() + p.u, p.v, radix_)};
    }
    for (unsigned step = 0; step < 10; ++step) {
        const unsigned round = decrypting ? 9 - step : step;
        for (std::size_t l = 0; l < count; ++l) {
            const LengthPlan& p = *lanes[l].plan;
            // The round's block with NUM(half) in its last b bytes (at most 8 here).
            const std::uint64_t half = decrypting ? lanes[l].a : lanes[l].b;
            const std::uint64_t first = p.roundWords[round][0];
            const std::uint64_t second = p.roundWords[round][1] ^ __builtin_bswap64(half);
            std::memcpy(blocks[l].data(), &first, 8);
            std::memcpy(blocks[l].data() + 8, &second, 8);
        }
        cipher(blocks[0].data(), blocks[0].data(), count);
        for (std::size_t l = 0; l < count; ++l) {
            Lane& lane = lanes[l];
            const Reducer& reducer = round % 2 == 0 ? lane.plan->reduceU : lane.plan->reduceV;
            const std::uint64_t modulus = reducer.modulus;
            // NUM(S) mod radix^m, S being 8 bytes, or 12 from 19 numerals on.
            const std::uint8_t* s = blocks[l].data();
            std::uint64_t high = 0;
            std::memcpy(&high, s, 8);
            std::uint64_t y = reducer.reduce(__builtin_bswap64(high));
            if (lane.plan->d == 12) {
                std::uint32_t low = 0;
                std::memcpy(&low, s + 8, 4);
                y = static_cast<std::uint64_t>(
                    (static_cast<Wide>(y) << 32 | __builtin_bswap32(low)) % modulus);
            }
            if (!decrypting) {
                const std::uint64_t c = lane.a + y >= modulus ? lane.a + y - modulus : lane.a + y;
                lane.a = lane.b;
                lane.b = c;
            } else {
                const std::uint64_t c = lane.b >= y ? lane.b - y : lane.b + (modulus - y);
                lane.b = lane.a;
                lane.a = c;
            }
        }
    }
    for (std::size_t l = 0; l < count; ++l) {
        const LengthPlan& p = *lanes[l].plan;
        writeNumerals<std::uint64_t>(lanes[l].a, strings[l].data(), p.u, radix_);
        writeNumerals<std::uint64_t>(lanes[l].b, strings[l].data() + p.u, p.v, radix_);
    }
    OPENSSL_cleanse(blocks, sizeof blocks);
}

void Ff1::encrypt(std::span<std::uint8_t> numerals) {
    transform({&numerals, 1}, false);
}

void Ff1::decrypt(std::span<std::uint8_t> numerals) {
    transform({&numerals, 1}, true);
}

void Ff1::encryptAll(std::span<const std::span<std::uint8_t>> strings) {
    transform(strings, false);
}

void Ff1::decryptAll(std::span<const std::span<std::uint8_t>> strings) {
    transform(strings, true);
}

void Ff1::transform(std::span<const std::span<std::uint8_t>> strings, bool decrypting) {
    std::span<std::uint8_t> narrow[kLanes];
    std::size_t lanes = 0;
    for (const std::span<std::uint8_t> numerals : strings) {
        if (numerals.size() < minLength() || numerals.size() > maxLength()) {
            throw std::invalid_argument("FF1 takes 2 to " + std::to_string(maxLength()) +
                                        " numerals, not " + std::to_string(numerals.size()));
        }
        // Only the 64-bit lengths with S of one block go side by side; the others alone.
        const LengthPlan& p = plan(numerals.size());
        if (!p.narrow || p.d > 16) {
            run<Wide>(numerals, decrypting);
            continue;
        }
        narrow[lanes++] = numerals;
        if (lanes == kLanes) {
            runNarrow({narrow, lanes}, decrypting);
            lanes = 0;
        }
    }
    if (lanes > 0) {
        runNarrow({narrow, lanes}, decrypting);
    }
}

}  // namespace tallyscope
