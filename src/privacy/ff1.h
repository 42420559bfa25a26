// FF1 format-preserving encryption (NIST SP 800-38G) over AES-128 or AES-256, for strings of
// numerals in a radix from 2 to 36: a string becomes another of the same length and radix, and
// decrypts back under the same key and tweak.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tallyscope {

class Ff1 {
  public:
    // A 16-byte key selects AES-128, a 32-byte key AES-256. Throws std::invalid_argument for
    // another key size or radix.
    Ff1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> tweak,
        unsigned radix = 10);
    ~Ff1();
    Ff1(const Ff1&) = delete;
    Ff1& operator=(const Ff1&) = delete;

    // The lengths a string may have: at least 2 numerals (the two halves), and at most what
    // this implementation's 128-bit arithmetic holds (72 decimal digits).
    std::size_t minLength() const { return 2; }
    std::size_t maxLength() const { return maxLength_; }

    // Enciphers or deciphers `numerals` (values below the radix) in place; the length must lie
    // between minLength() and maxLength().
    void encrypt(std::span<std::uint8_t> numerals);
    void decrypt(std::span<std::uint8_t> numerals);
    // The same for several strings at once, which is faster than one by one.
    void encryptAll(std::span<const std::span<std::uint8_t>> strings);
    void decryptAll(std::span<const std::span<std::uint8_t>> strings);

  private:
    using Block = std::array<std::uint8_t, 16>;
    // x mod a fixed modulus without a division.
    struct Reducer {
        Reducer() = default;
        explicit Reducer(std::uint64_t modulus);
        std::uint64_t reduce(std::uint64_t value) const;
        std::uint64_t modulus = 0;
        std::uint64_t reciprocal = 0;  // floor((2^64 - 1) / modulus)
    };
    // What every round of one string length shares.
    struct LengthPlan {
        bool ready = false;
        std::size_t u = 0, v = 0;
        std::size_t b = 0;  // bytes of NUM(B) in Q
        std::size_t d = 0;  // bytes of S
        // radix^u and radix^v; both below 2^120.
        __extension__ unsigned __int128 modulusU = 0, modulusV = 0;
        bool narrow = false;  // the halves' arithmetic fits in 64 bits
        Reducer reduceU, reduceV;
        // The CBC-MAC state after P and every block of Q but the last; XORed with that last
        // block whose round byte and NUM(B) are still zero, the input of each round's cipher.
        Block chained{};
        Block roundBase{};
        std::uint64_t baseWords[2] = {};  // roundBase as two big-endian words
        // For the narrow lengths: each round's block with NUM(B) still zero, as the two
        // words are stored.
        std::uint64_t roundWords[10][2] = {};
    };

    const LengthPlan& plan(std::size_t n);
    void cipher(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
    // S: the first d bytes of the round's PRF output, for a half whose NUM is written in Q.
    void roundBytes(const LengthPlan& plan, unsigned round, const std::uint8_t* numB,
                    std::uint8_t* s);
    static constexpr std::size_t kLanes = 16;
    void transform(std::span<const std::span<std::uint8_t>> strings, bool decrypting);
    void runNarrow(std::span<const std::span<std::uint8_t>> strings, bool decrypting);
    template <typename Int>
    void run(std::span<std::uint8_t> numerals, bool decrypting);

    struct Cipher;
    std::unique_ptr<Cipher> cipher_;
    std::vector<std::uint8_t> tweak_;
    unsigned radix_;
    std::size_t maxLength_ = 0;
    std::vector<LengthPlan> plans_;  // by length, filled as lengths are met
};

}  // namespace tallyscope
