// Preloaded into the converter by tests: every read of the file named by
// TALLYSCOPE_FAIL_READS fails with EIO, as reads from a failing disk do.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The kernel's /proc link for the descriptor gives the open file's resolved path. The comparison
// is exact, so TALLYSCOPE_FAIL_READS must be absolute and free of symbolic links.
bool readsFail(int fd) {
    const char* target = std::getenv("TALLYSCOPE_FAIL_READS");
    if (!target) {
        return false;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for the zero stored at path[n].
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0) {
        return false;
    }
    path[n] = '\0';
    return std::strcmp(path, target) == 0;
}

// RTLD_NEXT searches the libraries loaded after this one, which finds the real function; calling
// it by its plain name would come back into the wrapper here.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t length, off_t offset) {
    if (readsFail(fd)) {
        errno = EIO;
        return -1;
    }
    // Looked up once, at the first call that is let through.
    static const auto real = next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return real(fd, buffer, length, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t length, off64_t offset) {
    if (readsFail(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    return real(fd, buffer, length, offset);
}

extern "C" ssize_t read(int fd, void* buffer, size_t length) {
    if (readsFail(fd)) {
        errno = EIO;
        return -1;
    }
    static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return real(fd, buffer, length);
}
