// The traffic report as a page for a browser or for paper.
#include <algorithm>
#include <cstdio>

#include "export/report_writers.h"
#include "export/svg_charts.h"

namespace tallyscope {
namespace {

// Embedded in the page, so no separate stylesheet has to travel with it. The class names sub,
// tiles, tile, k and bar are written by the functions below and must be renamed in both places.
// The print rules at the end set smaller type and tighter cells.
constexpr const char* kStyle = R"(
body{font:14px/1.4 system-ui,sans-serif;color:#1d2330;margin:24px auto;max-width:980px;padding:0 16px}
h1{font-size:22px;margin:0 0 4px}h2{font-size:16px;margin:24px 0 8px}
.sub{color:#5a6272;margin:0 0 16px}
.tiles{display:flex;flex-wrap:wrap;gap:8px}
.tile{border:1px solid #d5d9e0;border-radius:6px;padding:8px 12px;min-width:120px}
.tile b{display:block;font-size:20px}.tile span{color:#5a6272;font-size:12px}
.chart{width:100%;height:auto;display:block}
.chart-title{font-size:13px;font-weight:600;fill:#1d2330}
.axis{font-size:10px;fill:#5a6272}.grid{stroke:#e6e9ee;stroke-width:1}
.peak{fill:none;stroke:#c0392b;stroke-width:2}.peak-text{font-size:11px;fill:#c0392b}
table{border-collapse:collapse;width:100%;font-size:12px}
th,td{border-bottom:1px solid #e6e9ee;padding:3px 6px;text-align:right;white-space:nowrap}
th{background:#f3f5f8}th.k,td.k{text-align:left}
.bar{display:inline-block;height:9px;background:#3b6fb6}
section{break-inside:avoid;page-break-inside:avoid}
@page{size:A4;margin:12mm}
@media print{body{margin:0;max-width:none;font-size:11px}.tile b{font-size:16px}
table{font-size:9px}th,td{padding:2px 3px}}
)";

// snprintf keeps at most 63 characters, so a huge value is cut instead of running past the array.
// fixed(12.345, 1) gives 12.3.
std::string fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}
// A missing figure becomes empty text, not 0: appendTile shows it as a dash and the group table as
// a blank cell.
std::string fixed(const std::optional<double>& value, int decimals) {
    return value ? fixed(*value, decimals) : "";
}

// The value and label pass through appendHtmlText, while the markup around them is appended as it
// is. Callers therefore hand over plain text, not HTML.
void appendTile(std::string& page, const std::string& value, std::string_view label) {
    page += "<div class=\"tile\"><b>";
    appendHtmlText(page, value.empty() ? "-" : value);
    page += "</b><span>";
    appendHtmlText(page, label);
    page += "</span></div>";
}

// Cuts the label out of the ISO text by fixed positions: in 2025-03-01T10:15:00 the month starts
// at 5 and the hour at 11. A change to the layout isoDateTime returns would break these cuts.
std::string bucketLabel(const TrafficReport& report, std::size_t bucket) {
    std::string iso = isoDateTime(report.bucketStart(bucket));
    if (report.bucketSeconds >= 86400) {
        return iso.substr(5, 5);  // 03-01
    }
    // Relies on `to` being set whenever `from` is. A period of exactly 86400 seconds still gets
    // the time alone; one second more adds the date.
    if (report.from && *report.to - *report.from > 86400) {
        iso[10] = ' ';
        return iso.substr(5, 11);  // 03-01 10:15, over several days
    }
    return iso.substr(11, 5);  // 10:15
}

void appendTiles(std::string& page, const TrafficReport& report) {
    const GroupReport& all = report.all;
    const TrafficFigures& total = all.total;
    page += "<section><div class=\"tiles\">";
    appendTile(page, std::to_string(total.attempts), "attempts");
    appendTile(page, std::to_string(total.answered), "answered");
    // The unit is added only to a figure that exists. Otherwise the value would be a lone " %",
    // which is not empty, and appendTile would not put its dash.
    appendTile(page, total.asrPercent ? fixed(total.asrPercent, 1) + " %" : "", "ASR");
    appendTile(page, fixed(total.answeredMinutes, 1), "answered minutes");
    appendTile(page, total.acdSeconds ? fixed(total.acdSeconds, 1) + " s" : "", "ACD");
    appendTile(page, fixed(total.erlangs, 3) + " E", "carried traffic");
    appendTile(page, std::to_string(total.peakCalls),
               total.peakAt ? "peak calls, " + isoDateTime(*total.peakAt) : "peak calls");
    // Sixteen characters keep the date and time to the minute, as in 2025-03-01T10:00.
    appendTile(
        page, all.busyHour ? fixed(all.busyHourErlangs, 3) + " E" : "",
        all.busyHour ? "busy hour " + isoDateTime(*all.busyHour).substr(0, 16) : "busy hour");
    if (all.consistentBusyHour) {
        // Hour 9 becomes 09:00, which takes six bytes with its terminator.
        char hour[8];
        std::snprintf(hour, sizeof hour, "%02d:00", *all.consistentBusyHour);
        appendTile(page, fixed(all.consistentBusyHourErlangs, 3) + " E",
                   std::string("consistent busy hour ") + hour + " over " +
                       std::to_string(all.consistentBusyHourDays) + " days");
    }
    // The blocking target is held as a fraction: 0.01 is shown as "1.00 %".
    if (report.gos && all.circuits) {
        appendTile(page, std::to_string(*all.circuits),
                   "circuits at " + fixed(*report.gos * 100, 2) + " % blocking");
    }
    if (total.feeTotal) {
        appendTile(page, fixed(total.feeTotal, 2), "fees");
    }
    page += "</div></section>";
}

// Buckets to draw: past a week of buckets shorter than a day, whole days, so that a bar
// stays wide enough to see.
constexpr std::size_t kMostBars = 7 * 24;

// Draws up to three charts: calls and traffic over time if there are buckets, then the durations.
// Labels, starts and series values grow together, one entry per bar, so an index into one fits the
// others.
void appendCharts(std::string& page, const TrafficReport& report) {
    const GroupReport& all = report.all;
    if (!all.buckets.empty()) {
        // Buckets are merged only when a whole number of them makes a day. With hourly buckets,
        // 168 are still drawn one by one, while 169 are drawn 24 to a bar. Buckets of 7 hours stay
        // separate however many there are, since 86400 is no multiple of 25200.
        const bool byDay = all.buckets.size() > kMostBars && report.bucketSeconds < 86400 &&
                           86400 % report.bucketSeconds == 0;
        const std::size_t perBar =
            byDay ? static_cast<std::size_t>(86400 / report.bucketSeconds) : 1;
        std::vector<std::string> labels;
        std::vector<LocalSeconds> starts;
        ChartSeries attempts{"attempts", "#9db7dd", {}};
        ChartSeries answered{"answered", "#3b6fb6", {}};
        ChartSeries erlangs{"Erlangs", "#2e8b57", {}};
        std::optional<std::size_t> busiest;
        // The last bar takes what is left: 200 hourly buckets make nine bars, the ninth from 8
        // buckets. Days are counted from the first bucket, so bars match calendar days only if
        // that bucket starts at midnight.
        for (std::size_t first = 0; first < all.buckets.size(); first += perBar) {
            const std::size_t last = std::min(all.buckets.size(), first + perBar);
            double tried = 0, got = 0, carried = 0;
            for (std::size_t i = first; i < last; ++i) {
                tried += static_cast<double>(all.buckets[i].attempts);
                got += static_cast<double>(all.buckets[i].answered);
                carried += all.buckets[i].erlangs;
            }
            // The position in all.buckets is used as the bucket number, so the buckets of all
            // calls must run from number 0 without gaps.
            const std::string iso = isoDateTime(report.bucketStart(first));
            labels.push_back(byDay ? iso.substr(5, 5) : bucketLabel(report, first));
            starts.push_back(report.bucketStart(first));
            attempts.values.push_back(tried);
            answered.values.push_back(got);
            // Calls add up over a day, but Erlangs are a mean load and have to be averaged: 24
            // hourly buckets of 2 E make a day of 2 E, not 48. Dividing by last - first rather
            // than perBar keeps a short last bar right.
            erlangs.values.push_back(carried / static_cast<double>(last - first));
            const std::size_t bar = erlangs.values.size() - 1;
            // The strict comparison keeps the earliest of equal peaks. Without any traffic no bar
            // is marked, and the peak text stays empty.
            if (erlangs.values[bar] > 0 &&
                (!busiest || erlangs.values[bar] > erlangs.values[*busiest])) {
                busiest = bar;
            }
        }
        page += byDay ? "<section><h2>Calls per day</h2>" : "<section><h2>Calls per bucket</h2>";
        page += svgBarChart(labels, {attempts, answered}, "attempts and answered");
        page += "</section><section><h2>Traffic</h2>";
        // The peak is that of the drawn bars, so with days it is the highest daily mean and is
        // given by date alone, without a time.
        const std::string peakText =
            busiest ? "peak " + fixed(erlangs.values[*busiest], 3) + " E at " +
                          isoDateTime(starts[*busiest]).substr(0, byDay ? 10 : 16)
                    : "";
        page += svgLineChart(labels, erlangs,
                             byDay ? "carried Erlangs, mean of the day" : "carried Erlangs",
                             busiest, peakText);
        page += "</section>";
    }
    std::vector<std::string> bins;
    ChartSeries calls{"calls", "#3b6fb6", {}};
    // The histogram belongs to the totals, so this chart appears even when the report has no
    // buckets.
    for (std::size_t bin = 0; bin < kDurationBinCount; ++bin) {
        bins.emplace_back(durationBinLabel(bin));
        calls.values.push_back(static_cast<double>(all.total.histogram[bin]));
    }
    page += "<section><h2>Durations</h2>" + svgBarChart(bins, {calls}, "calls by duration") +
            "</section>";
}

void appendCauses(std::string& page, const TrafficReport& report) {
    const TrafficFigures& total = report.all.total;
    // Without causes the whole section is dropped, heading included, instead of showing an empty
    // table.
    if (total.topCauses.empty()) {
        return;
    }
    page +=
        "<section><h2>Top causes</h2><table><tr><th class=\"k\">cause</th><th>calls</th>"
        "<th>share</th><th class=\"k\"></th></tr>";
    for (const CauseShare& cause : total.topCauses) {
        page += "<tr><td class=\"k\">";
        appendHtmlText(page, cause.cause);
        // The bar is two pixels wide per percent: 37.5 % gives 75.0px, and 100 % gives 200.0px.
        page += "</td><td>" + std::to_string(cause.count) + "</td><td>" + fixed(cause.percent, 1) +
                " %</td><td class=\"k\"><span class=\"bar\" style=\"width:" +
                fixed(cause.percent * 2, 1) + "px\"></span></td></tr>";
    }
    page += "</table></section>";
}

// Writes one table with the row of all calls first and then a row per group. Titles and cells are
// listed separately, so a new column needs an entry at the same place in both lists.
void appendGroups(std::string& page, const TrafficReport& report) {
    page += "<section><h2>Per group</h2><table><tr>";
    std::vector<std::string> keys = report.keyNames;
    // Without keys the table still needs a first column to hold the "(all)" cell, so one is made
    // up. It exists only in this local copy; report.keyNames stays empty.
    if (keys.empty()) {
        keys.emplace_back("calls");
    }
    for (const std::string& key : keys) {
        page += "<th class=\"k\">";
        appendHtmlText(page, key);
        page += "</th>";
    }
    for (const char* title : {"attempts", "answered", "ASR %", "minutes", "ACD s", "median s",
                              "p95 s", "Erlangs", "peak", "busy hour", "BH E"}) {
        page += std::string("<th>") + title + "</th>";
    }
    // This title and the circuits cell in each row hang on the same condition; if they differed,
    // rows and header would have different widths.
    if (report.gos) {
        page += "<th>circuits</th>";
    }
    page += "</tr>";
    // For all calls, the first key cell reads "(all)" and the other key cells are blank. For a
    // group, group.key must hold a value for each key name.
    const auto row = [&](const GroupReport& group, bool all) {
        page += "<tr>";
        for (std::size_t i = 0; i < keys.size(); ++i) {
            page += "<td class=\"k\">";
            appendHtmlText(page, all ? (i == 0 ? kAllCallsKey : "") : group.key[i]);
            page += "</td>";
        }
        const TrafficFigures& f = group.total;
        for (const std::string& cell :
             {std::to_string(f.attempts), std::to_string(f.answered), fixed(f.asrPercent, 1),
              fixed(f.answeredMinutes, 1), fixed(f.acdSeconds, 1), fixed(f.medianSeconds, 1),
              fixed(f.p95Seconds, 1), fixed(f.erlangs, 3), std::to_string(f.peakCalls),
              group.busyHour ? isoDateTime(*group.busyHour).substr(0, 16) : std::string(),
              group.busyHour ? fixed(group.busyHourErlangs, 3) : std::string()}) {
            page += "<td>";
            appendHtmlText(page, cell);
            page += "</td>";
        }
        if (report.gos) {
            page += "<td>" + (group.circuits ? std::to_string(*group.circuits) : "") + "</td>";
        }
        page += "</tr>";
    };
    row(report.all, true);
    // Tests the report's own key names, not `keys`, which is not empty by now. Without keys the
    // row of all calls already says everything.
    if (!report.keyNames.empty()) {
        for (const GroupReport& group : report.groups) {
            row(group, false);
        }
    }
    page += "</table></section>";
}

}  // namespace

// Builds the whole page in memory and hands it to the output in a single write, which leaves
// committing to the caller. An empty source is allowed.
void writeReportHtml(const TrafficReport& report, const std::string& source, Output& out) {
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>Traffic report</title><style>";
    page += kStyle;
    page += "</style></head><body><h1>Traffic report</h1><p class=\"sub\">";
    appendHtmlText(page, source);
    if (report.from) {
        // The dot separates source and period, so it is left out when there is no source before
        // it.
        appendHtmlText(page, (source.empty() ? "" : " · ") + isoDateTime(*report.from) + " to " +
                                 isoDateTime(*report.to));
    }
    page += "</p>";
    appendTiles(page, report);
    appendCharts(page, report);
    appendCauses(page, report);
    appendGroups(page, report);
    page += "</body></html>\n";
    out.write(page);
}

}  // namespace tallyscope
