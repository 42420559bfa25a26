// The bounded sample that detection reads from a file: so many records or blocks from its
// start, middle and end, each 64 KiB of the file read at most once.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "detect/detect.h"

namespace tallyscope {

// The sample: so many records or blocks from the start, the middle and the end of a file.
inline constexpr std::uint64_t kHeadRecords = 32;
inline constexpr std::uint64_t kMiddleRecords = 8;
inline constexpr std::uint64_t kTailRecords = 8;
inline constexpr std::uint64_t kHeadBlocks = 12;
inline constexpr std::uint64_t kMiddleBlocks = 4;
inline constexpr std::uint64_t kTailBlocks = 4;

// Reads the file in 64 KiB chunks, each at most once, so that candidates sampling the same
// region share one read.
class SampleReader {
  public:
    explicit SampleReader(const ByteSource& source) : source_(source), size_(source.size()) {}

    std::uint64_t size() const { return size_; }

    // The bytes [offset, offset + length), cut at the end of the file.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t length);

  private:
    static constexpr std::size_t kChunk = 64 * 1024;

    const std::vector<std::uint8_t>& chunk(std::uint64_t index);

    const ByteSource& source_;
    std::uint64_t size_;
    std::map<std::uint64_t, std::vector<std::uint8_t>> chunks_;
};

// Record or block numbers of the sample, ascending, without repeats.
std::vector<std::uint64_t> samplePositions(std::uint64_t count, std::uint64_t head,
                                           std::uint64_t middle, std::uint64_t tail);

}  // namespace tallyscope
