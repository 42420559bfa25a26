#include "module/opened_input.h"

#include <sys/stat.h>

#include <algorithm>

#include "formatters/civil_time.h"
#include "reader/catalogue_match.h"
#include "reader/detect.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope::python {
namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The files that opening the paths reads, in order. A folder that cannot be listed is left to
// openPaths, which reports it.
std::vector<std::string> inputFiles(const std::vector<std::string>& paths) {
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        if (!isFolder(path)) {
            files.push_back(path);
            continue;
        }
        const std::string folder = withTrailingSeparator(path);
        try {
            for (const std::string& name : listFolderFiles(folder)) {
                files.push_back(folder + name);
            }
        } catch (const FileOpenError&) {
        }
    }
    return files;
}

std::string describe(const TypeCandidate& candidate) {
    std::string text = (candidate.entries.size() == 1 ? "entry " : "entries ") +
                       entryList(candidate) + " \"" + std::string(candidate.entries.front()->text) +
                       "\"";
    if (!byteOrderName(candidate).empty()) {
        text += ", " + std::string(byteOrderName(candidate)) + " order";
    }
    return text + " (score " + std::to_string(candidate.score) + ")";
}

[[noreturn]] void refuse(const std::string& why, const Detection& detection) {
    std::string message = "type='auto': " + why;
    std::size_t shown = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        if (shown++ == 5) {
            break;
        }
        message += "\n  " + describe(candidate);
    }
    throw ArgumentError(message + "\nChoose one with type= (see tallyscope.detect()).");
}

// The type every input file clearly is, as decode --type auto chooses it.
void chooseDetectedType(const std::vector<std::string>& paths, bool byteOrderGiven,
                        OpenedInput& opened) {
    std::optional<TypeCandidate> chosen;
    for (const std::string& file : inputFiles(paths)) {
        Detection detection;
        try {
            detection = detectFile(file, opened.context);
        } catch (const FileOpenError&) {
            continue;  // opening the input reports it
        }
        if (detection.candidates.empty()) {
            continue;  // too short for any record: it adds no row whatever the type
        }
        if (byteOrderGiven) {
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != opened.context.networkOrder;
            });
        }
        const TypeCandidate* clear = detection.clearChoice();
        if (!clear) {
            refuse("no clear type for " + file +
                       (detection.anyPlausible() ? "; the best candidates are close:"
                                                 : "; no type fits. Candidates:"),
                   detection);
        }
        if (chosen &&
            (chosen->entries != clear->entries || chosen->networkOrder != clear->networkOrder)) {
            refuse(file + " looks like " + describe(*clear) + " but an earlier file like " +
                       describe(*chosen) + ":",
                   detection);
        }
        if (!chosen) {
            chosen = *clear;
        }
    }
    if (!chosen) {
        throw ArgumentError("type='auto': no input holds a record of any type");
    }
    opened.entry = chosen->entries.front();
    if (chosen->networkOrder && !byteOrderGiven) {
        opened.context.networkOrder = *chosen->networkOrder;
    }
}

}  // namespace

const CatalogueEntry& chooseEntry(const std::string& type) {
    const std::vector<const CatalogueEntry*> matches = matchCatalogueEntries(type);
    if (matches.size() == 1) {
        return *matches.front();
    }
    if (matches.empty()) {
        throw ArgumentError("unknown record file type '" + type + "' (see tallyscope.types())");
    }
    std::string message = "record file type '" + type + "' could be";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        message += (i == 0 ? " " : ", ") + std::to_string(matches[i]->index) + " '" +
                   std::string(matches[i]->text) + "'";
    }
    throw ArgumentError(message);
}

OpenedInput openInput(const InputRequest& request) {
    if (request.paths.empty()) {
        throw ArgumentError("no path given");
    }
    OpenedInput opened;
    if (request.byteOrder) {
        const std::string& order = *request.byteOrder;
        if (order != "network" && order != "host" && order != "machine") {
            throw ArgumentError("byte_order takes 'network' or 'host', not '" + order + "'");
        }
        opened.context.networkOrder = order == "network";
    }
    if (request.today && !parseCivilDate(*request.today, opened.context.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *request.today + "'");
    }
    if (request.type == "auto") {
        chooseDetectedType(request.paths, request.byteOrder.has_value(), opened);
    } else {
        opened.entry = &chooseEntry(request.type);
    }
    OpenResult result = openPaths(*opened.entry, request.paths);
    if (result.error) {
        throw InputError(*result.error);
    }
    opened.index = std::move(result.index);
    return opened;
}

RowRange rowRange(const RecordIndex& index, std::int64_t firstRecord,
                  std::optional<std::int64_t> recordCount) {
    if (firstRecord < 0) {
        throw ArgumentError("first_record must not be negative");
    }
    if (recordCount && *recordCount < 0) {
        throw ArgumentError("record_count must not be negative");
    }
    RowRange range;
    range.first =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(firstRecord), index.rowCount());
    const std::uint64_t left = index.rowCount() - range.first;
    range.end = range.first + (recordCount ? std::min<std::uint64_t>(
                                                 static_cast<std::uint64_t>(*recordCount), left)
                                           : left);
    return range;
}

}  // namespace tallyscope::python
