/*
 * Turns the merged sums of all threads into the finished report, and parses the bucket length it
 * is built with. makeTrafficReport() copies the options and counters, fixes the period from the
 * given limits or the calls' own span, then works out the figures of all calls and of each group.
 * The interval runs are sorted in place before that, because from then on several threads read the
 * sums at once. Groups come out of a hash map in no useful order, so sorting them by key is the
 * last step.
 */
#include "analysis/traffic_report.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

#include "analysis/group_report.h"
#include "analysis/parallel_for.h"
#include "analysis/traffic_accumulator.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

constexpr std::int64_t kDaySeconds = 86'400;
constexpr Milliseconds kHourMs = 3'600'000;
// A report lists every bucket of its period for every group: a stray date decades away would
// otherwise ask for millions of rows.
constexpr std::int64_t kMostBuckets = 200'000;
// Five years of 366 days, or 43,920 hours. It holds without buckets too, since periodOf() counts
// hours either way.
constexpr std::int64_t kMostHours = 24 * 366 * 5;

// The remainder of a negative value is negative in C++, so step is added before the second %. With
// -1 and 60: -1, then 59, so the result is -60 and not 0. Moments before 1970 depend on it. The
// step must be positive.
std::int64_t floorTo(std::int64_t value, std::int64_t step) {
    const std::int64_t rest = ((value % step) + step) % step;
    return value - rest;
}
// A multiple of step stays as it is; with a step of 60, 61 gives 120.
std::int64_t ceilTo(std::int64_t value, std::int64_t step) {
    const std::int64_t floor = floorTo(value, step);
    return floor == value ? value : floor + step;
}

std::string dateTimeText(LocalSeconds seconds) {
    CellText text;
    appendDateTime(text, seconds);
    return std::string(text.view());
}

// Numbers in numeric order, then texts in byte order.
bool keyLess(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // Expects b to hold at least as many values as a.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool aNumber = !a[i].empty() && std::all_of(a[i].begin(), a[i].end(), ::isdigit);
        const bool bNumber = !b[i].empty() && std::all_of(b[i].begin(), b[i].end(), ::isdigit);
        if (aNumber != bNumber) {
            return aNumber;
        }
        // Comparing lengths first orders digits by value without converting them, so no number is
        // too long: 9 goes before 10.
        if (aNumber && a[i].size() != b[i].size()) {
            return a[i].size() < b[i].size();
        }
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// Needs at least one call with a time unless both limits are given, as it reads earliest() and
// latest() unchecked.
Period periodOf(const TrafficAccumulator& sums) {
    const ReportOptions& options = sums.options();
    Period period;
    // Buckets up to a day divide it, so whole days begin and end on bucket bounds; longer buckets
    // need their own length as the step.
    const std::int64_t step =
        options.bucketSeconds > kDaySeconds ? options.bucketSeconds : kDaySeconds;
    // For example, an earliest moment of 90,000,500 ms with a step of a day becomes 90,000 s, then
    // 86,400 s, so the period starts at 86,400,000 ms.
    period.fromMs = options.from ? *options.from * 1000
                                 : floorTo(floorTo(*sums.earliest(), 1000) / 1000, step) * 1000;
    period.toMs = options.to ? *options.to * 1000 : ceilTo(*sums.latest(), step * 1000);
    // A single moment exactly at midnight rounds to itself both ways, and a given limit can lie
    // beyond the calls. One step keeps the period from being empty.
    if (period.toMs <= period.fromMs) {
        period.toMs = period.fromMs + step * 1000;
    }
    // Hours cut by either end count whole: 00:30 to 02:15 spans 3 hours.
    const std::int64_t spanHours =
        ceilTo(period.toMs, kHourMs) / kHourMs - floorTo(period.fromMs, kHourMs) / kHourMs;
    std::int64_t spanBuckets = 0;
    if (options.bucketSeconds > 0) {
        const Milliseconds bucketMs = options.bucketSeconds * 1000;
        period.firstBucket = floorTo(period.fromMs, bucketMs) / bucketMs;
        spanBuckets = ceilTo(period.toMs, bucketMs) / bucketMs - period.firstBucket;
    }
    // Checked before the counts are handed on, so nothing is sized by them yet.
    if (spanHours > kMostHours || spanBuckets > kMostBuckets) {
        throw ReportError("the calls span " + dateTimeText(period.fromMs / 1000) + " to " +
                          dateTimeText(period.toMs / 1000) +
                          ", too long a time for one report: give --from and --to");
    }
    period.firstHour = floorTo(period.fromMs, kHourMs) / kHourMs;
    period.hours = static_cast<std::size_t>(spanHours);
    period.buckets = static_cast<std::size_t>(spanBuckets);
    return period;
}

void sortRuns(std::vector<CallIntervals*>& runs) {
    // Largest first, so that no thread is left with a big one at the end.
    std::sort(runs.begin(), runs.end(), [](const CallIntervals* a, const CallIntervals* b) {
        return a->calls() > b->calls();
    });
    // Each index sorts a different run, so the threads share no data.
    parallelFor(runs.size(), [&](std::size_t i) { runs[i]->sort(); });
}

}  // namespace

