#include "analysis/erlang_b.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallyscope {
namespace {

// Published Erlang B tables: the traffic that N circuits carry at 1% blocking.
struct TableRow {
    std::uint32_t circuits;
    double erlangs;  // as tables print it, to two decimals
};
constexpr TableRow kOnePercent[] = {{5, 1.36}, {10, 4.46}, {50, 37.90}, {100, 84.06}};

TEST(ErlangB, CarriesThePublishedTrafficAtOnePercent) {
    for (const TableRow& row : kOnePercent) {
        SCOPED_TRACE(row.circuits);
        EXPECT_NEAR(std::round(erlangBTraffic(row.circuits, 0.01) * 100) / 100, row.erlangs, 1e-9);
        // The table's traffic needs its circuits; a little more needs one more.
        EXPECT_EQ(erlangBCircuits(row.erlangs, 0.01), row.circuits);
        EXPECT_EQ(erlangBCircuits(row.erlangs + 0.01, 0.01), row.circuits + 1);
    }
}

TEST(ErlangB, SmallCasesByTheFormula) {
    // B(1, A) = A / (1 + A); B(2, A) = (A^2 / 2) / (1 + A + A^2 / 2).
    EXPECT_DOUBLE_EQ(erlangBBlocking(1.0, 1), 0.5);
    EXPECT_DOUBLE_EQ(erlangBBlocking(2.0, 2), 2.0 / 5.0);
    EXPECT_DOUBLE_EQ(erlangBBlocking(3.0, 0), 1.0);
    EXPECT_EQ(erlangBCircuits(0.0, 0.01), 0u);
}

TEST(ErlangB, StaysExactForThousandsOfErlangs) {
    // The factorial formula overflows long before this; the recursion neither overflows nor
    // loses the answer: the circuits found block at most 1%, one fewer more than 1%.
    const double erlangs = 5000.0;
    const std::uint32_t circuits = erlangBCircuits(erlangs, 0.01);
    EXPECT_GT(circuits, 5000u);
    EXPECT_LT(circuits, 5100u);
    EXPECT_LE(erlangBBlocking(erlangs, circuits), 0.01);
    EXPECT_GT(erlangBBlocking(erlangs, circuits - 1), 0.01);
}

TEST(ErlangB, RefusesABlockingOutsideZeroToOne) {
    EXPECT_THROW(erlangBCircuits(10.0, 0.0), std::invalid_argument);
    EXPECT_THROW(erlangBCircuits(10.0, 1.0), std::invalid_argument);
}

}  // namespace
}  // namespace tallyscope
