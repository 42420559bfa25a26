#include "export/interrupt_cleanup.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>

namespace tallyscope {
namespace {

// The handler may only read lock-free atomics and call async-signal-safe functions, so the
// paths are prepared before they are registered and the handler merely unlinks them.
constexpr std::size_t kSlots = 16;
std::array<std::atomic<const char*>, kSlots> registered{};
static_assert(std::atomic<const char*>::is_always_lock_free);

constexpr std::array kSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void removeAndDie(int signal) {
    for (auto& slot : registered) {
        if (const char* path = slot.load()) {
            ::unlink(path);
        }
    }
    // SA_RESETHAND has restored the default action; the signal is delivered again as soon as
    // this handler returns.
    ::raise(signal);
}

}  // namespace

void removeTemporariesOnSignals() {
    for (const int signal : kSignals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
            continue;  // started under nohup or with the signal ignored: keep it so
        }
        struct sigaction action {};
        action.sa_handler = removeAndDie;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(signal, &action, nullptr);
    }
}

TemporaryRegistration::TemporaryRegistration(const char* path) {
    for (std::size_t i = 0; i < kSlots; ++i) {
        const char* expected = nullptr;
        if (registered[i].compare_exchange_strong(expected, path)) {
            slot_ = static_cast<int>(i);
            return;
        }
    }
}

TemporaryRegistration::~TemporaryRegistration() {
    if (slot_ >= 0) {
        registered[static_cast<std::size_t>(slot_)].store(nullptr);
    }
}

}  // namespace tallyscope
