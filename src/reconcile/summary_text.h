// The summary of a reconciliation as the text a terminal shows: what each side held, the
// clock offset, then a table of the categories.
#pragma once

#include <string>
#include <vector>

#include "reconcile/reconcile.h"

namespace tallyscope {

// One row of the summary table, as texts: category, calls, minutes and fees of each side.
struct SummaryRow {
    std::string category;
    std::string leftCalls, rightCalls, leftMinutes, rightMinutes, leftFee, rightFee;
};
// The category rows, then "total".
std::vector<SummaryRow> summaryRows(const Reconciliation& result);
extern const std::vector<std::string> kSummaryTitles;

// "+37 s (estimated from 1200 unambiguous pairs, 1180 within the time tolerance)", "-5 s
// (given)", "0 s (not found: ...)".
std::string describeOffset(const ClockOffset& offset);

// `sideLines` (what each side held, any notes) come first, then the offset and the table, then
// one line of the verdict.
std::string summaryText(const Reconciliation& result, const std::vector<std::string>& sideLines);

// Minutes of a duration in milliseconds with one decimal, fees with two: "1234.5", "0.60".
std::string minutesText(std::int64_t milliseconds);
std::string feeText(double fee);

}  // namespace tallyscope
