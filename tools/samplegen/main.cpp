// tallyscope-samples: writes plausible record files of every built type.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "samplegen/sample_writer.h"

namespace {

// Shown on standard output with status 0 for --help; printed on standard error with status 2 for a
// bad argument or when neither --file nor --out is given.
constexpr const char* kUsage =
    "Usage: tallyscope-samples --out DIR\n"
    "       tallyscope-samples --type T --records N --file PATH [--seed S]\n"
    "                          [--byte-order network|machine]\n"
    "\n"
    "The first form writes two sample files for every record file type that reads records,\n"
    "into DIR/INDEX-NAME/. The second writes one file of N records of type T.\n";

// Turns an entry into a folder name: the index, a dash, then the text with each run of other
// characters than ASCII letters and digits collapsed into one dash. Index 3 with the text "AB
// (x/y)" gives "3-AB-x-y". The leading index keeps names apart when two texts reduce to the same
// letters.
std::string folderName(const tallyscope::CatalogueEntry& entry) {
    std::string name = std::to_string(entry.index) + "-";
    bool dash = false;
    for (char c : entry.text) {
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (keep) {
            name.push_back(c);
            dash = false;
        } else if (!dash && name.back() != '-') {
            // The dash after the index counts too, so a text that opens with punctuation does not
            // yield two dashes in a row.
            name.push_back('-');
            dash = true;
        }
    }
    // Drops the dash left by trailing punctuation. A text with nothing to keep leaves just the
    // index, whose digits also stop this loop before the string is empty.
    while (name.back() == '-') {
        name.pop_back();
    }
    return name;
}

// An existing path counts as success, so a second run can write into the same tree. mkdir makes
// one level, so the parent of `path` must already exist.
bool makeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

// Accepts the text only if it is a decimal number from end to end: "40" passes, while "", "40x",
// "-1" and a value beyond 64 bits fail. `value` may already be changed when "40x" is refused,
// which is harmless as main then stops.
bool parseNumber(const std::string& text, std::uint64_t& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tallyscope;
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string out, type, file;
    std::uint64_t records = 0, seed = 1;
    DecodeContext context;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option at the end of the line without its value matches no branch below and is
        // reported as a bad argument.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--out" && hasValue) {
            out = args[++i];
        } else if (arg == "--type" && hasValue) {
            type = args[++i];
        } else if (arg == "--file" && hasValue) {
            // The number is parsed inside the condition, so a malformed one falls through to the
            // error branch. The index moves past the value after that test has succeeded.
            file = args[++i];
        } else if (arg == "--records" && hasValue && parseNumber(args[i + 1], records)) {
            ++i;
        } else if (arg == "--seed" && hasValue && parseNumber(args[i + 1], seed)) {
            ++i;
        } else if (arg == "--byte-order" && hasValue &&
                   (args[i + 1] == "network" || args[i + 1] == "machine")) {
            context.networkOrder = args[++i] == "network";
        } else {
            std::cerr << "tallyscope-samples: bad argument " << arg << "\n\n" << kUsage;
            return 2;
        }
    }
    try {
        // --file selects the single file form and wins over --out when both are given.
        if (!file.empty()) {
            const CatalogueEntry* entry = findCatalogueEntry(type);
            if (!entry) {
                std::cerr << "tallyscope-samples: unknown type " << type << "\n";
                return 2;
            }
            samples::writeFile(file, samples::sampleFile(*entry, records, seed, context));
            return 0;
        }
        if (out.empty()) {
            std::cerr << kUsage;
            return 2;
        }
        if (!makeFolder(out)) {
            std::cerr << "tallyscope-samples: cannot create " << out << ": " << std::strerror(errno)
                      << "\n";
            return 1;
        }
        for (const CatalogueEntry& entry : Catalogue()) {
            // Entries without framing have no records to lay out, so they get no folder.
            if (entry.framing == Framing::None) {
                continue;
            }
            const std::string folder = out + "/" + folderName(entry);
            if (!makeFolder(folder)) {
                std::cerr << "tallyscope-samples: cannot create " << folder << "\n";
                return 1;
            }
            // Seeds are derived from the index so that no two files share one: index 6 uses 13 and
            // 14, index 7 uses 15 and 16. Renumbering an entry therefore changes its sample
            // contents.
            samples::writeFile(folder + "/sample-1.bill",
                               samples::sampleFile(entry, 40, entry.index * 2 + 1));
            samples::writeFile(folder + "/sample-2.bill",
                               samples::sampleFile(entry, 25, entry.index * 2 + 2));
        }
    } catch (const std::exception& error) {
        // writeFile reports a failed write by throwing; the run ends here and files written
        // earlier stay on disk.
        std::cerr << "tallyscope-samples: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
