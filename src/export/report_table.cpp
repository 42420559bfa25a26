/*
 * Flattens a traffic report into one table of typed cells. reportTable first lists the groups and
 * works out where the rows of each begin, then sizes the table once and lets several threads fill
 * it, each group within its own rows. The column titles are set up by the builder's constructor
 * and the cells by addRow, and the two must keep the same order and conditions. A figure that does
 * not exist becomes an Empty cell, so writers can tell it from zero.
 */
#include "export/report_table.h"

#include "analysis/parallel_for.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

ReportCell number(double value) {
    return {ReportCell::Kind::Number, {}, value};
}
ReportCell number(const std::optional<double>& value) {
    return value ? number(*value) : ReportCell{};
}
ReportCell text(std::string value) {
    return {ReportCell::Kind::Text, std::move(value), 0};
}
ReportCell timeCell(const std::optional<LocalSeconds>& value) {
    return value ? text(isoDateTime(*value)) : ReportCell{};
}

// Used in a fixed order: construct, setRows, addGroup for each group, then take, which moves the
// table out and so ends the builder's use. It holds a reference to the report, which must outlive
// it.
class TableBuilder {
  public:
    explicit TableBuilder(const TrafficReport& report) : report_(report) {
        for (const std::string& key : report.keyNames) {
            table_.columns.push_back(key);
        }
        if (report.bucketSeconds > 0) {
            table_.columns.push_back("bucket");
        }
        for (const char* name :
             {"attempts", "answered", "asr_percent", "answered_minutes", "acd_seconds",
              "median_seconds", "p95_seconds", "fee_total", "erlangs", "peak_calls", "peak_at",
              "busy_hour", "busy_hour_erlangs", "consistent_busy_hour",
              "consistent_busy_hour_erlangs"}) {
            table_.columns.emplace_back(name);
        }
        if (report.gos) {
            table_.columns.emplace_back("circuits");
        }
        // Each cause takes three columns, such as cause_1, cause_1_count and cause_1_percent, so
        // three causes make nine.
        for (std::size_t i = 1; i <= kTableCauses; ++i) {
            const std::string cause = "cause_" + std::to_string(i);
            table_.columns.push_back(cause);
            table_.columns.push_back(cause + "_count");
            table_.columns.push_back(cause + "_percent");
        }
        for (std::size_t bin = 0; bin < kDurationBinCount; ++bin) {
            table_.columns.push_back("calls_" + std::string(durationBinName(bin)));
        }
    }

    // The rows of `group` from `firstRow` on, which the table already holds empty: groups may
    // be added on several threads at once.
    void addGroup(const GroupReport& group, bool all, std::size_t firstRow) {
        // The key cells are built once and copied into each row of the group, so that bucket rows
        // can be read on their own.
        std::vector<ReportCell> key;
        for (std::size_t i = 0; i < report_.keyNames.size(); ++i) {
            key.push_back(all ? (i == 0 ? text(kAllCallsKey) : ReportCell{}) : text(group.key[i]));
        }
        // The total comes first, with an empty bucket cell. Passing the group lets addRow fill in
        // the busy hours and circuits; bucket rows pass null and leave those cells empty.
        addRow(table_.rows[firstRow], key, {}, group.total, &group);
        // Bucket i goes to firstRow + 1 + i: with firstRow 5, the first bucket lands in row 6.
        // bucketIndices runs parallel to buckets and gives the number from which the start time is
        // worked out.
        for (std::size_t i = 0; i < group.buckets.size(); ++i) {
            addRow(table_.rows[firstRow + 1 + i], key,
                   timeCell(report_.bucketStart(group.bucketIndices[i])), group.buckets[i],
                   nullptr);
        }
    }

    // Must be done before any addGroup starts, as resizing may move the rows other threads write
    // to.
    void setRows(std::size_t rows) { table_.rows.resize(rows); }
    ReportTable take() { return std::move(table_); }

