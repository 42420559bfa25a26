// Which record file type a file is: every catalogue entry scored by how well a bounded sample
// of the file (first, middle and last records or blocks) fits its framing and its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "records/decode_context.h"

namespace tallyscope {

// A score from this on means the file plausibly is of the candidate's type.
inline constexpr int kPlausibleScore = 50;
// How far the best candidate must lead the next for a choice without asking.
inline constexpr int kClearLead = 20;

// Entries that share a layout and a framing, under one byte order.
struct TypeCandidate {
    std::vector<const CatalogueEntry*> entries;  // in index order
    // Set for layouts whose multi-byte fields follow the byte-order setting; unset otherwise.
    std::optional<bool> networkOrder;
    // The sample scores both orders alike: the same entries come in the other order too, and
    // nothing may choose between them without the user.
    bool orderUndecided = false;
    int score = 0;  // 0 to 100
    std::vector<std::string> reasons;
};

struct Detection {
    std::vector<TypeCandidate> candidates;  // best first; empty when no entry frames a record

    // The best candidate when it is plausible and clearly ahead of the next; nullptr otherwise,
    // also when its entries are clear but their byte order is undecided and both orders are
    // listed (leave one out for the order the user gives).
    const TypeCandidate* clearChoice() const;
    // The entries are clear but the byte order is not.
    bool orderUndecided() const;
    bool anyPlausible() const {
        return !candidates.empty() && candidates.front().score >= kPlausibleScore;
    }
};

// Random access to the bytes being detected.
class ByteSource {
  public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads up to `length` bytes at `offset`; returns how many were read.
    virtual std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer,
                               std::size_t length) const = 0;
};

// Scores every entry of `entries` that reads records. `context` gives the date that times are
// judged against; both byte orders are tried whatever its setting. Candidates that score
// nothing are left out.
Detection detectType(const ByteSource& source, std::span<const CatalogueEntry> entries,
                     const DecodeContext& context = {});

// The same for a file, against the whole catalogue or `entries`. Throws FileOpenError.
Detection detectFile(const std::string& path, const DecodeContext& context = {});
Detection detectFile(const std::string& path, const DecodeContext& context,
                     std::span<const CatalogueEntry> entries);

// Another type to offer when the file was opened as `chosen` under `networkOrder`: the best
// candidate readable in that order, when `chosen` fits poorly (below kPlausibleScore) and it
// fits plausibly and kClearLead better; nullptr otherwise.
const TypeCandidate* betterType(const Detection& detection, const CatalogueEntry& chosen,
                                bool networkOrder);

// "1, 3, 5": the candidate's entry indices.
std::string entryList(const TypeCandidate& candidate);
// "network", "machine", or "" for layouts that do not follow the byte order.
std::string_view byteOrderName(const TypeCandidate& candidate);

}  // namespace tallyscope
