/*
 * Turns the key list a user writes into ReportKey values, and calls into group keys.
 * parseReportKeys cuts the list at commas and parseKey checks each piece, throwing on the first
 * bad one. reportRoles gives the roles to read from a call for those keys. appendGroupKey joins a
 * call's values in key order and splitGroupKey takes the joined text apart again, so both must
 * work from the same list of keys.
 */
#include "analysis/report_keys.h"

#include <charconv>
#include <optional>

namespace tallyscope {
namespace {

// The roles a report groups by, by the names users write.
struct NamedRole {
    std::string_view name;
    CallRole role;
};
constexpr NamedRole kGroupRoles[] = {
    {"trunk_out", CallRole::TrunkOut},  {"trunk_in", CallRole::TrunkIn},
    {"cause", CallRole::Cause},         {"calling", CallRole::Calling},
    {"called", CallRole::Called},       {"dialled", CallRole::Dialled},
    {"connected", CallRole::Connected},
};

std::optional<CallRole> findGroupRole(std::string_view name) {
    for (const NamedRole& named : kGroupRoles) {
        if (named.name == name) {
            return named.role;
        }
    }
    return std::nullopt;
}

// Only these roles take a count of digits, so "cause:4" is refused although "cause" is a key.
bool isNumberRole(CallRole role) {
    return role == CallRole::Calling || role == CallRole::Called || role == CallRole::Dialled ||
           role == CallRole::Connected;
}

ReportKey parseKey(std::string_view text) {
    ReportKey key;
    key.name = std::string(text);
    const std::size_t colon = text.find(':');
    // Without a colon `colon` is npos and substr gives the whole text; "called:4" gives "called".
    const std::string_view name = text.substr(0, colon);
    if (name == "entry" || name == "file") {
        key.kind = name == "entry" ? ReportKey::Kind::Entry : ReportKey::Kind::File;
        if (colon != std::string_view::npos) {
            throw ReportKeyError("'" + key.name + "': only a number takes a count of digits");
        }
        return key;
    }
    const std::optional<CallRole> role = findGroupRole(name);
    if (!role) {
        throw ReportKeyError("unknown key '" + key.name +
                             "': use trunk_out, trunk_in, cause, entry, file, or a number "
                             "(calling, called, dialled, connected) with :DIGITS");
    }
    key.role = *role;
    if (colon != std::string_view::npos) {
        const std::string_view digits = text.substr(colon + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), key.prefix);
        // from_chars must use up the whole text: "4x" stops early, and nothing after the colon is
        // an error. Zero is refused because a prefix of 0 already stands for the whole value.
        if (!isNumberRole(*role) || error != std::errc() || end != digits.data() + digits.size() ||
            key.prefix == 0 || key.prefix > 32) {
            throw ReportKeyError("'" + key.name +
                                 "': a number's prefix is 1 to 32 digits, as in called:4");
        }
    }
    return key;
}

}  // namespace

std::vector<ReportKey> parseReportKeys(std::string_view text) {
    std::vector<ReportKey> keys;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view part = text.substr(0, comma);
        if (part.empty()) {
            throw ReportKeyError("an empty key in '" + std::string(text) + "'");
        }
        keys.push_back(parseKey(part));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return keys;
}

CallRoleSet reportRoles(const std::vector<ReportKey>& keys) {
    // The fixed roles are those TrafficAccumulator::count reads whatever the keys are. Entry and
    // File keys add none, since their values come from call.entry and call.file.
    CallRoleSet roles = roleBit(CallRole::Start) | roleBit(CallRole::End) |
                        roleBit(CallRole::Duration) | roleBit(CallRole::Answered) |
                        roleBit(CallRole::Cause) | roleBit(CallRole::Fee);
    for (const ReportKey& key : keys) {
        if (key.kind == ReportKey::Kind::Role) {
            roles |= roleBit(key.role);
        }
    }
    return roles;
}

// Appends without clearing `out`, so a caller that reuses its string clears it first. With no keys
// nothing is appended and all calls share the empty group key.
void appendGroupKey(const Call& call, const std::vector<ReportKey>& keys, std::string& out) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i > 0) {
            out.push_back(kKeySeparator);
        }
        const ReportKey& key = keys[i];
        char digits[24];
        switch (key.kind) {
            case ReportKey::Kind::Entry:
                out.append(digits, std::to_chars(digits, digits + sizeof digits, call.entry).ptr);
                break;
            case ReportKey::Kind::File:
                out.append(digits, std::to_chars(digits, digits + sizeof digits, call.file).ptr);
                break;
            case ReportKey::Kind::Role: {
                const std::string& value = callText(call, key.role);
                // append stops at the end of the value, so a number shorter than the prefix is
                // kept whole: under called:4, "4930123" gives "4930" and "112" stays "112".
                out.append(value, 0, key.prefix == 0 ? value.size() : key.prefix);
                break;
            }
        }
    }
}

// Returns exactly keyCount values, empty ones included: for three keys, "T1", a separator, another
// separator and "4930" give "T1", "" and "4930".
std::vector<std::string> splitGroupKey(std::string_view key, std::size_t keyCount) {
    std::vector<std::string> values;
    values.reserve(keyCount);
    for (std::size_t i = 0; i < keyCount; ++i) {
        const std::size_t separator = key.find(kKeySeparator);
        values.emplace_back(key.substr(0, separator));
        key = separator == std::string_view::npos ? std::string_view() : key.substr(separator + 1);
    }
    return values;
}

}  // namespace tallyscope
