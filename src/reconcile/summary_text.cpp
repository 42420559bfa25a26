/*
 * Writes the summary of a reconciliation as plain text. summaryText() puts the given side lines
 * first, then the clock offset in words, then the table built from summaryRows(), and ends with
 * the number of differences. Numbers become text before the table is laid out, so column widths
 * are measured on exactly what is printed.
 */
#include "reconcile/summary_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tallyscope {
namespace {

std::string number(std::uint64_t value) {
    return std::to_string(value);
}

}  // namespace

// The titles stand in the order in which summaryText() lists a row's fields. The widths are sized
// by them, so a new column has to be added in both places.
const std::vector<std::string> kSummaryTitles = {
    "category", "left calls", "right calls", "left min", "right min", "left fee", "right fee"};

std::string minutesText(std::int64_t milliseconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(milliseconds) / 60000.0);
    return text;
}

std::string feeText(double fee) {
    char text[48];
    // Amounts closer to zero than 0.005 print as zero, which keeps a sum such as -0.001 from
    // showing as "-0.00".
    std::snprintf(text, sizeof text, "%.2f", std::abs(fee) < 0.005 ? 0.0 : fee);
    return text;
}

std::vector<SummaryRow> summaryRows(const Reconciliation& result) {
    std::vector<SummaryRow> rows;
    // Summed from the raw values and rounded once: two categories of 2400 ms each show 0.0
    // minutes, while their total of 4800 ms shows 0.1.
    CategoryTotals all;
    for (std::size_t i = 0; i < kOutcomeCount; ++i) {
        const CategoryTotals& t = result.totals[i];
        rows.push_back({std::string(outcomeLabel(static_cast<Outcome>(i))), number(t.calls[0]),
                        number(t.calls[1]), minutesText(t.durationMs[0]),
                        minutesText(t.durationMs[1]), feeText(t.fee[0]), feeText(t.fee[1])});
        for (int side = 0; side < 2; ++side) {
            all.calls[side] += t.calls[side];
            all.durationMs[side] += t.durationMs[side];
            all.fee[side] += t.fee[side];
        }
    }
    rows.push_back({"total", number(all.calls[0]), number(all.calls[1]),
                    minutesText(all.durationMs[0]), minutesText(all.durationMs[1]),
                    feeText(all.fee[0]), feeText(all.fee[1])});
    return rows;
}

std::string describeOffset(const ClockOffset& offset) {
    // Negative numbers bring their own sign; zero reads "+0 s".
    std::string text = (offset.seconds >= 0 ? "+" : "") + std::to_string(offset.seconds) + " s";
    if (!offset.estimated) {
        return text + " (given)";
    }
    // Tested before found, since without pairs nothing can be found and this reason is the more
    // exact one.
    if (offset.pairs == 0) {
        return text + " (not found: no key has exactly one call on each side)";
    }
    if (!offset.found) {
        return text + " (not found: " + number(offset.agreeing) + " of " + number(offset.pairs) +
               " unambiguous pairs agree on one; give --clock-offset)";
    }
    return text + " (estimated from " + number(offset.pairs) + " unambiguous pairs, " +
           number(offset.agreeing) + " within the time tolerance of it)";
}

std::string summaryText(const Reconciliation& result, const std::vector<std::string>& sideLines) {
    std::string out;
    for (const std::string& line : sideLines) {
        out += line + "\n";
    }
    out += "clock offset of the right side: " + describeOffset(result.offset) + "\n\n";
    std::vector<std::vector<std::string>> table = {kSummaryTitles};
    for (const SummaryRow& row : summaryRows(result)) {
        table.push_back({row.category, row.leftCalls, row.rightCalls, row.leftMinutes,
                         row.rightMinutes, row.leftFee, row.rightFee});
    }
    std::vector<std::size_t> widths(kSummaryTitles.size(), 0);
    for (const auto& row : table) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            widths[c] = std::max(widths[c], row[c].size());
        }
    }
    for (const auto& row : table) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot go below zero, as the width is the largest size in this column, title
            // included.
            const std::size_t pad = widths[c] - row[c].size();
            if (c == 0) {
                line += row[c] + std::string(pad, ' ');
            } else {
                line += "  " + std::string(pad, ' ') + row[c];  // numbers align right
            }
        }
        out += line + "\n";
    }
    // Example: 3 fee mismatches, 2 calls only on the left and 1 duplicate on the right make 3 + 2
    // + 1 = 6 differences.
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < kOutcomeCount; ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (outcome == Outcome::Matched || outcome == Outcome::WithinTolerance) {
            continue;
        }
        // A pair is one difference, however many sides it has.
        differing += isPair(outcome) ? result.totals[i].calls[0]
                                     : result.totals[i].calls[0] + result.totals[i].calls[1];
    }
    out += "\n";
    out += differing == 0 ? std::string("all calls matched\n")
                          : number(differing) + (differing == 1 ? " difference" : " differences") +
                                " to look at\n";
    return out;
}

}  // namespace tallyscope
