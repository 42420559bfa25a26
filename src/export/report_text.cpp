// The terminal's form of a traffic report: aligned tables of the figures, the busy hours, the
// top causes and the durations.
#include <cstdio>

#include "export/report_writers.h"

namespace tallyscope {
namespace {

// A table whose columns are as wide as their widest cell; numbers right-aligned.
class AlignedTable {
  public:
    // The titles are stored as row 0, and rightAligned needs one entry per title.
    explicit AlignedTable(std::vector<std::string> titles, std::vector<bool> rightAligned)
        : right_(std::move(rightAligned)) {
        rows_.push_back(std::move(titles));
    }
    void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }
    // Runs over the rows twice, because the widths are known only after the last row; nothing is
    // written until then. No row may have more cells than the title row, since its cells index
    // both the widths and the alignments.
    void write(Output& out) const {
        std::vector<std::size_t> widths(rows_[0].size(), 0);
        for (const auto& row : rows_) {
            for (std::size_t c = 0; c < row.size(); ++c) {
                widths[c] = std::max(widths[c], displayWidth(row[c]));
            }
        }
        std::string line;
        for (const auto& row : rows_) {
            line.clear();
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Cannot drop below zero, as the first pass made each width at least that of its
                // widest cell.
                const std::size_t pad = widths[c] - displayWidth(row[c]);
                if (c > 0) {
                    line.append("  ");
                }
                if (right_[c]) {
                    line.append(pad, ' ');
                }
                line.append(row[c]);
                // A left-aligned last column gets no padding, which avoids spaces at the end of
                // the line.
                if (!right_[c] && c + 1 < row.size()) {
                    line.append(pad, ' ');
                }
            }
            line.push_back('\n');
            out.write(line);
        }
    }

  private:
    // Characters, not bytes: UTF-8 continuation bytes take no column.
    static std::size_t displayWidth(const std::string& text) {
        // Adds one for each byte that is not of the form 10xxxxxx. The two bytes 0xC3 0xA9 thus
        // count as one character; counting bytes would make the padding of that row one space
        // short.
        std::size_t width = 0;
        for (char c : text) {
            width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        }
        return width;
    }
    std::vector<std::vector<std::string>> rows_;
    std::vector<bool> right_;
};

std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
// A missing figure leaves its cell blank, so it cannot be taken for a measured 0.
std::string fixed(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "";
}
std::string count(std::uint64_t value) {
    return std::to_string(value);
}

// One cell per key name, or none when the report has no keys. The row of all calls shows "(all)"
// under the first key and blanks under the rest.
std::vector<std::string> keyCells(const TrafficReport& report, const GroupReport& group, bool all) {
    std::vector<std::string> cells;
    for (std::size_t i = 0; i < report.keyNames.size(); ++i) {
        cells.push_back(all ? (i == 0 ? kAllCallsKey : "") : group.key[i]);
    }
    return cells;
}

// Puts all calls first, then the groups if there are keys. The pointers lead into the report
// itself, which lets callers recognize the first entry by comparing its address with &report.all,
// and they are valid only as long as the report.
std::vector<const GroupReport*> groupsOf(const TrafficReport& report) {
    std::vector<const GroupReport*> groups = {&report.all};
    if (!report.keyNames.empty()) {
        for (const GroupReport& group : report.groups) {
            groups.push_back(&group);
        }
    }
    return groups;
}

// Prints each group's total followed by its buckets. Titles, alignments and cells are three lists
// in the same order, so a new figure has to be added to the titles and to the cells in `add`.
void writeFigures(const TrafficReport& report, Output& out) {
    std::vector<std::string> titles = report.keyNames;
    std::vector<bool> right(titles.size(), false);
    if (report.bucketSeconds > 0) {
        titles.emplace_back("bucket");
        right.push_back(false);
    }
    for (const char* title : {"attempts", "answered", "ASR %", "minutes", "ACD s", "median s",
                              "p95 s", "fee", "Erlangs", "peak", "peak at"}) {
        titles.emplace_back(title);
        right.push_back(true);
    }
    // "peak at" holds a time, not a number, so the alignment the loop gave it is taken back.
    right.back() = false;
    AlignedTable table(std::move(titles), std::move(right));
    const auto add = [&](std::vector<std::string> row, const TrafficFigures& f) {
        for (std::string cell :
             {count(f.attempts), count(f.answered), fixed(f.asrPercent, 1),
              fixed(f.answeredMinutes, 1), fixed(f.acdSeconds, 1), fixed(f.medianSeconds, 1),
              fixed(f.p95Seconds, 1), fixed(f.feeTotal, 2), fixed(f.erlangs, 3), count(f.peakCalls),
              f.peakAt ? isoDateTime(*f.peakAt) : ""}) {
            row.push_back(std::move(cell));
        }
        table.add(std::move(row));
    };
    for (const GroupReport* group : groupsOf(report)) {
        std::vector<std::string> key = keyCells(report, *group, group == &report.all);
        std::vector<std::string> row = key;
        // Marks the group's total in the column where its other rows show the start of their
        // bucket. Without buckets the column does not exist and the cell must be left out too.
        if (report.bucketSeconds > 0) {
            row.emplace_back("total");
        }
        add(row, group->total);
        for (std::size_t i = 0; i < group->buckets.size(); ++i) {
            // Starts again from the key cells, since `row` still holds the previous row's bucket
            // cell.
            row = key;
            row.push_back(isoDateTime(report.bucketStart(group->bucketIndices[i])));
            add(row, group->buckets[i]);
        }
    }
    table.write(out);
}

