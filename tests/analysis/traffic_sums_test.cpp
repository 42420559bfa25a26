// The containers the report's sums are kept in, against plain maps counting the same things.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "analysis/slot_index.h"
#include "analysis/traffic_accumulator.h"

namespace tallyscope {
namespace {

std::map<std::string, std::uint64_t> asMap(const CauseCounts& counts) {
    std::map<std::string, std::uint64_t> result;
    for (const auto& [cause, count] : counts.all()) {
        EXPECT_TRUE(result.emplace(cause, count).second) << "listed twice: " << cause;
    }
    return result;
}

TEST(CauseCounts, CountsEveryCauseOnceShortLongAndManyMerged) {
    // More short causes than the list holds, the longest that packs and one byte more, an
    // embedded zero and a high byte.
    std::vector<std::string> causes;
    for (int i = 0; i < 40; ++i) {
        causes.push_back(std::to_string(i));
    }
    causes.push_back("abcdefg");
    causes.push_back("abcdefgh");
    causes.push_back(std::string("a\0b", 3));
    causes.push_back("\xff\x01");
    causes.push_back("normal call clearing");
    // Two halves fed in opposite orders, so that each lists causes the other keeps in its map.
    CauseCounts first, second;
    std::map<std::string, std::uint64_t> expected;
    for (std::size_t i = 0; i < causes.size(); ++i) {
        const std::uint64_t times = 1 + i % 5;
        for (std::uint64_t t = 0; t < times; ++t) {
            first.add(causes[i]);
            second.add(causes[causes.size() - 1 - i]);
        }
        expected[causes[i]] += times;
        expected[causes[causes.size() - 1 - i]] += times;
    }
    std::map<std::string, std::uint64_t> firstExpected, secondExpected;
    for (std::size_t i = 0; i < causes.size(); ++i) {
        firstExpected[causes[i]] = 1 + i % 5;
        secondExpected[causes[causes.size() - 1 - i]] = 1 + i % 5;
    }
    EXPECT_EQ(asMap(first), firstExpected);
    EXPECT_EQ(asMap(second), secondExpected);
    first.merge(second);
    EXPECT_EQ(asMap(first), expected);
    CauseCounts empty;
    empty.merge(first);
    EXPECT_EQ(asMap(empty), expected);
}

TEST(SlotIndex, FindsTheMapsEntriesInAnyOrderAndFarApart) {
    using Map = std::unordered_map<std::int64_t, std::int64_t>;
    Map map;
    SlotIndex<Map> index;
    std::map<std::int64_t, std::int64_t> expected;
    // Growing both ways, repeats, negative slots, a stray slot far away and the extremes.
    const std::vector<std::int64_t> slots = {100,
                                             101,
                                             99,
                                             100,
                                             50,
                                             200,
                                             50,
                                             -3,
                                             70'000,
                                             70'000,
                                             99,
                                             std::int64_t{1} << 40,
                                             std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max(),
                                             -3,
                                             150,
                                             std::numeric_limits<std::int64_t>::min(),
                                             100};
    for (std::int64_t slot : slots) {
        std::int64_t& entry = index.at(map, slot);
        EXPECT_EQ(&entry, &map[slot]) << slot;
        ++entry;
        ++expected[slot];
    }
    const std::map<std::int64_t, std::int64_t> counted(map.begin(), map.end());
    EXPECT_EQ(counted, expected);

    // A copy knows none of the original's entries: it finds those of its own map.
    Map copiedMap = map;
    SlotIndex<Map> copied = index;
    for (std::int64_t slot : slots) {
        EXPECT_EQ(&copied.at(copiedMap, slot), &copiedMap[slot]);
    }
    // Moved together, the map and its index still agree.
    Map movedMap = std::move(map);
    SlotIndex<Map> moved = std::move(index);
    for (std::int64_t slot : slots) {
        EXPECT_EQ(&moved.at(movedMap, slot), &movedMap[slot]);
    }
}

}  // namespace
}  // namespace tallyscope
