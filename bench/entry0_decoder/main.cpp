// tallyscope-entry0-decoder: a decoder written by hand for entry 0 files (the 559-byte record
// after a 64-byte header, network order) that writes the converter's CSV, title row included.
// It is the yardstick bench/run measures the converter against: no layout table, no row, every
// field written in place through one pointer. It shares no code with the converter, so the
// byte-for-byte check against it (bench/check_entry0_decoder.py) also checks the converter.
//
// Decoding runs on one thread while a second writes the output, as the converter's one-thread
// run does. Usage: tallyscope-entry0-decoder FILE   (CSV to standard output; a last partial
// record is not written)
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Reads entry 0 records in large blocks and turns each into one CSV line. main skips the header,
// then calls writeRecord for each whole record; the field helpers write at a pointer and return
// the place just past their text. Several helpers copy a fixed size and advance by less, so the
// next field overwrites the surplus and the buffer needs spare room behind the pointer. Full
// buffers go to OverlappedOutput, whose thread writes them while main fills the other one. One
// DayCache lives through the whole run and carries the last date text from row to row.
constexpr std::size_t kHeader = 64;
constexpr std::size_t kRecord = 559;
constexpr std::size_t kRecordsPerRead = 4096;
// No row of this record comes near this: 112 fields, the longest (a 32-byte number) 64 bytes.
constexpr std::size_t kRowRoom = 4096;
// Tested only after a whole row, so a row may start just below this mark; the buffers are larger
// by kRowRoom to take it.
constexpr std::size_t kFlushAt = 1 << 20;

// The names stand in the order writeRecord writes its cells; a cell added, dropped or moved there
// needs the same change here.
constexpr char kTitles[] =
    "wBillVersion,wSSID,dwBillID,bRecType,bPartRecID,wSeqNum,bOpProp,sdnOpNo,OpNet,OpLata,"
    "bOutpOpProp,sdnOutpOpNo,OutpOpNet,OutpOpLata,bDialTpProp,sdnDialTpNo,DialTpNet,DialTpLata,"
    "bDialTpPreLen,bTpProp,sdnTpNo,TpNet,TpLata,bTpNoPreLen,bOutpTpProp,sdnOutpTpNo,OutpTpNet,"
    "OutpTpLata,bOutpTpPreLen,tAnswerTime,bServiceCat,tEndTime,bEndReason,bOpType,bFlag,"
    "bInTrkGrpType,tInTrkGrpNo,tInTrkCrctNo,tInTrkConnectTime,tInTrkDisConnectTime,OrigClli,"
    "OrigMem,bInMGType,wInMGID,bOpSSIPAddr,bOpMGIPAddr,bOpRtpIPAddr,bOpProtocol,bCallDirect,"
    "bCallType,bCoding,bCallParty,bOutTrkGrpType,tOutTrkGrpNo,tOutTrkCircuitNo,"
    "tOutTrkConnectTime,tOutTrkDisConnectTime,TermClli,TermMem,wOutMGType,wOutMGID,bTpSSIPAddr,"
    "bTpMGIPAddr,bTpRtpIPAddr,bTpProtocol,dwFaxPage,bSS,bChargeID,bLinkProp,sdnLinkNo,LinkNet,"
    "LinkLata,dwFee,dwCustomerID,dwCustLocationID,bAccountCodeType,bAccountCode,tAccessNumber,"
    "tCarrierID,wOpCtxNo,wTpCtxNo,tIngressBytes,tEgressBytes,bAuthorityType,Reserved5,Reserved6,"
    "tAuthorityCode,wCarrierSelInfo,bBearerSvc,bTeleSvc,bUSS1,bUSS3,tSpOpNo,tSpTpNo,bBillProp,"
    "sdnBillNo,BillNet,BillLata,bTransNoProp,sdnTransNo,TransNet,TransLata,bLocaNoProp,sdnLocaNo,"
    "LocaNet,LocaLata,wChgRateKind,bChgModulatorType,bChgModulatorVal,bInAttachFeeKind,"
    "dwInAttachFeeVal,bTransParam\r\n";

