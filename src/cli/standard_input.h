// "-" as a PATH: standard input, read once from start to end (a pipe from zcat or ssh), kept in
// an unnamed temporary file so that it can be indexed and read like any record file.
#pragma once

#include <string>
#include <string_view>

#include "reader/progress.h"

namespace tallyscope {

constexpr const char* kStandardInputName = "-";

class StandardInput {
  public:
    StandardInput() = default;
    ~StandardInput();
    StandardInput(const StandardInput&) = delete;
    StandardInput& operator=(const StandardInput&) = delete;

    // The path the reader opens standard input by ("/dev/fd/N"). The first call reads it all:
    // a regular file is used in place, anything else is copied to an unnamed file in $TMPDIR (or
    // /tmp). Throws std::runtime_error with the message when it cannot be read or kept.
    const std::string& path(Progress* progress = nullptr);
    bool isStandardInput(std::string_view path) const { return !path_.empty() && path == path_; }
    // The name messages and outputs give a path: "-" for standard input's.
    std::string shown(const std::string& path) const {
        return !path_.empty() && path == path_ ? kStandardInputName : path;
    }

  private:
    std::string path_;
    int spool_ = -1;
};

}  // namespace tallyscope
