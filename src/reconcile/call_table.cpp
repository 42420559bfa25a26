/*
 * Reads a table of calls, as JSON Lines or delimited text, into a CallSide. readCallTable() judges
 * encoding and format from the start of the text, finds the column of each role from the first
 * object or the header row, and hands the values of each further row to RowReader, which builds
 * the call and adds it to the side. A value that does not parse becomes a problem on its call and
 * a count in the report, while a table without a usable beginning throws.
 */
#include "reconcile/call_table.h"

#include <algorithm>
#include <optional>

#include "formatters/gbk.h"
#include "reader/file_error.h"
#include "reconcile/json_line.h"
#include "reconcile/table_columns.h"
#include "reconcile/table_text.h"

namespace tallyscope {
namespace {

// The order must follow the values of TableRole: the position of a name here is the index into
// columns, values and badValues.
constexpr std::string_view kRoleNames[kTableRoleCount] = {"start",   "end",    "duration",
                                                          "calling", "called", "fee"};
// Limits only the samples kept in firstBad; badValues still counts every bad value.
constexpr std::size_t kShownBadValues = 5;

// Turns the texts of one row into a call, noting what does not parse.
class RowReader {
  public:
    // Options, side and report are held by reference and must outlive the reader.
    RowReader(const CallTableOptions& options, std::uint32_t fileIndex, CallSide& side,
              CallTableReport& report, Progress* progress)
        : options_(options),
          fileIndex_(fileIndex),
          side_(side),
          report_(report),
          progress_(progress) {}

    // An entry without a value means that the table has no column for the role; an empty text
    // means that the column exists but this row has nothing in it. The two are treated differently
    // below. call_ is reused from row to row, so each field has to be set or reset here, or a
    // value of the previous row would leak into this one.
    void add(const std::array<std::optional<std::string_view>, kTableRoleCount>& values,
             std::uint64_t line) {
        call_.file = fileIndex_;
        call_.record = line;
        call_.problems.clear();
        call_.start = time(values, TableRole::Start, line);
        call_.end = time(values, TableRole::End, line);
        call_.duration.reset();
        // A duration column takes precedence, even when its cell is empty or bad. The difference
        // is used only in a table without that column: start 100 and end 160 give 60 seconds.
        if (values[index(TableRole::Duration)]) {
            const std::string_view text = trimBlanks(*values[index(TableRole::Duration)]);
            if (text.empty()) {
                problem(TableRole::Duration, "empty");
            } else if (!(call_.duration = parseDuration(text, options_.durationUnit))) {
                bad(TableRole::Duration, text, line, "is no duration");
            }
        } else if (call_.start && call_.end) {
            call_.duration = static_cast<double>(*call_.end - *call_.start);
        }
        call_.fee.reset();
        if (values[index(TableRole::Fee)]) {
            const std::string_view text = trimBlanks(*values[index(TableRole::Fee)]);
            // An empty fee is no problem; the call just has none.
            if (!text.empty() && !(call_.fee = parseDecimal(text))) {
                bad(TableRole::Fee, text, line, "is no number");
            }
        }
        number(values, TableRole::Calling, call_.calling);
        number(values, TableRole::Called, call_.called);
        side_.add(call_);
        ++report_.rows;
        // Asks only when the row count is a multiple of 65536, to keep the check cheap. The rows
        // read until then are already in the side when this throws.
        if (progress_ && report_.rows % 65536 == 0 && progress_->cancelled()) {
            throw Cancelled();
        }
    }

    // A line that is no row at all still becomes a call, unreadable, so that nothing is lost.
    void addUnreadable(std::uint64_t line, std::string_view why) {
        // A fresh Call drops the numbers and times of the row before, which the fields set below
        // would not overwrite.
        call_ = Call{};
        call_.file = fileIndex_;
        call_.record = line;
        call_.problems = why;
        side_.add(call_);
        ++report_.rows;
    }

  private:
    static std::size_t index(TableRole role) { return static_cast<std::size_t>(role); }

