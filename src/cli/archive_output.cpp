/*
 * Writes the result of an archive check as lines of text or as one JSON object. The text goes to
 * the stream group by group, while the JSON is put together in a string and written at the end. In
 * both, files are named through indices into the group's own file list, so a record or an order
 * entry makes sense only with the report it came from. The lists of runs, duplicates and file
 * problems may be shorter than their totals: the text then adds a line with the number left out,
 * and the JSON gives the totals beside the examples.
 */
#include "cli/archive_output.h"

#include <string>

#include "cli/json_text.h"
#include "formatters/civil_time.h"

namespace tallyscope {
namespace {

// Zero takes the plural: "0 files", "1 file".
std::string plural(std::uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Meant for 0 to 99: 5 gives "05", and a negative value would get its zero before the sign.
std::string twoDigits(std::int64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

// "2026-01-01 00:00:05".
std::string momentText(LocalSeconds seconds) {
    // Rounds down for moments before 1970 as well, where plain division would round towards zero.
    // For -1 the day is -((1 + 86399) / 86400) = -1 and the time in the day 86399, so the text is
    // 1969-12-31 23:59:59.
    const std::int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t inDay = seconds - day * 86400;
    const CivilDate date = civilFromDays(day);
    return std::to_string(date.year) + "-" + twoDigits(date.month) + "-" + twoDigits(date.day) +
           " " + twoDigits(inDay / 3600) + ":" + twoDigits(inDay / 60 % 60) + ":" +
           twoDigits(inDay % 60);
}

std::string entryTitle(const ArchiveGroup& group) {
    std::string text = "entry " + std::to_string(group.entry->index) + " \"" +
                       std::string(group.entry->text) + "\"";
    return text + ", " + (group.networkOrder ? "network" : "machine") + " order";
}

// `at.file` is an index into the files of this same report.
std::string recordText(const ArchiveReport& report, ArchiveRecord at) {
    return report.files[at.file].path + " record " + std::to_string(at.record);
}

// Both starts must be set, as they are read without a test. The file list below tests firstStart
// alone, so it relies on lastStart being set along with it.
std::string rangeText(const ArchiveFile& file) {
    return momentText(*file.firstStart) + " to " + momentText(*file.lastStart);
}

void printGroupText(std::ostream& out, const ArchiveGroup& group) {
    const ArchiveReport& a = group.archive;
    const CheckReport& c = group.check;
    out << "Archive of " << entryTitle(group) << ": " << plural(a.files.size(), "file", "files")
        << ", " << plural(c.records, "record", "records") << "\n";
    // The files are listed in the report's order, which may differ from the order of `a.files`.
    for (std::uint32_t f : a.order) {
        const ArchiveFile& file = a.files[f];
        out << "  " << file.path << ": " << plural(file.records, "record", "records");
        if (file.firstStart) {
            out << ", calls from " << rangeText(file);
        } else {
            out << ", no call start";
        }
        out << "\n";
    }
    // Without this line, a count of no gaps could be taken for an unbroken sequence when there was
    // nothing to compare.
    if (a.numbered == 0) {
        out << "  sequence numbers: none (the type has none, or every one is empty)\n";
    }
    for (const SequenceRun& run : a.runs) {
        // A run of one number is written "17", a longer one "17-20".
        const std::string numbers =
            std::to_string(run.from) + (run.to != run.from ? "-" + std::to_string(run.to) : "");
        if (run.kind == SequenceRun::Kind::Gap) {
            out << "  sequence gap: " << numbers << " (" << plural(run.count, "number", "numbers")
                << " missing) between " << recordText(a, run.before) << " and "
                << recordText(a, run.after) << "\n";
        } else {
            out << "  sequence repeat: " << numbers << " ("
                << plural(run.count, "record", "records") << " again), first in "
                << recordText(a, run.before) << ", again in " << recordText(a, run.after) << "\n";
        }
    }
    const std::uint64_t runs = a.gapRuns + a.repeatRuns;
    // The subtraction is unsigned and would wrap if the list were the longer one, hence the test
    // first. With 120 runs counted and 100 listed, the line says 20 more.
    if (runs > a.runs.size()) {
        out << "  ... and " << runs - a.runs.size() << " more sequence runs\n";
    }
    // Both kinds of duplicates are printed alike, so one loop takes them in turn. The lists are
    // held by pointer, which spares copying them; the count beside each is the total, not the
    // length of the list.
    for (const auto& [groups, count, name] :
         {std::tuple{&a.sameBytes, a.sameBytesGroups, "same bytes"},
          std::tuple{&a.sameCall, a.sameCallGroups, "same call (start, numbers, duration)"}}) {
        for (const DuplicateGroup& group : *groups) {
            // The first record is read without a test, so a group must not be empty. The others
            // follow on the same line, joined by " = ".
            out << "  " << name << ": " << recordText(a, group.records[0]);
            for (std::size_t i = 1; i < group.records.size(); ++i) {
                out << " = " << recordText(a, group.records[i]);
            }
            out << "\n";
        }
        if (count > groups->size()) {
            out << "  ... and " << count - groups->size() << " more groups of the " << name << "\n";
        }
    }
    for (const FileOrderProblem& problem : a.fileProblems) {
        const ArchiveFile& earlier = a.files[problem.earlier];
        const ArchiveFile& later = a.files[problem.later];
        // An overlap concerns the end of one file's calls against the start of the other's, so
        // both ranges are shown; for the other kind the two starts are enough.
        if (problem.kind == FileOrderProblem::Kind::Overlap) {
            out << "  times overlap: " << later.path << " (" << rangeText(later)
                << ") starts before " << earlier.path << " (" << rangeText(earlier) << ") ends\n";
        } else {
            // Here `earlier` and `later` go by the place in the list, not by time: the later file
            // is the one whose calls start first.
            out << "  out of order: " << later.path << " is listed after " << earlier.path
                << " but its calls start before (" << momentText(*later.firstStart) << ", "
                << momentText(*earlier.firstStart) << ")\n";
        }
    }
    // Overlaps and files out of order share one list of examples, so its length is held against
    // the sum of both totals.
    if (a.overlaps + a.outOfOrder > a.fileProblems.size()) {
        out << "  ... and " << a.overlaps + a.outOfOrder - a.fileProblems.size()
            << " more files out of time order\n";
    }
    // The heading follows the archive report alone. Records flagged by the check are counted at
    // the end of the line and can be there after "No archive fault" too.
    out << (a.clean() ? "  No archive fault: " : "  Archive faults: ")
        << plural(a.gapRuns, "sequence gap", "sequence gaps") << " ("
        << plural(a.missingNumbers, "number", "numbers") << "), "
        << plural(a.repeatRuns, "repeat run", "repeat runs") << " ("
        << plural(a.repeatedRecords, "record", "records") << "), "
        << plural(a.sameBytesRecords, "record", "records") << " with the same bytes, "
        << plural(a.sameCallRecords, "record", "records") << " of the same call, "
        << plural(a.overlaps, "overlap", "overlaps") << ", "
        << plural(a.outOfOrder, "file", "files") << " out of order; "
        << plural(c.flaggedRecords, "record", "records") << " flagged by the check.\n";
}

// "file" is the position in the group's "files" array, counted from 0.
std::string recordJson(ArchiveRecord at) {
    return "{\"file\": " + std::to_string(at.file) + ", \"record\": " + std::to_string(at.record) +
           "}";
}

// `count` and `records` are the totals, and `groups` holds the examples, which may be fewer. Each
// example is an array of its records, so two groups of two give [[r, r], [r, r]].
std::string duplicatesJson(const std::vector<DuplicateGroup>& groups, std::uint64_t count,
                           std::uint64_t records) {
    std::string text = "{\"groups\": " + std::to_string(count) +
                       ", \"records\": " + std::to_string(records) + ", \"examples\": [";
    for (std::size_t g = 0; g < groups.size(); ++g) {
        text += g ? ", [" : "[";
        for (std::size_t i = 0; i < groups[g].records.size(); ++i) {
            text += (i ? ", " : "") + recordJson(groups[g].records[i]);
        }
        text += "]";
    }
    return text + "]}";
}

std::string groupJson(const ArchiveGroup& group) {
    const ArchiveReport& a = group.archive;
    const CheckReport& c = group.check;
    std::string text = "{\"entry\": " + std::to_string(group.entry->index) +
                       ", \"text\": " + jsonString(group.entry->text) + ", \"byte_order\": \"" +
                       (group.networkOrder ? "network" : "machine") + "\", \"files\": [";
    for (std::size_t f = 0; f < a.files.size(); ++f) {
        const ArchiveFile& file = a.files[f];
        // The std::string is needed because the separator and the literal after it are both
        // character pointers, which cannot be added. A file without a start gets null, not an
        // empty string.
        text += (f ? ", " : "") + std::string("{\"path\": ") + jsonString(file.path) +
                ", \"records\": " + std::to_string(file.records) + ", \"first_start\": " +
                (file.firstStart ? jsonString(momentText(*file.firstStart)) : "null") +
                ", \"last_start\": " +
                (file.lastStart ? jsonString(momentText(*file.lastStart)) : "null") + "}";
    }
    // "files" keeps the report's own numbering, which the indices here and in the records below
    // refer to; "order" tells how the files follow each other.
    text += "], \"order\": [";
    for (std::size_t i = 0; i < a.order.size(); ++i) {
        text += (i ? ", " : "") + std::to_string(a.order[i]);
    }
    text += "], \"sequence\": {\"numbered\": " + std::to_string(a.numbered) +
            ", \"unnumbered\": " + std::to_string(a.unnumbered) +
            ", \"gap_runs\": " + std::to_string(a.gapRuns) +
            ", \"missing_numbers\": " + std::to_string(a.missingNumbers) +
            ", \"repeat_runs\": " + std::to_string(a.repeatRuns) +
            ", \"repeated_records\": " + std::to_string(a.repeatedRecords) + ", \"runs\": [";
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const SequenceRun& run = a.runs[i];
        text += (i ? ", " : "") + std::string("{\"kind\": \"") +
                (run.kind == SequenceRun::Kind::Gap ? "gap" : "repeat") +
                "\", \"from\": " + std::to_string(run.from) +
                ", \"to\": " + std::to_string(run.to) +
                ", \"count\": " + std::to_string(run.count) +
                ", \"before\": " + recordJson(run.before) +
                ", \"after\": " + recordJson(run.after) + "}";
    }
    // The leading "]}" closes the runs and the sequence object opened above, so the pieces have to
    // stay in this order.
    text += "]}, \"same_bytes\": " +
            duplicatesJson(a.sameBytes, a.sameBytesGroups, a.sameBytesRecords) +
            ", \"same_call\": " + duplicatesJson(a.sameCall, a.sameCallGroups, a.sameCallRecords) +
            ", \"file_order\": {\"overlaps\": " + std::to_string(a.overlaps) +
            ", \"out_of_order\": " + std::to_string(a.outOfOrder) + ", \"examples\": [";
    for (std::size_t i = 0; i < a.fileProblems.size(); ++i) {
        const FileOrderProblem& p = a.fileProblems[i];
        text += (i ? ", " : "") + std::string("{\"kind\": \"") +
                (p.kind == FileOrderProblem::Kind::Overlap ? "overlap" : "out_of_order") +
                "\", \"earlier\": " + std::to_string(p.earlier) +
                ", \"later\": " + std::to_string(p.later) + "}";
    }
    // The check keeps what was left over for each file, while the JSON gives one sum for the
    // group.
    std::uint64_t leftOver = 0;
    for (const FileCheck& file : c.files) {
        leftOver += file.leftOver;
    }
    // The inner "clean" is the check's own; the last one, for the whole group, needs the archive
    // report and the check both clean.
    text += "]}, \"check\": {\"records\": " + std::to_string(c.records) +
            ", \"flagged_records\": " + std::to_string(c.flaggedRecords) +
            ", \"left_over\": " + std::to_string(leftOver) +
            ", \"clean\": " + (c.clean() ? "true" : "false") +
            "}, \"clean\": " + (a.clean() && c.clean() ? "true" : "false") + "}";
    return text;
}

}  // namespace

void printArchiveText(std::ostream& out, const ArchiveCheckResult& result) {
    for (const SkippedFile& skipped : result.skipped) {
        out << skipped.path << ": passed over: " << skipped.reason << "\n";
    }
    for (const ArchiveGroup& group : result.groups) {
        printGroupText(out, group);
    }
    // Says why there is no report when no group was formed, which would otherwise leave just the
    // skipped files or no output at all.
    if (result.groups.empty()) {
        out << "No file of a clear type to check.\n";
    }
}

// Nothing reaches `out` until the whole object is built, so an exception on the way leaves no
// half-written JSON behind.
void printArchiveJson(std::ostream& out, const ArchiveCheckResult& result) {
    std::string text = "{\"groups\": [";
    for (std::size_t g = 0; g < result.groups.size(); ++g) {
        text += (g ? ", " : "") + groupJson(result.groups[g]);
    }
    text += "], \"skipped\": [";
    for (std::size_t i = 0; i < result.skipped.size(); ++i) {
        text += (i ? ", " : "") + std::string("{\"path\": ") + jsonString(result.skipped[i].path) +
                ", \"reason\": " + jsonString(result.skipped[i].reason) + "}";
    }
    text += "], \"clean\": ";
    text += result.clean() ? "true" : "false";
    out << text << "}\n";
}

}  // namespace tallyscope
