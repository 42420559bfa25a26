/*
 * Parses small layout texts and checks what the role, note, unit and values modifiers of a column
 * turn into. Bad text must fail with one exact message that names the offending line. Good text
 * yields meanings that are kept beside the layout's fields and looked up by column number. The
 * last test leaves parsed text and asks the built-in layouts for the roles a call needs.
 */
#include "records/call_roles.h"

#include <gtest/gtest.h>

#include "records/builtin_layouts.h"
#include "records/layout_file.h"

namespace tallyscope {
namespace {

// Returns the parser's message, or an empty string when the text is accepted, so a mistake that
// slips through shows up as a mismatch with the expected message.
std::string errorOf(const std::string& columns) {
    try {
        parseLayoutFile("x", "x.layout", "record 64\n" + columns);
    } catch (const LayoutError& error) {
        return error.what();
    }
    return {};
}

TEST(CallRoles, MistakesInRolesNameTheLine) {
    const struct {
        std::string columns;
        std::string message;
    } cases[] = {
        {"0 a 0 1 decimal role=calling\n1 b 1 1 decimal role=calling\n",
         "x.layout:3: role 'calling' given twice (also column 0)"},
        {"0 a 0 4 decimal\n1 t 4 6 text role=start.time\n",
         "x.layout:3: role 'start.time' without a date ('start.date', or 'start.month' and "
         "'start.day')"},
        {"0 d 0 8 text role=start.date\n",
         "x.layout:2: role 'start.date' without a time of day ('start.time', or 'start.hour' "
         "and 'start.minute')"},
        {"0 m 0 2 text role=start.month\n1 d 2 2 text role=start.day\n2 h 4 2 text "
         "role=start.hour\n",
         "x.layout:4: role 'start.hour' without 'start.minute'"},
        {"0 s 0 4 time1994 role=start\n1 d 4 2 text role=start.date\n2 t 6 2 text "
         "role=start.time\n",
         "x.layout:3: role 'start.date' given beside the whole 'start'"},
        {"0 m 0 2 text role=duration\n1 s 2 2 text role=duration.seconds\n",
         "x.layout:3: role 'duration.seconds' given beside the whole 'duration'"},
        {"0 a 0 1 decimal role=calling unit=s\n",
         "x.layout:2: 'unit=' is for a column of role duration or fee"},
        {"0 a 0 1 decimal role=cause answered-if=1\n",
         "x.layout:2: 'answered-if=' is for a column of role answered"},
        {"0 a 0 1 decimal role=duration unit=fortnight\n",
         "x.layout:2: unknown unit 'fortnight' (ms, cs, ds, s, min, h, or seconds as a number)"},
        {"0 a 0 1 decimal role=calling role=called\n", "x.layout:2: modifier 'role=' given twice"},
        {"0 a 0 1 decimal role=calling.hour\n",
         "x.layout:2: unknown role 'calling.hour' (start, end, duration, calling, called, "
         "dialled, connected, trunk_in, trunk_out, cause, answered, fee, sequence, call_id; "
         "start.date, start.hour, ..., duration.minutes, ...)"},
        {"0 a 0 1 decimal note=\"open\n", "x.layout:2: quote not closed"},
        {"0 a 0 1 decimal values=kinds\n",
         "x.layout:2: no values table 'kinds' (declare it with 'values kinds')"},
        {"values k\n1 \"one\"\n1 \"uno\"\n",
         "x.layout:4: code '1' given twice in values table 'k'"},
        {"values k\nvalues k\n", "x.layout:3: values table 'k' given twice"},
        {"values\n",
         "x.layout:2: 'values NAME' begins a table of code names; lines CODE \"text\" follow"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.columns), c.message) << c.columns;
    }
}

TEST(CallRoles, RolesNotesAndPersonalDataAreKeptBesideTheFields) {
    const LayoutFile file = parseLayoutFile(
        "x", "x.layout",
        "record 64\n"
        "0 \"Caller no\" 0 8 bcd-high-first role=calling personal note=\"who called\"\n"
        "1 mins 8 2 decimal role=duration.minutes\n"
        "2 secs 10 1 decimal role=duration.seconds unit=ds\n"
        "3 flag 11 1 decimal role=answered failed-if=3,4 note=\"3 or 4: no answer\"\n"
        "4 other 12 1 decimal\n");
    const ColumnMeanings& m = file.layout.meanings();
    // Five columns but four roles: a column without `role=` adds no entry, so an index into
    // `roles` is not a column number in general. Here they agree because the plain column comes
    // last.
    ASSERT_EQ(m.roles.size(), 4u);
    EXPECT_EQ(m.roles[0].role, CallRole::Calling);
    EXPECT_EQ(m.roles[1].part, RolePart::Minutes);
    // Units are held as seconds, so one `ds` is 0.1.
    EXPECT_EQ(m.roles[2].unit, 0.1);
    EXPECT_EQ(m.roles[3].failedIf, (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(m.note(0), "who called");
    EXPECT_EQ(m.note(3), "3 or 4: no answer");
    // A column without a note gives an empty string, while a column without a role gives a null
    // pointer below.
    EXPECT_EQ(m.note(4), "");
    EXPECT_TRUE(m.isPersonal(0));
    EXPECT_FALSE(m.isPersonal(1));
    EXPECT_EQ(file.layout.fields()[0].title, "Caller no");
    EXPECT_EQ(m.roleOf(4), nullptr);
}

TEST(CallRoles, ValuesTablesNameTheCodesOfTheColumnsThatNameThem) {
    // Column 1 names the table `later` before it is declared, so names can be resolved only once
    // the whole text has been read. The line for column 0 ends the table `kinds`, although it
    // starts with a number just as the code lines do.
    const LayoutFile file = parseLayoutFile("x", "x.layout",
                                            "record 4\n"
                                            "values kinds\n"
                                            "1 \"Local call\"\n"
                                            "0x2 \"Toll, long\"\n"
                                            "0 kind 0 1 decimal values=kinds\n"
                                            "1 other 1 1 decimal values=later\n"
                                            "2 plain 2 1 decimal\n"
                                            "values later\n"
                                            "A \"a letter\"\n");
    const ColumnMeanings& m = file.layout.meanings();
    ASSERT_NE(m.valuesOf(0), nullptr);
    EXPECT_EQ(*m.valuesOf(0)->find("1"), "Local call");
    EXPECT_EQ(*m.valuesOf(0)->find("0x2"), "Toll, long");  // codes as the cells show them
    // A code the table lacks gives null, so a caller must test the pointer before reading the
    // text.
    EXPECT_EQ(m.valuesOf(0)->find("3"), nullptr);
    EXPECT_EQ(*m.valuesOf(1)->find("A"), "a letter");
    EXPECT_EQ(m.valuesOf(2), nullptr);
    // The code lines of the two tables are not counted as columns.
    EXPECT_EQ(file.layout.columnCount(), 3u);
}

TEST(CallRoles, EveryBuiltInLayoutNamesTheRolesOfACall) {
    for (const Layout* layout : BuiltinLayouts()) {
        SCOPED_TRACE(std::string(layout->name()));
        const ColumnMeanings& m = layout->meanings();
        EXPECT_TRUE(m.hasRole(CallRole::Start));
        EXPECT_TRUE(m.hasRole(CallRole::Calling));
        EXPECT_TRUE(m.hasRole(CallRole::Called));
        // Either role will do, since an end and a duration can each be worked out from the other
        // once the start is known.
        EXPECT_TRUE(m.hasRole(CallRole::End) || m.hasRole(CallRole::Duration));
        for (const ColumnRole& role : m.roles) {
            EXPECT_FALSE(m.note(role.column).empty()) << role.column;
        }
    }
}

}  // namespace
}  // namespace tallyscope
