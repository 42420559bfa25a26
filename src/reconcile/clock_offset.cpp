#include <algorithm>

#include "reconcile/reconcile.h"

namespace tallyscope {

ClockOffset estimateClockOffset(std::vector<std::int64_t> differences,
                                std::int64_t toleranceSeconds) {
    ClockOffset offset;
    offset.estimated = true;
    offset.pairs = differences.size();
    if (differences.empty()) {
        return offset;
    }
    std::sort(differences.begin(), differences.end());
    // The most frequent difference; of equally frequent ones the nearest to zero.
    std::int64_t mode = differences.front();
    std::size_t best = 0;
    for (std::size_t i = 0; i < differences.size();) {
        std::size_t j = i;
        while (j < differences.size() && differences[j] == differences[i]) {
            ++j;
        }
        const std::size_t run = j - i;
        const auto magnitude = [](std::int64_t v) { return v < 0 ? -v : v; };
        if (run > best || (run == best && magnitude(differences[i]) < magnitude(mode))) {
            best = run;
            mode = differences[i];
        }
        i = j;
    }
    // Jitter spreads the true offset over neighbouring seconds, so the mode alone may sit a
    // second off it; the median of its neighbourhood does not.
    const auto first =
        std::lower_bound(differences.begin(), differences.end(), mode - toleranceSeconds);
    const auto last =
        std::upper_bound(differences.begin(), differences.end(), mode + toleranceSeconds);
    const std::size_t agreeing = static_cast<std::size_t>(last - first);
    offset.agreeing = agreeing;
    offset.found = agreeing >= 3 && agreeing * 2 >= differences.size();
    if (offset.found) {
        offset.seconds = *(first + static_cast<std::ptrdiff_t>((agreeing - 1) / 2));
    }
    return offset;
}

}  // namespace tallyscope
