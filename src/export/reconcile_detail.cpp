/*
 * Turns a reconciliation result into rows of text cells. ReconcileDetailRows keeps a cursor of
 * category, side and index: advance() moves it, and next() fills a row from it and masks the cells
 * if asked. listReconcileDetailRows runs the same cursor without filling, so its references come
 * in the order of next(), and fillReconcileDetailRow builds the cells for both. Titles, mask
 * columns and cells share one column order and must change together.
 */
#include "export/reconcile_detail.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

// With onlyMismatches, calls within tolerance are dropped as well as exact matches. The row count
// and advance() both ask here, so that they agree on the rows.
bool wanted(Outcome outcome, bool onlyMismatches) {
    return !onlyMismatches || (outcome != Outcome::Matched && outcome != Outcome::WithinTolerance);
}

// 24 characters hold every 64-bit value; the longest takes 20, sign included.
void appendNumber(CellText& out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// Seconds of a millisecond count, without trailing zeros: "60", "-0.5", "60.125".
void appendSeconds(CellText& out, std::int64_t milliseconds) {
    // The sign goes out first, since -500 / 1000 is 0 and would lose it.
    if (milliseconds < 0) {
        out.push_back('-');
        milliseconds = -milliseconds;
    }
    appendNumber(out, milliseconds / 1000);
    std::int64_t fraction = milliseconds % 1000;
    if (fraction == 0) {
        return;
    }
    char digits[4] = {static_cast<char>('.'), static_cast<char>('0' + fraction / 100),
                      static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10)};
    std::size_t length = 4;
    // Stops in time, as a fraction other than 0 has a digit other than 0: 500 gives ".500", cut to
    // ".5".
    while (digits[length - 1] == '0') {
        --length;
    }
    out.append(digits, length);
}

void appendFee(CellText& out, double fee) {
    char text[40];
    // Rounded to a millionth, so that 0.1 + 0.2 shows as 0.3.
    const double rounded = std::round(fee * 1e6) / 1e6;
    // A rounded -0.0 equals 0 and is replaced, so that a tiny negative difference shows as 0 and
    // not -0.
    const auto end = std::to_chars(text, text + sizeof text, rounded == 0 ? 0.0 : rounded).ptr;
    out.append(text, static_cast<std::size_t>(end - text));
}