  private:
    void addRow(std::vector<ReportCell>& row, const std::vector<ReportCell>& key, ReportCell bucket,
                const TrafficFigures& figures, const GroupReport* group) {
        row.reserve(table_.columns.size());
        row.insert(row.end(), key.begin(), key.end());
        // The cell is added only if the constructor added the "bucket" column; otherwise all later
        // cells would shift by one.
        if (report_.bucketSeconds > 0) {
            row.push_back(std::move(bucket));
        }
        row.push_back(number(static_cast<double>(figures.attempts)));
        row.push_back(number(static_cast<double>(figures.answered)));
        row.push_back(number(figures.asrPercent));
        row.push_back(number(figures.answeredMinutes));
        row.push_back(number(figures.acdSeconds));
        row.push_back(number(figures.medianSeconds));
        row.push_back(number(figures.p95Seconds));
        row.push_back(number(figures.feeTotal));
        row.push_back(number(figures.erlangs));
        row.push_back(number(static_cast<double>(figures.peakCalls)));
        row.push_back(timeCell(figures.peakAt));
        // Busy hours are a group's, over the whole period.
        const bool busy = group != nullptr && group->busyHour.has_value();
        row.push_back(busy ? timeCell(group->busyHour) : ReportCell{});
        row.push_back(busy ? number(group->busyHourErlangs) : ReportCell{});
        const bool consistent = group != nullptr && group->consistentBusyHour.has_value();
        row.push_back(consistent ? number(*group->consistentBusyHour) : ReportCell{});
        row.push_back(consistent ? number(group->consistentBusyHourErlangs) : ReportCell{});
        if (report_.gos) {
            row.push_back(group != nullptr && group->circuits ? number(*group->circuits)
                                                              : ReportCell{});
        }
        // Missing causes are filled up with empty cells, three for each, so that the histogram
        // stays under its own titles: a row with one cause gets six. Causes past the third are not
        // shown.
        for (std::size_t i = 0; i < kTableCauses; ++i) {
            if (i < figures.topCauses.size()) {
                const CauseShare& cause = figures.topCauses[i];
                row.push_back(text(cause.cause));
                row.push_back(number(static_cast<double>(cause.count)));
                row.push_back(number(cause.percent));
            } else {
                row.insert(row.end(), 3, ReportCell{});
            }
        }
        // The histogram must have kDurationBinCount entries to match the calls_ columns.
        for (std::uint64_t count : figures.histogram) {
            row.push_back(number(static_cast<double>(count)));
        }
    }

    const TrafficReport& report_;
    ReportTable table_;
};

}  // namespace

std::string isoDateTime(LocalSeconds seconds) {
    CellText out;
    appendDateTime(out, seconds);
    std::string result = out.str();
    // Turns the space between date and time into a T; text without a space at that position is
    // returned unchanged.
    if (result.size() > 10 && result[10] == ' ') {
        result[10] = 'T';
    }
    return result;
}

ReportTable reportTable(const TrafficReport& report) {
    TableBuilder builder(report);
    // Without keys the one group is all calls.
    std::vector<const GroupReport*> groups = {&report.all};
    if (!report.keyNames.empty()) {
        for (const GroupReport& group : report.groups) {
            groups.push_back(&group);
        }
    }
    std::vector<std::size_t> firstRows;
    std::size_t rows = 0;
    // Each group needs one row for its total and one per bucket. If all calls have 24 buckets and
    // the next group has 3, they start at rows 0 and 25, and the table has 29 rows.
    for (const GroupReport* group : groups) {
        firstRows.push_back(rows);
        rows += 1 + group->buckets.size();
    }
    builder.setRows(rows);
    // Index 0 is report.all, put first above. The row ranges do not overlap, so the calls need no
    // lock.
    parallelFor(groups.size(),
                [&](std::size_t i) { builder.addGroup(*groups[i], i == 0, firstRows[i]); });
    return builder.take();
}

}  // namespace tallyscope
