// detect: which record file type each file is, ranked with a score and the reasons.
#include "cli/command_line.h"
#include "cli/commands.h"

#include <sys/stat.h>

#include <iostream>

#include "cli/json_text.h"
#include "detect/detect.h"
#include "formatters/civil_time.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

// The usage text ahead of the option list. Its threshold of 50 is prose only: the listing itself
// compares scores with kPlausibleScore, so the two have to be kept in step by hand.
constexpr const char* kDetectHead =
    "Usage: tallyscope-cli detect [OPTIONS] PATH...\n"
    "\n"
    "For each file (or every regular file of a folder), ranks the record file types by how\n"
    "well a sample of the file (its first, middle and last records or blocks) fits them: a\n"
    "score from 0 to 100 and the reasons. Entries with one layout and framing are one\n"
    "candidate. A score of 50 or more means the file plausibly is of that type.\n";

constexpr const char* kDetectTail =
    "With --json, one line per file: {\"file\": PATH, \"candidates\": [{\"entries\": [1, 3, 5],\n"
    "\"byte_order\": \"network\", \"score\": 97, \"reasons\": [...]}, ...]}, best first;\n"
    "byte_order is null for layouts whose fields do not follow the byte order. When the\n"
    "sample scores both orders alike, the candidate is listed in both, each with\n"
    "\"byte_order_undecided\": true, and decode --type auto asks for --byte-order.\n"
    "\n"
    "Exit status: 0 every file was read, 1 a file cannot be opened, 2 a usage error.\n";

// Candidates shown below the plausible ones in the text listing.
constexpr std::size_t kWeakShown = 3;

// Uses stat, not lstat, so a link to a folder counts as a folder. A path that cannot be examined
// gives false as well and is then handled as a file, where opening it produces the error message.
bool isFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Builds the heading of one candidate. Several entries can share one layout and framing, so the
// text of the first stands for the whole group and the numbers name the others; `entries` must
// therefore not be empty.
std::string candidateTitle(const TypeCandidate& candidate) {
    std::string text = candidate.entries.size() == 1 ? "entry " : "entries ";
    text += entryList(candidate) + " \"" + std::string(candidate.entries.front()->text) + "\"";
    // An empty name means that the layout does not depend on byte order, so neither the order nor
    // the undecided mark is shown.
    if (!byteOrderName(candidate).empty()) {
        text += ", " + std::string(byteOrderName(candidate)) + " order";
        text += candidate.orderUndecided ? " (undecided)" : "";
    }
    return text;
}

// Relies on the candidates coming best first: the loop stops at the first surplus weak one and
// looks at nothing after it.
void printText(const std::string& path, const Detection& detection) {
    std::cout << path << "\n";
    if (!detection.anyPlausible()) {
        std::cout << "  no type fits\n";
    }
    std::size_t weak = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        // The count rises only for candidates below the plausible score, because && skips the
        // increment for the others. With kWeakShown at 3, the weak ones seen with counts 0, 1 and
        // 2 are printed and the fourth ends the listing.
        if (candidate.score < kPlausibleScore && weak++ == kWeakShown) {
            break;
        }
        std::cout << "  score " << candidate.score << "  " << candidateTitle(candidate) << "\n";
        std::string reasons;
        for (const std::string& reason : candidate.reasons) {
            reasons += (reasons.empty() ? "" : "; ") + reason;
        }
        std::cout << "    " << reasons << "\n";
    }
}

// Assembles the whole object before printing it, so each file gives one line. The entry numbers go
// in bare as array elements, while the path, order and reasons pass through jsonString because
// they are text. A file without candidates still gets its line, with an empty array.
void printJson(const std::string& path, const Detection& detection) {
    std::string line = "{\"file\": " + jsonString(path) + ", \"candidates\": [";
    bool firstCandidate = true;
    for (const TypeCandidate& candidate : detection.candidates) {
        line += firstCandidate ? "" : ", ";
        firstCandidate = false;
        line += "{\"entries\": [" + entryList(candidate) + "], \"byte_order\": ";
        const std::string_view order = byteOrderName(candidate);
        // The null is written without quotes, which lets a reader tell "no byte order" from an
        // order's name.
        line += order.empty() ? "null" : jsonString(order);
        line += ", \"byte_order_undecided\": ";
        line += candidate.orderUndecided ? "true" : "false";
        line += ", \"score\": " + std::to_string(candidate.score) + ", \"reasons\": [";
        for (std::size_t i = 0; i < candidate.reasons.size(); ++i) {
            line += (i ? ", " : "") + jsonString(candidate.reasons[i]);
        }
        line += "]}";
    }
    line += "]}\n";
    std::cout << line;
}

}  // namespace

int runDetect(const std::vector<std::string>& args) {
    bool json = false;
    DecodeContext context;
    std::vector<std::string> paths;
    CommandLine line("detect", kDetectHead, kDetectTail);
    line.add({0, "json", "", "one JSON object per line and file",
              [&json](const std::string&) -> std::optional<std::string> {
                  json = true;
                  return std::nullopt;
              }});
    line.add({0, "today", "YYYY-MM-DD", "the date times are judged against (default: today)",
              [&context](const std::string& v) -> std::optional<std::string> {
                  // The date goes straight into the context that every detectFile call below
                  // shares. A handler reports a bad value by returning its message and accepts a
                  // good one with nullopt.
                  if (!parseCivilDate(v, context.today)) {
                      return std::string("--today takes a date YYYY-MM-DD");
                  }
                  return std::nullopt;
              }});
    if (auto status = line.parse(args, paths)) {
        return *status;
    }
    if (paths.empty()) {
        return usageError(line.command(), "detect needs at least one PATH");
    }
    int status = kExitOk;
    // Handles one file from start to end. A FileOpenError is caught here, inside the loops, so one
    // unreadable file is reported and the remaining ones are still examined; the failure stays in
    // `status` until the end.
    auto detectOne = [&](const std::string& path) {
        try {
            const Detection detection = detectFile(path, context);
            json ? printJson(path, detection) : printText(path, detection);
        } catch (const FileOpenError& error) {
            // Pushes out the results printed so far, so that the message follows them when both
            // streams go to the same terminal or log.
            std::cout.flush();
            printError(error.what());
            status = kExitFailure;
        }
    };
    for (const std::string& path : paths) {
        if (!isFolder(path)) {
            detectOne(path);
            continue;
        }
        // The listed names are joined to this prefix by plain concatenation, so it has to end in a
        // separator: "in" becomes "in/", and the file a.dat is opened as "in/a.dat".
        const std::string folder = withTrailingSeparator(path);
        try {
            for (const std::string& name : listFolderFiles(folder)) {
                detectOne(folder + name);
            }
        } catch (const FileOpenError& error) {
            // Reached when the folder itself cannot be listed, since detectOne deals with errors
            // of single files. The next PATH is still processed.
            printError(error.what());
            status = kExitFailure;
        }
    }
    return status;
}

}  // namespace tallyscope