    std::optional<LocalSeconds> time(
        const std::array<std::optional<std::string_view>, kTableRoleCount>& values, TableRole role,
        std::uint64_t line) {
        if (!values[index(role)]) {
            return std::nullopt;
        }
        const std::string_view text = trimBlanks(*values[index(role)]);
        if (text.empty()) {
            // Only an empty start is noted. An end may be missing, for instance when the table
            // gives durations.
            if (role == TableRole::Start) {
                problem(role, "empty");
            }
            return std::nullopt;
        }
        auto seconds = options_.timeFormat.parse(text);
        if (!seconds) {
            bad(role, text, line, "does not parse as " + options_.timeFormat.describe());
        }
        return seconds;
    }
    void number(const std::array<std::optional<std::string_view>, kTableRoleCount>& values,
                TableRole role, std::string& out) {
        out.clear();
        if (values[index(role)]) {
            out.assign(trimBlanks(*values[index(role)]));
        }
    }
    // Joins the problems of a row into one text, such as "start: empty; fee: 'x' is no number",
    // which CallSide keeps as the note when the call is unreadable.
    void problem(TableRole role, std::string_view what) {
        if (!call_.problems.empty()) {
            call_.problems += "; ";
        }
        call_.problems.append(tableRoleName(role)).append(": ").append(what);
    }
    // Records a bad value in three places: in the call's problems, in the count for its role and,
    // while there is room, among the samples with its line.
    void bad(TableRole role, std::string_view text, std::uint64_t line, const std::string& what) {
        problem(role, "'" + std::string(text) + "' " + what);
        ++report_.badValues[index(role)];
        if (report_.firstBad.size() < kShownBadValues) {
            report_.firstBad.push_back({line, role, std::string(text)});
        }
    }

    const CallTableOptions& options_;
    std::uint32_t fileIndex_;
    CallSide& side_;
    CallTableReport& report_;
    Progress* progress_;
    Call call_;
};

// Field text in UTF-8: as it is, or converted from GBK into `scratch`.
std::string_view utf8Field(std::string_view field, bool gbk, std::string& scratch) {
    // Pure ASCII reads the same in GBK and UTF-8, so it is returned without a copy. Otherwise the
    // result points into scratch and lasts only until scratch is next changed, which is why values
    // needed together must have separate buffers.
    if (!gbk || std::all_of(field.begin(), field.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return field;
    }
    scratch.clear();
    appendGbkAsUtf8(field, scratch);
    return scratch;
}

}  // namespace

std::string_view tableRoleName(TableRole role) {
    return kRoleNames[static_cast<std::size_t>(role)];
}

// Reads entries such as "start=Begin, called=B number". Each is split at its first '=', so a
// column name may contain further ones but no comma. Empty entries are skipped, and a later entry
// for the same role replaces the earlier. Entries take effect as they are read, so those before a
// faulty one stay set when it throws.
void CallTableOptions::setMap(std::string_view map) {
    while (!map.empty()) {
        const std::size_t comma = map.find(',');
        const std::string_view entry = map.substr(0, comma);
        map = comma == std::string_view::npos ? std::string_view{} : map.substr(comma + 1);
        if (trimBlanks(entry).empty()) {
            continue;
        }
        const std::size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            throw std::invalid_argument("'" + std::string(entry) + "' is no ROLE=COLUMN");
        }
        const std::string_view role = trimBlanks(entry.substr(0, equals));
        const std::string_view column = trimBlanks(entry.substr(equals + 1));
        const auto known = std::find(std::begin(kRoleNames), std::end(kRoleNames), role);
        if (known == std::end(kRoleNames)) {
            throw std::invalid_argument("unknown role '" + std::string(role) +
                                        "' (roles: start, end, duration, calling, called, fee)");
        }
        if (column.empty()) {
            throw std::invalid_argument("no column named for " + std::string(role));
        }
        columns[static_cast<std::size_t>(known - std::begin(kRoleNames))] = column;
    }
}

bool isTableFileName(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder: "a.csv/calls" is no table, while
    // "a.b/calls.CSV" is one.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return false;
    }
    const std::string_view extension = path.substr(dot + 1);
    for (std::string_view known : {"csv", "tsv", "jsonl", "ndjson"}) {
        if (equalsIgnoringCase(extension, known)) {
            return true;
        }
    }
    return false;
}

