#include "calls/call_extractor.h"

#include <cmath>

#include "calls/call_values.h"
#include "reader/layout_listing.h"
#include "reader/record_decoder.h"

namespace tallyscope {
namespace {

bool has(CallRoleSet set, CallRole role) {
    return (set & roleBit(role)) != 0;
}

}  // namespace

CallRoleSet rolesToDecode(CallRoleSet roles) {
    const CallRoleSet times =
        roleBit(CallRole::Start) | roleBit(CallRole::End) | roleBit(CallRole::Duration);
    if (roles & (times | roleBit(CallRole::Answered))) {
        roles |= times;
    }
    return roles;
}

CallExtractor::CallExtractor(const CatalogueEntry& entry, CallRoleSet roles)
    : entry_(&entry), wanted_(rolesToDecode(roles)), columns_(kCallRoleCount) {
    if (entry.framing == Framing::None) {
        return;
    }
    const Layout& layout = titleLayoutOf(entry);
    for (const ColumnRole& role : layout.meanings().roles) {
        if (role.column >= entry.columnCount()) {
            continue;  // a column the entry's grid does not show
        }
        given_ |= roleBit(role.role);
        if (has(wanted_, role.role)) {
            columns_[static_cast<std::size_t>(role.role)].push_back(
                {role.column, role.part, role.unit, &role});
        }
    }
}

std::string_view CallExtractor::decode(std::uint32_t column, Bytes record,
                                       const DecodeContext& context) {
    text_.clear();
    decodeEntryField(*entry_, record, context, column, text_);
    return text_.view();
}

void CallExtractor::addProblem(Call& call, CallRole role, std::string_view why) {
    if (!call.problems.empty()) {
        call.problems += "; ";
    }
    call.problems += callRoleName(role);
    call.problems += ": ";
    call.problems += why;
}

void CallExtractor::readTime(CallRole role, Bytes record, const DecodeContext& context, Call& call,
                             std::optional<LocalSeconds>& out) {
    const auto& columns = columns_[static_cast<std::size_t>(role)];
    if (columns.empty()) {
        return;
    }
    TimeParts parts;
    bool anyRead = false;
    for (const RoleColumn& c : columns) {
        why_.clear();
        const ValueState state =
            readTimePart(decode(c.column, record, context), c.part, parts, why_);
        if (state == ValueState::Wrong) {
            addProblem(call, role, why_);
            return;
        }
        anyRead = anyRead || state == ValueState::Read;
    }
    if (!anyRead) {
        return;
    }
    why_.clear();
    out = timeFromParts(parts, context.today, why_);
    if (!why_.empty()) {
        addProblem(call, role, why_);
    }
}

void CallExtractor::readDuration(Bytes record, const DecodeContext& context, Call& call) {
    const auto& columns = columns_[static_cast<std::size_t>(CallRole::Duration)];
    double seconds = 0;
    bool anyRead = false;
    for (const RoleColumn& c : columns) {
        double value = 0;
        why_.clear();
        const ValueState state = readCount(decode(c.column, record, context), value, why_);
        if (state == ValueState::Wrong) {
            addProblem(call, CallRole::Duration, why_);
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
    if (anyRead) {
        call.duration = seconds;
    }
}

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
        call.answered = !listed(c.role->failedIf);
    } else {
        double value = 0;
        call.answered = readCount(text, value, why_) == ValueState::Read ? value != 0 : true;
    }
}

void CallExtractor::readFee(Bytes record, const DecodeContext& context, Call& call) {
    const auto& columns = columns_[static_cast<std::size_t>(CallRole::Fee)];
    if (columns.empty()) {
        return;
    }
    double value = 0;
    why_.clear();
    const ValueState state =
        readCount(decode(columns.front().column, record, context), value, why_);
    if (state == ValueState::Wrong) {
        addProblem(call, CallRole::Fee, why_);
    } else if (state == ValueState::Read) {
        call.fee = value * columns.front().unit;
    }
}

void CallExtractor::readText(CallRole role, Bytes record, const DecodeContext& context,
                             std::string& out) {
    const auto& columns = columns_[static_cast<std::size_t>(role)];
    if (!columns.empty()) {
        out.assign(decode(columns.front().column, record, context));
    }
}

void CallExtractor::derive(Call& call) {
    if (!call.end && call.start && call.duration) {
        call.end = *call.start + static_cast<LocalSeconds>(std::llround(*call.duration));
    }
    if (!call.duration && call.start && call.end && *call.end >= *call.start) {
        call.duration = static_cast<double>(*call.end - *call.start);
    }
    if (!call.answered && call.duration) {
        call.answered = *call.duration > 0;
    }
}

void CallExtractor::read(Bytes record, const DecodeContext& context, Call& call) {
    call.clear();
    call.entry = entry_->index;
    if (has(wanted_, CallRole::Start)) {
        readTime(CallRole::Start, record, context, call, call.start);
    }
    if (has(wanted_, CallRole::End)) {
        readTime(CallRole::End, record, context, call, call.end);
    }
    if (has(wanted_, CallRole::Duration)) {
        readDuration(record, context, call);
    }
    if (has(wanted_, CallRole::Answered)) {
        readAnswered(record, context, call);
    }
    if (has(wanted_, CallRole::Fee)) {
        readFee(record, context, call);
    }
    readText(CallRole::Calling, record, context, call.calling);
    readText(CallRole::Called, record, context, call.called);
    readText(CallRole::Dialled, record, context, call.dialled);
    readText(CallRole::Connected, record, context, call.connected);
    readText(CallRole::TrunkIn, record, context, call.trunkIn);
    readText(CallRole::TrunkOut, record, context, call.trunkOut);
    readText(CallRole::Cause, record, context, call.cause);
    readText(CallRole::Sequence, record, context, call.sequence);
    readText(CallRole::CallId, record, context, call.callId);
    derive(call);
}

}  // namespace tallyscope