// Indexed by the low five bits of the call type byte. The empty names from 16 on still give a pair
// of brackets in the cell.
constexpr const char* kCallTypes[32] = {
    "Null Number",
    "Local City Call",
    "Not Use",
    "Local Net Call(Leach Local City)",
    "National Manual(Large Zone Inside)",
    "National Auto(Large Zone Inside)",
    "National Manual(Between Large Zone)",
    "National Auto(Between Large Zone)",
    "Inter Manual Service",
    "Inter Auto Service",
    "Charged Special Service",
    "Free Special Service",
    "Additional Service",
    "Centrex Inside Call",
    "Centres Outside Call",
    "Intellect Call",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
};

// A nibble of a packed number: 1 to 9 and 0 (written 10) give a digit, 11 "*", 12 "#"; 13 to
// 15 give nothing.
constexpr char kNibbleChar[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                                  '8', '9', '0', '*', '#', 0,   0,   0};

// What one byte of a low-nibble-first number gives: up to two characters, their count, and
// whether the number ends there (a zero nibble).
struct PackedByte {
    // Both characters are copied whatever the count, so unused places hold zero and are
    // overwritten by what follows.
    char text[2];
    std::uint8_t count;
    bool ends;
};
// Built at compile time. Byte 0x21 gives "12"; 0x05 gives "5" and ends the number; 0x50 ends it at
// once, its upper nibble ignored; 0x2D gives only "2", since 13 has no character but does not end
// the number.
constexpr std::array<PackedByte, 256> kLowFirst = [] {
    std::array<PackedByte, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        PackedByte& e = table[b];
        const unsigned first = b & 0xF, second = b >> 4;
        if (first == 0) {
            e.ends = true;
            continue;
        }
        if (kNibbleChar[first]) {
            e.text[e.count++] = kNibbleChar[first];
        }
        if (second == 0) {
            e.ends = true;
            continue;
        }
        if (kNibbleChar[second]) {
            e.text[e.count++] = kNibbleChar[second];
        }
    }
    return table;
}();

// Each byte's two upper-case hex digits, and its decimal text (length in the 4th byte).
constexpr std::array<std::array<char, 2>, 256> kHex = [] {
    std::array<std::array<char, 2>, 256> table{};
    constexpr char digits[] = "0123456789ABCDEF";
    for (unsigned b = 0; b < 256; ++b) {
        table[b] = {digits[b >> 4], digits[b & 0xF]};
    }
    return table;
}();
constexpr std::array<std::array<char, 4>, 256> kByteDecimal = [] {
    std::array<std::array<char, 4>, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned n = 0;
        if (b >= 100)
            table[b][n++] = static_cast<char>('0' + b / 100);
        if (b >= 10)
            table[b][n++] = static_cast<char>('0' + b / 10 % 10);
        table[b][n++] = static_cast<char>('0' + b % 10);
        // The text takes at most three places, which leaves the last for the length as a plain
        // number: 207 is stored as '2', '0', '7', 3.
        table[b][3] = static_cast<char>(n);
    }
    return table;
}();
// The two digits of v, from 0 to 99, start at offset 2 * v; a larger v would read past the pairs.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Built from single bytes, so neither the host's byte order nor the alignment of the field
// matters: 0x12 0x34 gives 0x1234.
inline unsigned u16(const std::uint8_t* p) {
    return unsigned{p[0]} << 8 | p[1];
}
inline std::uint32_t u32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Copies all four table bytes, length included, but advances only over the digits. One fixed copy
// avoids a branch on the length; up to three surplus bytes stay behind the returned pointer.
inline char* byteDecimal(char* p, std::uint8_t b) {
    std::memcpy(p, kByteDecimal[b].data(), 4);
    return p + kByteDecimal[b][3];
}

// Counts two digits a step: 12345 becomes 123 (n = 3), then 1 (n = 5), and the last test adds
// nothing. Zero counts as one digit.
inline unsigned digitCount(std::uint64_t v) {
    unsigned n = 1;
    while (v >= 100) {
        v /= 100;
        n += 2;
    }
    return n + (v >= 10);
}