CallTableReport readCallTable(const std::string& path, std::uint32_t fileIndex,
                              const CallTableOptions& options, CallSide& side, Progress* progress) {
    TableText text(path, progress);
    const std::string_view start = text.start();
    if (trimBlanks(start).empty()) {
        throw TableError(path + ": empty; a table of calls needs a header row");
    }
    // With Auto, a start that does not look like UTF-8 is taken as GBK for the whole file.
    const bool gbk = options.encoding == TableEncoding::Gbk ||
                     (options.encoding == TableEncoding::Auto && !looksLikeUtf8(start));
    // front() needs a character, which the check for blank text above guarantees.
    const bool json = trimBlanks(start).front() == '{';
    CallTableReport report;
    RowReader rows(options, fileIndex, side, report, progress);
    std::array<std::optional<std::string_view>, kTableRoleCount> values;
    std::string_view record;
    std::uint64_t line = 0;
    std::string scratch;
    // One buffer per role, because the converted values of a row must all stay readable until
    // rows.add() returns.
    std::array<std::string, kTableRoleCount> converted;

    if (json) {
        report.kind = "JSON Lines";
        std::vector<JsonMember> members;
        std::vector<std::string> keys;
        bool first = true;
        std::array<int, kTableRoleCount> found{};
        std::array<std::string, kTableRoleCount> roleKeys;
        std::string keyScratch;
        while (text.next(false, record, line)) {
            if (trimBlanks(record).empty()) {
                continue;
            }
            const bool object = parseJsonObject(record, scratch, members);
            // The first line that is not blank settles the columns, so it must be an object or the
            // file is refused. Later lines that are no object are merely counted and kept as
            // unreadable calls.
            if (first) {
                if (!object) {
                    throw TableError(path + ": line " + std::to_string(line) +
                                     " is no JSON object");
                }
                for (const JsonMember& member : members) {
                    // Copied into strings, as both members and keyScratch are used again for the
                    // next lines.
                    keys.emplace_back(utf8Field(member.key, gbk, keyScratch));
                }
                found = resolveColumns(path, keys, options);
                for (std::size_t r = 0; r < kTableRoleCount; ++r) {
                    if (found[r] >= 0) {
                        // Later lines are matched by key and not by position, so their members may
                        // come in another order.
                        roleKeys[r] = keys[static_cast<std::size_t>(found[r])];
                    }
                }
                first = false;
            }
            if (!object) {
                ++report.badLines;
                rows.addUnreadable(line, "no JSON object");
                continue;
            }
            values.fill(std::nullopt);
            for (std::size_t r = 0; r < kTableRoleCount; ++r) {
                if (found[r] >= 0) {
                    values[r] = std::string_view();  // present, empty unless the line has it
                }
            }
            for (const JsonMember& member : members) {
                const std::string_view key = utf8Field(member.key, gbk, keyScratch);
                // No early exit: one key may serve several roles. When a line repeats a key, the
                // last value wins.
                for (std::size_t r = 0; r < kTableRoleCount; ++r) {
                    if (found[r] >= 0 && key == roleKeys[r]) {
                        values[r] = utf8Field(member.value, gbk, converted[r]);
                    }
                }
            }
            rows.add(values, line);
        }
        return report;
    }

    if (!text.next(true, record, line)) {
        throw TableError(path + ": empty; a table of calls needs a header row");
    }
    // Judged from the header row alone and then used for the whole file.
    const char delimiter = sniffDelimiter(record);
    std::vector<std::string_view> fields;
    splitCsv(record, delimiter, scratch, fields);
    std::vector<std::string> columns;
    for (std::string_view field : fields) {
        // Every header field is converted in the same buffer, so each name is copied out before
        // the next one overwrites it.
        columns.emplace_back(trimBlanks(utf8Field(field, gbk, converted[0])));
    }
    const std::array<int, kTableRoleCount> found = resolveColumns(path, columns, options);
    report.kind = std::string("CSV, ") +
                  (delimiter == '\t' ? std::string("tab") : "'" + std::string(1, delimiter) + "'") +
                  ", " + (gbk ? "GBK" : "UTF-8");
    while (text.next(true, record, line)) {
        if (trimBlanks(record).empty()) {
            continue;
        }
        splitCsv(record, delimiter, scratch, fields);
        for (std::size_t r = 0; r < kTableRoleCount; ++r) {
            // A negative index means that no column was found for the role, so the value stays
            // absent. With the role in column 4 and a row of three fields, the column exists but
            // the cell does not, and the value is empty instead.
            if (found[r] < 0) {
                values[r] = std::nullopt;
            } else if (static_cast<std::size_t>(found[r]) < fields.size()) {
                values[r] =
                    utf8Field(fields[static_cast<std::size_t>(found[r])], gbk, converted[r]);
            } else {
                values[r] = std::string_view();  // a short row
            }
        }
        // The values may point into buffers that the next row overwrites; the side has stored its
        // own copy of the texts when this returns.
        rows.add(values, line);
    }
    return report;
}

}  // namespace tallyscope
