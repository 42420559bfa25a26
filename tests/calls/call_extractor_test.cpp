// A call from a record of each built-in type, built byte by byte from the formats' field tables
// with known values: 2025-03-01 10:22:05, 125 seconds, caller 13812345678 (or the digits the
// field can hold).
#include "calls/call_extractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "calls/call_values.h"
#include "reader/catalogue.h"

namespace tallyscope {
namespace {

// Seconds from 2000-01-01 to 2025-03-01 10:22:05: 25 years with 7 leap days, then January and
// February (59 days), then the time of day.
constexpr std::uint32_t kSince2000 = (25 * 365 + 7 + 59) * 86400u + 10 * 3600 + 22 * 60 + 5;
// From 1994-01-01: 31 years with 8 leap days, then 59 days.
constexpr std::uint32_t kSince1994 = (31 * 365 + 8 + 59) * 86400u + 10 * 3600 + 22 * 60 + 5;

class Record {
  public:
    Record(std::size_t size, std::uint8_t fill = 0) : bytes_(size, fill) {}
    Record& put(std::size_t offset, std::initializer_list<int> bytes) {
        for (int b : bytes) {
            bytes_.at(offset++) = static_cast<std::uint8_t>(b);
        }
        return *this;
    }
    Record& u32be(std::size_t offset, std::uint32_t v) {
        return put(offset, {int(v >> 24), int(v >> 16 & 0xFF), int(v >> 8 & 0xFF), int(v & 0xFF)});
    }
    Record& u32le(std::size_t offset, std::uint32_t v) {
        return put(offset, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)});
    }
    Record& text(std::size_t offset, std::string_view text) {
        for (char c : text) {
            bytes_.at(offset++) = static_cast<std::uint8_t>(c);
        }
        return *this;
    }
    Bytes bytes() const { return Bytes(bytes_.data(), bytes_.size()); }

  private:
    std::vector<std::uint8_t> bytes_;
};

// 1 3 8 1 2 3 4 5 6 7 8 packed low nibble first, the digit 0 as code 10.
const std::initializer_list<int> kCallerLowFirst = {0x31, 0x18, 0x32, 0x54, 0x76, 0x08};
// The same high nibble first, ended by a nibble E.
const std::initializer_list<int> kCallerHighFirstE = {0x13, 0x81, 0x23, 0x45, 0x67, 0x8E};

struct TypeCase {
    int entry;
    Record record;
    std::string calling;
};

std::string iso(const std::optional<LocalSeconds>& t) {
    std::string text;
    if (t) {
        appendIsoTime(text, *t);
    }
    return text;
}

DecodeContext june2025() {
    DecodeContext context;
    context.today = {2025, 6, 1};
    return context;
}

Call readCall(int entry, const Record& record, const DecodeContext& context = june2025()) {
    CallExtractor extractor(Catalogue().at(static_cast<std::size_t>(entry)), kAllCallRoles);
    Call call;
    extractor.read(record.bytes(), context, call);
    return call;
}