// Written from the end, two digits at a time.
inline char* unsignedDecimal(char* p, std::uint64_t v) {
    // The length must be known first, because the digits come out last to first. For 12345 the
    // pairs "45" and "23" are placed, then the single "1" in front of them.
    char* const end = p + digitCount(v);
    char* q = end;
    while (v >= 100) {
        q -= 2;
        std::memcpy(q, kPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v >= 10) {
        std::memcpy(q - 2, kPairs + 2 * v, 2);
    } else {
        q[-1] = static_cast<char>('0' + v);
    }
    return end;
}

inline char* signedDecimal(char* p, std::int64_t v) {
    if (v < 0) {
        *p++ = '-';
        // The sign is turned in unsigned arithmetic, because negating the smallest 64-bit value as
        // a signed number would overflow.
        return unsignedDecimal(p, 0 - static_cast<std::uint64_t>(v));
    }
    return unsignedDecimal(p, static_cast<std::uint64_t>(v));
}

inline char* hex0x16(char* p, const std::uint8_t* f) {
    std::memcpy(p, "0x", 2);
    std::memcpy(p + 2, kHex[f[0]].data(), 2);
    std::memcpy(p + 4, kHex[f[1]].data(), 2);
    return p + 6;
}

inline char* hexBytes(char* p, const std::uint8_t* f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(p + 2 * i, kHex[f[i]].data(), 2);
    }
    return p + 2 * n;
}

// Stops at the first zero nibble or after n bytes, so the cell has at most 2 * n characters. Bytes
// 0x21 0x43 0x05 give "12345". A digit 0 inside the number is stored as 10 and does not end it.
inline char* lowFirstDigits(char* p, const std::uint8_t* f, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const PackedByte& e = kLowFirst[f[i]];
        std::memcpy(p, e.text, 2);
        p += e.count;
        if (e.ends) {
            break;
        }
    }
    return p;
}

// Takes the big-endian word from its lowest nibble upward: bytes 0x03 0x21 make 0x0321 and give
// "123", the zero on top ending it.
inline char* nibbleWord(char* p, const std::uint8_t* f) {
    const unsigned v = u16(f);
    for (int i = 0; i < 4; ++i) {
        const unsigned nibble = v >> (4 * i) & 0xF;
        if (nibble == 0) {
            break;
        }
        if (kNibbleChar[nibble]) {
            *p++ = kNibbleChar[nibble];
        }
    }
    return p;
}

// Highest bit first, leading zeros kept: 5 gives "00000101".
inline char* bits8(char* p, std::uint8_t b) {
    for (int bit = 0; bit < 8; ++bit) {
        p[7 - bit] = static_cast<char>('0' + (b >> bit & 1));
    }
    return p + 8;
}

// "yyyy-mm-dd " of the last day asked for: a file's times fall on few days.
struct DayCache {
    // A value that no time in a record can reach, so the first call fills the text.
    std::int64_t day = INT64_MIN;
    char text[12];
};

// Returns 11 characters, the space after the date included. The year is written as two pairs, so
// it must lie between 0 and 9999.
char* dayText(char* p, std::int64_t days, DayCache& cache) {
    if (cache.day != days) {
        // Days since 1970-01-01 to the civil date (H. Hinnant's algorithm).
        const std::int64_t z = days + 719468;
        // Division rounds toward zero, so a negative z is shifted first to land in the era below
        // it.
        const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
        const auto doe = static_cast<unsigned>(z - era * 146097);
        const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        // Years are counted here from 1 March, which puts the leap day last. Day 10957 gives doy
        // 306 and mp 10, hence day 1, month 1.
        const unsigned mp = (5 * doy + 2) / 153;
        const unsigned day = doy - (153 * mp + 2) / 5 + 1;
        const unsigned month = mp < 10 ? mp + 3 : mp - 9;
        // January and February belong to the March year that began before them, so they add one:
        // yoe 399 in era 4 makes 1999, and January turns it into 2000.
        const auto year = static_cast<unsigned>(yoe + era * 400 + (month <= 2));
        std::memcpy(cache.text, kPairs + 2 * (year / 100), 2);
        std::memcpy(cache.text + 2, kPairs + 2 * (year % 100), 2);
        cache.text[4] = '-';
        std::memcpy(cache.text + 5, kPairs + 2 * month, 2);
        cache.text[7] = '-';
        std::memcpy(cache.text + 8, kPairs + 2 * day, 2);
        cache.text[10] = ' ';
        cache.day = days;
    }
    std::memcpy(p, cache.text, 11);
    return p + 11;
}

