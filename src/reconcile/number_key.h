// The part of a number two sides are compared by: its digits, after the first prefix rule that
// fits ("+86", "0086", "0") is taken off, so "+8613812345678" and "013812345678" agree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

// A number's digits as one integer and their count, so that leading zeros still count. Digits
// beyond 19 do not fit: such a number is kept as a 64-bit hash of its digits, marked by
// kHashedLength; two different numbers that long agree only if their hashes collide.
struct NumberKey {
    std::uint64_t digits = 0;
    std::uint8_t length = 0;
    friend bool operator==(const NumberKey&, const NumberKey&) = default;
    friend auto operator<=>(const NumberKey&, const NumberKey&) = default;
};
inline constexpr std::uint8_t kHashedLength = 0xFF;

class PrefixRules {
  public:
    PrefixRules() = default;
    // Each rule a prefix as users write it ("+86", "0086", "0"); the longest that fits wins.
    explicit PrefixRules(std::vector<std::string> rules);
    // Parses "+86,0086,0"; throws std::invalid_argument naming a rule that is neither digits
    // nor '+' followed by digits.
    static PrefixRules parse(std::string_view list);

    // The number's digits after the rule is applied. Only digits and '+' count for the rule;
    // anything else (spaces, dashes, '*', '#') is ignored.
    NumberKey key(std::string_view number) const;
    // The digits key() compares, as text, for showing.
    std::string digits(std::string_view number) const;

    const std::vector<std::string>& rules() const { return rules_; }

  private:
    std::vector<std::string> rules_;  // longest first
};

}  // namespace tallyscope
