// Reconciliation of small hand-built sides: each case lists both sides' calls and what each
// call must become.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formatters/civil_time.h"
#include "reconcile/reconcile.h"

namespace tallyscope {
namespace {

// 2025-03-01 at the given time of day, counted from 1970 independently of the code under test.
LocalSeconds at(int hour, int minute, int second) {
    constexpr LocalSeconds kDay = 20148;  // days from 1970-01-01 to 2025-03-01
    return kDay * 86400 + hour * 3600 + minute * 60 + second;
}

// A call as a case writes it. An empty start or duration makes the call unreadable; an empty fee
// only means that there is none to compare. Fee and problems have defaults so that most cases can
// stop after the duration.
struct TestCall {
    std::string calling, called;
    std::optional<LocalSeconds> start;
    std::optional<double> duration;
    std::optional<double> fee = std::nullopt;
    std::string problems = {};
};

// Builds a side by the same add call for each entry, so a call's index in the list is its index in
// the side. The tests rely on this when they name partners.
CallSide side(const char* name, const std::vector<TestCall>& calls, const PrefixRules& rules = {}) {
    CallSide side(name, rules);
    side.addFile(std::string(name) + ".csv");
    std::uint64_t record = 0;
    for (const TestCall& c : calls) {
        Call call;
        // Records count from 1, while partners and outcomes are found by index from 0.
        call.record = ++record;
        call.calling = c.calling;
        call.called = c.called;
        call.start = c.start;
        call.duration = c.duration;
        call.fee = c.fee;
        call.problems = c.problems;
        side.add(call);
    }
    return side;
}

// Sets the clock offset, which stops reconcile from estimating one. With default options the
// offset is estimated from the calls themselves.
ReconcileOptions fixedOffset(std::int64_t seconds) {
    ReconcileOptions options;
    options.clockOffsetSeconds = seconds;
    return options;
}

using O = Outcome;
// Must stand before kCases, which copies these strings when it is built. Objects in one source
// file are initialised in the order they are defined.
const std::string A = "13812345678", B = "13987654321", C = "13700000001", D = "13600000002";

// One row of the table. The outcome lists run parallel to the call lists and must have the same
// lengths, which the test asserts before it compares them.
struct Case {
    const char* name;
    std::vector<TestCall> left, right;
    std::vector<Outcome> leftOutcomes, rightOutcomes;
    // The right call each left call is paired with (by index; -1 none), when the case cares.
    std::vector<int> partners = {};
    ReconcileOptions options = {};
    // The text of the prefix rules, applied to both sides. Empty means that numbers are compared
    // as they are.
    std::string rules = {};
};

// A start that differs within the tolerance still gives Matched; only a duration that differs
// makes it WithinTolerance. Pairs are taken nearest start first. In the case named for this, left
// 1 and right 0 are 1 s apart and go first, so left 0 gets right 1 at 5 s, although right 0 was
// only 2 s away. Few pairs give no clock estimate, so the cases without a given offset compare the
// clocks as they are.
const std::vector<Case> kCases = {
    {"exact", {{A, B, at(10, 0, 0), 60}}, {{A, B, at(10, 0, 0), 60}}, {O::Matched}, {O::Matched}},
    {"start and duration within tolerance",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 3), 61}},
     {O::WithinTolerance},
     {O::WithinTolerance}},
    {"duration beyond tolerance",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 0), 75}},
     {O::DurationMismatch},
     {O::DurationMismatch}},
    {"half a second is within the default tolerance, not the same",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 0), 60.5}},
     {O::WithinTolerance},
     {O::WithinTolerance}},
    {"fee differs",
     {{A, B, at(10, 0, 0), 60, 1.20}},
     {{A, B, at(10, 0, 0), 60, 1.50}},
     {O::FeeMismatch},
     {O::FeeMismatch}},
    {"fee on one side only is no mismatch",
     {{A, B, at(10, 0, 0), 60, 1.20}},
     {{A, B, at(10, 0, 0), 60}},
     {O::Matched},
     {O::Matched}},
    {"start beyond tolerance",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 9), 60}},
     {O::OnlyLeft},
     {O::OnlyRight},
     {},
     fixedOffset(0)},
    {"a given offset moves the right side's clock",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 37), 60}},
     {O::Matched},
     {O::Matched},
     {},
     fixedOffset(37)},
    {"other numbers never match",
     {{A, B, at(10, 0, 0), 60}},
     {{A, C, at(10, 0, 0), 60}},
     {O::OnlyLeft},
     {O::OnlyRight}},
    {"prefixes taken off by the rules",
     {{"+8613812345678", "008613987654321", at(10, 0, 0), 60}},
     {{"013812345678", B, at(10, 0, 0), 60}},
     {O::Matched},
     {O::Matched},
     {},
     {},
     "+86,0086,0"},
    {"prefixes compared as they are without rules",
     {{"+8613812345678", B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 0), 60}},
     {O::OnlyLeft},
     {O::OnlyRight}},
    {"a duplicate on each side",
     {{A, B, at(10, 0, 0), 60}, {C, D, at(11, 0, 0), 30}, {A, B, at(10, 0, 0), 60}},
     {{C, D, at(11, 0, 0), 30}, {C, D, at(11, 0, 0), 30}, {A, B, at(10, 0, 0), 60}},
     {O::Matched, O::Matched, O::Duplicate},
     {O::Matched, O::Duplicate, O::Matched},
     {2, 0, -1}},
    {"same key and start but another duration is no duplicate",
     {{A, B, at(10, 0, 0), 60}, {A, B, at(10, 0, 0), 20}},
     {{A, B, at(10, 0, 0), 20}},
     {O::OnlyLeft, O::Matched},
     {O::Matched},
     {-1, 0}},
    {"the nearest start wins",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 4), 60}, {A, B, at(9, 59, 58), 60}},
     {O::Matched},
     {O::OnlyRight, O::Matched},
     {1}},
    {"equal starts: the nearest duration wins",
     {{A, B, at(10, 0, 0), 60}},
     {{A, B, at(10, 0, 2), 90}, {A, B, at(9, 59, 58), 61}},
     {O::WithinTolerance},
     {O::OnlyRight, O::WithinTolerance},
     {1}},
    {"two left calls compete for one right call",
     {{A, B, at(10, 0, 0), 60}, {A, B, at(10, 0, 6), 60}},
     {{A, B, at(10, 0, 4), 60}},
     {O::OnlyLeft, O::Matched},
     {O::Matched},
     {-1, 0}},
    {"the nearest pair goes first, the others take what is left",
     {{A, B, at(10, 0, 0), 60}, {A, B, at(10, 0, 3), 60}},
     {{A, B, at(10, 0, 2), 60}, {A, B, at(10, 0, 5), 60}},
     {O::Matched, O::Matched},
     {O::Matched, O::Matched},
     {1, 0}},
    {"an unreadable start is listed, not dropped",
     {{A, B, std::nullopt, 60, std::nullopt, "start: month 13"}, {C, D, at(11, 0, 0), 30}},
     {{A, B, at(10, 0, 0), 60}, {C, D, at(11, 0, 0), 30}},
     {O::Unreadable, O::Matched},
     {O::OnlyRight, O::Matched}},
    {"an unreadable duration",
     {{A, B, at(10, 0, 0), std::nullopt}},
     {{A, B, at(10, 0, 0), 60}},
     {O::Unreadable},
     {O::OnlyRight}},
};