// Signed seconds after 2000-01-01 and a byte of hundredths, as "yyyy-mm-dd hh:mm:ss.mmm";
// zero seconds give nothing. Every 32-bit count falls in years 1931 to 2068.
inline char* time2000Ms(char* p, const std::uint8_t* f, DayCache& cache) {
    const std::uint32_t raw = u32(f);
    if (raw == 0) {
        return p;
    }
    // 10957 days lie between 1970-01-01 and 2000-01-01. The signed cast puts counts from
    // 0x80000000 up before 2000: 0xFFFFFFFF is 1999-12-31 23:59:59.
    const std::int64_t seconds = 10957 * 86400LL + static_cast<std::int32_t>(raw);
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    // Times before 1970 leave a negative remainder. Second -1 gives day 0 and rest -1, corrected
    // here to day -1 and rest 86399; without this the table indexes below would be wrong.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    p = dayText(p, days, cache);
    const auto s = static_cast<unsigned>(rest);
    std::memcpy(p, kPairs + 2 * (s / 3600), 2);
    p[2] = ':';
    std::memcpy(p + 3, kPairs + 2 * (s / 60 % 60), 2);
    p[5] = ':';
    std::memcpy(p + 6, kPairs + 2 * (s % 60), 2);
    p[8] = '.';
    p += 9;
    // The byte is not limited to 99 and nothing carries into the seconds: 37 gives "370", while
    // 255 gives 2550 and so four digits.
    const unsigned ms = f[4] * 10u;
    if (ms >= 1000) {
        *p++ = static_cast<char>('0' + ms / 1000);
    }
    *p++ = static_cast<char>('0' + ms / 100 % 10);
    std::memcpy(p, kPairs + 2 * (ms % 100), 2);
    return p + 2;
}

// Puts a separator after each byte and steps back over the last one, so n must be at least 1.
// Bytes 1, 2, 3 with '-' give "1-2-3".
inline char* joinedBytes(char* p, const std::uint8_t* f, std::size_t n, char separator) {
    for (std::size_t i = 0; i < n; ++i) {
        p = byteDecimal(p, f[i]);
        *p++ = separator;
    }
    return p - 1;
}

// The call type cell after its hex byte: "(name)", padded so one fixed copy writes it.
struct CallTypeText {
    char text[40];
    std::uint8_t length;
};
// The longest name has 35 characters, 37 with its brackets, and must stay within the 40 of text.
// As the table is built at compile time, a name too long stops the build.
constexpr std::array<CallTypeText, 32> kCallTypeTexts = [] {
    std::array<CallTypeText, 32> table{};
    for (std::size_t i = 0; i < 32; ++i) {
        CallTypeText& e = table[i];
        e.text[e.length++] = '(';
        for (const char* c = kCallTypes[i]; *c; ++c) {
            e.text[e.length++] = *c;
        }
        e.text[e.length++] = ')';
    }
    return table;
}();

// The hex shows the whole byte, the name only its low five bits: 0x29 gives "29(Inter Auto
// Service)". All 40 bytes of the text are copied, then the pointer moves by the real length.
inline char* callType(char* p, std::uint8_t b) {
    std::memcpy(p, kHex[b].data(), 2);
    const CallTypeText& name = kCallTypeTexts[b & 31];
    std::memcpy(p + 2, name.text, sizeof name.text);
    return p + 2 + name.length;
}

// Bit 2 chooses the word and all eight bits follow: 5 gives "Charged(00000101)", 3 gives
// "Free(00000011)".
inline char* chargeFlags(char* p, std::uint8_t b) {
    if (b & 4) {
        std::memcpy(p, "Charged(", 8);
        p += 8;
    } else {
        std::memcpy(p, "Free(", 5);
        p += 5;
    }
    p = bits8(p, b);
    *p++ = ')';
    return p;
}

// The 4-byte counts read big-endian are signed.
inline char* decimal32(char* p, const std::uint8_t* f) {
    return signedDecimal(p, static_cast<std::int32_t>(u32(f)));
}

// Two 32-bit halves, each little-endian, high half first.
inline char* int64(char* p, const std::uint8_t* f) {
    std::uint32_t high, low;
    std::memcpy(&high, f, 4);
    std::memcpy(&low, f + 4, 4);
    return signedDecimal(p, static_cast<std::int64_t>(std::uint64_t{high} << 32 | low));
}

