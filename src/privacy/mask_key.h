// The secret key of hmac and ff1 masking: read from a key file or the environment, made by
// mask-key. Its bytes are never part of a message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

// A key that cannot be read or is not a key; the message names where it came from, never what
// it holds.
class MaskKeyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kMaskKeyVariable = "TALLYSCOPE_MASK_KEY";

// 16 bytes (ff1 over AES-128) or 32 (AES-256); wiped when it goes.
class MaskKey {
  public:
    explicit MaskKey(std::vector<std::uint8_t> bytes);
    ~MaskKey();
    MaskKey(const MaskKey&) = default;
    MaskKey& operator=(const MaskKey&) = default;
    std::span<const std::uint8_t> bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// The key a key file's bytes or the variable's text hold: 32 or 64 hex digits (a line end
// after them is ignored), or else exactly 16 or 32 raw bytes. `origin` names the source in
// the error thrown for anything else.
MaskKey parseMaskKey(std::string_view content, std::string_view origin);

struct LoadedMaskKey {
    std::optional<MaskKey> key;  // none given
    std::string warning;         // a key file others may read, else empty
};

// The key of `keyFile` when one is given, else of TALLYSCOPE_MASK_KEY when set, else none.
// Throws MaskKeyError.
LoadedMaskKey loadMaskKey(const std::optional<std::string>& keyFile);

// Writes a new key of `size` bytes (16 or 32) from the system's random source to `path`, as
// hex digits and a line end, mode 0600, complete or not at all. Refuses an existing `path`
// unless `replace`. Throws MaskKeyError.
void writeNewMaskKey(const std::string& path, std::size_t size, bool replace);

}  // namespace tallyscope
