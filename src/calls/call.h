// The common call model: what a record means, whatever its type. A record's layout names the
// roles its columns play (role=calling, role=start.hour, ...); a call is read through them.
// CallRole, callRoleName() and findCallRole() live in records/call_roles.h, since the layout
// file reader, a layer below, knows the role vocabulary too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/call_roles.h"

namespace tallyscope {

// A set of roles, one bit per CallRole.
using CallRoleSet = std::uint32_t;
constexpr CallRoleSet roleBit(CallRole role) {
    return CallRoleSet{1} << static_cast<unsigned>(role);
}
inline constexpr CallRoleSet kAllCallRoles = (CallRoleSet{1} << kCallRoleCount) - 1;

// A moment on the exchange's own clock, as written: seconds since 1970-01-01 00:00:00 in the
// proleptic Gregorian calendar, no time zone.
using LocalSeconds = std::int64_t;

// One record read as a call. Values the record's type has no role for, or leaves unset, are
// empty (nullopt or ""); a value that does not convert is empty too and named in `problems`.
// Texts are UTF-8 (the GBK characters of text records converted).
// A reader reuses one Call for many records, so its strings keep their capacity.
struct Call {
    std::uint32_t file = 0;    // the file's index among the paths read
    std::uint64_t record = 0;  // 1 for a file's first record
    int entry = 0;             // the catalogue entry it was decoded with
    std::optional<LocalSeconds> start;
    std::optional<LocalSeconds> end;
    std::optional<double> duration;  // seconds
    std::optional<bool> answered;
    std::string calling, called, dialled, connected;
    std::string trunkIn, trunkOut, cause;
    std::optional<double> fee;
    std::string sequence, callId;
    std::string problems;  // "; "-separated, such as "start: month 13"
    // Some text above comes from a field of free text (a text record's characters), so it may
    // hold any byte; the others hold digits, hex and numbers only.
    bool freeText = false;

    void clear();
};

// The text a call holds for a role of text (numbers, trunks, cause, sequence, call id); an empty
// text for the roles of times, numbers and flags.
const std::string& callText(const Call& call, CallRole role);

}  // namespace tallyscope