// googletest finds this by argument-dependent lookup, so it must be in the namespace of Case.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class Matching : public testing::TestWithParam<Case> {};

TEST_P(Matching, EachCallGetsItsOutcome) {
    const Case& c = GetParam();
    const PrefixRules rules = PrefixRules::parse(c.rules);
    const CallSide left = side("left", c.left, rules), right = side("right", c.right, rules);
    const Reconciliation result = reconcile(left, right, c.options);
    // The loops below index both lists by the expected length, so a wrong size has to end the test
    // here.
    ASSERT_EQ(result.left.size(), c.leftOutcomes.size());
    ASSERT_EQ(result.right.size(), c.rightOutcomes.size());
    for (std::size_t i = 0; i < c.leftOutcomes.size(); ++i) {
        // Names are compared instead of enum values so that a failure reads as words.
        EXPECT_EQ(outcomeName(result.left[i].outcome), outcomeName(c.leftOutcomes[i]))
            << "left call " << i;
    }
    for (std::size_t i = 0; i < c.rightOutcomes.size(); ++i) {
        EXPECT_EQ(outcomeName(result.right[i].outcome), outcomeName(c.rightOutcomes[i]))
            << "right call " << i;
    }
    // A case that leaves partners empty skips this check altogether.
    for (std::size_t i = 0; i < c.partners.size(); ++i) {
        // -1 says that the left call is in no pair. A duplicate counts as such, although it has a
        // partner of its own.
        if (c.partners[i] < 0) {
            EXPECT_FALSE(isPair(result.left[i].outcome)) << "left call " << i;
        } else {
            EXPECT_EQ(result.left[i].partner, static_cast<std::uint32_t>(c.partners[i]))
                << "left call " << i;
            // The link must hold in both directions: if left 0 names right 2, then right 2 must
            // name left 0.
            EXPECT_EQ(result.right[c.partners[i]].partner, i);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Matching, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) {
                             std::string name;
                             // Test names may hold only letters, digits and underscores, so "fee
                             // differs" becomes fee_differs. They must also be unique, so two
                             // cases may not differ in punctuation alone.
                             for (const char* p = info.param.name; *p; ++p) {
                                 // The cast is needed because isalnum is undefined for negative
                                 // values, which a plain char can have.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST(Matching, DuplicateNamesTheCallItRepeats) {
    const CallSide left = side("left", {{A, B, at(10, 0, 0), 60}, {A, B, at(10, 0, 0), 60}});
    const CallSide right = side("right", {{A, B, at(10, 0, 0), 60}});
    const Reconciliation result = reconcile(left, right, {});
    EXPECT_EQ(result.left[1].outcome, Outcome::Duplicate);
    // The partner of a duplicate is the earlier call that it repeats, here call 0. It is not a
    // match, so code that follows partners has to look at the outcome first.
    EXPECT_EQ(result.left[1].partner, 0u);
}

TEST(Matching, UnreadableCallKeepsItsProblem) {
    const CallSide left = side("left", {{A, B, std::nullopt, 60, std::nullopt, "start: month 13"},
                                        {A, B, at(10, 0, 0), std::nullopt}});
    // A problem given with the call is kept as its note. The second call came without one, so the
    // side words its own from the missing duration.
    EXPECT_EQ(left.note(left[0]), "start: month 13");
    EXPECT_EQ(left.note(left[1]), "no duration");
    // The numbers stay readable even when the start is not, so the call can still be listed in
    // full.
    EXPECT_EQ(left.calling(left[0]), A);
    EXPECT_EQ(left.called(left[0]), B);
}

TEST(Matching, ClockOffsetIsFoundFromUnambiguousPairs) {
    // Five calls, each key once a side, the right clock 37 s ahead with a second of jitter;
    // a sixth left call has a right partner by key only, hours away.
    const std::vector<TestCall> left = {{A, B, at(10, 0, 0), 60}, {A, C, at(10, 5, 0), 61},
                                        {A, D, at(10, 9, 0), 62}, {B, C, at(11, 0, 0), 63},
                                        {B, D, at(12, 0, 0), 64}, {C, D, at(8, 0, 0), 65}};
    const std::vector<TestCall> right = {{A, B, at(10, 0, 37), 60}, {A, C, at(10, 5, 36), 61},
                                         {A, D, at(10, 9, 38), 62}, {B, C, at(11, 0, 37), 63},
                                         {B, D, at(12, 0, 38), 64}, {C, D, at(15, 0, 0), 65}};
    // Default options, so the offset is estimated. The differences, right less left, are 37, 36,
    // 38, 37, 38 and 25200 seconds.
    const Reconciliation result = reconcile(side("left", left), side("right", right), {});
    EXPECT_TRUE(result.offset.estimated);
    EXPECT_TRUE(result.offset.found);
    EXPECT_EQ(result.offset.seconds, 37);
    // The pair that is seven hours apart is counted among the 6 but not among the 5 that agree. It
    // does not pull the result away from 37.
    EXPECT_EQ(result.offset.pairs, 6u);
    EXPECT_EQ(result.offset.agreeing, 5u);
    // With 37 s taken off, the first five starts are at most 1 s apart. The sixth stays hours
    // away, so it is left over on both sides.
    EXPECT_EQ(result[Outcome::Matched].calls[0], 5u);
    EXPECT_EQ(result[Outcome::OnlyLeft].calls[0], 1u);
    EXPECT_EQ(result[Outcome::OnlyRight].calls[1], 1u);
}

TEST(Matching, TotalsCountMinutesAndFeesOfEachSide) {
    // The second call differs in duration and in fee, 90 s against 150 s and 1.0 against 2.0. It
    // is counted once, as a duration mismatch, so duration is decided before fee.
    const CallSide left = side("left", {{A, B, at(10, 0, 0), 60, 0.5},
                                        {A, C, at(10, 0, 0), 90, 1.0},
                                        {A, D, at(10, 0, 0), 30, 0.25}});
    const CallSide right =
        side("right", {{A, B, at(10, 0, 0), 60, 0.5}, {A, C, at(10, 0, 0), 150, 2.0}});
    const Reconciliation result = reconcile(left, right, fixedOffset(0));
    // Index 0 is the left side and 1 the right in each array of the totals.
    const CategoryTotals& matched = result[Outcome::Matched];
    EXPECT_EQ(matched.calls[0], 1u);
    EXPECT_EQ(matched.calls[1], 1u);
    EXPECT_EQ(matched.durationMs[0], 60000);
    EXPECT_DOUBLE_EQ(matched.fee[1], 0.5);
    const CategoryTotals& mismatch = result[Outcome::DurationMismatch];
    // Both sides keep their own sums, so the gap of 60 seconds can be read from the totals.
    EXPECT_EQ(mismatch.durationMs[0], 90000);
    EXPECT_EQ(mismatch.durationMs[1], 150000);
    EXPECT_DOUBLE_EQ(mismatch.fee[0], 1.0);
    EXPECT_DOUBLE_EQ(mismatch.fee[1], 2.0);
    const CategoryTotals& onlyLeft = result[Outcome::OnlyLeft];
    // The call to D has no partner. Its 30 seconds count on the left only, and it alone would keep
    // allMatched from being true.
    EXPECT_EQ(onlyLeft.calls[0], 1u);
    EXPECT_EQ(onlyLeft.calls[1], 0u);
    EXPECT_EQ(onlyLeft.durationMs[0], 30000);
    EXPECT_FALSE(result.allMatched());
}

TEST(Matching, AllMatchedWithinTolerance) {
    const CallSide left = side("left", {{A, B, at(10, 0, 0), 60}});
    const CallSide right = side("right", {{A, B, at(10, 0, 1), 61}});
    // The calls differ by one second in start and in duration. Outcomes within tolerance count as
    // matched here, not only exact ones.
    EXPECT_TRUE(reconcile(left, right, {}).allMatched());
}

TEST(Matching, KeyOfTheCallingNumberAlone) {
    const CallSide left = side("left", {{A, B, at(10, 0, 0), 60}});
    const CallSide right = side("right", {{A, C, at(10, 0, 0), 60}});
    ReconcileOptions options;
    // The called numbers differ, B against C, but are left out of the key, so the calls pair. With
    // the called number as the key they cannot.
    options.key = KeyNumbers::Calling;
    EXPECT_EQ(reconcile(left, right, options).left[0].outcome, Outcome::Matched);
    options.key = KeyNumbers::Called;
    EXPECT_EQ(reconcile(left, right, options).left[0].outcome, Outcome::OnlyLeft);
}

TEST(Matching, ASideWithoutCallsIsAnError) {
    const CallSide left = side("left", {{A, B, at(10, 0, 0), 60}});
    const CallSide right = side("right", {});
    try {
        // An empty side is refused, since otherwise each call on the other side would be reported
        // as missing.
        reconcile(left, right, {});
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        // The side is named by the text given to its constructor.
        EXPECT_STREQ(error.what(), "the right side holds no calls");
    }
}

struct OffsetCase {
    // Differences in seconds for pairs of calls. The order does not sort them for the estimate;
    // outliers may stand anywhere.
    std::vector<std::int64_t> differences;
    bool found;
    // Stays 0 when no offset is found, so using it then moves nothing.
    std::int64_t seconds;
};

TEST(ClockOffset, ModeRefinedByItsNeighbourhood) {
    // Six of the seven values in the third case lie around 37, and four of the six in the next
    // around -37, so both are found. In the last case only three of seven agree, which is not
    // enough even though 10 is the commonest value.
    const std::vector<OffsetCase> cases = {
        {{}, false, 0},
        {{37, 37}, false, 0},                        // too few to tell
        {{37, 36, 38, 37, 36, 38, 3600}, true, 37},  // the mode is 36, 37 or 38 by chance
        {{-37, -36, -38, -37, 5000, 6000}, true, -37},
        {{10, 20, 30, 40, 50, 60}, false, 0},          // nothing agrees
        {{10, 10, 10, 500, 600, 700, 800}, false, 0},  // a minority
    };
    for (const OffsetCase& c : cases) {
        const ClockOffset offset = estimateClockOffset(c.differences, 5);
        EXPECT_EQ(offset.found, c.found) << testing::PrintToString(c.differences);
        EXPECT_EQ(offset.seconds, c.seconds) << testing::PrintToString(c.differences);
        // The number of pairs is reported even when no offset is found, so a user can see how
        // little there was to go on.
        EXPECT_EQ(offset.pairs, c.differences.size());
    }
}

}  // namespace
}  // namespace tallyscope
