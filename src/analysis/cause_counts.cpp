/*
 * Counts causes in two places: short ones as packed words in a small list, the rest as text in a
 * map. A short cause reaches the map only when the list is full, and the list never shrinks, so no
 * cause is counted in both.
 */
#include "analysis/cause_counts.h"

namespace tallyscope {
namespace {

std::string unpackCause(std::uint64_t packed) {
    std::string cause(static_cast<std::size_t>(packed >> 56), '\0');
    for (std::size_t i = 0; i < cause.size(); ++i) {
        cause[i] = static_cast<char>((packed >> (8 * i)) & 0xff);
    }
    return cause;
}

}  // namespace

// The bytes from the lowest, the length in the top byte.
std::uint64_t CauseCounts::pack(std::string_view cause) {
    // The length keeps causes apart that differ only in trailing zero bytes. "16" becomes
    // 0x0200000000003631.
    std::uint64_t packed = static_cast<std::uint64_t>(cause.size()) << 56;
    for (std::size_t i = 0; i < cause.size(); ++i) {
        // Without the cast to unsigned char, a byte from 0x80 up could sign-extend over the bytes
        // above it.
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(cause[i])) << (8 * i);
    }
    return packed;
}

void CauseCounts::add(std::string_view cause, std::uint64_t count) {
    if (cause.empty() || cause.size() > kMostPacked) {
        addOther(cause, count);
        return;
    }
    addPacked(pack(cause), count);
}

void CauseCounts::addPacked(std::uint64_t packed, std::uint64_t count) {
    // The whole list is searched, so its order affects speed alone: with counts 9, 5, 5, one more
    // for the third makes 6 and moves it to second place.
    for (std::size_t i = 0; i < listed_.size(); ++i) {
        if (listed_[i].packed == packed) {
            listed_[i].count += count;
            // One step toward the front when it passes the one before.
            if (i > 0 && listed_[i].count > listed_[i - 1].count) {
                std::swap(listed_[i], listed_[i - 1]);
            }
            return;
        }
    }
    if (listed_.size() < kListed) {
        listed_.push_back({packed, count});
        return;
    }
    // Back to text, so that it meets the same map key on every later call.
    addOther(unpackCause(packed), count);
}

void CauseCounts::addOther(std::string_view cause, std::uint64_t count) {
    const auto found = others_.find(std::string(cause));
    if (found != others_.end()) {
        found->second += count;
    } else {
        others_.emplace(cause, count);
    }
}

void CauseCounts::merge(const CauseCounts& other) {
    for (const Listed& listed : other.listed_) {
        addPacked(listed.packed, listed.count);
    }
    for (const auto& [cause, count] : other.others_) {
        add(cause, count);  // a short one may be listed here
    }
}

std::vector<std::pair<std::string, std::uint64_t>> CauseCounts::all() const {
    std::vector<std::pair<std::string, std::uint64_t>> causes;
    // No cause is in both places, so the two are joined without adding up counts.
    causes.reserve(listed_.size() + others_.size());
    for (const Listed& listed : listed_) {
        causes.emplace_back(unpackCause(listed.packed), listed.count);
    }
    causes.insert(causes.end(), others_.begin(), others_.end());
    return causes;
}

}  // namespace tallyscope
