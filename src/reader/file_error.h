// Failures the reader reports to the user.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyscope {

// "Cannot open file PATH": ends an open command.
class FileOpenError : public std::runtime_error {
  public:
    explicit FileOpenError(const std::string& path)
        : std::runtime_error("Cannot open file " + path), path_(path) {}
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// "Cannot read file PATH: REASON": a read failed, or the file holds fewer bytes than when it
// was indexed.
class FileReadError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The user cancelled long work.
class Cancelled : public std::runtime_error {
  public:
    Cancelled() : std::runtime_error("cancelled") {}
};

}  // namespace tallyscope
