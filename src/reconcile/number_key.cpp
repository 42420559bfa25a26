/*
 * Reduces a phone number to a comparable key: characters other than digits and '+' are dropped, at
 * most one prefix is removed, and the remaining digits are packed into an integer or hashed. The
 * text form and the key form repeat the same steps and must change together, since the key falls
 * back on the text form for long input.
 */
#include "reconcile/number_key.h"

#include <algorithm>
#include <stdexcept>

namespace tallyscope {
namespace {

constexpr std::size_t kPackedDigits = 19;  // 10^19 - 1 still fits 64 bits

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

// Longest first lets both lookups stop at the first match. With "0" ahead of "0086",
// 008613812345678 would lose one zero instead of four digits.
PrefixRules::PrefixRules(std::vector<std::string> rules) : rules_(std::move(rules)) {
    std::stable_sort(rules_.begin(), rules_.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
}

PrefixRules PrefixRules::parse(std::string_view list) {
    std::vector<std::string> rules;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        std::string_view rule = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        while (!rule.empty() && rule.front() == ' ') {
            rule.remove_prefix(1);
        }
        while (!rule.empty() && rule.back() == ' ') {
            rule.remove_suffix(1);
        }
        // Empty entries, as in "0,,+86", are passed over, while a lone '+' is rejected below.
        if (rule.empty()) {
            continue;
        }
        const std::string_view digits = rule.front() == '+' ? rule.substr(1) : rule;
        if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
            throw std::invalid_argument("'" + std::string(rule) +
                                        "' is no prefix: digits, with or without a leading '+'");
        }
        rules.emplace_back(rule);
    }
    return PrefixRules(std::move(rules));
}

std::string PrefixRules::digits(std::string_view number) const {
    std::string plain;
    plain.reserve(number.size());
    for (char c : number) {
        if (isDigit(c) || c == '+') {
            plain.push_back(c);
        }
    }
    std::string_view rest = plain;
    for (const std::string& rule : rules_) {
        if (rest.starts_with(rule)) {
            rest.remove_prefix(rule.size());
            break;
        }
    }
    // A '+' was kept only so that rules could match it; one still left is dropped here.
    std::string out;
    out.reserve(rest.size());
    for (char c : rest) {
        if (isDigit(c)) {
            out.push_back(c);
        }
    }
    return out;
}

NumberKey PrefixRules::key(std::string_view number) const {
    // The common case, a short number that no rule touches, takes no heap string.
    char plain[kPackedDigits + 8];
    std::size_t length = 0;
    bool fits = true;
    for (char c : number) {
        if (isDigit(c) || c == '+') {
            // The buffer holds 27 digits and '+' signs; a longer number takes the heap path.
            if (length == sizeof plain) {
                fits = false;
                break;
            }
            plain[length++] = c;
        }
    }
    if (!fits) {
        const std::string text = digits(number);
        // Must stay the same hash as the one further down, so that equal digits get equal keys on
        // either path.
        std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
        for (char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        }
        return {hash, kHashedLength};
    }
    std::string_view rest(plain, length);
    for (const std::string& rule : rules_) {
        if (rest.starts_with(rule)) {
            rest.remove_prefix(rule.size());
            break;
        }
    }
    NumberKey key;
    std::size_t count = 0;
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : rest) {
        if (!isDigit(c)) {
            continue;
        }
        // Past 19 digits this may wrap around, which is harmless because the hash is returned
        // instead. The count keeps 012 (12, length 3) apart from 12 (12, length 2).
        key.digits = key.digits * 10 + static_cast<unsigned>(c - '0');
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        ++count;
    }
    if (count > kPackedDigits) {
        return {hash, kHashedLength};
    }
    key.length = static_cast<std::uint8_t>(count);
    return key;
}

}  // namespace tallyscope
