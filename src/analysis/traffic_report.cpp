#include "analysis/traffic_report.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <functional>
#include <numeric>
#include <thread>

#include "analysis/erlang_b.h"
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

// The slots of [first, first + count) that carried time, by index from `first` in increasing
// order, with the time: from the parts and steps, walking only the slots calls touched.
using CarriedSlots = std::vector<std::pair<std::size_t, std::int64_t>>;
CarriedSlots slotTimes(const SlotTimes& slots, std::int64_t first, std::size_t count,
                       Milliseconds slotLength) {
    std::vector<std::pair<std::int64_t, CarriedTime>> sorted(slots.begin(), slots.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto last = first + static_cast<std::int64_t>(count);
    CarriedSlots times;
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::int64_t slot = sorted[i].first;
        whole += sorted[i].second.wholeSlotsStep;
        const std::int64_t carried = sorted[i].second.partMs + whole * slotLength;
        if (slot >= first && slot < last && carried > 0) {
            times.emplace_back(static_cast<std::size_t>(slot - first), carried);
        }
        // The slots a call went on through whole, up to the next one touched.
        const std::int64_t next = i + 1 < sorted.size() ? sorted[i + 1].first : last;
        if (whole > 0) {
            for (std::int64_t between = std::max(slot + 1, first); between < std::min(next, last);
                 ++between) {
                times.emplace_back(static_cast<std::size_t>(between - first), whole * slotLength);
            }
        }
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

// The hours' traffic from buckets that divide an hour.
CarriedSlots hoursOfBuckets(const CarriedSlots& buckets, const Period& period,
                            std::int64_t bucketSeconds) {
    CarriedSlots hours;
    for (const auto& [i, carried] : buckets) {
        const std::int64_t bucket = period.firstBucket + static_cast<std::int64_t>(i);
        const auto hour =
            static_cast<std::size_t>(bucket * bucketSeconds / 3600 - period.firstHour);
        if (!hours.empty() && hours.back().first == hour) {
            hours.back().second += carried;
        } else {
            hours.emplace_back(hour, carried);
        }
    }
    return hours;
}

void addBusyHours(GroupReport& report, const CarriedSlots& hours, const Period& period,
                  const std::optional<double>& gos) {
    for (const auto& [i, carried] : hours) {
        if (!report.busyHour || static_cast<double>(carried) / kHourMs > report.busyHourErlangs) {
            report.busyHour = (period.firstHour + static_cast<std::int64_t>(i)) * 3600;
            report.busyHourErlangs = static_cast<double>(carried) / kHourMs;
        }
    }
    // Each clock hour averaged over the days whose hour lies wholly inside the period.
    const auto whollyInside = [&](std::int64_t hour) {
        return hour * kHourMs >= period.fromMs && (hour + 1) * kHourMs <= period.toMs;
    };
    const auto clockHourOf = [](std::int64_t hour) {
        return static_cast<std::size_t>(((hour % 24) + 24) % 24);
    };
    std::int64_t sums[24] = {};
    std::uint32_t days[24] = {};
    for (std::size_t i = 0; i < period.hours; ++i) {
        const std::int64_t hour = period.firstHour + static_cast<std::int64_t>(i);
        days[clockHourOf(hour)] += whollyInside(hour);
    }
    for (const auto& [i, carried] : hours) {
        const std::int64_t hour = period.firstHour + static_cast<std::int64_t>(i);
        if (whollyInside(hour)) {
            sums[clockHourOf(hour)] += carried;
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
    Tally total = group.total;
    for (const auto& [bucket, tally] : group.buckets) {
        total.merge(tally);
    }
    report.total =
        figuresOf(total, group.carriedMs, period.toMs - period.fromMs, options.topCauses);
    CarriedSlots carried;
    const Milliseconds bucketMs = options.bucketSeconds * 1000;
    SweepBuckets sweepBuckets;
    if (bucketMs > 0) {
        sweepBuckets = {period.firstBucket * bucketMs, bucketMs, period.buckets};
    }
    // With many runs (all calls: every group of every thread) counting by second beats a
    // merge of them all.
    std::optional<SweepResult> counted;
    if (runs.size() > 64) {
        counted = sweepPeaksBySecond(runs, sweepBuckets, period.fromMs, period.toMs);
    }
    const SweepResult peaks = counted ? std::move(*counted) : sweepPeaks(runs, sweepBuckets);
    const auto seconds = [](const std::optional<Milliseconds>& at) -> std::optional<LocalSeconds> {
        if (!at) {
            return std::nullopt;
        }
        return *at >= 0 ? *at / 1000 : -((-*at + 999) / 1000);
    };
    report.total.peakCalls = peaks.overall.calls;
    report.total.peakAt = seconds(peaks.overall.at);
    if (bucketMs > 0) {
        carried = slotTimes(group.bucketTimes, period.firstBucket, period.buckets, bucketMs);
        // The buckets to list: every one, or those a call began or went on in.
        std::vector<std::size_t> listed;
        if (everyBucket) {
            listed.resize(period.buckets);
            std::iota(listed.begin(), listed.end(), std::size_t{0});
        } else {
            for (const auto& [i, ms] : carried) {
                listed.push_back(i);
            }
            for (const auto& [bucket, tally] : group.buckets) {
                const std::int64_t i = bucket - period.firstBucket;
                if (i >= 0 && i < static_cast<std::int64_t>(period.buckets)) {
                    listed.push_back(static_cast<std::size_t>(i));
                }
            }
            std::sort(listed.begin(), listed.end());
            listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        }
        const Tally empty;
        auto carriedAt = carried.begin();
        for (std::size_t i : listed) {
            const std::int64_t bucket = period.firstBucket + static_cast<std::int64_t>(i);
            const auto found = group.buckets.find(bucket);
            while (carriedAt != carried.end() && carriedAt->first < i) {
                ++carriedAt;
            }
            const std::int64_t carriedMs =
                carriedAt != carried.end() && carriedAt->first == i ? carriedAt->second : 0;
            TrafficFigures figures = figuresOf(
                found == group.buckets.end() ? empty : found->second, carriedMs,
                overlap(bucket * bucketMs, (bucket + 1) * bucketMs, period), options.topCauses);
            const Peak peak = peaks.bucket(i);
            figures.peakCalls = peak.calls;
            figures.peakAt = seconds(peak.at);
            report.buckets.push_back(std::move(figures));
            report.bucketIndices.push_back(i);
        }
    }
    addBusyHours(report,
                 hoursFromBuckets(options)
                     ? hoursOfBuckets(carried, period, options.bucketSeconds)
                     : slotTimes(group.hourTimes, period.firstHour, period.hours, kHourMs),
                 period, options.gos);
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
    // The sums are spent: freed on all cores rather than by one destructor, group by group.
    std::vector<GroupTally*> spent;
    for (auto& [key, group] : sums.groups()) {
        spent.push_back(&group);
    }
    parallelFor(spent.size(), [&](std::size_t i) { *spent[i] = GroupTally(); });
    return report;
}

}  // namespace tallyscope
