// What decode was asked to do. A decode option is a field here, registered with
// addDecodeOptions() (decode_command.cpp) or with a function of its own called from there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/mask_options.h"
#include "cli/query_options.h"
#include "export/grid_export.h"
#include "export/parallel_export.h"
#include "reader/catalogue.h"
#include "records/decode_context.h"

namespace tallyscope {

struct DecodeOptions {
    // Set once the layout files have added their types, so --type may name one of them.
    const CatalogueEntry* entry = nullptr;
    bool autoType = false;  // --type auto: the entry is detected once the paths are known
    std::string type;       // --type as given
    std::vector<std::string> layoutFiles;  // --layout, in order
    std::optional<ExportFormat> format;    // unset: from the output's extension, else CSV
    std::optional<TextEncoding> encoding;
    bool byteOrderMark = false;
    bool titleRow = true;
    bool append = false;
    bool allowTruncation = false;  // xlsx: cells cut to Excel's limit do not fail the run
    bool quiet = false;
    std::optional<std::string> columns;
    std::optional<std::string> output;   // unset: standard output
    std::optional<std::string> rejects;  // --rejects: where the flagged records go
    DecodeContext context;
    unsigned threads = availableCores();
    bool byteOrderGiven = false;
    std::vector<std::string> paths;
    QueryOptions query;
    bool names = false;                    // --names: code names instead of codes
    std::optional<std::string> namesFile;  // --names-file: names of built-in types' codes
    MaskOptions mask;
};

// Adds decode's options, each filling its field of `options` when parsed.
void addDecodeOptions(CommandLine& line, DecodeOptions& options);
// The options of every command that reads records: --type, and (addReadingOptions) how fields
// are read.
void addTypeOption(CommandLine& line, DecodeOptions& options);
// After parsing: adds the types of the --layout files (also --type registers that option), then
// sets `entry` from --type, so that --type may name an added type wherever it stands. An exit
// status when the command must end: a bad layout file, a type that matches no entry or several.
// `entry` stays null when no --type was given.
std::optional<int> finishTypeOption(const CommandLine& line, DecodeOptions& options);
void addReadingOptions(CommandLine& line, DecodeOptions& options);

// The export the options ask for, once parsed; or the message of a usage error.
std::optional<std::string> checkDecodeOptions(const DecodeOptions& options);
ExportOptions exportOptions(const DecodeOptions& options);

}  // namespace tallyscope
