// The program's own argument strings, as the system shows them to other users (ps, /proc).
#pragma once

#include <string>
#include <string_view>

namespace tallyscope {

// Remembers main()'s argument vector, for hideArgumentText().
void keepProgramArguments(int argc, char** argv);

// Overwrites every occurrence of `secret` in the program's arguments with 'x', so that the
// process list no longer shows it. The parsed copies are unaffected.
void hideArgumentText(const std::string& secret);

// The password of a PostgreSQL connection text as it stands in the text (percent-encoded in a
// URI): the userinfo after its ':', or the value of password=; "" when it holds none.
std::string connectionPassword(const std::string& connection);

}  // namespace tallyscope
