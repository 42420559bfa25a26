/*
 * Ranks catalogue entries by how well a sample of the bytes fits them. detectType() groups entries
 * that would read the bytes identically, evaluates each group under one or both byte orders, and
 * sorts the resulting candidates by score. The questions asked of a Detection, and betterType(),
 * rely on that sorting and take the first suitable candidate as the best. Candidates hold pointers
 * to the entries they were made from, so those entries must outlive the Detection.
 */
#include "detect/detect.h"

#include <algorithm>
#include <cmath>

#include "detect/evidence.h"
#include "detect/field_check.h"
#include "detect/framing_evidence.h"
#include "detect/sample_reader.h"
#include "reader/record_file.h"
#include "records/gb/gb_blocks.h"

namespace tallyscope {
namespace {

bool layoutFollowsByteOrder(const Layout& layout) {
    const std::span<const Field> fields = layout.fields();
    return std::any_of(fields.begin(), fields.end(), followsByteOrder);
}

// An entry has either one layout or a block format with a layout per kind; one field that follows
// the order, in one kind, is enough. Kinds without a layout are passed over, and block formats
// other than GbBlockFormat count as not following it.
bool entryFollowsByteOrder(const CatalogueEntry& entry) {
    if (entry.layout) {
        return layoutFollowsByteOrder(*entry.layout);
    }
    if (const auto* format = dynamic_cast<const GbBlockFormat*>(entry.blocks)) {
        const std::span<const GbKind> kinds = format->kinds();
        return std::any_of(kinds.begin(), kinds.end(), [](const GbKind& k) {
            return k.area.layout && layoutFollowsByteOrder(*k.area.layout);
        });
    }
    return false;
}

// Layouts and block formats are compared by address: two separate layouts with equal fields stay
// separate candidates.
bool sameFraming(const CatalogueEntry& a, const CatalogueEntry& b) {
    return a.framing == b.framing && a.headerSize == b.headerSize && a.recordSize == b.recordSize &&
           a.neededSize == b.neededSize && a.layout == b.layout && a.blocks == b.blocks;
}

TypeCandidate candidateOf(const std::vector<const CatalogueEntry*>& entries,
                          const Evidence& evidence, std::optional<bool> networkOrder,
                          bool orderMatters) {
    TypeCandidate candidate;
    candidate.entries = entries;
    candidate.networkOrder = networkOrder;
    candidate.score = evidence.score();
    candidate.reasons = evidence.reasons(orderMatters);
    return candidate;
}

class FileSource final : public ByteSource {
  public:
    // file_ is declared before size_ and so is open by the time its size is asked. The size is
    // taken once, which gives the whole detection one fixed length.
    explicit FileSource(const std::string& path) : file_(path), size_(file_.size()) {}
    std::uint64_t size() const override { return size_; }
    std::size_t readAt(std::uint64_t offset, std::uint8_t* buffer,
                       std::size_t length) const override {
        return file_.readAt(offset, buffer, length);
    }

  private:
    RecordFile file_;
    std::uint64_t size_;
};

}  // namespace

namespace {

// The best candidate when it is plausible and clearly ahead of other entries, whatever its
// byte order; nullptr otherwise.
const TypeCandidate* clearEntries(const std::vector<TypeCandidate>& candidates) {
    if (candidates.empty() || candidates.front().score < kPlausibleScore) {
        return nullptr;
    }
    // The other byte order of the same entries only needs to score lower, which it does.
    const TypeCandidate& best = candidates.front();
    // The list is sorted, so the first candidate with other entries is the strongest rival and
    // settles the matter. With scores 80 and 79 for one group in both orders and 65 for another,
    // the lead is 15 and nothing is chosen; with 60 it is 20 and the first wins.
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        if (candidates[i].entries != best.entries) {
            return best.score - candidates[i].score >= kClearLead ? &best : nullptr;
        }
    }
    return &best;
}

}  // namespace

// The flag alone is not enough, as it stays set when a caller removes the candidate for one order.
// The choice is open only while the other order is still listed. A non-null best means the list is
// not empty, so begin() + 1 is valid.
bool Detection::orderUndecided() const {
    const TypeCandidate* best = clearEntries(candidates);
    return best && best->orderUndecided &&
           std::any_of(candidates.begin() + 1, candidates.end(), [&](const TypeCandidate& c) {
               return c.entries == best->entries && c.networkOrder != best->networkOrder;
           });
}

const TypeCandidate* Detection::clearChoice() const {
    return orderUndecided() ? nullptr : clearEntries(candidates);
}

