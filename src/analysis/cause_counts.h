// The causes of a set of calls with their counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tallyscope {

// How often each cause occurs. A switch gives a few dozen causes at most, mostly short codes:
// those are kept packed in a word each, looked for in a short list, most frequent first,
// before a map takes any beyond it or any longer.
class CauseCounts {
  public:
    void add(std::string_view cause, std::uint64_t count = 1);
    // A cause of 1 to kMostPacked bytes as one word, and its count.
    static std::uint64_t pack(std::string_view cause);
    void addPacked(std::uint64_t packed, std::uint64_t count = 1);
    static constexpr std::size_t kMostPacked = 7;  // bytes: the eighth holds the length
    void merge(const CauseCounts& other);
    // Every cause with its count, in no particular order.
    std::vector<std::pair<std::string, std::uint64_t>> all() const;

  private:
    static constexpr std::size_t kListed = 32;
    struct Listed {
        std::uint64_t packed;
        std::uint64_t count;
    };
    void addOther(std::string_view cause, std::uint64_t count);
    std::vector<Listed> listed_;
    std::unordered_map<std::string, std::uint64_t> others_;
};

}  // namespace tallyscope
