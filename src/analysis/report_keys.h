// What a traffic report groups calls by: roles of the call, the entry or file it came from, or
// the first digits of a number ("called:4").
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calls/call.h"

namespace tallyscope {

struct ReportKey {
    enum class Kind { Role, Entry, File };
    Kind kind = Kind::Role;
    CallRole role = CallRole::TrunkOut;  // for Kind::Role
    std::size_t prefix = 0;              // digits of a number kept; 0: the whole value
    std::string name;                    // as the user wrote it: "trunk_out", "called:4"
};

class ReportKeyError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses "trunk_out,called:4". Throws ReportKeyError naming a key that is none.
std::vector<ReportKey> parseReportKeys(std::string_view text);

// The roles a report by these keys reads.
CallRoleSet reportRoles(const std::vector<ReportKey>& keys);

// The call's group under these keys: the keys' values joined by kKeySeparator, into `out`.
void appendGroupKey(const Call& call, const std::vector<ReportKey>& keys, std::string& out);
inline constexpr char kKeySeparator = '\x1f';

// Splits a group key back into its values.
std::vector<std::string> splitGroupKey(std::string_view key, std::size_t keyCount);

}  // namespace tallyscope