std::vector<TypeCase> typeCases() {
    std::vector<TypeCase> cases;
    for (int entry : {0, 2, 18, 21}) {  // the softswitch records share these offsets
        const std::size_t size = entry == 0 ? 559 : entry == 2 ? 715 : entry == 18 ? 863 : 898;
        Record r(size);
        r.put(13, kCallerLowFirst).u32be(195, kSince2000).u32be(201, kSince2000 + 125);
        cases.push_back({entry, r, "13812345678"});
    }
    {
        Record r(762);
        r.put(11, kCallerLowFirst).u32be(218, kSince2000).u32be(224, kSince2000 + 125);
        cases.push_back({12, r, "13812345678"});
    }
    {
        // Day 60 of the year (tens digit 6) is 1 March in 2025; 37325 s (10:22:05) as the
        // nibbles 3 7 / 3 2 / 5, the end 37450 s as 3 7 / 4 5 / 0.
        Record r(128);
        r.put(2, {0x60, 0x00, 0x73, 0x23, 0x05}).put(7, {0x60, 0x00, 0x73, 0x54, 0x00});
        r.u32le(12, 125).put(24, kCallerLowFirst).put(57, {0x01});
        cases.push_back({6, r, "13812345678"});
    }
    {
        Record r(278);
        r.put(6, kCallerHighFirstE)
            .put(35, {0x20, 0x25, 0x03, 0x01, 0x10, 0x22, 0x05, 0x00})
            .put(44, {0x20, 0x25, 0x03, 0x01, 0x10, 0x24, 0x10, 0x00})
            .put(52, {0x00, 0x00, 0x01, 0x25});
        cases.push_back({20, r, "13812345678"});
    }
    {
        Record r(123);
        r.put(3, kCallerLowFirst).u32le(44, kSince1994).u32le(50, kSince1994 + 125);
        cases.push_back({7, r, "13812345678"});
    }
    {
        // A GB kind-0x10 record: yymmddhhmmss times and a duration in packed digits.
        Record r(78);
        r.put(0, {0x10})
            .put(6, kCallerHighFirstE)
            .put(27, {0x25, 0x03, 0x01, 0x10, 0x22, 0x05})
            .put(34, {0x25, 0x03, 0x01, 0x10, 0x24, 0x10})
            .put(41, {0x00, 0x00, 0x01, 0x25});
        cases.push_back({8, r, "13812345678"});
    }
    for (int entry : {17, 19}) {
        // 02ISDN kind 0x40 and 02GB kind 0x60: yyyymmddhhmmss times.
        Record r(entry == 17 ? 150 : 119);
        r.put(0, {entry == 17 ? 0x40 : 0x60})
            .put(6, kCallerHighFirstE)
            .put(31, {0x20, 0x25, 0x03, 0x01, 0x10, 0x22, 0x05})
            .put(39, {0x20, 0x25, 0x03, 0x01, 0x10, 0x24, 0x10})
            .put(47, {0x00, 0x00, 0x01, 0x25});
        cases.push_back({entry, r, "13812345678"});
    }
    {
        // Month, day, hour, minute, second bytes without a year; 2 minutes and 5 seconds. The
        // caller field ends at a byte with a zero nibble, so it holds 12 digits here.
        Record r(64);
        r.put(8, {0x13, 0x81, 0x23, 0x45, 0x67, 0x89}).put(26, {3, 1, 10, 22, 5});
        r.put(31, {0x00, 0x02, 0x05});
        cases.push_back({13, r, "138123456789"});
        Record c(44);
        c.put(6, {0x13, 0x81, 0x23, 0x45, 0x67, 0x89}).put(24, {3, 1, 10, 22, 5});
        c.put(29, {0x00, 0x02, 0x05});
        cases.push_back({14, c, "138123456789"});
    }
    {
        Record r(286, ' ');
        r.text(25, "13812345678").text(61, "3").text(64, "1").text(67, "10").text(70, "22");
        r.text(73, "5").text(76, "2").text(81, "5");
        cases.push_back({15, r, "13812345678"});
        Record c(259, ' ');
        c.text(23, "13812345678").text(59, "03").text(62, "01").text(65, "10").text(68, "22");
        c.text(71, "05").text(74, "00002").text(79, "05");
        cases.push_back({16, c, "13812345678"});
    }
    return cases;
}

TEST(CallExtractor, EveryBuiltInTypeGivesTheCallOfKnownFieldValues) {
    std::vector<std::string> covered;
    for (const TypeCase& c : typeCases()) {
        SCOPED_TRACE("entry " + std::to_string(c.entry));
        const Call call = readCall(c.entry, c.record);
        EXPECT_EQ(call.entry, c.entry);
        EXPECT_EQ(iso(call.start), "2025-03-01T10:22:05");
        EXPECT_EQ(iso(call.end), "2025-03-01T10:24:10");
        EXPECT_EQ(call.duration, 125.0);
        EXPECT_EQ(call.answered, true);
        EXPECT_EQ(call.calling, c.calling);
        EXPECT_EQ(call.problems, "");
        const std::string layout(Catalogue()[static_cast<std::size_t>(c.entry)].layoutName);
        if (std::find(covered.begin(), covered.end(), layout) == covered.end()) {
            covered.push_back(layout);
        }
    }
    EXPECT_EQ(covered.size(), 15u);  // every built-in layout
}

