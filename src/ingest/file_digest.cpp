/*
 * Hashes a file in one pass through a 1 MiB buffer and, when asked, also takes the digest of its
 * first bytes on the way. With that second digest a caller can tell whether a longer file still
 * begins with the content it had before.
 */
#include "ingest/file_digest.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "reader/file_error.h"
#include "reader/record_file.h"

namespace tallyscope {
namespace {

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, ContextFree>;

DigestContext newContext() {
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is not available");
    }
    return context;
}

// Ends the context, which can take no more data afterwards. Each byte gives two digits, high half
// first, so 0x3f becomes "3f".
std::string finish(EVP_MD_CTX* context) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0xF];
    }
    return text;
}

}  // namespace

FileDigest digestFile(const std::string& path, std::optional<std::uint64_t> prefixLength,
                      std::optional<std::uint64_t> limit) {
    const RecordFile file(path);
    DigestContext context = newContext();
    FileDigest result;
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t offset = 0;
    for (;;) {
        std::size_t want = buffer.size();
        if (limit) {
            // Reads are cut to what is left, so offset cannot pass the limit and the subtraction
            // cannot wrap. With a limit of 1,500,000 and full reads, the loop asks for 1,048,576
            // bytes and then 451,424.
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *limit - offset));
            if (want == 0) {
                break;
            }
        }
        // Stop a read at the prefix's end, so that the digest so far can be taken there.
        if (prefixLength && offset < *prefixLength) {
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *prefixLength - offset));
        }
        // A short read is fine, as the next one goes on from the new offset; 0 means the end of
        // the file.
        const std::size_t got = file.readAt(offset, buffer.data(), want);
        if (got == 0) {
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), got);
        offset += got;
        if (prefixLength && offset == *prefixLength) {
            // Finishing would end the running digest, so the prefix is finished on a copy and the
            // original goes on to the whole file.
            DigestContext copy(EVP_MD_CTX_new());
            if (copy && EVP_MD_CTX_copy_ex(copy.get(), context.get()) == 1) {
                result.prefixSha256 = finish(copy.get());
            }
        }
    }
    // The loop tests the offset only after a read and so never sees 0; an empty prefix gets the
    // digest of no bytes here.
    if (prefixLength && *prefixLength == 0) {
        result.prefixSha256 = finish(newContext().get());
    }
    result.size = offset;
    result.sha256 = finish(context.get());
    return result;
}

}  // namespace tallyscope
