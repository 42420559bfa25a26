// Opens any bytes as a record file the way the programs open files, and checks what must hold
// for every file: random access gives the rows a sequential read gives, and the CSV, XML and
// HTML exports of them are sound. A broken invariant is reported and aborts.
//
// Input: byte 0 picks the type (the type of that index when it is one of `types`, otherwise
// one chosen by the byte's value), byte 1 the byte order (bit 0 set: network), the rest is the
// file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tallyscope::fuzz {

void startRecordFileChecks();
void checkRecordFile(std::span<const int> types, const std::uint8_t* data, std::size_t size);

}  // namespace tallyscope::fuzz