TEST(CallExtractor, ATimeWithoutAYearIsPlacedAtOrBeforeToday) {
    struct Case {
        int month, day;
        CivilDate today;
        std::string start;
    } cases[] = {
        {12, 31, {2026, 1, 1}, "2025-12-31T10:22:05"}, {1, 1, {2026, 1, 1}, "2026-01-01T10:22:05"},
        {1, 2, {2026, 1, 1}, "2025-01-02T10:22:05"},   {6, 1, {2025, 6, 1}, "2025-06-01T10:22:05"},
        {2, 29, {2025, 6, 1}, "2024-02-29T10:22:05"},
    };
    for (const Case& c : cases) {
        Record r(64);
        r.put(26, {c.month, c.day, 10, 22, 5}).put(31, {0x00, 0x02, 0x05});
        DecodeContext context;
        context.today = c.today;
        const Call call = readCall(13, r, context);
        EXPECT_EQ(iso(call.start), c.start) << c.month << "-" << c.day;
    }
}

TEST(CallExtractor, AValueThatDoesNotConvertIsEmptyAndNamed) {
    {
        Record r(64);
        r.put(26, {13, 1, 10, 22, 5}).put(31, {0x00, 0x02, 0x05});
        const Call call = readCall(13, r);
        EXPECT_EQ(call.start, std::nullopt);
        EXPECT_EQ(call.end, std::nullopt);
        EXPECT_EQ(call.duration, 125.0);  // the rest of the record still counts
        EXPECT_EQ(call.problems, "start: month 13");
    }
    {
        // A nibble A in a packed-digit time and duration.
        Record r(78);
        r.put(0, {0x10}).put(27, {0x25, 0x0A, 0x01, 0x10, 0x22, 0x05});
        r.put(41, {0x00, 0x00, 0x01, 0x2A});
        const Call call = readCall(8, r);
        EXPECT_EQ(call.start, std::nullopt);
        EXPECT_EQ(call.problems,
                  "start: not a date-time '250A01102205'; duration: not a number '0000012A'");
    }
    {
        // Unset fields are empty without a problem: zero times, filler, blanks.
        Record gb(78, 0xFF);
        gb.put(0, {0x10});
        Record text(286, ' ');
        for (const auto& [entry, record] :
             {std::pair{0, Record(559)}, std::pair{8, gb}, std::pair{15, text}}) {
            const Call call = readCall(entry, record);
            EXPECT_EQ(call.start, std::nullopt) << entry;
            EXPECT_EQ(call.problems, "") << entry;
        }
    }
}

