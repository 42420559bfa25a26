/*
 * Splits the input files by detected record type and decodes each group into its own file in one
 * folder. groupByType() sorts files into groups and a list of unclear ones; decodeMixedTypes()
 * then checks the options, makes the folder and runs decodeAs() once per group with an adjusted
 * copy of the options. Nothing is written until there are at least two groups and the options have
 * passed. Unclear files do not stop the others, but they are named at the end and make the run
 * fail.
 */
#include "cli/mixed_decode.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <numeric>

#include "cli/standard_input.h"
#include "detect/detected_type.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

// Files that one decode run can take together: same catalogue entry and same byte order.
// networkOrder is empty when the detected candidate names no byte order.
struct TypeGroup {
    const CatalogueEntry* entry = nullptr;
    std::optional<bool> networkOrder;
    std::vector<std::string> files;
};

struct GroupedInputs {
    std::vector<TypeGroup> groups;                             // in the order first met
    std::vector<std::pair<std::string, std::string>> unclear;  // file, why
};

// Each file ends in one group, in `unclear` with a reason, or, when it has no candidates at all,
// in neither. A file that cannot be opened counts as unclear, so one bad path does not end the
// run.
GroupedInputs groupByType(const DecodeOptions& options) {
    GroupedInputs grouped;
    for (const std::string& file : inputFiles(options.paths)) {
        Detection detection;
        try {
            detection = detectFile(file, options.context);
        } catch (const FileOpenError& error) {
            grouped.unclear.emplace_back(file, error.what());
            continue;
        }
        if (detection.candidates.empty()) {
            continue;  // too short for any record
        }
        // A byte order given by the user rules out candidates of the other order before a choice
        // is made; candidates that name no order stay.
        if (options.byteOrderGiven) {
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != options.context.networkOrder;
            });
        }
        const TypeCandidate* clear = detection.clearChoice();
        if (!clear) {
            std::string why = detection.anyPlausible() ? "no clear type" : "no type fits";
            // The list can be empty here although it was not above, when the byte order filter
            // removed every candidate.
            if (!detection.candidates.empty()) {
                why += " (best: " + describeCandidate(detection.candidates.front()) + ")";
            }
            grouped.unclear.emplace_back(file, why);
            continue;
        }
        const CatalogueEntry* entry = clear->entries.front();
        // The order is part of the match: one entry seen in both byte orders makes two groups, as
        // a decode run reads with one order.
        auto group = std::find_if(grouped.groups.begin(), grouped.groups.end(), [&](auto& g) {
            return g.entry == entry && g.networkOrder == clear->networkOrder;
        });
        if (group == grouped.groups.end()) {
            grouped.groups.push_back({entry, clear->networkOrder, {}});
            group = grouped.groups.end() - 1;
        }
        group->files.push_back(file);
    }
    return grouped;
}

std::string_view extensionOf(ExportFormat format) {
    switch (format) {
        case ExportFormat::Xml:
            return ".xml";
        case ExportFormat::Html:
            return ".html";
        case ExportFormat::Xlsx:
            return ".xlsx";
        case ExportFormat::Sqlite:
            return ".sqlite";
        case ExportFormat::Jsonl:
            return ".jsonl";
        case ExportFormat::Csv:
            // Csv leaves the switch to reach the return below, which also gives the function a
            // value on every path.
            break;
    }
    return ".csv";
}

// "13-HALVEX-CX1-TOLVANE-AMA": the index and the entry text's letters and digits.
std::string outputName(const TypeGroup& group) {
    std::string name = std::to_string(group.entry->index);
    // Starting inside a gap puts a dash between index and text. A run of other characters gives
    // one dash and a trailing run none: index 7 with "A / B (C)" becomes "7-A-B-C".
    bool gap = true;
    for (const char c : group.entry->text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap) {
                name += '-';
            }
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // Keeps the machine-order group of an entry from overwriting the network-order one, which has
    // the same index and text.
    if (group.networkOrder && !*group.networkOrder) {
        name += "-machine-order";
    }
    return name;
}

std::string typeList(const GroupedInputs& grouped) {
    std::string list;
    for (const TypeGroup& group : grouped.groups) {
        list += (list.empty() ? "" : ", ") + std::to_string(group.entry->index) + " \"" +
                std::string(group.entry->text) + "\" (" + std::to_string(group.files.size()) +
                (group.files.size() == 1 ? " file)" : " files)");
    }
    return list;
}

}  // namespace

std::optional<int> decodeMixedTypes(const CommandLine& line, DecodeOptions& options) {
    if (std::find(options.paths.begin(), options.paths.end(), kStandardInputName) !=
        options.paths.end()) {
        return std::nullopt;  // resolveType refuses it
    }
    const GroupedInputs grouped = groupByType(options);
    // Up to here nothing has been printed or created, so the ordinary decode can start afresh,
    // including for the unclear files.
    if (grouped.groups.size() < 2) {
        return std::nullopt;
    }
    if (!options.output) {
        return usageError(line.command(),
                          "--type auto: the inputs are of several types: " + typeList(grouped) +
                              "; give --output FOLDER for one output per type, or one --type");
    }
    // Refused before the folder is made, so a usage error leaves nothing on disk.
    if (options.append || options.rejects) {
        return usageError(line.command(),
                          "--type auto over several types takes neither --append nor --rejects");
    }
    const std::string folder = *options.output;
    // Makes the last level of the path only; a missing parent is an error. EEXIST passes here, but
    // it is also what a plain file of that name gives, hence the stat() below.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        printError("Cannot write file " + folder + ": " + std::strerror(errno));
        return kExitFailure;
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        printError("Cannot write file " + folder +
                   ": --type auto over several types writes a folder, and this is no folder");
        return kExitFailure;
    }
    const ExportFormat format = options.format.value_or(ExportFormat::Csv);
    int status = kExitOk;
    for (const TypeGroup& group : grouped.groups) {
        // A fresh copy per group, so that one group's entry, byte order and paths do not carry
        // over to the next.
        DecodeOptions one = options;
        one.autoType = false;
        one.entry = group.entry;
        // When the user gave the order, the copied context already holds it.
        if (group.networkOrder && !options.byteOrderGiven) {
            one.context.networkOrder = *group.networkOrder;
        }
        one.paths = group.files;
        one.format = format;
        one.output =
            withTrailingSeparator(folder) + outputName(group) + std::string(extensionOf(format));
        if (!options.quiet) {
            std::cerr << "tallyscope-cli: --type auto: " << group.files.size()
                      << (group.files.size() == 1 ? " file" : " files") << " of entry "
                      << group.entry->index << " \"" << group.entry->text << "\" into "
                      << *one.output << "\n";
        }
        // A failed group does not stop the later ones; the highest status is kept.
        status = std::max(status, decodeAs(line, one));
    }
    for (const auto& [file, why] : grouped.unclear) {
        printError(file + ": skipped, " + why);
    }
    if (!grouped.unclear.empty()) {
        // With 2 unclear files and groups of 3 and 4, this reports "2 of 9". Files without
        // candidates are not counted.
        const std::size_t total =
            grouped.unclear.size() +
            std::accumulate(grouped.groups.begin(), grouped.groups.end(), std::size_t{0},
                            [](std::size_t n, const TypeGroup& g) { return n + g.files.size(); });
        printError(std::to_string(grouped.unclear.size()) + " of " + std::to_string(total) +
                   " files skipped: no clear type");
        status = std::max(status, kExitFailure);
    }
    return status;
}

}  // namespace tallyscope
