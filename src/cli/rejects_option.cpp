/*
 * Registers --rejects, checks its target against the output's name and writes the flagged records
 * to the file. The option's callback only stores the name; the writer runs later on an opened
 * index and returns success at once when no name was stored.
 */
#include "cli/rejects_option.h"

#include <iostream>

#include "export/rejects_export.h"

namespace tallyscope {

void addRejectsOption(CommandLine& line, DecodeOptions& options) {
    line.add({0, "rejects", "FILE",
              "also write the records that 'check' flags to FILE as CSV: file, record,\n"
              "offset, reasons, bytes in hex (the output still holds every record)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  // "-" is refused because the rejects need a named file and cannot go to standard
                  // output.
                  if (v.empty() || v == "-") {
                      return std::string("--rejects needs a file name");
                  }
                  options.rejects = v;
                  return std::nullopt;
              }});
}

std::optional<int> checkRejectsTarget(const CommandLine& line, const DecodeOptions& options) {
    if (options.rejects && options.output && *options.rejects == *options.output) {
        return usageError(line.command(), "--rejects and --output name the same file");
    }
    return std::nullopt;
}

int writeRejectsFile(const RecordIndex& index, const DecodeOptions& options) {
    if (!options.rejects) {
        return kExitOk;
    }
    try {
        FileOutput out(*options.rejects, index.identities());
        const std::uint64_t flagged = writeRejects(index, options.context, out);
        // Commit comes after the last row, so an exception from writeRejects skips it and the
        // count message, and ends in the failure status.
        out.commit();
        if (!options.quiet) {
            std::cerr << flagged << (flagged == 1 ? " record" : " records")
                      << " flagged, written to " << *options.rejects << "\n";
        }
    } catch (const std::runtime_error& error) {  // cannot write it, or an input went away
        printError(error.what());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace tallyscope
