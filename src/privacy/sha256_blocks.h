// The SHA-256 block function on many independent states at once, for hashing many short
// messages: on processors with the SHA extensions the states run side by side, so that one
// state's rounds fill the wait on another's; elsewhere OpenSSL's block function runs on each.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallyscope {

// A hash state, h0 to h7.
struct Sha256State {
    std::uint32_t h[8];
};

// Compresses blocks[i] (64 bytes, as SHA-256 reads them) into states[i], for i below `count`.
void sha256Blocks(Sha256State* states, const std::uint8_t (*blocks)[64], std::size_t count);

// True when sha256Blocks runs on the SHA extensions.
bool sha256BlocksAccelerated();

}  // namespace tallyscope
