// Which type a file to ingest is read as.
#pragma once

#include <string>
#include <vector>

#include "reader/catalogue.h"
#include "records/decode_context.h"

namespace tallyscope {

struct FileChoice {
    const CatalogueEntry* entry = nullptr;  // null: no clear type (see `reason`)
    bool networkOrder = true;
    std::string reason;  // "no clear type; candidates: ..."
};

// `entries` as IngestOptions gives them. With one entry the file is read as it; otherwise it is
// detected, among `entries` when there are several. The byte order is the detected one unless
// `byteOrderGiven`.
FileChoice chooseFileType(const std::string& path, const std::vector<int>& entries,
                          const DecodeContext& context, bool byteOrderGiven);

}  // namespace tallyscope