// As the calls table writes times: 2025-03-01T10:22:05.
void appendIsoTime(CellText& out, LocalSeconds seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t second = seconds % 86400;
    // Division rounds towards zero, so a time before day 0 is moved back a day: -1 becomes
    // 23:59:59 of day -1.
    if (second < 0) {
        second += 86400;
        --days;
    }
    const CivilDate date = civilFromDays(days);
    char text[48];
    const int length = std::snprintf(
        text, sizeof text, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(date.year),
        date.month, date.day, static_cast<int>(second / 3600), static_cast<int>(second / 60 % 60),
        static_cast<int>(second % 60));
    out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

// The order is that of the cells in fillReconcileDetailRow: two, then seven for each side, three
// differences and the note. The endings matter too, as number columns and masking roles are told
// by them.
const std::vector<std::string> kReconcileDetailTitles = {
    "category",         "side",
    "left_file",        "left_record",
    "left_start",       "left_duration",
    "left_calling",     "left_called",
    "left_fee",         "right_file",
    "right_record",     "right_start",
    "right_duration",   "right_calling",
    "right_called",     "right_fee",
    "start_difference", "duration_difference",
    "fee_difference",   "note",
};

std::vector<MaskColumn> reconcileDetailMaskColumns() {
    std::vector<MaskColumn> columns;
    for (const std::string& title : kReconcileDetailTitles) {
        MaskColumn column;
        column.title = title;
        column.decoding = "text";
        for (const CallRole role : {CallRole::Calling, CallRole::Called}) {
            if (title.ends_with("_" + std::string(callRoleName(role)))) {
                column.roles = roleBit(role);
                column.digits = true;
                column.decoding = "digits";
            }
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

ReconcileDetailRows::ReconcileDetailRows(const ReconcileDetail& detail) : detail_(detail) {
    if (detail.masking) {
        masker_.emplace(*detail.masking, MaskedEncoding::Utf8);
    }
    for (std::size_t i = 0; i < kOutcomeCount; ++i) {
        const auto outcome = static_cast<Outcome>(i);
        if (wanted(outcome, detail.onlyMismatches)) {
            const CategoryTotals& totals = detail.result.totals[i];
            // A pair is one row, so its left count alone is taken; in a category without pairs, 2
            // left and 3 right calls make 5 rows.
            count_ += isPair(outcome) ? totals.calls[0] : totals.calls[0] + totals.calls[1];
        }
    }
}

// Resumes behind the last row: finds the next call with the current outcome on the current side,
// else goes on to the right side or the next category. A side is thus scanned once for each wanted
// category that lists it. After false, category_ is kOutcomeCount and outcome() names no category.
bool ReconcileDetailRows::advance() {
    // The first call must look at index 0 itself, not step past it.
    if (started_) {
        ++index_;
    }
    started_ = true;
    while (category_ < kOutcomeCount) {
        const auto outcome = static_cast<Outcome>(category_);
        // Pairs are listed once, by their left call.
        const int lastSide = isPair(outcome) ? 0 : 1;
        if (wanted(outcome, detail_.onlyMismatches)) {
            const std::vector<CallResult>& results =
                side_ == 0 ? detail_.result.left : detail_.result.right;
            while (index_ < results.size() && results[index_].outcome != outcome) {
                ++index_;
            }
            if (index_ < results.size()) {
                return true;
            }
        }
        index_ = 0;
        if (side_ < lastSide && wanted(outcome, detail_.onlyMismatches)) {
            ++side_;
        } else {
            side_ = 0;
            ++category_;
        }
    }
    return false;
}

bool ReconcileDetailRows::next(Row& row) {
    if (!advance()) {
        return false;
    }
    fill(row);
    if (masker_) {
        masker_->mask(row);
    }
    return true;
}

void ReconcileDetailRows::fill(Row& row) {
    fillReconcileDetailRow(detail_,
                           {static_cast<std::uint32_t>(index_),
                            static_cast<std::uint8_t>(category_), static_cast<std::uint8_t>(side_)},
                           row, scratch_);
}

std::vector<DetailRowRef> listReconcileDetailRows(const ReconcileDetail& detail) {
    ReconcileDetailRows rows(detail);
    std::vector<DetailRowRef> refs;
    refs.reserve(static_cast<std::size_t>(*rows.rowCount()));
    while (rows.advance()) {
        refs.push_back({static_cast<std::uint32_t>(rows.index_),
                        static_cast<std::uint8_t>(rows.category_),
                        static_cast<std::uint8_t>(rows.side_)});
    }
    return refs;
}

// Leaves the cells unmasked; masking is a step of next(). The reference must come from the same
// detail, and one to a pair must name its left call, since the partner is looked up on the right.
void fillReconcileDetailRow(const ReconcileDetail& detail, const DetailRowRef& ref, Row& row,
                            CellText& scratch) {
    const Outcome outcome = static_cast<Outcome>(ref.category);
    const Reconciliation& result = detail.result;
    const StoredCall* calls[2] = {nullptr, nullptr};
    const CallSide* sides[2] = {&detail.left, &detail.right};
    const CallResult& self = (ref.side == 0 ? result.left : result.right)[ref.index];
    calls[ref.side] = &(*sides[ref.side])[ref.index];
    if (isPair(outcome)) {
        calls[1] = &detail.right[self.partner];
    }
    row.clear();
    row.addCell(outcomeName(outcome));
    row.addCell(isPair(outcome) ? "both" : ref.side == 0 ? "left" : "right");
    for (int s = 0; s < 2; ++s) {
        const StoredCall* call = calls[s];
        if (!call) {
            // A side without a call still ends its seven cells, or the later columns would shift.
            for (int c = 0; c < 7; ++c) {
                row.endCell();
            }
            continue;
        }
        const CallSide& from = *sides[s];
        row.addCell(from.fileName(*call));
        appendNumber(row.out(), static_cast<std::int64_t>(call->record));
        row.endCell();
        if (call->hasStart()) {
            appendIsoTime(row.out(), call->start);
        }
        row.endCell();
        if (call->hasDuration()) {
            appendSeconds(row.out(), call->durationMs);
        }
        row.endCell();
        row.addCell(from.calling(*call));
        row.addCell(from.called(*call));
        if (call->hasFee()) {
            appendFee(row.out(), call->fee);
        }
        row.endCell();
    }
    if (calls[0] && calls[1]) {
        // Right minus left, with the clock offset taken off the right: starts of 1000 and 4605
        // with an offset of 3600 differ by 5.
        appendNumber(row.out(), calls[1]->start - result.offset.seconds - calls[0]->start);
        row.endCell();
        // Widened before the subtraction; 60125 ms on the left and 60000 on the right give -0.125.
        appendSeconds(row.out(), std::int64_t{calls[1]->durationMs} - calls[0]->durationMs);
        row.endCell();
        if (calls[0]->hasFee() && calls[1]->hasFee()) {
            appendFee(row.out(), calls[1]->fee - calls[0]->fee);
        }
        row.endCell();
        row.endCell();
        return;
    }
    row.endCell();
    row.endCell();
    row.endCell();
    const CallSide& own = *sides[ref.side];
    // Here partner is an index on the call's own side, unlike that of a pair. The file is named
    // only if it is another one, so a repeat within a file reads "repeats record 12".
    if (outcome == Outcome::Duplicate && self.partner != kNoPartner) {
        const StoredCall& original = own[self.partner];
        scratch.clear();
        scratch.append("repeats ");
        if (original.file != calls[ref.side]->file) {
            scratch.append(own.fileName(original));
            scratch.push_back(' ');
        }
        scratch.append("record ");
        appendNumber(scratch, static_cast<std::int64_t>(original.record));
        row.addCell(scratch.view());
    } else {
        row.addCell(own.note(*calls[ref.side]));
    }
}

}  // namespace tallyscope