inline char* hexBytes0x(char* p, const std::uint8_t* f, std::size_t n) {
    std::memcpy(p, "0x", 2);
    return hexBytes(p + 2, f, n);
}

// As hexBytes0x, trailing zero bytes left out.
inline char* hexBytes0xTrimmed(char* p, const std::uint8_t* f, std::size_t n) {
    // Only zeros at the end go: 01 00 02 00 gives "0x010002". A field of zeros alone leaves just
    // "0x".
    while (n > 0 && f[n - 1] == 0) {
        --n;
    }
    return hexBytes0x(p, f, n);
}

// Writes one record from r as a line at p, in the order of the titles, and returns the end of the
// line. The offsets are the record's layout, spelled out. The caller must leave kRowRoom bytes at
// p, and no cell is quoted, since none of the helpers can produce a comma, a quote or a line
// break.
char* writeRecord(char* p, const std::uint8_t* r, DayCache& cache) {
    auto sep = [&p] { *p++ = ','; };
    p = hex0x16(p, r + 0), sep();
    p = unsignedDecimal(p, u16(r + 2)), sep();
    std::memcpy(p, "0x", 2);
    p = hexBytes(p + 2, r + 4, 4), sep();
    p = byteDecimal(p, r[8]), sep();
    p = byteDecimal(p, r[9]), sep();
    p = unsignedDecimal(p, u16(r + 10)), sep();
    // Five numbers of the same shape: prop byte, 32-byte number, net byte, lata word.
    for (std::size_t at : {12, 48}) {
        p = byteDecimal(p, r[at]), sep();
        p = lowFirstDigits(p, r + at + 1, 32), sep();
        p = byteDecimal(p, r[at + 33]), sep();
        p = nibbleWord(p, r + at + 34), sep();
    }
    // The other three numbers start at 84, 121 and 158. Each takes 36 bytes and has one further
    // byte behind it, at 120, 157 and 194, which is why they stand outside the loop.
    p = byteDecimal(p, r[84]), sep();
    p = lowFirstDigits(p, r + 85, 32), sep();
    p = byteDecimal(p, r[117]), sep();
    p = nibbleWord(p, r + 118), sep();
    p = bits8(p, r[120]), sep();
    p = byteDecimal(p, r[121]), sep();
    p = lowFirstDigits(p, r + 122, 32), sep();
    p = byteDecimal(p, r[154]), sep();
    p = nibbleWord(p, r + 155), sep();
    p = byteDecimal(p, r[157]), sep();
    p = byteDecimal(p, r[158]), sep();
    p = lowFirstDigits(p, r + 159, 32), sep();
    p = byteDecimal(p, r[191]), sep();
    p = nibbleWord(p, r + 192), sep();
    p = byteDecimal(p, r[194]), sep();
    // A time takes five bytes, four of seconds and one of hundredths, so this one ends right
    // before the call type at 200.
    p = time2000Ms(p, r + 195, cache), sep();
    p = callType(p, r[200]), sep();
    p = time2000Ms(p, r + 201, cache), sep();
    p = byteDecimal(p, r[206]), sep();
    p = byteDecimal(p, r[207]), sep();
    p = chargeFlags(p, r[208]), sep();
    p = byteDecimal(p, r[209]), sep();
    p = unsignedDecimal(p, u16(r + 210)), sep();
    p = unsignedDecimal(p, u16(r + 212)), sep();
    p = time2000Ms(p, r + 214, cache), sep();
    p = time2000Ms(p, r + 219, cache), sep();
    p = joinedBytes(p, r + 224, 3, '-'), sep();
    p = joinedBytes(p, r + 227, 3, '-'), sep();
    p = byteDecimal(p, r[230]), sep();
    p = unsignedDecimal(p, u16(r + 231)), sep();
    p = joinedBytes(p, r + 233, 4, '.'), sep();
    p = joinedBytes(p, r + 237, 4, '.'), sep();
    p = joinedBytes(p, r + 241, 4, '.'), sep();
    // Six separate one-byte cells, 245 to 250; the loop only shortens the text.
    for (std::size_t at = 245; at <= 250; ++at) {
        p = byteDecimal(p, r[at]), sep();
    }
    p = unsignedDecimal(p, u16(r + 251)), sep();
    p = unsignedDecimal(p, u16(r + 253)), sep();
    p = time2000Ms(p, r + 255, cache), sep();
    p = time2000Ms(p, r + 260, cache), sep();
    p = joinedBytes(p, r + 265, 3, '-'), sep();
    p = joinedBytes(p, r + 268, 3, '-'), sep();
    p = byteDecimal(p, r[271]), sep();
    p = unsignedDecimal(p, u16(r + 272)), sep();
    p = joinedBytes(p, r + 274, 4, '.'), sep();
    p = joinedBytes(p, r + 278, 4, '.'), sep();
    p = joinedBytes(p, r + 282, 4, '.'), sep();
    p = byteDecimal(p, r[286]), sep();
    p = decimal32(p, r + 287), sep();
    p = hexBytes0x(p, r + 291, 7), sep();
    p = byteDecimal(p, r[298]), sep();
    p = byteDecimal(p, r[299]), sep();
    p = lowFirstDigits(p, r + 300, 32), sep();
    p = byteDecimal(p, r[332]), sep();
    p = nibbleWord(p, r + 333), sep();
    p = decimal32(p, r + 335), sep();
    p = decimal32(p, r + 339), sep();
    p = decimal32(p, r + 343), sep();
    p = byteDecimal(p, r[347]), sep();
    p = lowFirstDigits(p, r + 348, 10), sep();
    p = lowFirstDigits(p, r + 358, 4), sep();
    p = hexBytes0x(p, r + 362, 2), sep();
    p = unsignedDecimal(p, u16(r + 364)), sep();
    p = unsignedDecimal(p, u16(r + 366)), sep();
    p = int64(p, r + 368), sep();
    p = int64(p, r + 376), sep();
    p = byteDecimal(p, r[384]), sep();
    p = lowFirstDigits(p, r + 385, 4), sep();
    p = byteDecimal(p, r[389]), sep();
    p = lowFirstDigits(p, r + 390, 16), sep();
    p = unsignedDecimal(p, u16(r + 406)), sep();
    for (std::size_t at = 408; at <= 411; ++at) {
        p = byteDecimal(p, r[at]), sep();
    }
    p = lowFirstDigits(p, r + 412, 5), sep();
    p = lowFirstDigits(p, r + 417, 5), sep();
    // The 36-byte shape again, now without a byte between the numbers: 494 + 36 is 530, where the
    // next field starts.
    for (std::size_t at : {422, 458, 494}) {
        p = byteDecimal(p, r[at]), sep();
        p = lowFirstDigits(p, r + at + 1, 32), sep();
        p = byteDecimal(p, r[at + 33]), sep();
        p = nibbleWord(p, r + at + 34), sep();
    }
    p = unsignedDecimal(p, u16(r + 530)), sep();
    p = byteDecimal(p, r[532]), sep();
    p = byteDecimal(p, r[533]), sep();
    p = byteDecimal(p, r[534]), sep();
    p = decimal32(p, r + 535), sep();
    // Bytes 539 to 558, the end of the record. No separator follows, because the line end closes
    // the last cell.
    p = hexBytes0xTrimmed(p, r + 539, 20);
    std::memcpy(p, "\r\n", 2);
    return p + 2;
}

