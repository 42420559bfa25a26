/*
 * Expands the given paths into files, runs detectFile on each and holds the results against the
 * first clear choice. chooseDetectedType stops at the first file whose byte order is undecided,
 * whose type is unclear or whose type differs from the earlier one, and hands back that file's
 * candidates with the problem text. Files that cannot be opened or have no candidates are passed
 * over. describeCandidate words a choice for those messages.
 */
#include "detect/detected_type.h"

#include <sys/stat.h>

#include <algorithm>

#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

// A path that stat cannot read counts as no folder, so a missing file stays in the list instead of
// vanishing here.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Scores are left out: two files agree on a type even when one scores 97 and the other 80.
bool sameChoice(const TypeCandidate& a, const TypeCandidate& b) {
    return a.entries == b.entries && a.networkOrder == b.networkOrder;
}

}  // namespace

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

DetectedType chooseDetectedType(const std::vector<std::string>& paths, const DecodeContext& context,
                                bool byteOrderGiven) {
    DetectedType result;
    for (const std::string& file : inputFiles(paths)) {
        Detection detection;
        try {
            detection = detectFile(file, context);
        } catch (const FileOpenError& error) {
            if (!result.unopened) {
                result.unopened = error.what();
            }
            continue;  // the open that follows reports it
        }
        if (detection.candidates.empty()) {
            continue;  // too short for any record: it adds no row whatever the type
        }
        if (byteOrderGiven) {
            // A candidate without a byte order of its own stays. The emptiness test comes before
            // this, so a file that loses all its candidates here is not passed over as too short.
            std::erase_if(detection.candidates, [&](const TypeCandidate& c) {
                return c.networkOrder && *c.networkOrder != context.networkOrder;
            });
        }
        const TypeCandidate* clear = detection.clearChoice();
        if (detection.orderUndecided()) {
            result.problem = std::string(kOrderUndecided) + " (" + file + "):";
        } else if (!clear) {
            result.problem = "no clear type for " + file +
                             (detection.anyPlausible() ? "; the best candidates are close:"
                                                       : "; no type fits. Candidates:");
        } else if (result.chosen && !sameChoice(*result.chosen, *clear)) {
            result.problem = file + " looks like " + describeCandidate(*clear) +
                             " but an earlier file like " + describeCandidate(*result.chosen) + ":";
        }
        if (!result.problem.empty()) {
            // Dropping the earlier choice keeps chosen and problem from both being set.
            result.chosen.reset();
            result.candidates = std::move(detection);
            return result;
        }
        if (!result.chosen) {
            result.chosen = *clear;
        }
    }
    return result;
}

std::string describeCandidate(const TypeCandidate& candidate) {
    std::string text = (candidate.entries.size() == 1 ? "entry " : "entries ") +
                       entryList(candidate) + " \"" + std::string(candidate.entries.front()->text) +
                       "\"";
    if (!byteOrderName(candidate).empty()) {
        text += ", " + std::string(byteOrderName(candidate)) + " order";
    }
    return text + " (score " + std::to_string(candidate.score) + ")";
}

}  // namespace tallyscope
