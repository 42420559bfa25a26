// Reading one side of a reconciliation: record files and folders through the call model, and
// tables of calls made elsewhere, into one compact side.
#pragma once

#include <string>
#include <vector>

#include "calls/call_reader.h"
#include "reconcile/call_table.h"

namespace tallyscope {

enum class SideKind { Auto, Records, Table };

struct SideSource {
    std::vector<std::string> paths;
    // Auto: .csv .tsv .jsonl .ndjson files are tables, anything else record files or folders.
    SideKind kind = SideKind::Auto;
    std::vector<int> entries;  // of record files: empty detects each file's type
    bool networkOrder = true;
    CivilDate today = todayLocal();
    unsigned threads = 0;
    CallTableOptions table;
};

struct SideReport {
    std::uint64_t records = 0;  // calls read from record files
    std::uint64_t recordFiles = 0;
    std::uint64_t rows = 0;  // calls read from tables
    std::uint64_t tables = 0;
    std::vector<std::string> skipped;  // "PATH: REASON", record files no type fits
    std::vector<std::string> notes;    // what does not parse, with its first lines
};

// Reads every path of the side. Throws TableError or std::runtime_error for a path that cannot
// be read, and std::invalid_argument when the side ends with no calls.
CallSide readSide(const std::string& name, const SideSource& source, const PrefixRules& rules,
                  SideReport& report, Progress* progress = nullptr);

// "left: 2000000 calls from 12 record files; ..." and its notes, for the summary.
std::vector<std::string> describeSide(const std::string& name, const SideReport& report);

}  // namespace tallyscope