bool writeAll(const char* data, std::size_t length) {
    while (length > 0) {
        // write may take only part of the data, above all on a pipe, so the loop goes on from
        // where it stopped. A call interrupted by a signal is repeated.
        const ssize_t n = ::write(STDOUT_FILENO, data, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

// Two output buffers: one is filled while a writer thread writes the other, so decoding never
// waits on the pipe unless the pipe is slower than decoding.
class OverlappedOutput {
  public:
    // The thread starts before the buffers exist. It touches them only once pending_ is set, and
    // only hand does that, after the constructor has finished.
    OverlappedOutput() : writer_([this] { writeLoop(); }) {
        for (auto& buffer : buffers_) {
            buffer = std::make_unique_for_overwrite<char[]>(kFlushAt + kRowRoom);
        }
    }
    ~OverlappedOutput() {
        {
            // done_ changes under the lock so that the writer cannot miss it between its test and
            // its wait. The join must follow, as destroying a running std::thread ends the
            // program.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    // The buffer to fill first; after that, each call of hand returns the next one.
    char* buffer() { return buffers_[filling_].get(); }
    // Hands the filled buffer to the writer and returns the other, once it has been written.
    char* hand(char* end) {
        // `end` must lie past the start of the buffer: a length of zero means "nothing to write"
        // to the writer, and the buffer would be passed over.
        std::unique_lock lock(mutex_);
        // At most one buffer is on its way at a time. Once pending_ is 0 the other buffer is free,
        // and the two can change places.
        changed_.wait(lock, [this] { return pending_ == 0; });
        pending_ = static_cast<std::size_t>(end - buffers_[filling_].get());
        writing_ = filling_;
        filling_ ^= 1;
        changed_.notify_all();
        return buffers_[filling_].get();
    }
    // Waits for the last buffer handed over; false when some write failed.
    bool finish() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return pending_ == 0; });
        return !failed_;
    }

  private:
    void writeLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ != 0 || done_; });
            // done_ ends the loop only when nothing is pending, so a buffer handed over before the
            // destructor ran is still written.
            if (pending_ == 0) {
                return;
            }
            const char* data = buffers_[writing_].get();
            const std::size_t length = pending_;
            // Written without the lock, so that main can go on and wait in hand. The buffer stays
            // untouched meanwhile, because hand changes writing_ only when pending_ is 0.
            lock.unlock();
            const bool ok = writeAll(data, length);
            lock.lock();
            // A failure is kept until finish reports it. pending_ is cleared even then, otherwise
            // hand and finish would wait for ever.
            failed_ = failed_ || !ok;
            pending_ = 0;
            changed_.notify_all();
        }
    }

    std::unique_ptr<char[]> buffers_[2];
    std::size_t filling_ = 0;
    std::size_t writing_ = 0;
    std::size_t pending_ = 0;  // bytes of buffers_[writing_] still to write
    bool done_ = false;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Declared last because members are built in this order: the mutex, the condition and the
    // flags must exist before the thread uses them.
    std::thread writer_;
};

