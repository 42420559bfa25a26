/*
 * Obtains the masking key, from a file or the environment, and makes new key files. Both sources
 * go through parseMaskKey, so hex or raw bytes are recognised the same way wherever they come
 * from. writeNewMaskKey works through a temporary file that gets its final name only once it is
 * completely written and synced. Buffers that held key material are wiped with OPENSSL_cleanse,
 * which the compiler does not drop as a dead store. Failures leave as MaskKeyError.
 */
#include "privacy/mask_key.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "reader/temporary_names.h"

namespace tallyscope {
namespace {

// A key file of a few lines at most; anything longer is no key.
constexpr std::size_t kMaxKeyFileSize = 4096;

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string systemReason(int error) {
    return std::strerror(error);
}

// Closes a descriptor and wipes a buffer when it goes, whatever happens in between.
struct KeyFileReading {
    int fd = -1;
    std::vector<char> bytes;
    ~KeyFileReading() {
        if (fd >= 0) {
            ::close(fd);
        }
        // The body of a destructor runs before the members are destroyed, so the vector's memory
        // is wiped while it is still owned.
        OPENSSL_cleanse(bytes.data(), bytes.size());
    }
};

std::string modeText(mode_t mode) {
    // The mask drops the file type bits: 0100644 becomes "0644". At most four octal digits remain,
    // which fit with the terminator.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

// The length is not checked here; parseMaskKey passes only 16 or 32 bytes.
MaskKey::MaskKey(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

// The declared destructor and copy operations leave the class without implicit moves, so handing a
// key on copies it, and each copy wipes its own buffer.
MaskKey::~MaskKey() {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

MaskKey parseMaskKey(std::string_view content, std::string_view origin) {
    std::string_view text = content;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    // Hex is tried first: 32 characters that are all hex digits become a 16-byte key, not a raw
    // 32-byte one.
    bool hex = text.size() == 32 || text.size() == 64;
    for (char c : text) {
        hex = hex && hexValue(c) >= 0;
    }
    std::vector<std::uint8_t> bytes;
    if (hex) {
        for (std::size_t i = 0; i < text.size(); i += 2) {
            // Two digits make a byte, the high one first: 'a' and '7' give 10 << 4 | 7, which is
            // 0xa7.
            bytes.push_back(
                static_cast<std::uint8_t>(hexValue(text[i]) << 4 | hexValue(text[i + 1])));
        }
    } else if (content.size() == 16 || content.size() == 32) {
        // Raw bytes come from the untrimmed content, because a key may itself end in a byte equal
        // to a space or line end.
        bytes.assign(content.begin(), content.end());
    } else {
        throw MaskKeyError(std::string(origin) + " holds no key: a key is 32 or 64 hex digits, " +
                           "or 16 or 32 bytes (see 'tallyscope-cli mask-key')");
    }
    return MaskKey(std::move(bytes));
}

LoadedMaskKey loadMaskKey(const std::optional<std::string>& keyFile) {
    LoadedMaskKey loaded;
    if (!keyFile) {
        const char* value = std::getenv(std::string(kMaskKeyVariable).c_str());
        // A variable that is set but empty counts as no key, not as an error.
        if (value && *value) {
            loaded.key = parseMaskKey(value, "the variable " + std::string(kMaskKeyVariable));
        }
        return loaded;
    }
    KeyFileReading reading;
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO; the regular file
    // test below then refuses it.
    reading.fd = ::open(keyFile->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    if (reading.fd < 0 || ::fstat(reading.fd, &status) != 0) {
        throw MaskKeyError("Cannot open key file " + *keyFile + ": " + systemReason(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        throw MaskKeyError("Cannot open key file " + *keyFile + ": it is not a regular file");
    }
    if (status.st_size > static_cast<off_t>(kMaxKeyFileSize)) {
        throw MaskKeyError("key file " + *keyFile + " holds no key: a key is 32 or 64 hex " +
                           "digits, or 16 or 32 bytes (see 'tallyscope-cli mask-key')");
    }
    // Sized once before reading, so the vector never reallocates and leaves an unwiped copy of the
    // key behind. It also bounds the read if the file grows after fstat.
    reading.bytes.resize(kMaxKeyFileSize + 1);
    std::size_t size = 0;
    for (;;) {
        const ssize_t got =
            ::read(reading.fd, reading.bytes.data() + size, reading.bytes.size() - size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw MaskKeyError("Cannot read key file " + *keyFile + ": " + systemReason(errno));
        }
        // End of file or a full buffer ends the loop; a shorter read goes round again and appends
        // at `size`.
        if (got == 0 || size + static_cast<std::size_t>(got) == reading.bytes.size()) {
            size += static_cast<std::size_t>(got);
            break;
        }
        size += static_cast<std::size_t>(got);
    }
    loaded.key = parseMaskKey({reading.bytes.data(), size}, "key file " + *keyFile);
    // Read permission for group or others only adds a warning; the key is still returned.
    if (status.st_mode & (S_IRGRP | S_IROTH)) {
        loaded.warning = "key file " + *keyFile + " can be read by others (mode " +
                         modeText(status.st_mode) + "); 'chmod 600 " + *keyFile +
                         "' keeps it yours";
    }
    return loaded;
}

void writeNewMaskKey(const std::string& path, std::size_t size, bool replace) {
    if (size != 16 && size != 32) {
        throw MaskKeyError("a key is 16 or 32 bytes");
    }
    struct stat status {};
    // lstat also sees a symbolic link whose target is gone. This early test avoids needless work;
    // link() below settles the matter if the path appears later.
    if (!replace && ::lstat(path.c_str(), &status) == 0) {
        throw MaskKeyError("Cannot write key file " + path +
                           ": it exists (a new key cannot unmask what the old one masked; "
                           "--force replaces it)");
    }
    std::uint8_t key[32];
    // getrandom may return fewer bytes than asked or be interrupted, so the loop continues from
    // `got` until the key is full.
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::getrandom(key + got, size - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw MaskKeyError("Cannot read the system's random source: " + systemReason(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    // Room for 64 digits and the line end. There is no terminator, so the write below goes by
    // length: 33 characters for a 16-byte key, 65 for a 32-byte one.
    char text[65];
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = kDigits[key[i] >> 4];
        text[2 * i + 1] = kDigits[key[i] & 15];
    }
    text[2 * size] = '\n';
    OPENSSL_cleanse(key, sizeof key);

    // mkstemp makes the file 0600 and ours alone before a byte of the key is in it.
    std::string temporary = temporaryPattern(path);
    // mkstemp writes the chosen name into `temporary`, which the later unlink, rename or link
    // relies on.
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        temporary = shortTemporaryPattern(path);
        fd = ::mkstemp(temporary.data());
    }
    if (fd < 0) {
        OPENSSL_cleanse(text, sizeof text);
        throw MaskKeyError("Cannot write key file " + path + ": " + systemReason(errno));
    }
    const std::size_t length = 2 * size + 1;
    // The sync comes before the file gets its final name, so that name is not given to contents
    // still waiting to be written. A short write counts as a failure.
    const bool written = ::write(fd, text, length) == static_cast<ssize_t>(length) &&
                         ::fchmod(fd, 0600) == 0 && ::fsync(fd) == 0;
    // Saved now because the calls that follow may change errno.
    const int writeError = errno;
    OPENSSL_cleanse(text, sizeof text);
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    if (::close(fd) != 0 || !written) {
        ::unlink(temporary.c_str());
        throw MaskKeyError("Cannot write key file " + path + ": " +
                           systemReason(written ? errno : writeError));
    }
    // link() refuses a target that appeared meanwhile; rename() replaces it when asked to.
    const int placed = replace ? ::rename(temporary.c_str(), path.c_str())
                               : ::link(temporary.c_str(), path.c_str());
    const int placeError = errno;
    // link() leaves the file under two names, so the temporary one goes on success too. After a
    // successful rename() it no longer exists.
    if (!replace || placed != 0) {
        ::unlink(temporary.c_str());
    }
    if (placed != 0) {
        throw MaskKeyError(
            "Cannot write key file " + path + ": " +
            (placeError == EEXIST ? std::string("it exists") : systemReason(placeError)));
    }
}

}  // namespace tallyscope
