// Unfinished export files removed when the program is told to stop. A program that wants this
// calls removeTemporariesOnSignals() once at start; FileOutput registers its temporary file.
#pragma once

namespace tallyscope {

// On SIGINT, SIGTERM and SIGHUP (unless ignored at start), unlinks every registered temporary
// file and then dies of the same signal, so the caller sees the usual 128 + signal status.
void removeTemporariesOnSignals();

// While it lives, `path` (which must outlive it) is removed if such a signal arrives.
class TemporaryRegistration {
  public:
    explicit TemporaryRegistration(const char* path);
    ~TemporaryRegistration();
    TemporaryRegistration(const TemporaryRegistration&) = delete;
    TemporaryRegistration& operator=(const TemporaryRegistration&) = delete;

  private:
    int slot_ = -1;
};

}  // namespace tallyscope