// Reads up to `length` bytes; fewer only at the end of the file.
ssize_t readFull(int fd, std::uint8_t* to, std::size_t length) {
    std::size_t got = 0;
    // One read may return less than asked before the end of the file, and main takes a short block
    // as the end, so the loop fills the block first.
    while (got < length) {
        const ssize_t n = ::read(fd, to + got, length - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

// Returns 2 for wrong usage, 1 for a failed open, read or write, and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: tallyscope-entry0-decoder FILE\n", stderr);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // A pipe of 1 MB, as the converter asks for, takes a whole output buffer at once.
    ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);  // not a pipe, or refused: left as it is
    // Read only to move past it; its bytes are not looked at. A file shorter than the header gives
    // the title row alone.
    std::uint8_t header[kHeader];
    if (readFull(fd, header, kHeader) < 0) {
        std::perror(argv[1]);
        return 1;
    }
    // A whole number of records, so none is split between two blocks and nothing has to be carried
    // over.
    const auto input = std::make_unique_for_overwrite<std::uint8_t[]>(kRecord * kRecordsPerRead);
    OverlappedOutput output;
    char* begin = output.buffer();
    char* p = begin;
    std::memcpy(p, kTitles, sizeof kTitles - 1);
    p += sizeof kTitles - 1;
    DayCache cache;
    for (;;) {
        const ssize_t got = readFull(fd, input.get(), kRecord * kRecordsPerRead);
        if (got < 0) {
            std::perror(argv[1]);
            return 1;
        }
        // The division drops a partial record at the end: 1200 bytes give 2 records and leave 82
        // unused.
        const std::size_t records = static_cast<std::size_t>(got) / kRecord;
        for (std::size_t i = 0; i < records; ++i) {
            p = writeRecord(p, input.get() + i * kRecord, cache);
            if (p >= begin + kFlushAt) {
                // Both pointers move to the buffer that hand returns; the old one now belongs to
                // the writer.
                begin = p = output.hand(p);
            }
        }
        // A short block is the end of the file. When the records fill the last block exactly, one
        // more read returns 0 and ends the loop here.
        if (static_cast<std::size_t>(got) < kRecord * kRecordsPerRead) {
            break;
        }
    }
    // Skipped when the last row has just filled a buffer and nothing new was added since.
    if (p > begin) {
        output.hand(p);
    }
    if (!output.finish()) {
        std::perror("write");
        return 1;
    }
    ::close(fd);
    return 0;
}
