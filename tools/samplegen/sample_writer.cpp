/*
 * Builds the bytes of a record file from a catalogue entry and a seed. For fixed-size records,
 * sampleFile writes a header, then runs each record through the generic fill, which picks a random
 * value by each field's decoding, and through an optional post-fill for values that must agree
 * with one another. Block files are handed to gbBlockFile instead. One generator is passed through
 * the steps, so adding, removing or reordering a draw changes everything that follows in the file.
 * The packing and number helpers are also used by the other sample sources.
 */
#include "samplegen/sample_writer.h"

#include <fstream>
#include <stdexcept>

#include "formatters/civil_time.h"
#include "samplegen/gb_samples.h"
#include "samplegen/hk_tandem_samples.h"
#include "samplegen/operator_samples.h"

namespace tallyscope::samples {
namespace {

// Keyed by the catalogue index, so an entry that gets a new index must be changed here as well.
struct PostFillEntry {
    int index;
    PostFill fill;
};

// Entries whose records need more than the generic fill.
constexpr PostFillEntry kPostFills[] = {
    {6, fillHkRecord},       {12, fillMidRecord},      {13, fillAmaRecord},    {14, fillCamaRecord},
    {15, fillAmaTextRecord}, {16, fillCamaTextRecord}, {20, fillTandemRecord},
};

// Returns null for an entry with no post-fill, which sampleFile tests before calling.
PostFill postFillFor(int index) {
    for (const PostFillEntry& hook : kPostFills) {
        if (hook.index == index) {
            return hook.fill;
        }
    }
    return nullptr;
}

// Day counts from 1970 to the two epochs: 30 * 365 + 7 leap days, and 24 * 365 + 6.
constexpr std::int64_t kDays1970To2000 = 10957;
constexpr std::int64_t kDays1970To1994 = 8766;

std::uint32_t uniform(Rng& rng, std::uint32_t low, std::uint32_t high) {
    return std::uniform_int_distribution<std::uint32_t>(low, high)(rng);
}

// Writes at most four bytes, and in a narrower field the low bytes of the value: 300 in two bytes
// is 01 2C big-endian and 2C 01 little-endian.
void putUnsigned(std::span<std::uint8_t> field, std::uint32_t value, bool bigEndian) {
    const std::size_t n = std::min<std::size_t>(field.size(), 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t shift = 8 * (bigEndian ? n - 1 - i : i);
        field[i] = static_cast<std::uint8_t>(value >> shift);
    }
}

// A record file covers one day's calls: the day of the file being written, 0 for none.
thread_local std::int64_t fileDay = 0;

// Seconds since 1970 of a moment in the year before `today`, on the file's day when there is one.
std::int64_t recentMoment(Rng& rng, const DecodeContext& context) {
    // The day is drawn here while no file day is set, so separate calls may then land on different
    // days.
    const std::int64_t day =
        fileDay ? fileDay : daysFromCivil(context.today) - uniform(rng, 1, 365);
    return day * 86400 + uniform(rng, 0, 86399);
}

std::string digitsOfLength(Rng& rng, std::size_t length) {
    std::string digits;
    for (std::size_t i = 0; i < length; ++i) {
        // The first digit is 1 to 9, so the number has no leading zero and keeps its length when
        // read as a value.
        digits.push_back(static_cast<char>('0' + uniform(rng, i == 0 ? 1 : 0, 9)));
    }
    return digits;
}

// Fills one field according to its decoding. A field that is empty or reaches past the record is
// skipped without using the generator. The cases with fixed indexes, such as IPv4 and Time2000Ms,
// rely on the layout giving them enough bytes.
void fillField(const Field& field, std::span<std::uint8_t> record, Rng& rng,
               const DecodeContext& context) {
    if (field.offset + field.size > record.size() || field.size == 0) {
        return;
    }
    auto bytes = record.subspan(field.offset, field.size);
    const bool big = isBigEndian(field.order, context.networkOrder);
    // Two digits per byte; the BCD cases use fewer, so that an end nibble always follows the
    // number.
    const std::size_t digitRoom = field.size * 2;
    using enum Decoding;
    switch (field.decoding) {
        case BcdLowFirst:
            // A 4-byte field has room for 8 digits and gets 7, leaving one nibble of fill as the
            // end mark. Wide fields stop at 11 digits.
            packBcdLowFirst(phoneNumber(rng, std::min<std::size_t>(digitRoom - 1, 11)), bytes, 0);
            break;
        case BcdLowFirstF:
            packBcdLowFirst(phoneNumber(rng, std::min<std::size_t>(digitRoom - 1, 11)), bytes, 0xF);
            break;
        case BcdHighFirst:
            // Rounds down to an even count and leaves at least one whole end byte: 4 bytes take 6
            // digits, and the cap of 11 becomes 10.
            packBcdHighFirst(phoneNumber(rng, std::min<std::size_t>(digitRoom - 2, 11) & ~1u),
                             bytes, 0);
            break;
        case BcdHighFirstE:
            packBcdHighFirst(phoneNumber(rng, std::min<std::size_t>(digitRoom - 1, 11)), bytes,
                             0xE);
            break;
        case Time2000Ms:
            // Needs a field of at least five bytes: four for the seconds since 2000 and one for a
            // value from 0 to 99.
            putUnsigned(
                bytes.first(4),
                static_cast<std::uint32_t>(recentMoment(rng, context) - kDays1970To2000 * 86400),
                big);
            bytes[4] = static_cast<std::uint8_t>(uniform(rng, 0, 99));
            break;
        case Time1994:
            putUnsigned(
                bytes,
                static_cast<std::uint32_t>(recentMoment(rng, context) - kDays1970To1994 * 86400),
                big);
            break;
        case IPv4:
            bytes[0] = 10;
            bytes[1] = static_cast<std::uint8_t>(uniform(rng, 0, 255));
            bytes[2] = static_cast<std::uint8_t>(uniform(rng, 0, 255));
            // The last part avoids 0 and 255, so the address does not look like a network or
            // broadcast address.
            bytes[3] = static_cast<std::uint8_t>(uniform(rng, 1, 254));
            break;
        case NibbleWord: {
            // An area code such as 755: first digit in the lowest nibble.
            const std::uint32_t value =
                uniform(rng, 1, 9) | uniform(rng, 1, 9) << 4 | uniform(rng, 1, 9) << 8;
            // 755 is stored as 0x557: 7 in the lowest nibble, then 5 and 5. Digits start at 1, so
            // none of the three nibbles is zero.
            putUnsigned(bytes, value, big);
            break;
        }
        case CallType:
            bytes[0] = static_cast<std::uint8_t>(0x20 | uniform(rng, 1, 15));
            break;
        case ChargeFlags:
            bytes[0] = uniform(rng, 0, 3) ? 0x04 : 0x00;
            break;
        case ZeroText: {
            const std::string name = "mgw" + digitsOfLength(rng, 2) + ".cx1.net";
            // Stops one byte short of the field's end, which keeps the zero that sampleFile put in
            // a binary record and so ends the text.
            for (std::size_t i = 0; i < name.size() && i + 1 < bytes.size(); ++i) {
                bytes[i] = static_cast<std::uint8_t>(name[i]);
            }
            break;
        }
        case FieldText: {
            // Fields over two bytes get digits up to the last byte and a space there; shorter ones
            // get a single digit. Five bytes may hold "4071 ".
            const std::string digits = digitsOfLength(rng, bytes.size() > 2 ? bytes.size() - 1 : 1);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = i < digits.size() ? static_cast<std::uint8_t>(digits[i]) : ' ';
            }
            break;
        }
        case Decimal:
        case SignedDecimal:
        case Decimal32:
            // The range depends on the field's width, so a one-byte code stays small and the
            // larger values go where they fit.
            if (field.size == 1) {
                bytes[0] = static_cast<std::uint8_t>(uniform(rng, 0, 15));
            } else if (field.size == 2) {
                putUnsigned(bytes, uniform(rng, 1, 2000), big);  // trunk and circuit numbers
            } else {
                putUnsigned(bytes, uniform(rng, 0, 3600), big);  // durations, fees
            }
            break;
        case Triple:
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(uniform(rng, 0, 63));
            }
            break;
        case Int64:
            putUnsigned(bytes.subspan(4, 4), uniform(rng, 0, 5000000), false);
            break;
        // Keeps the value the record was preset with.
        case Empty:
            break;
        default:
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(uniform(rng, 0, 255));
            }
            break;
    }
}

}  // namespace

