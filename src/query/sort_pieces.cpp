/*
 * Sorts entries in place by partitioning them around a sampled pivot and giving each side a share
 * of the threads, until a part has one thread or is shorter than kParallelRun.
 */
#include "query/sort_pieces.h"

#include <thread>

namespace tallyscope::sorting {
void sortInParallel(Entry* first, Entry* last, unsigned threads) {
    const auto size = static_cast<std::size_t>(last - first);
    if (threads <= 1 || size < kParallelRun) {
        std::sort(first, last);
        return;
    }
    // The median of a spread sample as the pivot keeps the halves close to even.
    constexpr std::size_t kSample = 63;
    std::array<Entry, kSample> sample;
    for (std::size_t i = 0; i < kSample; ++i) {
        // For 630000 entries the samples sit at 5000, 15000 and so on up to 625000.
        sample[i] = first[size * i / kSample + size / (2 * kSample)];
    }
    std::nth_element(sample.begin(), sample.begin() + kSample / 2, sample.end());
    const Entry pivot = sample[kSample / 2];
    Entry* middle = std::partition(first, last, [&](const Entry& e) { return e < pivot; });
    std::thread left([=] { sortInParallel(first, middle, threads / 2); });
    // The odd thread goes to this side: 5 split into 2 and 3.
    sortInParallel(middle, last, threads - threads / 2);
    left.join();
}

}  // namespace tallyscope::sorting