void writeBusyHours(const TrafficReport& report, Output& out) {
    std::vector<std::string> titles = report.keyNames;
    std::vector<bool> right(titles.size(), false);
    for (const char* title : {"busy hour", "Erlangs", "consistent busy hour", "Erlangs", "days"}) {
        titles.emplace_back(title);
        right.push_back(true);
    }
    // The two hour columns hold times and go to the left. They sit at offsets 0 and 2 after the
    // keys: with two keys, columns 2 and 4.
    right[report.keyNames.size()] = false;
    right[report.keyNames.size() + 2] = false;
    // The title carries the blocking target as a percentage, so a fraction of 0.01 reads "circuits
    // at 1.00%". The same condition guards the cell in each row below.
    if (report.gos) {
        titles.push_back("circuits at " + fixed(*report.gos * 100, 2) + "%");
        right.push_back(true);
    }
    AlignedTable table(std::move(titles), std::move(right));
    for (const GroupReport* group : groupsOf(report)) {
        std::vector<std::string> row = keyCells(report, *group, group == &report.all);
        row.push_back(group->busyHour ? isoDateTime(*group->busyHour) : "");
        row.push_back(group->busyHour ? fixed(group->busyHourErlangs, 3) : "");
        // Starts as empty text, so a group without a consistent busy hour gets a blank cell. Hour
        // 9 is printed as 09:00.
        char hour[16] = "";
        if (group->consistentBusyHour) {
            std::snprintf(hour, sizeof hour, "%02d:00", *group->consistentBusyHour);
        }
        row.emplace_back(hour);
        row.push_back(group->consistentBusyHour ? fixed(group->consistentBusyHourErlangs, 3) : "");
        row.push_back(group->consistentBusyHour ? count(group->consistentBusyHourDays) : "");
        if (report.gos) {
            row.push_back(group->circuits ? count(*group->circuits) : "");
        }
        table.add(std::move(row));
    }
    table.write(out);
}

// Covers all calls together, not the single groups. The causes are left out when there are none,
// while the durations are printed in any case, with zeros for empty bins.
void writeCausesAndDurations(const TrafficReport& report, Output& out) {
    const TrafficFigures& all = report.all.total;
    if (!all.topCauses.empty()) {
        out.write("\nTop causes\n");
        AlignedTable causes({"cause", "calls", "share %"}, {false, true, true});
        for (const CauseShare& cause : all.topCauses) {
            causes.add({cause.cause, count(cause.count), fixed(cause.percent, 1)});
        }
        causes.write(out);
    }
    out.write("\nDurations\n");
    AlignedTable durations({"duration", "calls"}, {false, true});
    // The labels and the histogram share the bin number, so each count stands beside its own
    // range.
    for (std::size_t bin = 0; bin < kDurationBinCount; ++bin) {
        durations.add({std::string(durationBinLabel(bin)), count(all.histogram[bin])});
    }
    durations.write(out);
}

}  // namespace

// Writes the period and notes about calls not fully counted, then the tables from figures to
// durations. Each part goes straight to the output, so the order of the calls is the order on
// screen.
void writeReportText(const TrafficReport& report, Output& out) {
    // `to` is read whenever `from` is set, so a report must set both or neither.
    if (report.from) {
        out.write("Period " + isoDateTime(*report.from) + " to " + isoDateTime(*report.to) + "\n");
    } else {
        out.write("No call has a start time.\n");
    }
    // The note needs both conditions: a limited report does not print it, even if some of its
    // calls have no start time.
    if (report.untimedCalls > 0 && !report.limited) {
        out.write(count(report.untimedCalls) +
                  " calls have no start time: they count in the totals, not in the buckets or "
                  "the traffic\n");
    }
    if (report.leftOutCalls > 0) {
        out.write(count(report.leftOutCalls) +
                  " calls did not start in the period and are left out (the traffic of those in "
                  "progress in it counts)\n");
    }
    out.write("\n");
    writeFigures(report, out);
    out.write("\nBusy hours\n");
    writeBusyHours(report, out);
    writeCausesAndDurations(report, out);
}

}  // namespace tallyscope
