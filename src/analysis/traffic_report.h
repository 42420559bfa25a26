// What a set of calls amounts to, per group and per time bucket: attempts, answered, ASR,
// minutes, ACD, duration quantiles, fees, carried Erlangs, peak simultaneous calls, busy hours,
// the circuits the traffic needs, the top causes and the duration histogram.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/duration_counts.h"
#include "analysis/report_keys.h"
#include "calls/call.h"

namespace tallyscope {

struct ReportOptions {
    std::vector<ReportKey> keys;       // none: one group of all calls
    std::int64_t bucketSeconds = 0;    // 0: no time buckets
    std::optional<LocalSeconds> from;  // calls that start before it are left out
    std::optional<LocalSeconds> to;    // calls that start at or after it are left out
    std::optional<double> gos;         // a blocking probability for Erlang B, such as 0.01
    std::size_t topCauses = 10;
};

// A bad --every, --from or --to, or a span of time too long to report on.
class ReportError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// "15m", "1h", "1d", "30s": the length of a bucket in seconds. A bucket divides a day, or is a
// whole number of days, so that buckets begin at the same clock times every day.
std::int64_t parseBucketLength(const std::string& text);

struct CauseShare {
    std::string cause;
    std::uint64_t count = 0;
    double percent = 0;  // of the attempts
};

struct TrafficFigures {
    std::uint64_t attempts = 0;  // calls that started in the period (or bucket)
    std::uint64_t answered = 0;
    std::optional<double> asrPercent;  // answered / attempts
    double answeredMinutes = 0;
    std::optional<double> acdSeconds;     // mean duration of the answered calls
    std::optional<double> medianSeconds;  // of the answered calls' durations
    std::optional<double> p95Seconds;
    std::optional<double> feeTotal;  // empty when no call had a fee
    // The time answered calls were in progress inside the period, over its length: a call
    // that spans buckets counts in each for its share.
    double erlangs = 0;
    std::uint64_t peakCalls = 0;  // simultaneous calls in progress
    std::optional<LocalSeconds> peakAt;
    DurationHistogram histogram{};  // of the attempts; an attempt without a duration counts as 0
    std::vector<CauseShare> topCauses;
};

struct GroupReport {
    std::vector<std::string> key;  // one value per report key; files by their path
    TrafficFigures total;
    // The clock hour (date and hour) with the most traffic.
    std::optional<LocalSeconds> busyHour;
    double busyHourErlangs = 0;
    // The time-consistent busy hour: the clock hour whose traffic, averaged over every day of
    // the period (days with no calls count as nothing carried), is the highest.
    std::optional<int> consistentBusyHour;  // 0 to 23
    double consistentBusyHourErlangs = 0;
    std::uint32_t consistentBusyHourDays = 0;  // days averaged over
    // Erlang B circuits for the time-consistent busy hour's traffic at the grade of service.
    std::optional<std::uint32_t> circuits;
    // In time order: for all calls every bucket of the period; for a group the buckets in
    // which a call of it began or was in progress, so that many groups over a long period
    // give rows for what happened, not for every hour of every group.
    std::vector<TrafficFigures> buckets;
    std::vector<std::size_t> bucketIndices;  // of each, for TrafficReport::bucketStart

    // The figures of bucket `index`; nullptr when nothing happened in it.
    const TrafficFigures* bucket(std::size_t index) const;
};

struct TrafficReport {
    std::vector<std::string> keyNames;
    std::int64_t bucketSeconds = 0;
    // [from, to): as given, or else the whole days (or buckets) the calls' times cover; empty
    // when no call has a time.
    std::optional<LocalSeconds> from, to;
    std::optional<double> gos;
    GroupReport all;                  // every call
    std::vector<GroupReport> groups;  // by key, numbers in numeric order
    // Calls without a start: counted in the groups' totals (not in buckets or traffic) when
    // no --from or --to is given, left out otherwise.
    std::uint64_t untimedCalls = 0;
    std::uint64_t leftOutCalls = 0;  // outside --from/--to, or untimed with them
    bool limited = false;            // --from or --to was given

    // Buckets begin at multiples of their length from midnight; the first holds `from`.
    LocalSeconds firstBucket = 0;
    LocalSeconds bucketStart(std::size_t bucket) const {
        return firstBucket + bucketSeconds * static_cast<LocalSeconds>(bucket);
    }
};

}  // namespace tallyscope
