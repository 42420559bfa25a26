/*
 * Serves byte ranges from cached chunks and picks which records or blocks to sample. `read` joins
 * a range from the chunks it crosses; `chunk` loads one on first use and keeps it while the reader
 * lives.
 */
#include "detect/sample_reader.h"

#include <algorithm>

namespace tallyscope {

std::vector<std::uint8_t> SampleReader::read(std::uint64_t offset, std::size_t length) {
    std::vector<std::uint8_t> out;
    if (offset >= size_) {
        return out;
    }
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    out.reserve(length);
    while (out.size() < length) {
        const std::uint64_t at = offset + out.size();
        const std::vector<std::uint8_t>& bytes = chunk(at / kChunk);
        const std::size_t from = static_cast<std::size_t>(at % kChunk);
        // A chunk that came back short stays cached that way, so the result is cut here rather
        // than read again.
        if (from >= bytes.size()) {
            break;  // the file shrank
        }
        const std::size_t take = std::min(length - out.size(), bytes.size() - from);
        out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                   bytes.begin() + static_cast<std::ptrdiff_t>(from + take));
    }
    return out;
}

const std::vector<std::uint8_t>& SampleReader::chunk(std::uint64_t index) {
    auto [it, inserted] = chunks_.try_emplace(index);
    if (inserted) {
        const std::uint64_t at = index * kChunk;
        // `read` stops at `size_`, so `at` lies inside the file. The second resize trims to the
        // bytes that were read.
        it->second.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size_ - at)));
        it->second.resize(source_.readAt(at, it->second.data(), it->second.size()));
    }
    return it->second;
}

// Record or block numbers of the sample, ascending, without repeats.
std::vector<std::uint64_t> samplePositions(std::uint64_t count, std::uint64_t head,
                                           std::uint64_t middle, std::uint64_t tail) {
    std::vector<std::uint64_t> positions;
    auto addRun = [&](std::uint64_t from, std::uint64_t length) {
        for (std::uint64_t i = from; i < from + length && i < count; ++i) {
            positions.push_back(i);
        }
    };
    // Runs may overlap in a short file: a count of 40 with runs of 32, 8 and 8 gives 0-31, 16-23
    // and 32-39, which sorting and `unique` reduce to 40 positions.
    addRun(0, head);
    addRun(count / 2 > middle / 2 ? count / 2 - middle / 2 : 0, middle);
    addRun(count > tail ? count - tail : 0, tail);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

}  // namespace tallyscope
