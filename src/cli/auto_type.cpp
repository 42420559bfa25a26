#include "cli/auto_type.h"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "cli/standard_input.h"
#include "reader/detect.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The files that decode will read, in order; paths that cannot be listed are left to decode,
// which reports them.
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

bool sameChoice(const TypeCandidate& a, const TypeCandidate& b) {
    return a.entries == b.entries && a.networkOrder == b.networkOrder;
}

int refuse(const std::string& why, const Detection& detection) {
    std::cerr << "tallyscope-cli: --type auto: " << why << "\n";
    std::size_t shown = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        if (shown++ == 5) {
            break;
        }
        std::cerr << "  " << describe(candidate) << "\n";
    }
    std::cerr << "Choose one with --type (see 'tallyscope-cli detect').\n";
    return 2;
}

}  // namespace

std::optional<int> chooseAutoType(DecodeOptions& options) {
    if (std::find(options.paths.begin(), options.paths.end(), kStandardInputName) !=
        options.paths.end()) {
        std::cerr << "tallyscope-cli: --type auto reads files only: standard input can be read "
                     "once, so give its type\n";
        return 2;
    }
    std::optional<TypeCandidate> chosen;
    for (const std::string& file : inputFiles(options.paths)) {
        Detection detection;
        try {
            detection = detectFile(file, options.context);
        } catch (const FileOpenError&) {
            continue;  // decode reports it
        }
        if (detection.candidates.empty()) {
            continue;  // too short for any record: it adds no row whatever the type
        }
        if (options.byteOrderGiven) {
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != options.context.networkOrder;
            });
        }
        const TypeCandidate* clear = detection.clearChoice();
        if (!clear) {
            return refuse("no clear type for " + file +
                              (detection.anyPlausible() ? "; the best candidates are close:"
                                                        : "; no type fits. Candidates:"),
                          detection);
        }
        if (chosen && !sameChoice(*chosen, *clear)) {
            return refuse(file + " looks like " + describe(*clear) + " but an earlier file like " +
                              describe(*chosen) + ":",
                          detection);
        }
        if (!chosen) {
            chosen = *clear;
        }
    }
    if (!chosen) {
        std::cerr << "tallyscope-cli: --type auto: no input holds a record of any type\n";
        return 2;
    }
    options.entry = chosen->entries.front();
    if (chosen->networkOrder && !options.byteOrderGiven) {
        options.context.networkOrder = *chosen->networkOrder;
    }
    std::cerr << "tallyscope-cli: --type auto: decoding as " << describe(*chosen) << "\n";
    return std::nullopt;
}

std::optional<int> resolveType(const CommandLine& line, DecodeOptions& options) {
    if (!options.entry && !options.autoType) {
        return usageError(line.command(), line.command() + " needs --type");
    }
    if (options.paths.empty()) {
        return usageError(line.command(), line.command() + " needs at least one PATH");
    }
    return options.autoType ? chooseAutoType(options) : std::nullopt;
}

}  // namespace tallyscope
