// The long way of reading a call's roles, for what the planned steps do not read: each role
// through its columns, whole times or their parts, and the problems of values that do not read.
#include <cmath>

#include "calls/call_extractor.h"
#include "calls/call_values.h"
#include "formatters/gbk.h"

namespace tallyscope {
namespace {

// A message that quotes a text record's GBK characters, in UTF-8.
std::string utf8(std::string_view gbk) {
    std::string text;
    appendGbkAsUtf8(gbk, text);
    return text;
}

}  // namespace

// Appends the role's name and the reason to the text of problems, so several roles can each report
// one. The separator goes in only when something is already there: the first problem stands alone
// and a second follows after "; ".
void CallExtractor::addProblem(Call& call, CallRole role, std::string_view why) {
    if (!call.problems.empty()) {
        call.problems += "; ";
    }
    call.problems += callRoleName(role);
    call.problems += ": ";
    call.problems += why;
}

// Gathers the parts of all the role's columns into one TimeParts and lets timeFromParts make the
// moment, so a date column and a time column complete each other. Each column is tried as packed
// digits, then through readDirectTime, then as decoded text. With no columns, or with all of them
// unset, `out` is left as it came and no problem is noted.
void CallExtractor::readTime(CallRole role, Bytes record, const DecodeContext& context, Call& call,
                             std::optional<LocalSeconds>& out) {
    const auto& columns = columns_[static_cast<std::size_t>(role)];
    if (columns.empty()) {
        return;
    }
    TimeParts parts;
    bool anyRead = false;
    for (const RoleColumn& c : columns) {
        if (c.packedDigits) {
            std::uint8_t digits[16];
            std::size_t count = 0;
            const PackedValue packed = packedDigits(c, record, digits, count);
            // An unset column adds no parts, but the columns after it are still read.
            if (packed == PackedValue::Unset) {
                continue;
            }
            // Digits that packedTimeParts refuses, and packed values of the kind Other, fall
            // through to the ways below, where the text reader can name what is wrong.
            if (packed == PackedValue::Digits && packedTimeParts(digits, count, parts)) {
                anyRead = true;
                continue;
            }
        }
        bool read = false;
        // A true result means the column needs no text reading. It may have given the whole
        // moment, which ends the role, or a part, or nothing, which `read` tells apart.
        if (readDirectTime(c, record, context, parts, out, read)) {
            if (out) {
                return;  // a whole time in seconds
            }
            anyRead = anyRead || read;
            continue;
        }
        why_.clear();
        const ValueState state =
            readTimePart(decode(c.column, record, context), c.part, parts, why_);
        // One wrong value ends the role, so no time is made from the remaining parts. The reason
        // quotes the cell, so for a free-text column it is turned into UTF-8 before it joins the
        // problems.
        if (state == ValueState::Wrong) {
            addProblem(call, role, c.freeText ? utf8(why_) : why_);
            call.freeText = call.freeText || c.freeText;
            return;
        }
        anyRead = anyRead || state == ValueState::Read;
    }
    if (!anyRead) {
        return;
    }
    // The reason, not `out`, decides whether there is a problem: timeFromParts also returns
    // nothing for a date that is merely unset, and then leaves the reason empty. A reason left
    // from before would be reported as a problem here.
    why_.clear();
    out = timeFromParts(parts, context.today, why_);
    if (!why_.empty()) {
        addProblem(call, role, why_);
    }
}

// Adds up the role's columns in seconds, each scaled by its part and its unit: hours 1, minutes 2
// and a plain 5 with unit 1 give 3600 + 120 + 5 = 3725. Unset columns are passed over, while one
// wrong value drops the whole sum and leaves the duration as it was.
void CallExtractor::readDuration(Bytes record, const DecodeContext& context, Call& call) {
    const auto& columns = columns_[static_cast<std::size_t>(CallRole::Duration)];
    double seconds = 0;
    bool anyRead = false;
    for (const RoleColumn& c : columns) {
        double value = 0;
        why_.clear();
        ValueState state = ValueState::Unset;
        std::uint8_t digits[16];
        std::size_t count = 0;
        const PackedValue packed =
            c.packedDigits ? packedDigits(c, record, digits, count) : PackedValue::Other;
        if (packed == PackedValue::Unset) {
            continue;
        }
        if (packed == PackedValue::Digits) {
            value = static_cast<double>(packedNumber(digits, count));
            state = ValueState::Read;
        } else if (c.direct != Direct::None) {
            // No bytes for the field leaves the state Unset, so the column counts neither as zero
            // nor as a problem.
            const Bytes bytes = fieldIn(c, record);
            if (!bytes.empty()) {
                value = directCount(c, bytes, context);
                state = ValueState::Read;
            }
        } else {
            state = readCount(decode(c.column, record, context), value, why_);
        }
        if (state == ValueState::Wrong) {
            addProblem(call, CallRole::Duration, c.freeText ? utf8(why_) : why_);
            call.freeText = call.freeText || c.freeText;
            return;
        }
        if (state == ValueState::Read) {
            anyRead = true;
            const double scale = c.part == RolePart::Hours     ? 3600
                                 : c.part == RolePart::Minutes ? 60
                                                               : 1;
            seconds += value * scale * c.unit;
        }
    }
    // Keeps a duration of 0 that was read apart from one that was not given.
    if (anyRead) {
        call.duration = seconds;
    }
}

// Decides from the first column only. A list of answered values goes before a list of failed ones;
// with neither, the text is taken as a number.
void CallExtractor::readAnswered(Bytes record, const DecodeContext& context, Call& call) {
    const auto& columns = columns_[static_cast<std::size_t>(CallRole::Answered)];
    if (columns.empty()) {
        return;
    }
    const RoleColumn& c = columns.front();
    std::string_view text = decode(c.column, record, context);
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return;  // unset: the duration tells
    }
    // Compares whole texts exactly, upper and lower case apart, after the spaces at both ends are
    // gone.
    auto listed = [&](const std::vector<std::string>& values) {
        for (const std::string& value : values) {
            if (value == text) {
                return true;
            }
        }
        return false;
    };
    if (!c.role->answeredIf.empty()) {
        call.answered = listed(c.role->answeredIf);
    } else if (!c.role->failedIf.empty()) {
        // With only a failed list, a text that is not on it counts as answered.
        call.answered = !listed(c.role->failedIf);
    } else {
        double value = 0;
        // "0" gives false and "1" gives true; a text that is no number, or only filler, gives
        // true. The reason readCount may leave is not reported.
        call.answered = readCount(text, value, why_) == ValueState::Read ? value != 0 : true;
    }
}

