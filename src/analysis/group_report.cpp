/*
 * Turns the raw sums of a group into the figures of a report: rates, quantiles, peaks, traffic per
 * bucket and busy hours. reportGroup adds the bucket tallies to the group's own total, so the two
 * must hold different calls. Peaks come from a sweep over the call intervals, while traffic comes
 * from the carried time per slot, which slotTimes expands from its compact form. sumOfGroups
 * builds the tally of all groups together, which can then be reported like any single group. Slots
 * and hours are numbered absolutely in the tallies and relative to the period's first one in the
 * lists made here.
 */
#include "analysis/group_report.h"

#include <algorithm>
#include <numeric>

#include "analysis/erlang_b.h"
#include "analysis/parallel_for.h"

namespace tallyscope {
namespace {

constexpr Milliseconds kHourMs = 3'600'000;

// The slots of [first, first + count) that carried time, by index from `first` in increasing
// order, with the time: from the parts and steps, walking only the slots calls touched.
using CarriedSlots = std::vector<std::pair<std::size_t, std::int64_t>>;
CarriedSlots slotTimes(const SlotTimes& slots, std::int64_t first, std::size_t count,
                       Milliseconds slotLength) {
    // Each entry holds the time of calls that cover the slot in part, and the change in the number
    // of calls that cover slots whole, so a running sum needs the entries in order. With slots of
    // 1000 ms, the entries 0: part 500, 1: step +1, 3: step -1 and part 200 give 500, 1000, 1000,
    // 200, as for one call from 500 to 3200.
    std::vector<std::pair<std::int64_t, CarriedTime>> sorted(slots.begin(), slots.end());
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto last = first + static_cast<std::int64_t>(count);
    CarriedSlots times;
    std::int64_t whole = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::int64_t slot = sorted[i].first;
        // Steps before `first` are summed as well, though their slots are not listed; without them
        // a call already going on when the range begins would be lost.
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
    // Divides by the number of durations counted, not by the answered calls, so the mean has the
    // same n as the quantiles below.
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
    // Equal counts are ordered by cause, so the list and the place where it is cut do not depend
    // on the order in which the causes arrive.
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

// The part of a bucket that lies in the period, 0 when they do not meet. A period from 10:20
// leaves 40 minutes of the bucket 10:00 to 11:00, and its erlangs are taken over those 40 minutes.
Milliseconds overlap(Milliseconds from, Milliseconds to, const Period& period) {
    return std::max<Milliseconds>(0, std::min(to, period.toMs) - std::max(from, period.fromMs));
}

// The hours' traffic from buckets that divide an hour.
CarriedSlots hoursOfBuckets(const CarriedSlots& buckets, const Period& period,
                            std::int64_t bucketSeconds) {
    // The buckets come in increasing order, so those of one hour are neighbours and comparing with
    // the last hour is enough. With buckets of 900 s, buckets 4 to 7 all give hour 1.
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
    // The strict comparison keeps the earliest of equally busy hours. The time is divided by a
    // full hour even where the period cuts the hour, so a short piece of an hour is not scaled up.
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
    // The remainder of a negative hour is negative, hence the second step: hour -1 gives -1, then
    // 23.
    const auto clockHourOf = [](std::int64_t hour) {
        return static_cast<std::size_t>(((hour % 24) + 24) % 24);
    };
    std::int64_t sums[24] = {};
    std::uint32_t days[24] = {};
    // Days are counted over the period's hours and not over the list of carried ones, so a day
    // without traffic in that hour lowers the mean: 2 E on one day of four makes 0.5 E.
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
    // Clock hours with no whole hour in the period are passed over, which also avoids a division
    // by zero; if none qualifies, the consistent busy hour stays unset.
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
    // Circuits are sized for the averaged busy hour, not the single busiest one. With traffic
    // present, a grade of service outside (0, 1) makes erlangBCircuits throw.
    if (gos) {
        report.circuits = erlangBCircuits(report.consistentBusyHourErlangs, *gos);
    }
}

}  // namespace

GroupTally sumOfGroups(const std::vector<const GroupTally*>& groups) {
    GroupTally all;
    std::vector<std::int64_t> buckets;
    for (const GroupTally* group : groups) {
        all.total.merge(group->total);
        all.carriedMs += group->carriedMs;
        // Parts and steps can simply be added slot by slot: the running sum in slotTimes then
        // gives the sum of the groups' times.
        for (SlotTimes* slots : {&all.bucketTimes, &all.hourTimes}) {
            for (const auto& [slot, time] :
                 slots == &all.bucketTimes ? group->bucketTimes : group->hourTimes) {
                CarriedTime& mine = (*slots)[slot];
                mine.partMs += time.partMs;
                mine.wholeSlotsStep += time.wholeSlotsStep;
            }
        }
        for (const auto& [bucket, tally] : group->buckets) {
            buckets.push_back(bucket);
        }
    }
    std::sort(buckets.begin(), buckets.end());
    buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
    // The entries are created here on one thread, because inserting into the map from the workers
    // would be a race. The pointers need a map whose elements stay in place while others are
    // inserted.
    std::vector<Tally*> tallies;
    for (std::int64_t bucket : buckets) {
        tallies.push_back(&all.buckets[bucket]);
    }
    // Each bucket adds the groups' in the same order as one thread would.
    parallelFor(buckets.size(), [&](std::size_t i) {
        for (const GroupTally* group : groups) {
            const auto found = group->buckets.find(buckets[i]);
            if (found != group->buckets.end()) {
                tallies[i]->merge(found->second);
            }
        }
        // Settled while still on the worker, so that later quantile reads of the bucket need no
        // sort.
        tallies[i]->durations.settle();
    });
    return all;
}

GroupReport reportGroup(const GroupTally& group, const std::vector<const CallIntervals*>& runs,
                        const Period& period, const ReportOptions& options, bool everyBucket,
                        bool onAllCores) {
    GroupReport report;
    Tally total = group.total;
    // The durations are gathered apart from the other counts and merged in one go as sorted lists;
    // the result replaces what the copied total held.
    std::vector<const DurationCounts*> durations = {&group.total.durations};
    for (const auto& [bucket, tally] : group.buckets) {
        total.mergeCounts(tally);
        durations.push_back(&tally.durations);
    }
    total.durations = DurationCounts::sum(durations, onAllCores);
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
    // The merging sweep serves when there are few runs, and also when counting by second gave
    // nothing, for instance because a start is not on a whole second. It needs the runs sorted.
    const SweepResult peaks = counted ? std::move(*counted) : sweepPeaks(runs, sweepBuckets);
    // Rounds down on both sides of zero, where plain division would round a negative moment up:
    // 1500 ms gives 1 and -1500 ms gives -2.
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
            // A bucket can have a tally but no carried time, so both sources are needed; one found
            // in both is listed once after the sort and unique.
            for (const auto& [bucket, tally] : group.buckets) {
                const std::int64_t i = bucket - period.firstBucket;
                if (i >= 0 && i < static_cast<std::int64_t>(period.buckets)) {
                    listed.push_back(static_cast<std::size_t>(i));
                }
            }
            std::sort(listed.begin(), listed.end());
            listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
        }
        // Stands for listed buckets without a tally. The sums keep pointers to it, so it must live
        // until the figures are made.
        const Tally empty;
        std::vector<std::pair<const Tally*, std::int64_t>> sums;  // of each bucket listed
        auto carriedAt = carried.begin();
        for (std::size_t i : listed) {
            const auto found =
                group.buckets.find(period.firstBucket + static_cast<std::int64_t>(i));
            // Both lists increase, so one forward pass pairs them and carriedAt never goes back.
            while (carriedAt != carried.end() && carriedAt->first < i) {
                ++carriedAt;
            }
            sums.emplace_back(
                found == group.buckets.end() ? &empty : &found->second,
                carriedAt != carried.end() && carriedAt->first == i ? carriedAt->second : 0);
        }
        report.buckets.resize(listed.size());
        // Each k writes only its own element of report.buckets, sized above, and otherwise reads
        // shared data, so the order of the calls does not matter.
        const auto figuresOfBucket = [&](std::size_t k) {
            const std::size_t i = listed[k];
            const std::int64_t bucket = period.firstBucket + static_cast<std::int64_t>(i);
            TrafficFigures& figures = report.buckets[k];
            figures = figuresOf(*sums[k].first, sums[k].second,
                                overlap(bucket * bucketMs, (bucket + 1) * bucketMs, period),
                                options.topCauses);
            // The sweep's buckets begin at the period's first one, so i is the same index here as
            // in the carried times.
            const Peak peak = peaks.bucket(i);
            figures.peakCalls = peak.calls;
            figures.peakAt = seconds(peak.at);
        };
        if (onAllCores) {
            parallelFor(listed.size(), figuresOfBucket);
        } else {
            for (std::size_t k = 0; k < listed.size(); ++k) {
                figuresOfBucket(k);
            }
        }
        // Runs in step with report.buckets: entry k tells which bucket of the period the figures
        // at k belong to.
        report.bucketIndices = listed;
    }
    addBusyHours(report,
                 hoursFromBuckets(options)
                     ? hoursOfBuckets(carried, period, options.bucketSeconds)
                     : slotTimes(group.hourTimes, period.firstHour, period.hours, kHourMs),
                 period, options.gos);
    return report;
}

}  // namespace tallyscope
