// Runs of fields that several softswitch and operator layouts repeat.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/field.h"

namespace tallyscope {

// A number group of 36 bytes: property byte, 32 packed digits, Net byte, Lata digit word.
constexpr std::array<Field, 4> numberGroup(std::uint16_t offset, std::string_view prop,
                                           std::string_view number, std::string_view net,
                                           std::string_view lata) {
    using enum Decoding;
    return {{
        {prop, offset, 1, Decimal},
        {number, static_cast<std::uint16_t>(offset + 1), 32, BcdLowFirst},
        {net, static_cast<std::uint16_t>(offset + 33), 1, Decimal},
        {lata, static_cast<std::uint16_t>(offset + 34), 2, NibbleWord},
    }};
}

using MediaChannelTitles = std::array<std::string_view, 5>;

// A media channel of 16 bytes: open time, talking duration, channel id, bandwidth, codec type.
constexpr std::array<Field, 5> mediaChannel(std::uint16_t at, const MediaChannelTitles& t) {
    using enum Decoding;
    auto o = [at](int delta) { return static_cast<std::uint16_t>(at + delta); };
    return {{
        {t[0], o(0), 5, Time2000Ms},
        {t[1], o(5), 4, Decimal32},
        {t[2], o(9), 2, Decimal},
        {t[3], o(11), 4, Decimal32},
        {t[4], o(15), 1, Decimal},
    }};
}

// The four media channels back to back from `at`: audio of the calling and the called side, then
// their video.
constexpr std::array<Field, 20> mediaChannels(std::uint16_t at) {
    constexpr MediaChannelTitles kTitles[4] = {
        {"tOpOpenAudioChannelTime", "dwOpAudioTalkingDuration", "wOpAudioChannelID",
         "dwOpAudioBandWidth", "bOpAudioCodeType"},
        {"tTpOpenAudioChannelTime", "dwTpAudioTalkingDuration", "wTpAudioChannelID",
         "dwTpAudioBandWidth", "bTpAudioCodeType"},
        {"tOpOpenVideoChannelTime", "dwOpVideoTalkingDuration", "wOpVideoChannelID",
         "dwOpVideoBandWidth", "bOpVideoCodeType"},
        {"tTpOpenVideoChannelTime", "dwTpVideoTalkingDuration", "wTpVideoChannelID",
         "dwTpVideoBandWidth", "bTpVideoCodeType"},
    };
    std::array<Field, 20> fields{};
    for (std::size_t channel = 0; channel < 4; ++channel) {
        const auto run =
            mediaChannel(static_cast<std::uint16_t>(at + 16 * channel), kTitles[channel]);
        for (std::size_t i = 0; i < run.size(); ++i) {
            fields[5 * channel + i] = run[i];
        }
    }
    return fields;
}

}  // namespace tallyscope
