// The one record file type that every input file clearly is: the choice of decode --type auto,
// and of the Python module's type="auto".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "detect/detect.h"

namespace tallyscope {

inline constexpr std::string_view kOrderUndecided =
    "byte order undecided; give --byte-order network|machine";

struct DetectedType {
    std::optional<TypeCandidate> chosen;  // set when the files that hold records agree
    // Otherwise why not ("no clear type for PATH; no type fits. Candidates:"), and the
    // candidates to list after it.
    std::string problem;
    Detection candidates;
    // "Cannot open file PATH" for the first input that could not be opened, as opening it
    // would say: when no other input holds a record, that is the error to report.
    std::optional<std::string> unopened;
};

// The files that opening the paths reads, in order: folders give their regular files. A folder
// that cannot be listed is left out, for the open that follows to report.
std::vector<std::string> inputFiles(const std::vector<std::string>& paths);

// Detects each input file's type. A file that cannot be opened, or is too short for any record,
// is passed over; with `byteOrderGiven`, candidates in the other order than `context`'s are
// left out, and without it a file whose byte order the sample does not tell is a problem. Neither
// `chosen` nor `problem` is set when no file holds a record.
DetectedType chooseDetectedType(const std::vector<std::string>& paths, const DecodeContext& context,
                                bool byteOrderGiven);

// "entries 1, 3, 5 \"HALVEX CX1 V2.0.0.4 SUN\", network order (score 97)".
std::string describeCandidate(const TypeCandidate& candidate);

}  // namespace tallyscope