// Every role of a GB block record, read where its kind lays its bytes out, each value worked
// out by hand from the bytes.
TEST(CallExtractor, GbBlockRecordsGiveEveryRoleFromTheirBytes) {
    struct Case {
        const char* what;
        int entry;
        Record record;
        std::string start, end, duration, fee, sequence, called, trunks, cause, problems;
    };
    std::vector<Case> cases;
    {
        // 2026 is no leap year: the end is wrong, and comes from the start and duration.
        Record r(78);
        r.put(0, {0x10})
            .put(1, {0xFF, 0xFF, 0xFF, 0xFE})
            .put(17, {0x13, 0x90, 0x00, 0x12, 0x3E, 0x45})
            .put(27, {0x25, 0x03, 0x01, 0x10, 0x22, 0x05})
            .put(34, {0x26, 0x02, 0x29, 0x10, 0x24, 0x10})
            .put(40, {0x1F})
            .put(41, {0x00, 0x00, 0x01, 0x25})
            .put(47, {0x01, 0x2A, 0xFF, 0xFF})
            .put(70, {0x00, 0x00, 0x10, 0x50});
        cases.push_back({"kind 0x10", 8, r, "2025-03-01T10:22:05", "2025-03-01T10:24:10", "125",
                         "1050", "-2", "139000123", "012A/FFFF", "1F", "end: day 29 of month 2"});
    }
    {
        // Kind 0x30 shows no fee, though its bytes 59 on are laid out where the fee lies for
        // the other kinds. A zero start and a filler duration are unset.
        Record r(160);
        r.put(0, {0x30})
            .put(1, {0x00, 0x00, 0x01, 0x00})
            .put(34, {0x25, 0x12, 0x31, 0x23, 0x59, 0x59})
            .put(41, {0xFF, 0xFF, 0xFF, 0xFF})
            .put(59, {0x00, 0x00, 0x00, 0x09});
        cases.push_back({"kind 0x30", 8, r, "", "2025-12-31T23:59:59", "", "", "256",
                         std::string(20, '0'), "0000/0000", "00", ""});
    }
    {
        // Four-digit years: month 13, and the hour 24.
        Record r(119);
        r.put(0, {0x60})
            .put(31, {0x20, 0x25, 0x13, 0x01, 0x10, 0x22, 0x05})
            .put(39, {0x20, 0x24, 0x02, 0x29, 0x24, 0x00, 0x00})
            .put(53, {0x12, 0x34, 0x56, 0x78})
            .put(80, {0x00, 0x00, 0x00, 0x00});
        cases.push_back({"02GB kind 0x60", 19, r, "", "", "0", "0", "0", std::string(28, '0'),
                         "1234/5678", "00", "start: month 13; end: time of day 24:0:0"});
    }
    {
        // 02ISDN lays a kind-0x10 record out as a GB one: two-digit years.
        Record r(78);
        r.put(0, {0x10})
            .put(27, {0x99, 0x12, 0x31, 0x23, 0x59, 0x58})
            .put(34, {0x00, 0x01, 0x01, 0x00, 0x00, 0x01})
            .put(41, {0x00, 0x00, 0x00, 0x03});
        cases.push_back({"02ISDN kind 0x10", 17, r, "2099-12-31T23:59:58", "2000-01-01T00:00:01",
                         "3", "0", "0", std::string(20, '0'), "0000/0000", "00", ""});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Call call = readCall(c.entry, c.record);
        EXPECT_EQ(iso(call.start), c.start);
        EXPECT_EQ(iso(call.end), c.end);
        EXPECT_EQ(call.duration ? std::to_string(std::lround(*call.duration)) : "", c.duration);
        EXPECT_EQ(call.fee ? std::to_string(std::lround(*call.fee)) : "", c.fee);
        EXPECT_EQ(call.sequence, c.sequence);
        EXPECT_EQ(call.called, c.called);
        EXPECT_EQ(call.trunkIn + "/" + call.trunkOut, c.trunks);
        EXPECT_EQ(call.cause, c.cause);
        EXPECT_EQ(call.problems, c.problems);
    }
}

TEST(CallExtractor, OnlyTheRolesAskedForAreRead) {
    const TypeCase c = typeCases().front();
    CallExtractor extractor(Catalogue()[0], roleBit(CallRole::Calling));
    Call call;
    extractor.read(c.record.bytes(), june2025(), call);
    EXPECT_EQ(call.calling, "13812345678");
    EXPECT_EQ(call.start, std::nullopt);
    // Answered is derived from the duration, which comes from the times.
    CallExtractor answered(Catalogue()[0], roleBit(CallRole::Answered));
    answered.read(c.record.bytes(), june2025(), call);
    EXPECT_EQ(call.answered, true);
    EXPECT_EQ(call.calling, "");
}

}  // namespace
}  // namespace tallyscope