Detection detectType(const ByteSource& source, std::span<const CatalogueEntry> entries,
                     const DecodeContext& context) {
    // Entries with one layout and one framing are one candidate.
    std::vector<std::vector<const CatalogueEntry*>> groups;
    for (const CatalogueEntry& entry : entries) {
        if (entry.framing == Framing::None) {
            continue;
        }
        // Comparing with the first member is enough, because all members of a group agree on the
        // compared values. Groups keep the order in which their first entries came.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const auto& g) { return sameFraming(*g.front(), entry); });
        if (group == groups.end()) {
            groups.push_back({&entry});
        } else {
            group->push_back(&entry);
        }
    }
    SampleReader reader(source);
    Detection detection;
    for (const auto& group : groups) {
        const CatalogueEntry& entry = *group.front();
        DecodeContext network = context;
        network.networkOrder = true;
        // The network reading comes first and also serves layouts without an order. When it yields
        // no evidence the group is dropped and the machine order is not tried.
        std::optional<Evidence> big = evaluate(entry, reader, network);
        if (!big) {
            continue;
        }
        if (!entryFollowsByteOrder(entry)) {
            // An unset order marks the candidate as readable under either setting; betterType()
            // relies on this.
            detection.candidates.push_back(candidateOf(group, *big, std::nullopt, false));
            continue;
        }
        DecodeContext machine = context;
        machine.networkOrder = false;
        std::optional<Evidence> little = evaluate(entry, reader, machine);
        if (!little) {
            detection.candidates.push_back(candidateOf(group, *big, true, true));
            continue;
        }
        // The orders are compared by their balance and not by their scores, so two candidates with
        // different scores can still be undecided.
        if (std::abs(little->orderBalance() - big->orderBalance()) < kOrderMargin) {
            // Both orders, so that whoever reads the candidates sees the choice to make.
            for (auto [evidence, network] : {std::pair{&*big, true}, std::pair{&*little, false}}) {
                TypeCandidate candidate = candidateOf(group, *evidence, network, false);
                candidate.orderUndecided = true;
                candidate.reasons.push_back("the sample does not tell the byte order");
                detection.candidates.push_back(std::move(candidate));
            }
            continue;
        }
        // The order the evidence favours comes first, also when the fields' checks score both
        // alike (a rising record number may be the only field that tells).
        const bool networkWins = big->orderBalance() > little->orderBalance();
        TypeCandidate winner = candidateOf(group, networkWins ? *big : *little, networkWins, true);
        TypeCandidate loser = candidateOf(group, networkWins ? *little : *big, !networkWins, true);
        // Keeps the loser below the winner whatever the checks gave: scores of 60 and 70 become 60
        // and 59. A winner at 1 pushes the loser to 0 or less, and it is removed below.
        loser.score = std::min(loser.score, winner.score - 1);
        detection.candidates.push_back(std::move(winner));
        detection.candidates.push_back(std::move(loser));
    }
    std::erase_if(detection.candidates, [](const TypeCandidate& c) { return c.score <= 0; });
    // Stability settles ties: groups with equal scores stay in the order of the entries given, and
    // an undecided pair with equal scores lists the network order first.
    std::stable_sort(
        detection.candidates.begin(), detection.candidates.end(),
        [](const TypeCandidate& a, const TypeCandidate& b) { return a.score > b.score; });
    return detection;
}

Detection detectFile(const std::string& path, const DecodeContext& context) {
    return detectFile(path, context, Catalogue());
}

Detection detectFile(const std::string& path, const DecodeContext& context,
                     std::span<const CatalogueEntry> entries) {
    // The source may end with this function, since the result refers to entries and not to the
    // file.
    FileSource source(path);
    return detectType(source, entries, context);
}

const TypeCandidate* betterType(const Detection& detection, const CatalogueEntry& chosen,
                                bool networkOrder) {
    // Stays 0 when the chosen type is not among the candidates, which is how a type that did not
    // fit at all counts.
    int chosenScore = 0;
    const TypeCandidate* best = nullptr;
    for (const TypeCandidate& candidate : detection.candidates) {
        // Candidates for the other byte order are skipped; those without an order pass.
        if (candidate.networkOrder && *candidate.networkOrder != networkOrder) {
            continue;
        }
        const bool isChosen = std::find(candidate.entries.begin(), candidate.entries.end(),
                                        &chosen) != candidate.entries.end();
        if (isChosen) {
            // The chosen type does not end the loop, as its candidate may come after the best
            // other one.
            chosenScore = std::max(chosenScore, candidate.score);
        } else if (!best) {
            best = &candidate;
        }
    }
    // A chosen type at 35 against another at 60 gives a lead of 25, and the other is offered. At
    // 50 against 90 nothing is offered, because the chosen type is itself plausible.
    if (!best || chosenScore >= kPlausibleScore || best->score < kPlausibleScore ||
        best->score - chosenScore < kClearLead) {
        return nullptr;
    }
    return best;
}

std::string entryList(const TypeCandidate& candidate) {
    std::string text;
    for (const CatalogueEntry* entry : candidate.entries) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(entry->index);
    }
    return text;
}

// The view refers to string literals, so it stays valid after the candidate is gone.
std::string_view byteOrderName(const TypeCandidate& candidate) {
    if (!candidate.networkOrder) {
        return {};
    }
    return *candidate.networkOrder ? "network" : "machine";
}

}  // namespace tallyscope
