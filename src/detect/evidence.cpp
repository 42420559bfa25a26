/*
 * Adds up weights for and against one reading of a file and turns them into a score from 0 to 100
 * and a list of reasons. The add methods feed expect and fault as records, line ends and blocks
 * come in, while certain number fields are also tracked from record to record. Those tracks are
 * judged in finish, so it must run once, after the last record and before score and reasons are
 * asked for. A separate balance gathers what speaks for the byte order in use.
 */
#include "detect/evidence.h"

#include <algorithm>
#include <cmath>

#include "detect/field_check.h"
#include "reader/catalogue.h"

namespace tallyscope {
namespace {

bool isSequenceField(const Field& field) {
    using enum Decoding;
    return (field.decoding == Decimal || field.decoding == SignedDecimal ||
            field.decoding == Decimal32) &&
           field.size >= 2 && field.size <= 4;
}

// Only a whole, unmasked field that is written for all record kinds is taken as an identifier, so
// it can be compared across the layout's records.
bool isIdentifierField(const Field& field) {
    return (field.decoding == Decoding::Hex0x || field.decoding == Decoding::Hex) &&
           field.size >= 2 && field.size <= 4 && field.kinds == kAllKinds &&
           field.mask == 0xFFFFFFFF;
}

std::string outOf(int part, int whole) {
    return std::to_string(part) + " of " + std::to_string(whole);
}

}  // namespace

void Evidence::addRecord(const Layout& layout, Bytes record, bool consecutive) {
    std::vector<FieldTrack>& tracks = tracks_[&layout];
    // Sizing to the same count again changes nothing, so the tracks live on from record to record.
    // They are kept by the layout's address, which must stay valid until finish.
    tracks.resize(layout.fields().size());
    const std::span<const Field> fields = layout.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& field = fields[i];
        addField(field, record);
        if (record.empty() || !(field.kinds & kind(record[0] & 0xF0)) ||
            std::size_t{field.offset} + field.size > record.size()) {
            continue;
        }
        if (isSequenceField(field) || isIdentifierField(field)) {
            const std::uint32_t value = (readUnsigned(record.data() + field.offset, field.size,
                                                      field.order, context_.networkOrder) >>
                                         field.shift) &
                                        field.mask;
            track(tracks[i], value, consecutive);
        }
    }
}

void Evidence::addBinaryRecord(bool textLike) {
    ++binaryRecords_;
    if (textLike) {
        ++textRecords_;
        fault(kAllTextWeight);
    }
}

void Evidence::addLineEnd(bool inPlace) {
    ++lineEnds_;
    if (inPlace) {
        ++lineEndsInPlace_;
        expect(kLineEndWeight);
    } else {
        fault(kLineEndWeight);
    }
}

// Each block gives two verdicts of equal weight: one that is zero padded but misses BlockLength
// adds 6 on both sides. A broken chain carries no weight of its own and only appears in the
// reasons.
void Evidence::addBlock(bool lengthMatches, bool zeroPadded, bool brokenChain) {
    ++blocks_;
    blocksMatching_ += lengthMatches ? 1 : 0;
    blocksPadded_ += zeroPadded ? 1 : 0;
    brokenChains_ += brokenChain ? 1 : 0;
    lengthMatches ? expect(kBlockEndWeight) : fault(kBlockEndWeight);
    zeroPadded ? expect(kBlockEndWeight) : fault(kBlockEndWeight);
}

void Evidence::finish() {
    for (auto& [layout, tracks] : tracks_) {
        const std::span<const Field> fields = layout->fields();
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            const FieldTrack& t = tracks[i];
            const std::string title = FillTitle(fields[i].title);
            // Two rises without a break need at least three values, such as 7, 8, 9. One break
            // anywhere in the sample rules the field out.
            if (isSequenceField(fields[i]) && t.rises >= 2 && t.breaks == 0) {
                expect(kSequenceWeight);
                // Read in the wrong order a rising number jumps by 256 or more.
                if (followsByteOrder(fields[i])) {
                    orderBalance_ += kRisingOrderWeight;
                }
                sequences_.push_back(title + " rises by one");
            }
            // A record number shown in hex rises as well, in the right byte order only.
            if (isIdentifierField(fields[i]) && t.rises >= 2 && t.breaks == 0) {
                expect(kSequenceWeight);
                sequences_.push_back(title + " rises by one");
                if (followsByteOrder(fields[i])) {
                    orderBalance_ += kRisingOrderWeight;
                }
            }
            // track counts equal neighbours as breaks, so this goes by constant instead and can
            // use records that are not consecutive. A field that is zero throughout is not
            // counted.
            if (isIdentifierField(fields[i]) && t.values >= 3 && t.constant && t.first != 0) {
                expect(kConstantWeight);
                sequences_.push_back(title + " constant");
            }
        }
    }
}

int Evidence::score() const {
    // Guards the division below, which would be 0 / 0.
    if (empty()) {
        return 0;
    }
    // Quality is squared so that faults cost more than their share, while amount grows towards 1
    // with the weight found. Expected 24 against unexpected 6 gives quality 0.8 and amount 0.95,
    // so 100 * 0.64 * 0.95 rounds to 61; bytes left over bring it to 56.
    const double quality = expected_ / (expected_ + unexpected_);
    const double amount = 1.0 - std::exp(-expected_ / kEvidenceScale);
    double fit = leftOver_ ? kLeftOverFactor : 1.0;
    // Half is enough: 5 text-like records of 10 cut the score, 4 of 10 do not.
    if (binaryRecords_ > 0 && 2 * textRecords_ >= binaryRecords_) {
        fit *= kTextFileFactor;
    }
    return static_cast<int>(std::lround(100.0 * quality * quality * amount * fit));
}

