// Which bytes are GBK text: the rule the XML writer and the viewer share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tallyscope {

constexpr unsigned kGbkFirstLead = 0x81, kGbkLastLead = 0xFE;
constexpr unsigned kGbkFirstTrail = 0x40, kGbkLastTrail = 0xFE;
constexpr std::size_t kGbkLeads = kGbkLastLead - kGbkFirstLead + 1;
constexpr std::size_t kGbkTrailWords = 3;  // 191 trail bytes, a bit each

// Bit (trail - 0x40) of row (lead - 0x81) is set when iconv's GBK decodes the pair (generated).
extern const std::uint64_t kGbkPairs[kGbkLeads][kGbkTrailWords];

// True when the two bytes are a character of the GBK table.
inline bool isGbkPair(unsigned char lead, unsigned char trail) {
    if (lead < kGbkFirstLead || lead > kGbkLastLead || trail < kGbkFirstTrail ||
        trail > kGbkLastTrail) {
        return false;
    }
    const unsigned bit = trail - kGbkFirstTrail;
    return (kGbkPairs[lead - kGbkFirstLead][bit / 64] >> (bit % 64) & 1) != 0;
}

// One unit of GBK text: an ASCII byte, a pair, or bytes that are no character. A lead byte
// followed by a byte of the trail range is one unit (two bytes), valid or not; any other byte
// from 0x80 up is a unit of its own.
struct GbkUnit {
    std::size_t length;
    bool valid;
};

inline GbkUnit gbkUnitAt(const unsigned char* text, std::size_t left) {
    const unsigned char c = text[0];
    if (c < 0x80) {
        return {1, true};
    }
    if (c < kGbkFirstLead || c > kGbkLastLead || left < 2 || text[1] < kGbkFirstTrail ||
        text[1] > kGbkLastTrail || text[1] == 0x7F) {
        return {1, false};
    }
    return {2, isGbkPair(c, text[1])};
}

}  // namespace tallyscope
