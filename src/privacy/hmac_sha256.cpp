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

HmacSha256::Digest HmacSha256::digest(std::string_view message) const {
    Digest inner;
    SHA256_CTX context = states_->inner;
    SHA256_Update(&context, message.data(), message.size());
    SHA256_Final(inner.data(), &context);
    context = states_->outer;
    SHA256_Update(&context, inner.data(), inner.size());
    Digest result;
    SHA256_Final(result.data(), &context);
    OPENSSL_cleanse(&context, sizeof context);
    return result;
}

}  // namespace tallyscope