// Starts with a random prefix and adds digits up to `length`. The final resize cuts the prefix
// itself when `length` is shorter: 2 with "0755" gives "07". The upper bound of the draw must
// follow the size of kPrefixes.
std::string phoneNumber(Rng& rng, std::size_t length) {
    static constexpr const char* kPrefixes[] = {"138", "139", "135", "0755", "020", "186"};
    std::string number = kPrefixes[uniform(rng, 0, 5)];
    while (number.size() < length) {
        number.push_back(static_cast<char>('0' + uniform(rng, 0, 9)));
    }
    number.resize(length);
    return number;
}

// Puts the first digit in the low nibble: "1380" with fill 0 in three bytes gives 31 A8 00. Digits
// that do not fit are dropped. `digits` must hold just '0' to '9', as other characters would spill
// into the neighbouring nibble.
void packBcdLowFirst(std::string_view digits, std::span<std::uint8_t> field, std::uint8_t fill) {
    std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(fill << 4 | fill));
    for (std::size_t i = 0; i < digits.size() && i / 2 < field.size(); ++i) {
        // A zero digit is coded 10, since a zero nibble ends the number.
        const std::uint8_t code =
            digits[i] == '0' ? 10 : static_cast<std::uint8_t>(digits[i] - '0');
        std::uint8_t& byte = field[i / 2];
        byte = i % 2 == 0 ? static_cast<std::uint8_t>((byte & 0xF0) | code)
                          : static_cast<std::uint8_t>((byte & 0x0F) | code << 4);
    }
}

