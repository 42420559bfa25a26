#include "analysis/traffic_report.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <thread>

#include "analysis/erlang_b.h"
#include "analysis/traffic_accumulator.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

constexpr std::int64_t kDaySeconds = 86'400;
constexpr Milliseconds kHourMs = 3'600'000;
// A report lists every bucket of its period for every group: a stray date decades away would
// otherwise ask for millions of rows.
constexpr std::int64_t kMostBuckets = 200'000;
constexpr std::int64_t kMostHours = 24 * 366 * 5;

std::int64_t floorTo(std::int64_t value, std::int64_t step) {
    const std::int64_t rest = ((value % step) + step) % step;
    return value - rest;
}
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
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool aNumber = !a[i].empty() && std::all_of(a[i].begin(), a[i].end(), ::isdigit);
        const bool bNumber = !b[i].empty() && std::all_of(b[i].begin(), b[i].end(), ::isdigit);
        if (aNumber != bNumber) {
            return aNumber;
        }
        if (aNumber && a[i].size() != b[i].size()) {
            return a[i].size() < b[i].size();
        }
        if (a[i] != b[i]) {
            return a[i] < b[i];
        }
    }
    return false;
}

// The time each slot of [first, first + count) carried, from the parts and steps.
std::vector<std::int64_t> slotTimes(const SlotTimes& slots, std::int64_t first, std::size_t count,
                                    Milliseconds slotLength) {
    std::vector<std::int64_t> times(count, 0);
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = slots.find(first + static_cast<std::int64_t>(i));
        if (found != slots.end()) {
            whole += found->second.wholeSlotsStep;
            times[i] = found->second.partMs;
        }
        times[i] += whole * slotLength;
    }
    return times;
}

