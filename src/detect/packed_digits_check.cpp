#include "detect/packed_digits_check.h"

#include <array>

namespace tallyscope {
namespace {

// What each nibble value means to one packed-digit decoding.
enum class Nibble : std::uint8_t {
    Digit,   // shows a digit
    Filler,  // shows nothing and may only follow the digits
    End,     // ends the text
    Bad,     // shows nothing although it is no filler
};

using NibbleTable = std::array<Nibble, 16>;

// Digit codes 1 to 12 ("1".."9", "0", "*", "#"); 0 ends; 15 is the filler exchanges pad
// numbers with; 13 and 14 mean nothing.
constexpr NibbleTable kZeroEnds = {Nibble::End,   Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                   Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                   Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                   Nibble::Digit, Nibble::Bad,   Nibble::Bad,   Nibble::Filler};
// As above, and 15 ends too.
constexpr NibbleTable kZeroOrFEnds = {Nibble::End,   Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                      Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                      Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                      Nibble::Digit, Nibble::Bad,   Nibble::Bad,   Nibble::End};
// Zero is a digit; 14 and 15 end.
constexpr NibbleTable kEEnds = {Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                Nibble::Digit, Nibble::Digit, Nibble::Digit, Nibble::Digit,
                                Nibble::Digit, Nibble::Bad,   Nibble::End,   Nibble::End};

FieldCheck expected() {
    return {FieldVerdict::Expected, {}, 0};
}
FieldCheck unexpected(std::string_view reason) {
    return {FieldVerdict::Unexpected, reason, 0};
}

// After the end mark the field is not shown; what the exchanges leave there is padding: zero,
// the filler, or another end mark.
bool isPadding(const NibbleTable& table, unsigned nibble) {
    return nibble == 0 || table[nibble] == Nibble::Filler || table[nibble] == Nibble::End;
}

// Walks the nibbles in the order the decoding reads them.
class NibbleWalk {
  public:
    explicit NibbleWalk(const NibbleTable& table) : table_(table) {}

    // False once the verdict is Unexpected.
    bool take(unsigned nibble) {
        if (ended_) {
            return isPadding(table_, nibble) || fail(kAfterEnd);
        }
        switch (table_[nibble]) {
            case Nibble::End:
                ended_ = true;
                return true;
            case Nibble::Filler:
                filled_ = true;
                return true;
            case Nibble::Digit:
                digits_ = true;
                return !filled_ || fail(kDigitAfterFiller);
            case Nibble::Bad:
                break;
        }
        return fail(kBadNibble);
    }
    // The field's other nibble of a byte that ends the text unshown.
    bool hide(unsigned nibble) {
        const bool wasEnded = ended_;
        ended_ = true;
        return isPadding(table_, nibble) || fail(wasEnded ? kAfterEnd : kHiddenDigit);
    }

    FieldCheck verdict() const {
        if (!reason_.empty()) {
            return unexpected(reason_);
        }
        return digits_ ? expected() : FieldCheck{};
    }

  private:
    bool fail(std::string_view reason) {
        reason_ = reason;
        return false;
    }

    const NibbleTable& table_;
    bool ended_ = false;
    bool filled_ = false;
    bool digits_ = false;
    std::string_view reason_;
};

FieldCheck walkBytes(Bytes field, const NibbleTable& table, bool lowFirst) {
    NibbleWalk walk(table);
    for (std::uint8_t b : field) {
        const unsigned first = lowFirst ? (b & 0x0F) : (b >> 4);
        const unsigned second = lowFirst ? (b >> 4) : (b & 0x0F);
        if (!walk.take(first) || !walk.take(second)) {
            break;
        }
    }
    return walk.verdict();
}

// FormatBcdHighFirst ends before a byte with a zero nibble: that byte's other nibble is never
// shown, so it must be padding.
FieldCheck walkHighFirstByBytes(Bytes field) {
    NibbleWalk walk(kZeroEnds);
    for (std::uint8_t b : field) {
        const unsigned high = b >> 4;
        const unsigned low = b & 0x0F;
        bool going = true;
        if (high == 0 || low == 0) {
            going = walk.hide(high == 0 ? low : high);
        } else {
            going = walk.take(high) && walk.take(low);
        }
        if (!going) {
            break;
        }
    }
    return walk.verdict();
}

}  // namespace

FieldCheck checkPackedDigits(Decoding decoding, Bytes field) {
    using enum Decoding;
    switch (decoding) {
        case BcdLowFirst:
            return walkBytes(field, kZeroEnds, true);
        case BcdLowFirstF:
            return walkBytes(field, kZeroOrFEnds, true);
        case BcdHighFirstE:
            return walkBytes(field, kEEnds, false);
        case BcdHighFirst:
            return walkHighFirstByBytes(field);
        default:
            return {};
    }
}

FieldCheck checkNibbleWord(std::uint16_t value) {
    const std::uint8_t asBytes[2] = {static_cast<std::uint8_t>(value),
                                     static_cast<std::uint8_t>(value >> 8)};
    return walkBytes(Bytes(asBytes, 2), kZeroEnds, true);
}

}  // namespace tallyscope
