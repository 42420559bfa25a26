// What a layout's columns mean for a call: the role vocabulary of layout files (role=calling,
// role=start.hour, unit=, answered-if=, ...), and the side table a layout keeps of them. The
// decode loop never looks at it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallyscope {

// What a column means for the call. The parts of a time or duration (start.hour, ...) are
// roles of the layout only: a call holds the whole.
enum class CallRole : std::uint8_t {
    Start,      // when the call was answered (or began, where the type records no answer)
    End,        // when it was released
    Duration,   // seconds in progress
    Calling,    // the caller's number
    Called,     // the number the call was routed to
    Dialled,    // the digits as dialled
    Connected,  // the number finally connected
    TrunkIn,
    TrunkOut,
    Cause,  // end or release reason
    Answered,
    Fee,
    Sequence,
    CallId,
};
inline constexpr std::size_t kCallRoleCount = 14;

// "start", "calling", "trunk_in", ...: the names users write after '@'.
std::string_view callRoleName(CallRole role);
std::optional<CallRole> findCallRole(std::string_view name);

// Which part of a time or duration a column holds; Whole for every other role.
enum class RolePart : std::uint8_t {
    Whole,
    Date,  // year, month and day
    Time,  // hour, minute and second
    Year,  // 4 digits, or 2 for 2000-2099
    Month,
    Day,
    Hour,
    Minute,
    Second,
    Hours,    // duration.hours
    Minutes,  // duration.minutes
    Seconds,  // duration.seconds
};

// "date", "hour", "minutes", ...; "" for Whole.
std::string_view rolePartName(RolePart part);

// A role word of a layout file, as "start.month" reads: nullopt when it names no role, or a
// part the role has not (only start and end have date parts, only duration counts hours).
struct RoleWord {
    CallRole role = CallRole::Start;
    RolePart part = RolePart::Whole;
};
std::optional<RoleWord> parseRoleWord(std::string_view word);
// "start.month".
std::string roleWordText(CallRole role, RolePart part);

// One column that plays a role.
struct ColumnRole {
    std::uint32_t column = 0;
    CallRole role = CallRole::Start;
    RolePart part = RolePart::Whole;
    // Seconds (or, for a fee, units) that one count of the column's number stands for.
    double unit = 1;
    // For `answered`: the column's texts that mean answered, or that mean not answered; when
    // neither is given, any value but 0 means answered.
    std::vector<std::string> answeredIf;
    std::vector<std::string> failedIf;
};

// Names of a column's codes (`values NAME`, then lines `CODE "text"`), for --names.
struct ValueTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> names;  // code, text, as the file gives them
    // The text of a code; nullptr when the table does not name it.
    const std::string* find(std::string_view code) const {
        for (const auto& [c, text] : names) {
            if (c == code) {
                return &text;
            }
        }
        return nullptr;
    }
};

// The meanings of a layout's columns, kept beside its field table.
struct ColumnMeanings {
    std::vector<ColumnRole> roles;   // in column order
    std::vector<std::string> notes;  // by column; empty, or one per column
    std::vector<bool> personal;      // by column; empty, or one per column
    std::vector<ValueTable> valueTables;
    std::vector<std::int32_t> tableOf;  // by column: its index in valueTables, or -1; or empty

    const ValueTable* valuesOf(std::size_t column) const {
        return column < tableOf.size() && tableOf[column] >= 0
                   ? &valueTables[static_cast<std::size_t>(tableOf[column])]
                   : nullptr;
    }

    // The columns of one role, in column order.
    std::vector<const ColumnRole*> columnsOf(CallRole role) const;
    bool hasRole(CallRole role) const;
    std::string_view note(std::size_t column) const {
        return column < notes.size() ? std::string_view(notes[column]) : std::string_view{};
    }
    bool isPersonal(std::size_t column) const {
        return column < personal.size() && personal[column];
    }
    const ColumnRole* roleOf(std::size_t column) const;
};

// Why the columns of `role` do not make one value: a part given twice, a time without a date,
// a whole given with its parts; empty when they do. `column` is set to the column to blame.
std::string roleProblem(const ColumnMeanings& meanings, CallRole role, std::uint32_t& column);

// A unit word of a layout file: "ms", "cs", "ds", "s", "min", "h", or a decimal number of
// seconds ("0.1"); nullopt for anything else.
std::optional<double> parseRoleUnit(std::string_view text);

}  // namespace tallyscope
