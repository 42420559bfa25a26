/*
 * Appends the time fields of billing records to a cell as unpadded decimal text. A short field
 * gives fewer parts, except that the minutes text needs its whole 16-bit word.
 */
#include "formatters/ama_times.h"

#include "formatters/text_append.h"

namespace tallyscope {

void FormatCallStartTime(Bytes field, CellText& out) {
    // Entry i - 1 goes before byte i, so the cap of five bytes keeps the index within these four:
    // 7, 12, 9, 5, 3 gives "7-12 9:5:3".
    static constexpr char kSeparators[] = {'-', ' ', ':', ':'};
    const std::size_t count = field.size() < 5 ? field.size() : 5;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out.push_back(kSeparators[i - 1]);
        }
        appendDecimal(out, unsigned{field[i]});
    }
}

void FormatMinutesSeconds(Bytes minutes, std::uint8_t seconds, bool bigEndian, CellText& out) {
    // Both bytes of the word are read below; with fewer, even the seconds are left out.
    if (minutes.size() < 2) {
        return;
    }
    appendDecimal(out, unsigned{bigEndian ? readU16Be(minutes.data()) : readU16Le(minutes.data())});
    out.append("minutes ");
    appendDecimal(out, unsigned{seconds});
    out.append("seconds");
}

void FormatThreeDecimals(Bytes field, CellText& out) {
    const std::size_t count = field.size() < 3 ? field.size() : 3;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out.push_back(':');
        }
        appendDecimal(out, unsigned{field[i]});
    }
}

}  // namespace tallyscope
