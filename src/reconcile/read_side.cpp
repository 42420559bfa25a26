/*
 * Gathers the calls of one side from two kinds of source and reports what was read. Paths are
 * first split into record files and tables; record files are read first, then tables, all adding
 * to the same side. File indexes are shared between the two, so the order in which files are
 * registered matters. The counts, skipped files and notes collected on the way are later turned
 * into summary lines.
 */
#include "reconcile/read_side.h"

#include <stdexcept>

namespace tallyscope {
namespace {

std::string plural(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// The report is added to, not reset, so callers pass a fresh one. It is filled as reading goes on,
// and so still holds the skipped files when this throws for an empty side.
CallSide readSide(const std::string& name, const SideSource& source, const PrefixRules& rules,
                  SideReport& report, Progress* progress) {
    CallSide side(name, rules);
    std::vector<std::string> recordPaths, tablePaths;
    for (const std::string& path : source.paths) {
        // An explicit kind overrides the file name; only Auto looks at the extension.
        const bool table = source.kind == SideKind::Table ||
                           (source.kind == SideKind::Auto && isTableFileName(path));
        (table ? tablePaths : recordPaths).push_back(path);
    }
    // Next free file index. Tables continue after the record files whatever the order of the
    // paths: if "a.csv,b.dat" yields one record file, b.dat is 0 and a.csv is 1.
    std::uint32_t files = 0;
    if (!recordPaths.empty()) {
        CallReadOptions options;
        options.paths = recordPaths;
        options.entries = source.entries;
        options.networkOrder = source.networkOrder;
        options.today = source.today;
        options.threads = source.threads;
        options.roles = roleBit(CallRole::Start) | roleBit(CallRole::End) |
                        roleBit(CallRole::Duration) | roleBit(CallRole::Calling) |
                        roleBit(CallRole::Called) | roleBit(CallRole::Fee) |
                        roleBit(CallRole::Answered);
        const std::vector<CallFile> read = forEachCall(
            options,
            [&](const Call& call) {
                side.add(call);
                ++report.records;
                // False once the user has cancelled; progress may be null, which means never.
                return !(progress && progress->cancelled());
            },
            progress);
        for (const CallFile& file : read) {
            // Skipped files are registered too, which keeps the number of registered files equal
            // to read.size(), where the table indexes begin.
            side.addFile(file.path);
            if (file.entry < 0) {
                report.skipped.push_back(file.path + ": " + file.skipReason);
            } else {
                ++report.recordFiles;
            }
        }
        files = static_cast<std::uint32_t>(read.size());
    }
    for (const std::string& path : tablePaths) {
        // Registered just before its index is used, so that names and indexes advance together.
        side.addFile(path);
        const CallTableReport table = readCallTable(path, files++, source.table, side, progress);
        ++report.tables;
        report.rows += table.rows;
        std::uint64_t bad = 0;
        std::string counts;
        for (std::size_t r = 0; r < kTableRoleCount; ++r) {
            if (table.badValues[r] != 0) {
                counts += (counts.empty() ? "" : ", ") + std::to_string(table.badValues[r]) + " " +
                          std::string(tableRoleName(static_cast<TableRole>(r)));
                bad += table.badValues[r];
            }
        }
        if (bad != 0) {
            std::string note = path + ": " + plural(bad, "value does", "values do") +
                               " not parse (" + counts + "), first ";
            for (std::size_t i = 0; i < table.firstBad.size(); ++i) {
                const BadValue& value = table.firstBad[i];
                note += (i ? ", line " : "line ") + std::to_string(value.line) + " " +
                        std::string(tableRoleName(value.role)) + " '" + value.text + "'";
            }
            report.notes.push_back(note);
        }
        if (table.badLines != 0) {
            report.notes.push_back(path + ": " + plural(table.badLines, "line is", "lines are") +
                                   " no JSON object");
        }
    }
    // Unparsed values alone do not lead here, since rows with them are still kept as calls.
    if (side.size() == 0) {
        std::string why = "the " + name + " side holds no calls";
        if (!report.skipped.empty()) {
            why +=
                ": " + plural(report.skipped.size(), "file", "files") + " skipped, no clear type";
        }
        throw std::invalid_argument(why);
    }
    return side;
}

// The first line joins the kinds of source that were read, as in "left: 5 calls from 1 record
// file, 2 calls from 1 table"; skipped files and notes follow on lines of their own.
std::vector<std::string> describeSide(const std::string& name, const SideReport& report) {
    std::string line = name + ": ";
    std::string parts;
    if (report.recordFiles != 0 || report.records != 0) {
        parts += plural(report.records, "call", "calls") + " from " +
                 plural(report.recordFiles, "record file", "record files");
    }
    if (report.tables != 0) {
        parts += (parts.empty() ? "" : ", ") + plural(report.rows, "call", "calls") + " from " +
                 plural(report.tables, "table", "tables");
    }
    std::vector<std::string> lines = {line + parts};
    if (!report.skipped.empty()) {
        lines.push_back(name + ": " + plural(report.skipped.size(), "file", "files") +
                        " skipped, no clear type:");
        for (const std::string& skipped : report.skipped) {
            lines.push_back("  " + skipped);
        }
    }
    for (const std::string& note : report.notes) {
        lines.push_back(name + ": " + note);
    }
    return lines;
}

}  // namespace tallyscope
