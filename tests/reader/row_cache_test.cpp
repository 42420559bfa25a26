// The row cache behind the viewer's grid: most recently used rows, bounded, buffers reused.
#include <gtest/gtest.h>

#include "reader/row_cache.h"

namespace tallyscope {
namespace {

TEST(RowCache, KeepsTheMostRecentlyUsedRows) {
    RowCache cache(2);
    cache.insert(1).addCell("one");
    cache.insert(2).addCell("two");
    EXPECT_TRUE(cache.find(1));  // 1 is now the most recent; 2 goes next
    cache.insert(3).addCell("three");
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_FALSE(cache.find(2));
    EXPECT_EQ(cache.find(1)->cell(0), "one");
    EXPECT_EQ(cache.find(3)->cell(0), "three");
    cache.insert(3).addCell("THREE");  // refilled in place, not cached twice
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.find(3)->cellCount(), 1u);
    EXPECT_EQ(cache.find(3)->cell(0), "THREE");
    cache.clear();
    EXPECT_FALSE(cache.find(1));
}

}  // namespace
}  // namespace tallyscope
