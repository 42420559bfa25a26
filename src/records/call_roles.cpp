/*
 * Translates between the role words of layout files and their enum values, and finds which columns
 * of a layout hold a role. parseRoleWord() judges one word by itself, while roleProblem() judges
 * all columns of one role together and picks the column to blame. The second relies on the first:
 * it expects only pairs of role and part that parseRoleWord() lets through.
 */
#include "records/call_roles.h"

#include <array>
#include <charconv>

namespace tallyscope {
namespace {

// In the order of CallRole, whose values are the indexes. A new role needs its name at the
// matching position and a higher kCallRoleCount.
constexpr std::array<std::string_view, kCallRoleCount> kRoleNames = {
    "start",    "end",       "duration", "calling",  "called", "dialled",  "connected",
    "trunk_in", "trunk_out", "cause",    "answered", "fee",    "sequence", "call_id",
};

// In the order of RolePart; the empty first entry is Whole.
constexpr std::array<std::string_view, 12> kPartNames = {
    "",     "date",   "time",   "year",  "month",   "day",
    "hour", "minute", "second", "hours", "minutes", "seconds",
};

bool isTimeRole(CallRole role) {
    return role == CallRole::Start || role == CallRole::End;
}

// Relies on the enum order: Date to Second stand together, and the three counts of a duration
// follow them.
bool isDatePart(RolePart part) {
    return part >= RolePart::Date && part <= RolePart::Second;
}

bool isDurationPart(RolePart part) {
    return part >= RolePart::Hours;
}

}  // namespace

std::string_view callRoleName(CallRole role) {
    return kRoleNames[static_cast<std::size_t>(role)];
}

std::optional<CallRole> findCallRole(std::string_view name) {
    for (std::size_t i = 0; i < kRoleNames.size(); ++i) {
        if (kRoleNames[i] == name) {
            return static_cast<CallRole>(i);
        }
    }
    return std::nullopt;
}

std::string_view rolePartName(RolePart part) {
    return kPartNames[static_cast<std::size_t>(part)];
}

std::optional<RoleWord> parseRoleWord(std::string_view word) {
    const std::size_t dot = word.find('.');
    const auto role = findCallRole(word.substr(0, dot));
    if (!role) {
        return std::nullopt;
    }
    if (dot == std::string_view::npos) {
        return RoleWord{*role, RolePart::Whole};
    }
    const std::string_view partName = word.substr(dot + 1);
    // Starts at 1 to leave out the empty name of Whole, so "start." with nothing after the dot is
    // refused.
    for (std::size_t i = 1; i < kPartNames.size(); ++i) {
        if (kPartNames[i] != partName) {
            continue;
        }
        const auto part = static_cast<RolePart>(i);
        // "start.month" finds part 4 and passes. "duration.hour" and "start.hours" name parts that
        // exist but belong to the other kind of role, and end in nullopt.
        if ((isTimeRole(*role) && isDatePart(part)) ||
            (*role == CallRole::Duration && isDurationPart(part))) {
            return RoleWord{*role, part};
        }
    }
    return std::nullopt;
}

std::string roleWordText(CallRole role, RolePart part) {
    std::string text(callRoleName(role));
    if (part != RolePart::Whole) {
        text += '.';
        text += rolePartName(part);
    }
    return text;
}

// The pointers lead into `roles` and go stale when that vector changes.
std::vector<const ColumnRole*> ColumnMeanings::columnsOf(CallRole role) const {
    std::vector<const ColumnRole*> columns;
    for (const ColumnRole& r : roles) {
        if (r.role == role) {
            columns.push_back(&r);
        }
    }
    return columns;
}

bool ColumnMeanings::hasRole(CallRole role) const {
    for (const ColumnRole& r : roles) {
        if (r.role == role) {
            return true;
        }
    }
    return false;
}

// The first entry wins when a column has more than one.
const ColumnRole* ColumnMeanings::roleOf(std::size_t column) const {
    for (const ColumnRole& r : roles) {
        if (r.column == column) {
            return &r;
        }
    }
    return nullptr;
}

// Sorts the role's columns into one slot per part, then tests for clashes before missing partners.
// `column` is written only when a problem is returned.
std::string roleProblem(const ColumnMeanings& meanings, CallRole role, std::uint32_t& column) {
    std::array<const ColumnRole*, kPartNames.size()> byPart{};
    for (const ColumnRole& r : meanings.roles) {
        if (r.role != role) {
            continue;
        }
        const ColumnRole*& slot = byPart[static_cast<std::size_t>(r.part)];
        if (slot) {
            column = r.column;
            return "role '" + roleWordText(role, r.part) + "' given twice (also column " +
                   std::to_string(slot->column) + ")";
        }
        slot = &r;
    }
    auto has = [&](RolePart part) { return byPart[static_cast<std::size_t>(part)] != nullptr; };
    // Reads through the slot, so it may be called only for a part that is present.
    auto blame = [&](RolePart part) { column = byPart[static_cast<std::size_t>(part)]->column; };
    auto name = [&](RolePart part) { return "'" + roleWordText(role, part) + "'"; };
    const ColumnRole* anyPart = nullptr;
    RolePart firstPart = RolePart::Whole;
    for (std::size_t i = 1; i < byPart.size(); ++i) {
        // Picks the part in the lowest column, whatever its place in the enum, as the one to blame
        // beside a whole.
        if (byPart[i] && (!anyPart || byPart[i]->column < anyPart->column)) {
            anyPart = byPart[i];
            firstPart = static_cast<RolePart>(i);
        }
    }
    if (!anyPart) {
        return {};
    }
    if (has(RolePart::Whole)) {
        blame(firstPart);
        return "role " + name(firstPart) + " given beside the whole " + name(RolePart::Whole);
    }
    // The hours, minutes and seconds of a duration may come in any mix, so nothing more is asked
    // of them.
    if (!isTimeRole(role)) {
        return {};
    }
    // Tested before the pairs below, so a year beside a date is reported as a clash and not as a
    // year without a month.
    for (const RolePart part : {RolePart::Year, RolePart::Month, RolePart::Day}) {
        if (has(RolePart::Date) && has(part)) {
            blame(part);
            return "role " + name(part) + " given beside " + name(RolePart::Date);
        }
    }
    for (const RolePart part : {RolePart::Hour, RolePart::Minute, RolePart::Second}) {
        if (has(RolePart::Time) && has(part)) {
            blame(part);
            return "role " + name(part) + " given beside " + name(RolePart::Time);
        }
    }
    // The first part of each pair calls for the second. No pair calls for a year or a second, so
    // month and day with hour and minute are enough.
    const std::pair<RolePart, RolePart> needs[] = {
        {RolePart::Year, RolePart::Month},  {RolePart::Month, RolePart::Day},
        {RolePart::Day, RolePart::Month},   {RolePart::Hour, RolePart::Minute},
        {RolePart::Minute, RolePart::Hour}, {RolePart::Second, RolePart::Minute},
    };
    for (const auto& [part, needed] : needs) {
        if (has(part) && !has(needed)) {
            blame(part);
            return "role " + name(part) + " without " + name(needed);
        }
    }
    const bool date = has(RolePart::Date) || has(RolePart::Month);
    const bool time = has(RolePart::Time) || has(RolePart::Hour);
    if (!date) {
        // With no date and no month, the pairs above have already refused a lone year or day, and
        // a minute or second without an hour. What is left is a time or an hour, so the slot
        // blamed is filled.
        blame(has(RolePart::Time) ? RolePart::Time : RolePart::Hour);
        return "role " + name(has(RolePart::Time) ? RolePart::Time : RolePart::Hour) +
               " without a date (" + name(RolePart::Date) + ", or " + name(RolePart::Month) +
               " and " + name(RolePart::Day) + ")";
    }
    if (!time) {
        const RolePart part = has(RolePart::Date) ? RolePart::Date : RolePart::Month;
        blame(part);
        return "role " + name(part) + " without a time of day (" + name(RolePart::Time) + ", or " +
               name(RolePart::Hour) + " and " + name(RolePart::Minute) + ")";
    }
    return {};
}

std::optional<double> parseRoleUnit(std::string_view text) {
    static constexpr std::pair<std::string_view, double> kNames[] = {
        {"ms", 0.001}, {"cs", 0.01}, {"ds", 0.1}, {"s", 1}, {"min", 60}, {"h", 3600},
    };
    for (const auto& [name, seconds] : kNames) {
        if (text == name) {
            return seconds;
        }
    }
    double value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    // Written as !(value > 0) so that NaN is refused along with zero and negative numbers. "2s"
    // fails because parsing stops before the end.
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end || !(value > 0)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace tallyscope
