// Erlang B: the blocking of traffic offered to a group of circuits with no queue, and the
// circuits a traffic needs at a grade of service.
#pragma once

#include <cstdint>

namespace tallyscope {

// The probability that a call offered `erlangs` of traffic finds all `circuits` busy. Computed
// with the recursion B(n) = A B(n-1) / (n + A B(n-1)), which stays within [0, 1] at every step
// and so is exact for thousands of circuits, where the factorial formula overflows.
double erlangBBlocking(double erlangs, std::uint32_t circuits);

// The fewest circuits that carry `erlangs` with a blocking of at most `blocking` (0 < blocking
// < 1). 0 for no traffic; throws std::invalid_argument for a blocking outside (0, 1).
std::uint32_t erlangBCircuits(double erlangs, double blocking);

// The most traffic `circuits` carry with a blocking of at most `blocking`, to 1e-9 E.
double erlangBTraffic(std::uint32_t circuits, double blocking);

}  // namespace tallyscope
