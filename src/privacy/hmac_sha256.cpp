#include "privacy/hmac_sha256.h"

// The one-shot SHA-256 context is a plain struct that copies for free; OpenSSL's EVP digests
// duplicate a provider context on the heap instead, which costs more than the hash of a phone
// number itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>

namespace tallyscope {

struct HmacSha256::States {
    SHA256_CTX inner;  // after the key XOR ipad block
    SHA256_CTX outer;  // after the key XOR opad block
    ~States() { OPENSSL_cleanse(this, sizeof *this); }
};

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) : states_(std::make_unique<States>()) {
    constexpr std::size_t kBlock = SHA256_CBLOCK;
    std::uint8_t block[kBlock] = {};
    if (key.size() > kBlock) {
        SHA256(key.data(), key.size(), block);
    } else if (!key.empty()) {
        std::memcpy(block, key.data(), key.size());
    }
    std::uint8_t pad[kBlock];
    for (std::size_t i = 0; i < kBlock; ++i) {
        pad[i] = block[i] ^ 0x36;
    }
    SHA256_Init(&states_->inner);
    SHA256_Update(&states_->inner, pad, kBlock);
    for (std::size_t i = 0; i < kBlock; ++i) {
        pad[i] = block[i] ^ 0x5c;
    }
    SHA256_Init(&states_->outer);
    SHA256_Update(&states_->outer, pad, kBlock);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
}

HmacSha256::~HmacSha256() = default;

HmacSha256::HmacSha256(const HmacSha256& other)
    : states_(std::make_unique<States>(*other.states_)) {}

namespace {

// The last block of a message that fits one: the message, 0x80, zeros, and the bit count of
// everything hashed (the key block before it included).
void padBlock(const void* message, std::size_t length, std::uint8_t (&block)[SHA256_CBLOCK]) {
    std::memcpy(block, message, length);
    block[length] = 0x80;
    std::memset(block + length + 1, 0, SHA256_CBLOCK - length - 1);
    const std::uint64_t bits = (SHA256_CBLOCK + length) * 8;
    for (int i = 0; i < 8; ++i) {
        block[SHA256_CBLOCK - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

void stateBytes(const SHA256_CTX& context, std::uint8_t* out) {
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = context.h[i];
        out[4 * i] = static_cast<std::uint8_t>(word >> 24);
        out[4 * i + 1] = static_cast<std::uint8_t>(word >> 16);
        out[4 * i + 2] = static_cast<std::uint8_t>(word >> 8);
        out[4 * i + 3] = static_cast<std::uint8_t>(word);
    }
}

}  // namespace

HmacSha256::Digest HmacSha256::digest(std::string_view message) const {
    Digest inner;
    Digest result;
    SHA256_CTX context = states_->inner;
    // A number fits the one block after the key's: it is hashed by one call of the block
    // function, without the buffering of SHA256_Update and SHA256_Final.
    constexpr std::size_t kOneBlock = SHA256_CBLOCK - 9;
    std::uint8_t block[SHA256_CBLOCK];
    if (message.size() <= kOneBlock) {
        padBlock(message.data(), message.size(), block);
        SHA256_Transform(&context, block);
        stateBytes(context, inner.data());
    } else {
        SHA256_Update(&context, message.data(), message.size());
        SHA256_Final(inner.data(), &context);
    }
    context = states_->outer;
    padBlock(inner.data(), inner.size(), block);
    SHA256_Transform(&context, block);
    stateBytes(context, result.data());
    // The states left here hold no more than the digests they give: only the key's are wiped.
    return result;
}

}  // namespace tallyscope
