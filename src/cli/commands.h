// The converter's commands. Each takes the arguments after its name and returns the exit status.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

int runTypes(const std::vector<std::string>& args);
int runDecode(const std::vector<std::string>& args);
int runCounts(const std::vector<std::string>& args);
int runShow(const std::vector<std::string>& args);
// Exit status: 0 every file was read, 1 some could not be opened.
int runDetect(const std::vector<std::string>& args);
// Exit status: 0 nothing is wrong, 1 something is.
int runCheck(const std::vector<std::string>& args);
int runLayout(const std::vector<std::string>& args);
// Exit status: 0 every file was read, 1 some were skipped or could not be read.
int runCalls(const std::vector<std::string>& args);
// Exit status: 0 every call matched, 1 some differ, 2 a usage error or unreadable input.
int runReconcile(const std::vector<std::string>& args);
// Exit status: 0 success, 1 an input could not be read or a file had no clear type.
int runReport(const std::vector<std::string>& args);
int runMaskKey(const std::vector<std::string>& args);
int runUnmask(const std::vector<std::string>& args);
// Exit status: 0 every file loaded (now or before), 1 some rejected or failed.
int runIngest(const std::vector<std::string>& args);

}  // namespace tallyscope
