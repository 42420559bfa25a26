// HMAC-SHA-256 under one key, for many short messages: the key's inner and outer hash states
// are worked out once, so each message costs two compressions.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace tallyscope {

class HmacSha256 {
  public:
    static constexpr std::size_t kDigestSize = 32;
    using Digest = std::array<std::uint8_t, kDigestSize>;

    explicit HmacSha256(std::span<const std::uint8_t> key);
    ~HmacSha256();
    HmacSha256(const HmacSha256& other);
    HmacSha256& operator=(const HmacSha256&) = delete;

    Digest digest(std::string_view message) const;
    // The digests of several messages, into `out` (as many as there are messages). Faster
    // than one by one: the block computations of short messages run side by side.
    void digestAll(std::span<const std::string_view> messages, Digest* out) const;

  private:
    struct States;
    std::unique_ptr<States> states_;
};

}  // namespace tallyscope
