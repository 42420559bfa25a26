// What a sample of a file says for one catalogue entry: the weight of what fits it and of what
// does not, tallied from its framing and its records' fields, and the reasons shown for it.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "records/decode_context.h"
#include "records/layout.h"

namespace tallyscope {

// Evidence weights of the framing, beside the fields' own (evidenceWeight).
inline constexpr double kLeftOverWeight = 3.0;
inline constexpr double kLeftOverFactor = 0.92;  // an exact fit beats one with bytes left over
inline constexpr double kLineEndWeight = 20.0;   // the one framing mark a text record has
inline constexpr double kAllTextWeight = 10.0;
// A binary layout whose records are mostly text (or one byte repeated) is not what the file is:
// text digits pass as packed digits, so the fields alone would not say so.
inline constexpr double kTextFileFactor = 0.3;
inline constexpr double kBlockEndWeight = 6.0;
inline constexpr double kSequenceWeight = 2.0;
inline constexpr double kConstantWeight = 1.0;
inline constexpr double kOrderHintWeight = 0.5;
// Byte orders whose fields that follow the order weigh less apart than this are not told.
inline constexpr double kOrderMargin = 3.0;
// A number that rises by one record after record in one byte order cannot in the other: that
// alone settles the order.
inline constexpr double kRisingOrderWeight = 2 * kOrderMargin;
// Expected weight at which the amount of evidence is 63% convincing.
inline constexpr double kEvidenceScale = 8.0;

class Evidence {
  public:
    explicit Evidence(const DecodeContext& context) : context_(context) {}

    void expect(double weight) { expected_ += weight; }
    void fault(double weight) { unexpected_ += weight; }
    void note(std::string reason) { notes_.push_back(std::move(reason)); }
    void leftOver() { leftOver_ = true; }

    // One record as its layout decodes it; `consecutive` when it follows the last one given.
    void addRecord(const Layout& layout, Bytes record, bool consecutive);
    // A binary record whose every byte is printable text, or one byte repeated, is no record.
    void addBinaryRecord(bool textLike);
    void addLineEnd(bool inPlace);
    // One sampled block: whether its records end where BlockLength says and zeros follow.
    void addBlock(bool lengthMatches, bool zeroPadded, bool brokenChain);
    // Sequences and identifiers are judged once every record is in.
    void finish();

    bool empty() const { return expected_ + unexpected_ <= 0.0; }
    // Expected less unexpected weight of the fields whose value follows the byte order.
    double orderBalance() const { return orderBalance_; }
    int score() const;
    std::vector<std::string> reasons(bool orderMatters) const;

  private:
    static constexpr std::size_t kClassCount = 5;

    struct ClassTally {
        int checked = 0;
        int expected = 0;
    };

    // A number field followed over consecutive records: a sequence rises by one, an identifier
    // stays the same.
    struct FieldTrack {
        bool seen = false;
        std::uint32_t previous = 0;
        int rises = 0;
        int breaks = 0;
        std::uint32_t first = 0;
        int values = 0;
        bool constant = true;
    };

    void addField(const Field& field, Bytes record);
    static void track(FieldTrack& t, std::uint32_t value, bool consecutive);

    DecodeContext context_;
    double expected_ = 0.0;
    double unexpected_ = 0.0;
    double orderBalance_ = 0.0;
    bool leftOver_ = false;
    std::vector<std::string> notes_;
    std::array<ClassTally, kClassCount> classes_{};
    std::int64_t minYear_ = INT64_MAX;
    std::int64_t maxYear_ = INT64_MIN;
    int orderFor_ = 0;
    int orderAgainst_ = 0;
    std::map<std::string_view, int> faults_;
    int binaryRecords_ = 0;
    int textRecords_ = 0;
    int lineEnds_ = 0;
    int lineEndsInPlace_ = 0;
    int blocks_ = 0;
    int blocksMatching_ = 0;
    int blocksPadded_ = 0;
    int brokenChains_ = 0;
    std::map<const Layout*, std::vector<FieldTrack>> tracks_;
    std::vector<std::string> sequences_;
};

}  // namespace tallyscope
