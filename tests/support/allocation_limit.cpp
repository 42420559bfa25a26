// Preloaded into the converter by tests: an allocation of more than TALLYSCOPE_MAX_ALLOCATION
// bytes fails, as it does when memory runs out, so that work whose buffers grow without bound
// ends at once instead of taking the machine's memory.
#include <cerrno>
#include <cstddef>
#include <cstdlib>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);

namespace {

std::size_t limit() {
    static const std::size_t bytes = [] {
        const char* text = std::getenv("TALLYSCOPE_MAX_ALLOCATION");
        return text ? std::strtoull(text, nullptr, 10) : 0;
    }();
    return bytes;
}

bool tooLarge(std::size_t size) {
    return limit() != 0 && size > limit();
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (tooLarge(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
    if (tooLarge(size)) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, size);
}
