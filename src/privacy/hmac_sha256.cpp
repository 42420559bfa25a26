#include "privacy/hmac_sha256.h"

// The one-shot SHA-256 context is a plain struct that copies for free; OpenSSL's EVP digests
// duplicate a provider context on the heap instead, which costs more than the hash of a phone
// number itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

#include "privacy/sha256_blocks.h"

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

void stateBytes(const std::uint32_t (&h)[8], std::uint8_t* out) {
    for (int i = 0; i < 8; ++i) {
        const std::uint32_t word = h[i];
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
        stateBytes(context.h, inner.data());
    } else {
        SHA256_Update(&context, message.data(), message.size());
        SHA256_Final(inner.data(), &context);
    }
    context = states_->outer;
    padBlock(inner.data(), inner.size(), block);
    SHA256_Transform(&context, block);
    stateBytes(context.h, result.data());
    // The states left here hold no more than the digests they give: only the key's are wiped.
    return result;
}

void HmacSha256::digestAll(std::span<const std::string_view> messages, Digest* out) const {
    constexpr std::size_t kOneBlock = SHA256_CBLOCK - 9;
    constexpr std::size_t kBatch = 32;
    Sha256State states[kBatch];
    std::uint8_t blocks[kBatch][SHA256_CBLOCK];
    std::size_t owner[kBatch];  // the message of each state
    std::size_t at = 0;
    while (at < messages.size()) {
        std::size_t filled = 0;
        for (; at < messages.size() && filled < kBatch; ++at) {
            if (messages[at].size() > kOneBlock) {
                out[at] = digest(messages[at]);  // more than a number: not worth a lane
                continue;
            }
            std::memcpy(states[filled].h, states_->inner.h, sizeof states[filled].h);
            padBlock(messages[at].data(), messages[at].size(), blocks[filled]);
            owner[filled++] = at;
        }
        sha256Blocks(states, blocks, filled);
        for (std::size_t i = 0; i < filled; ++i) {
            std::uint8_t inner[kDigestSize];
            stateBytes(states[i].h, inner);
            padBlock(inner, sizeof inner, blocks[i]);
            std::memcpy(states[i].h, states_->outer.h, sizeof states[i].h);
        }
        sha256Blocks(states, blocks, filled);
        for (std::size_t i = 0; i < filled; ++i) {
            stateBytes(states[i].h, out[owner[i]].data());
        }
    }
}

}  // namespace tallyscope