// Reads the first column only and multiplies it by the column's unit. An unset packed value
// matches neither branch below, so the state stays Unset and the fee is not touched.
void CallExtractor::readFee(Bytes record, const DecodeContext& context, Call& call) {
    const auto& columns = columns_[static_cast<std::size_t>(CallRole::Fee)];
    if (columns.empty()) {
        return;
    }
    double value = 0;
    why_.clear();
    ValueState state = ValueState::Unset;
    std::uint8_t digits[16];
    std::size_t count = 0;
    const RoleColumn& c = columns.front();
    const PackedValue packed =
        c.packedDigits ? packedDigits(c, record, digits, count) : PackedValue::Other;
    if (packed == PackedValue::Digits) {
        value = static_cast<double>(packedNumber(digits, count));
        state = ValueState::Read;
    } else if (packed == PackedValue::Other) {
        state = readCount(decode(c.column, record, context), value, why_);
    }
    if (state == ValueState::Wrong) {
        addProblem(call, CallRole::Fee, c.freeText ? utf8(why_) : why_);
        call.freeText = call.freeText || c.freeText;
    } else if (state == ValueState::Read) {
        call.fee = value * columns.front().unit;
    }
}

// Writes the first column's text into `out`, replacing what was there; with no columns `out` is
// not touched. Free text goes through decode, because its characters need converting.
void CallExtractor::readText(CallRole role, Bytes record, const DecodeContext& context, Call& call,
                             std::string& out) {
    const auto& columns = columns_[static_cast<std::size_t>(role)];
    if (columns.empty()) {
        return;
    }
    const RoleColumn& c = columns.front();
    if (fieldsKnown_ && !c.freeText) {
        // Digits, hex and numbers: written from the bytes, without a cell text in between.
        const Field* field =
            fieldLayout_ ? shownField(*fieldLayout_, c.column, fieldBytes_) : nullptr;
        // Without a layout or a field to show for this record, the text is empty rather than that
        // of an earlier record.
        if (!field) {
            out.clear();
            return;
        }
        // When the field cannot be written this way, the decoded text below is used instead.
        if (writeFieldText(*field, fieldBytes_, context.networkOrder, out)) {
            return;
        }
    }
    const std::string_view text = decode(c.column, record, context);
    out.clear();
    if (c.freeText && !text.empty()) {
        // The characters of a text record are GBK; a call holds UTF-8, as every output does.
        appendGbkAsUtf8(text, out);
        call.freeText = true;
    } else {
        out.assign(text);
    }
}

}  // namespace tallyscope