// Puts the first digit in the high nibble and presets the rest to the end nibble: "138" with 0xE
// in three bytes gives 13 8E EE. With end nibble 0, "100" becomes 1A A0, as a real zero must
// differ from the end.
void packBcdHighFirst(std::string_view digits, std::span<std::uint8_t> field,
                      std::uint8_t endNibble) {
    std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(endNibble << 4 | endNibble));
    for (std::size_t i = 0; i < digits.size() && i / 2 < field.size(); ++i) {
        std::uint8_t code = static_cast<std::uint8_t>(digits[i] - '0');
        if (endNibble == 0 && code == 0) {
            code = 10;  // a zero nibble ends FormatBcdHighFirst
        }
        std::uint8_t& byte = field[i / 2];
        byte = i % 2 == 0 ? static_cast<std::uint8_t>((byte & 0x0F) | code << 4)
                          : static_cast<std::uint8_t>((byte & 0xF0) | code);
    }
}

// Works in layout order, so where two fields overlap the later one decides the shared bytes.
void fillRecord(const Layout& layout, std::span<std::uint8_t> record, Rng& rng,
                const DecodeContext& context) {
    for (const Field& field : layout.fields()) {
        fillField(field, record, rng, context);
    }
}

// The same entry, count, seed and context give the same bytes with the same standard library. A
// framing other than Blocks or Fixed, or a missing layout, gives an empty result.
std::vector<std::uint8_t> sampleFile(const CatalogueEntry& entry, std::size_t records,
                                     std::uint64_t seed, const DecodeContext& context) {
    Rng rng(seed);
    if (entry.framing == Framing::Blocks) {
        return gbBlockFile(entry, records, rng, context);
    }
    std::vector<std::uint8_t> bytes;
    if (entry.framing != Framing::Fixed || !entry.layout) {
        return bytes;
    }
    const bool isText = entry.neededSize < entry.recordSize;
    // Set once per file so that recentMoment puts its times on one day. Block files have returned
    // before this and do not get a file day.
    fileDay = daysFromCivil(context.today) - uniform(rng, 1, 365);
    struct EndOfFile {
        // The destructor clears the day on return and also when an exception leaves the function,
        // so it cannot leak into a later file on this thread.
        ~EndOfFile() { fileDay = 0; }
    } endOfFile;
    bytes.assign(entry.headerSize, 0);
    for (std::size_t i = 0; i < entry.headerSize; ++i) {
        // The header is a counting pattern, 0, 1, 2 and so on, that starts again after 255.
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    std::vector<std::uint8_t> record(entry.recordSize);
    const PostFill postFill = postFillFor(entry.index);
    for (std::size_t r = 0; r < records; ++r) {
        // The buffer is reused, so it is reset each time; otherwise bytes that no field covers
        // would carry over from the previous record.
        std::fill(record.begin(), record.end(), isText ? ' ' : 0);
        fillRecord(*entry.layout, record, rng, context);
        if (postFill) {
            postFill(record, rng, context);
        }
        if (isText) {
            // Written last, since a fill may cover these two bytes and the line must end with
            // them.
            record[entry.recordSize - 2] = '\r';
            record[entry.recordSize - 1] = '\n';
        }
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so the test below catches a full disk as well as a file
    // that could not be opened.
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace tallyscope::samples
