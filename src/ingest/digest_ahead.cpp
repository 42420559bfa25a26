/*
 * Holds at most one digest in the making. start() notes the file's stat and hashes the file on
 * another thread; take() waits for that result and gives it out once, if path, size and stat still
 * match. On nullopt the caller has to digest the file itself.
 */
#include "ingest/digest_ahead.h"

namespace tallyscope {
namespace {

// Size and time show a write to the file; device and inode show another file put under the same
// path.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

void DigestAhead::start(const std::string& path) {
    if (ahead_ && ahead_->path == path) {
        return;
    }
    ahead_.reset();  // waits for the digest of another file, no longer wanted
    Ahead ahead;
    ahead.path = path;
    if (::stat(path.c_str(), &ahead.before) != 0) {
        return;
    }
    ahead.digest = std::async(std::launch::async, [path, before = ahead.before] {
        std::optional<FileDigest> digest;
        try {
            digest = digestFile(path);
        } catch (const std::exception&) {
            return digest;  // the load reads it again and says why it cannot
        }
        struct stat after {};
        // Catches a change during the read; take() compares once more for changes after it.
        if (::stat(path.c_str(), &after) != 0 || !sameFile(before, after)) {
            digest.reset();
        }
        return digest;
    });
    ahead_ = std::move(ahead);
}

std::optional<FileDigest> DigestAhead::take(const std::string& path, std::uint64_t size) {
    if (!ahead_ || ahead_->path != path) {
        return std::nullopt;
    }
    // Moved out first, so the slot is free for the next start() whatever the outcome, and get() is
    // called just once on the future.
    Ahead ahead = std::move(*ahead_);
    ahead_.reset();
    std::optional<FileDigest> digest = ahead.digest.get();
    struct stat now {};
    if (!digest || digest->size != size || ::stat(path.c_str(), &now) != 0 ||
        !sameFile(ahead.before, now)) {
        return std::nullopt;
    }
    return digest;
}

DigestAhead::~DigestAhead() = default;

}  // namespace tallyscope
