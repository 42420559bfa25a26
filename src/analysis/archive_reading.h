// check --archive: the files given, grouped by their record file type, each group read twice:
// once as records (the per-file check, and each record's bytes) and once as calls (sequence
// numbers, starts, numbers, durations), then judged together (archive_check.h).
#pragma once

#include <string>
#include <vector>

#include "analysis/archive_check.h"
#include "detect/record_check.h"
#include "reader/catalogue.h"
#include "reader/progress.h"
#include "records/decode_context.h"

namespace tallyscope {

struct ArchiveCheckOptions {
    std::vector<std::string> paths;  // files and folders
    // The type of every file; nullptr: each file is detected on its own.
    const CatalogueEntry* entry = nullptr;
    DecodeContext context;
    bool byteOrderGiven = false;  // detection keeps to context.networkOrder
    unsigned threads = 0;         // for reading calls; 0: all cores
};

// The files of one type, read in one byte order.
struct ArchiveGroup {
    const CatalogueEntry* entry = nullptr;
    bool networkOrder = true;
    CheckReport check;
    ArchiveReport archive;
};

struct SkippedFile {
    std::string path;
    std::string reason;
};

struct ArchiveCheckResult {
    std::vector<ArchiveGroup> groups;  // by entry index, then network order first
    std::vector<SkippedFile> skipped;  // files without a clear type

    // Nothing found, and no file passed over.
    bool clean() const;
};

// Throws FileOpenError, FileReadError, and Cancelled when `progress` asks to stop.
ArchiveCheckResult checkArchive(const ArchiveCheckOptions& options, Progress* progress = nullptr);

}  // namespace tallyscope