// Relies on bucketIndices being ascending and parallel to buckets. With indices 2, 5 and 9, asking
// for 5 gives buckets[1]; asking for 6 lands on 9 and gives nullptr.
const TrafficFigures* GroupReport::bucket(std::size_t index) const {
    const auto found = std::lower_bound(bucketIndices.begin(), bucketIndices.end(), index);
    if (found == bucketIndices.end() || *found != index) {
        return nullptr;
    }
    return &buckets[static_cast<std::size_t>(found - bucketIndices.begin())];
}

std::int64_t parseBucketLength(const std::string& text) {
    std::int64_t count = 0;
    const char* end = text.data() + text.size();
    const auto [unit, error] = std::from_chars(text.data(), end, count);
    std::int64_t scale = 0;
    // Exactly one character must follow the number: "15" and "15min" both leave scale at 0, as
    // does a number that does not fit.
    if (error == std::errc() && unit + 1 == end) {
        scale = *unit == 's'   ? 1
                : *unit == 'm' ? 60
                : *unit == 'h' ? 3600
                : *unit == 'd' ? kDaySeconds
                               : 0;
    }
    const std::int64_t seconds = count * scale;
    // The tests for zero come first, since seconds is a divisor below. 45m is 2,700 s and divides
    // a day 32 times; 7m leaves 300 s over and is refused, as is 36h. The cap of 366 is on the
    // number as written, so 720s has to be given as 12m.
    if (scale == 0 || count <= 0 || count > 366 ||
        (seconds < kDaySeconds ? kDaySeconds % seconds : seconds % kDaySeconds) != 0) {
        throw ReportError("--every '" + text +
                          "': give a length such as 15m, 1h or 1d that divides a day or is "
                          "whole days");
    }
    return seconds;
}

TrafficReport makeTrafficReport(TrafficAccumulator&& sums,
                                const std::vector<std::string>& fileNames) {
    const ReportOptions& options = sums.options();
    TrafficReport report;
    for (const ReportKey& key : options.keys) {
        report.keyNames.push_back(key.name);
    }
    report.bucketSeconds = options.bucketSeconds;
    report.gos = options.gos;
    report.untimedCalls = sums.untimedCalls();
    report.leftOutCalls = sums.leftOutCalls();
    report.limited = options.from.has_value() || options.to.has_value();
    Period period;
    // Without a timed call the period keeps its defaults and the report's from and to stay empty.
    if (sums.earliest()) {
        period = periodOf(sums);
        report.from = period.fromMs / 1000;
        report.to = period.toMs / 1000;
        report.firstBucket = period.firstBucket * options.bucketSeconds;
    }
    std::vector<CallIntervals*> runs;
    for (auto& [key, group] : sums.groups()) {
        for (CallIntervals& run : group.intervals) {
            runs.push_back(&run);
        }
    }
    sortRuns(runs);

    // A list of pointers gives parallelFor() an index for each group; the map must not change
    // while they are in use.
    std::vector<std::pair<const std::string*, const GroupTally*>> groups;
    for (const auto& [key, group] : sums.groups()) {
        groups.emplace_back(&key, &group);
    }
    report.groups.resize(groups.size());
    // All calls first, bucket by bucket on all cores, then the groups on all cores: each only
    // reads the sums.
    std::vector<const GroupTally*> groupSums;
    for (const auto& [key, group] : groups) {
        groupSums.push_back(group);
    }
    // The peak of all calls needs every group's runs together, as the groups may peak at different
    // times.
    const std::vector<const CallIntervals*> allRuns(runs.begin(), runs.end());
    report.all = reportGroup(sumOfGroups(groupSums), allRuns, period, options, true, true);
    parallelFor(groups.size(), [&](std::size_t i) {
        const auto& [key, group] = groups[i];
        std::vector<const CallIntervals*> groupRuns;
        for (const CallIntervals& run : group->intervals) {
            groupRuns.push_back(&run);
        }
        // The vector already has its full size, so each thread fills its own element without a
        // lock.
        GroupReport& groupReport = report.groups[i];
        groupReport = reportGroup(*group, groupRuns, period, options, false);
        groupReport.key = splitGroupKey(*key, options.keys.size());
        for (std::size_t k = 0; k < options.keys.size(); ++k) {
            std::size_t file = 0;
            const std::string& value = groupReport.key[k];
            // A file index without a path in fileNames stays in the key as its number.
            if (options.keys[k].kind == ReportKey::Kind::File &&
                std::from_chars(value.data(), value.data() + value.size(), file).ec ==
                    std::errc() &&
                file < fileNames.size()) {
                groupReport.key[k] = fileNames[file];
            }
        }
    });
    // Runs after the paths are filled in, so files are ordered by path and not by index.
    std::sort(report.groups.begin(), report.groups.end(),
              [](const GroupReport& a, const GroupReport& b) { return keyLess(a.key, b.key); });
    return report;
}

}  // namespace tallyscope