TrafficFigures figuresOf(const Tally& tally, std::int64_t carriedMs, Milliseconds lengthMs,
                         std::size_t topCauses) {
    TrafficFigures figures;
    figures.attempts = tally.attempts;
    figures.answered = tally.answered;
    if (tally.attempts > 0) {
        figures.asrPercent =
            100.0 * static_cast<double>(tally.answered) / static_cast<double>(tally.attempts);
    }
    figures.answeredMinutes = tally.answeredSeconds / 60.0;
    if (tally.durations.count() > 0) {
        figures.acdSeconds = tally.answeredSeconds / static_cast<double>(tally.durations.count());
    }
    const std::vector<std::optional<double>> quantiles = tally.durations.quantiles({0.5, 0.95});
    figures.medianSeconds = quantiles[0];
    figures.p95Seconds = quantiles[1];
    if (tally.feeCalls > 0) {
        figures.feeTotal = tally.fee;
    }
    if (lengthMs > 0) {
        figures.erlangs = static_cast<double>(carriedMs) / static_cast<double>(lengthMs);
    }
    figures.histogram = tally.histogram;
    std::vector<std::pair<std::string, std::uint64_t>> causes = tally.causes.all();
    std::sort(causes.begin(), causes.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    causes.resize(std::min(causes.size(), topCauses));
    for (auto& [cause, count] : causes) {
        figures.topCauses.push_back(
            {std::move(cause), count,
             100.0 * static_cast<double>(count) / static_cast<double>(tally.attempts)});
    }
    return figures;
}

struct Period {
    Milliseconds fromMs = 0, toMs = 0;
    std::int64_t firstBucket = 0;  // in buckets since 1970
    std::size_t buckets = 0;
    std::int64_t firstHour = 0;  // in hours since 1970
    std::size_t hours = 0;
};

Milliseconds overlap(Milliseconds from, Milliseconds to, const Period& period) {
    return std::max<Milliseconds>(0, std::min(to, period.toMs) - std::max(from, period.fromMs));
}

void addBusyHours(GroupReport& report, const GroupTally& group, const Period& period,
                  const std::optional<double>& gos) {
    const std::vector<std::int64_t> hours =
        slotTimes(group.hourTimes, period.firstHour, period.hours, kHourMs);
    for (std::size_t i = 0; i < hours.size(); ++i) {
        if (hours[i] > 0 && (!report.busyHour ||
                             static_cast<double>(hours[i]) / kHourMs > report.busyHourErlangs)) {
            report.busyHour = (period.firstHour + static_cast<std::int64_t>(i)) * 3600;
            report.busyHourErlangs = static_cast<double>(hours[i]) / kHourMs;
        }
    }
    // Each clock hour averaged over the days whose hour lies wholly inside the period.
    std::int64_t sums[24] = {};
    std::uint32_t days[24] = {};
    for (std::size_t i = 0; i < hours.size(); ++i) {
        const std::int64_t hour = period.firstHour + static_cast<std::int64_t>(i);
        if (hour * kHourMs >= period.fromMs && (hour + 1) * kHourMs <= period.toMs) {
            const auto clockHour = static_cast<std::size_t>(((hour % 24) + 24) % 24);
            sums[clockHour] += hours[i];
            ++days[clockHour];
        }
    }
    for (int clockHour = 0; clockHour < 24; ++clockHour) {
        if (days[clockHour] == 0 || sums[clockHour] == 0) {
            continue;
        }
        const double erlangs = static_cast<double>(sums[clockHour]) / kHourMs / days[clockHour];
        if (!report.consistentBusyHour || erlangs > report.consistentBusyHourErlangs) {
            report.consistentBusyHour = clockHour;
            report.consistentBusyHourErlangs = erlangs;
            report.consistentBusyHourDays = days[clockHour];
        }
    }
    if (gos) {
        report.circuits = erlangBCircuits(report.consistentBusyHourErlangs, *gos);
    }
}

// The figures of one group (or of all calls, the groups' sums), its runs of calls sorted.
GroupReport reportGroup(const GroupTally& group, const std::vector<const CallIntervals*>& runs,
                        const Period& period, const ReportOptions& options, bool everyBucket) {
    GroupReport report;
    report.total =
        figuresOf(group.total, group.carriedMs, period.toMs - period.fromMs, options.topCauses);
    const Milliseconds bucketMs = options.bucketSeconds * 1000;
    SweepBuckets sweepBuckets;
    if (bucketMs > 0) {
        sweepBuckets = {period.firstBucket * bucketMs, bucketMs, period.buckets};
    }
    const SweepResult peaks = sweepPeaks(runs, sweepBuckets);
    const auto seconds = [](const std::optional<Milliseconds>& at) -> std::optional<LocalSeconds> {
        if (!at) {
            return std::nullopt;
        }
        return *at >= 0 ? *at / 1000 : -((-*at + 999) / 1000);
    };
    report.total.peakCalls = peaks.overall.calls;
    report.total.peakAt = seconds(peaks.overall.at);
    if (bucketMs > 0) {
        const std::vector<std::int64_t> carried =
            slotTimes(group.bucketTimes, period.firstBucket, period.buckets, bucketMs);
        const Tally empty;
        for (std::size_t i = 0; i < period.buckets; ++i) {
            const std::int64_t bucket = period.firstBucket + static_cast<std::int64_t>(i);
            const auto found = group.buckets.find(bucket);
            if (!everyBucket && found == group.buckets.end() && carried[i] == 0) {
                continue;  // nothing began or went on in it
            }
            TrafficFigures figures = figuresOf(
                found == group.buckets.end() ? empty : found->second, carried[i],
                overlap(bucket * bucketMs, (bucket + 1) * bucketMs, period), options.topCauses);
            figures.peakCalls = peaks.buckets[i].calls;
            figures.peakAt = seconds(peaks.buckets[i].at);
            report.buckets.push_back(std::move(figures));
            report.bucketIndices.push_back(i);
        }
    }
    addBusyHours(report, group, period, options.gos);
    return report;
}

Period periodOf(const TrafficAccumulator& sums) {
    const ReportOptions& options = sums.options();
    Period period;
    const std::int64_t step =
        options.bucketSeconds > kDaySeconds ? options.bucketSeconds : kDaySeconds;
    period.fromMs = options.from ? *options.from * 1000
                                 : floorTo(floorTo(*sums.earliest(), 1000) / 1000, step) * 1000;
    period.toMs = options.to ? *options.to * 1000 : ceilTo(*sums.latest(), step * 1000);
    if (period.toMs <= period.fromMs) {
        period.toMs = period.fromMs + step * 1000;
    }
    const std::int64_t spanHours =
        ceilTo(period.toMs, kHourMs) / kHourMs - floorTo(period.fromMs, kHourMs) / kHourMs;
    std::int64_t spanBuckets = 0;
    if (options.bucketSeconds > 0) {
        const Milliseconds bucketMs = options.bucketSeconds * 1000;
        period.firstBucket = floorTo(period.fromMs, bucketMs) / bucketMs;
        spanBuckets = ceilTo(period.toMs, bucketMs) / bucketMs - period.firstBucket;
    }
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

// Runs work(i) for every i below `count` on all cores, each index taken by the next free
// thread.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), count);
    std::vector<std::jthread> pool;
    for (std::size_t i = 1; i < threads; ++i) {
        pool.emplace_back(worker);
    }
    worker();
}

void sortRuns(std::vector<CallIntervals*>& runs) {
    // Largest first, so that no thread is left with a big one at the end.
    std::sort(runs.begin(), runs.end(), [](const CallIntervals* a, const CallIntervals* b) {
        return a->calls() > b->calls();
    });
    parallelFor(runs.size(), [&](std::size_t i) { runs[i]->sort(); });
}

}  // namespace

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
    if (error == std::errc() && unit + 1 == end) {
        scale = *unit == 's'   ? 1
                : *unit == 'm' ? 60
                : *unit == 'h' ? 3600
                : *unit == 'd' ? kDaySeconds
                               : 0;
    }
    const std::int64_t seconds = count * scale;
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

    std::vector<std::pair<const std::string*, const GroupTally*>> groups;
    for (const auto& [key, group] : sums.groups()) {
        groups.emplace_back(&key, &group);
    }
    report.groups.resize(groups.size());
    // The groups on all cores, all calls together beside them: each only reads the sums.
    parallelFor(groups.size() + 1, [&](std::size_t i) {
        if (i == 0) {
            GroupTally all;
            for (const auto& [key, group] : groups) {
                all.mergeSums(*group);
            }
            const std::vector<const CallIntervals*> allRuns(runs.begin(), runs.end());
            report.all = reportGroup(all, allRuns, period, options, true);
            return;
        }
        const auto& [key, group] = groups[i - 1];
        std::vector<const CallIntervals*> groupRuns;
        for (const CallIntervals& run : group->intervals) {
            groupRuns.push_back(&run);
        }
        GroupReport& groupReport = report.groups[i - 1];
        groupReport = reportGroup(*group, groupRuns, period, options, false);
        groupReport.key = splitGroupKey(*key, options.keys.size());
        for (std::size_t k = 0; k < options.keys.size(); ++k) {
            std::size_t file = 0;
            const std::string& value = groupReport.key[k];
            if (options.keys[k].kind == ReportKey::Kind::File &&
                std::from_chars(value.data(), value.data() + value.size(), file).ec ==
                    std::errc() &&
                file < fileNames.size()) {
                groupReport.key[k] = fileNames[file];
            }
        }
    });
    std::sort(report.groups.begin(), report.groups.end(),
              [](const GroupReport& a, const GroupReport& b) { return keyLess(a.key, b.key); });
    return report;
}

}  // namespace tallyscope
