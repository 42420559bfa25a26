// What decode was asked to do. A decode option is a field here, registered with
// addDecodeOptions() (decode_command.cpp) or with a function of its own called from there.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "export/grid_export.h"
#include "reader/catalogue.h"
#include "records/decode_context.h"

namespace tallyscope {

struct DecodeOptions {
    const CatalogueEntry* entry = nullptr;
    ExportFormat format = ExportFormat::Csv;
    std::optional<std::string> output;
    DecodeContext context;
    std::vector<std::string> paths;
};

// Adds decode's options, each filling its field of `options` when parsed.
void addDecodeOptions(CommandLine& line, DecodeOptions& options);

}  // namespace tallyscope
