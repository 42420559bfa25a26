// tallyscope-cli: converts record files to comma-separated text, XML or HTML.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

// Runs the converter with the arguments after the program name; returns the exit status:
// 0 success, 1 an input could not be opened or the output not written, 2 a usage error.
int runCli(const std::vector<std::string>& args);

}  // namespace tallyscope