void Evidence::addField(const Field& field, Bytes record) {
    const FieldCheck check = checkField(field, record, context_);
    const auto cls = static_cast<std::size_t>(checkClassOf(field));
    const double weight = evidenceWeight(field);
    const bool follows = followsByteOrder(field);
    // For a field that follows the byte order, an unexpected value counts against the order in
    // use. An AmaDuration field that passes and also hints at this order adds 0.5 + 0.5 = 1 to the
    // balance.
    if (follows && check.verdict != FieldVerdict::Blank) {
        orderBalance_ += check.verdict == FieldVerdict::Expected ? weight : -weight;
    }
    if (check.verdict == FieldVerdict::Expected) {
        expect(weight);
        ++classes_[cls].checked;
        ++classes_[cls].expected;
        if (checkClassOf(field) == CheckClass::Time && check.year != 0) {
            minYear_ = std::min(minYear_, check.year);
            maxYear_ = std::max(maxYear_, check.year);
        }
    } else if (check.verdict == FieldVerdict::Unexpected) {
        fault(weight);
        ++classes_[cls].checked;
        // The key is a view, so the reason's text has to outlive this object.
        ++faults_[check.reason];
    }
    if (follows) {
        const int hint = orderHint(field, record, context_);
        if (hint > 0) {
            ++orderFor_;
            expect(kOrderHintWeight);
        } else if (hint < 0) {
            ++orderAgainst_;
            fault(kOrderHintWeight);
        }
        orderBalance_ += hint * kOrderHintWeight;
    }
}

void Evidence::track(FieldTrack& t, std::uint32_t value, bool consecutive) {
    // Without a consecutive neighbour a jump proves nothing, so the value is stored but counts as
    // neither a rise nor a break. A 2-byte number that goes from 65535 to 0 counts as a break.
    if (t.seen && consecutive) {
        value == t.previous + 1 ? ++t.rises : ++t.breaks;
    }
    t.previous = value;
    t.seen = true;
    if (t.values++ == 0) {
        t.first = value;
    } else if (value != t.first) {
        t.constant = false;
    }
}

std::vector<std::string> Evidence::reasons(bool orderMatters) const {
    std::vector<std::string> out = notes_;
    if (blocks_ > 0) {
        out.push_back("BlockLength matches the records in " + outOf(blocksMatching_, blocks_) +
                      " blocks");
        out.push_back("zero padding after the records in " + outOf(blocksPadded_, blocks_) +
                      " blocks");
        if (brokenChains_ > 0) {
            out.push_back("unknown kind or record crossing the block end in " +
                          outOf(brokenChains_, blocks_) + " blocks");
        }
    }
    if (textRecords_ > 0) {
        out.push_back(outOf(textRecords_, binaryRecords_) +
                      " records all text or one repeated byte");
    }
    if (lineEnds_ > 0) {
        out.push_back("line ends in place in " + outOf(lineEndsInPlace_, lineEnds_) + " records");
    }
    const auto& digits = classes_[static_cast<std::size_t>(CheckClass::Digits)];
    if (digits.checked > 0) {
        out.push_back("BCD digits valid in " + outOf(digits.expected, digits.checked) +
                      " number fields");
    }
    const auto& times = classes_[static_cast<std::size_t>(CheckClass::Time)];
    if (times.checked > 0) {
        std::string text = times.expected == times.checked
                               ? "times"
                               : "times plausible in " + outOf(times.expected, times.checked);
        // False until a year has been seen, as the two limits start at opposite extremes. Years
        // 2019 to 2021 give "times in 2019-2021" when all times passed, else for example "times
        // plausible in 8 of 10 (2019-2021)".
        if (minYear_ <= maxYear_) {
            std::string years = std::to_string(minYear_);
            if (maxYear_ != minYear_) {
                years += "-" + std::to_string(maxYear_);
            }
            text += times.expected == times.checked ? " in " + years : " (" + years + ")";
        }
        out.push_back(text);
    }
    const auto& codes = classes_[static_cast<std::size_t>(CheckClass::Code)];
    if (codes.checked > 0) {
        out.push_back("codes inside their range in " + outOf(codes.expected, codes.checked));
    }
    const auto& text = classes_[static_cast<std::size_t>(CheckClass::Text)];
    if (text.checked > 0) {
        out.push_back("text fields printable in " + outOf(text.expected, text.checked));
    }
    if (orderMatters && orderFor_ + orderAgainst_ > 0) {
        out.push_back("numbers small in this byte order in " +
                      outOf(orderFor_, orderFor_ + orderAgainst_) + " fields");
    }
    out.insert(out.end(), sequences_.begin(), sequences_.end());
    if (!faults_.empty()) {
        auto worst =
            std::max_element(faults_.begin(), faults_.end(),
                             [](const auto& a, const auto& b) { return a.second < b.second; });
        out.push_back("commonest fault: " + std::string(worst->first) + " (" +
                      std::to_string(worst->second) + ")");
    }
    return out;
}

}  // namespace tallyscope
