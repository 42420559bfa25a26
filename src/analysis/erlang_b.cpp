#include "analysis/erlang_b.h"

#include <stdexcept>

namespace tallyscope {

double erlangBBlocking(double erlangs, std::uint32_t circuits) {
    double blocking = 1.0;
    for (std::uint32_t n = 1; n <= circuits; ++n) {
        const double offered = erlangs * blocking;
        blocking = offered / (n + offered);
    }
    return blocking;
}

std::uint32_t erlangBCircuits(double erlangs, double blocking) {
    if (!(erlangs > 0.0)) {
        return 0;
    }
    if (!(blocking > 0.0 && blocking < 1.0)) {
        throw std::invalid_argument("a blocking probability lies between 0 and 1");
    }
    // The same recursion, stopping at the first group small enough in its blocking.
    double current = 1.0;
    std::uint32_t n = 0;
    while (current > blocking) {
        ++n;
        const double offered = erlangs * current;
        current = offered / (n + offered);
    }
    return n;
}

double erlangBTraffic(std::uint32_t circuits, double blocking) {
    if (circuits == 0) {
        return 0.0;
    }
    // Blocking grows with the traffic: bisect between none and more than the circuits carry.
    double low = 0.0;
    double high = circuits + 10.0;
    while (erlangBBlocking(high, circuits) <= blocking) {
        high *= 2;
    }
    while (high - low > 1e-9) {
        const double middle = (low + high) / 2;
        (erlangBBlocking(middle, circuits) <= blocking ? low : high) = middle;
    }
    return low;
}

}  // namespace tallyscope
