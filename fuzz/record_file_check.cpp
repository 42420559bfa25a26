/*
 * Writes the input to a scratch file, reads its rows once in order into a grid, and holds the
 * other ways of reading against that grid: rows decoded backwards, walks over a checkpoint index
 * for block files, and the CSV, XML and HTML exports. The grid is the reference, so its cell and
 * row counts are checked before anything is compared with it. The scratch file has to stay in
 * place until the last check, because the checkpoint walk opens it again.
 */
#include "record_file_check.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "export/index_row_source.h"
#include "export_invariants.h"
#include "reader/catalogue.h"
#include "reader/open_commands.h"
#include "reader/record_decoder.h"

namespace tallyscope::fuzz {
namespace {

// Aborting is what makes libFuzzer record the input as a crash and keep it.
[[noreturn]] void broken(const std::string& what, const CatalogueEntry& entry) {
    std::fprintf(stderr, "invariant broken for type %d: %s\n", entry.index, what.c_str());
    std::abort();
}

// Copies each cell into a string of its own, because the callers fill the same Row again for the
// next record.
std::vector<std::string> cellsOf(const Row& row) {
    std::vector<std::string> cells;
    for (std::size_t c = 0; c < row.cellCount(); ++c) {
        cells.emplace_back(row.cell(c));
    }
    return cells;
}

// The process id keeps fuzzers running side by side from writing over each other's file. The path
// is worked out once, so writing, opening and removing all use the same one.
const std::string& scratchPath() {
    static const std::string path = [] {
        const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(folder) + "/tallyscope-fuzz-" + std::to_string(::getpid()) + ".bill";
    }();
    return path;
}

void writeScratch(const std::uint8_t* data, std::size_t size) {
    // O_TRUNC drops the tail of a longer file left under this name. A short write counts as a
    // failure too, since the checks would then run on other bytes than the input's. An input
    // without file bytes passes and leaves an empty file.
    const int fd = ::open(scratchPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, data, size) != static_cast<ssize_t>(size) || ::close(fd) != 0) {
        std::perror("fuzz scratch file");
        std::abort();
    }
}

std::string exported(ExportFormat format, const RecordIndex& index, const DecodeContext& context) {
    StringOutput out;
    // Each export gets a row source of its own, so one format's reading does not use up the rows
    // of the next.
    IndexRowSource rows(index, context, nullptr);
    exportGrid(format, index.entry().titles, rows, out, "fuzz.html");
    return out.text();
}

// Indexed with checkpoints only, a block file gives the same rows walked from any row.
void checkCheckpointWalk(const CatalogueEntry& entry, const DecodeContext& context,
                         const Grid& inOrder) {
    const OpenResult opened =
        openPaths(entry, {scratchPath()}, nullptr, BlockIndexing::Checkpoints);
    if (opened.error || opened.index->rowCount() != inOrder.size()) {
        broken("indexed with checkpoints, the file gave another number of rows", entry);
    }
    // The stream starts with an empty range; each restart below gives it a real one. Using one
    // stream throughout also checks that a restart leaves nothing behind from the walk before.
    RowStream stream(*opened.index, context, 0, 0);
    Row row;
    // Walks from every row to the end, so the work grows with the square of the row count: 4 rows
    // take 4 + 3 + 2 + 1 = 10 reads.
    for (std::size_t first = 0; first < inOrder.size(); ++first) {
        stream.restart(first, inOrder.size());
        for (std::size_t r = first; r < inOrder.size(); ++r) {
            if (!stream.next(row) || cellsOf(row) != inOrder[r]) {
                broken("row " + std::to_string(r) + " walked from row " + std::to_string(first) +
                           " differs",
                       entry);
            }
        }
        if (stream.next(row)) {
            broken("the walk went on after the range's last row", entry);
        }
    }
}

}  // namespace

void startRecordFileChecks() {
    xmlInitParser();
}

// `types` must not be empty, as its size is a divisor below, and each type must be in the
// catalogue, as the entry found is used without a test.
void checkRecordFile(std::span<const int> types, const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return;
    }
    const auto chosen = std::find(types.begin(), types.end(), data[0]);
    // With types 3 and 7, byte 7 picks type 7 directly, while byte 4 gives 4 % 2 = 0 and so type
    // 3.
    const int type = chosen != types.end() ? *chosen : types[data[0] % types.size()];
    const CatalogueEntry& entry = *findCatalogueEntry(std::to_string(type));
    DecodeContext context;
    context.networkOrder = (data[1] & 1) != 0;
    // A fixed date, not the clock's, so that an input decodes the same way whenever it is run
    // again.
    context.today = CivilDate{2023, 6, 1};
    writeScratch(data + 2, size - 2);
    // Removed after each input: libFuzzer ends its runs without running exit handlers.
    struct RemoveScratch {
        ~RemoveScratch() { ::unlink(scratchPath().c_str()); }
    } removeScratch;

    const OpenResult opened = openFile(entry, scratchPath());
    // No content is an excuse for failing to open: even an empty file has to give an index.
    if (opened.error) {
        broken("the file did not open: " + *opened.error, entry);
    }
    const RecordIndex& index = *opened.index;

    Grid inOrder;
    RowStream stream(index, context);
    Row row;
    while (stream.next(row)) {
        if (row.cellCount() != entry.columnCount()) {
            broken("a row has another number of cells than columns", entry);
        }
        inOrder.push_back(cellsOf(row));
    }
    if (inOrder.size() != index.rowCount()) {
        broken("the sequential read gave another number of rows than indexed", entry);
    }
    RecordDecoder decoder(index, context);
    // Counts down without passing below zero: 3 rows are visited as 2, 1, 0, and an empty grid not
    // at all. Going backwards means that no row follows its predecessor, as it does in the stream.
    for (std::size_t r = inOrder.size(); r-- > 0;) {
        if (!decoder.decodeRow(r, row) || cellsOf(row) != inOrder[r]) {
            broken("row " + std::to_string(r) + " decoded out of order differs", entry);
        }
    }

    if (entry.framing == Framing::Blocks) {
        checkCheckpointWalk(entry, context, inOrder);
    }

    const std::vector<std::string>& titles = entry.titles;
    // Only the CSV is compared cell by cell; the XML and HTML checks below are given just the
    // number of rows.
    if (auto fault = checkCsv(exported(ExportFormat::Csv, index, context), titles, inOrder);
        !fault.empty()) {
        broken(fault, entry);
    }
    if (auto fault = checkXml(exported(ExportFormat::Xml, index, context), titles, inOrder.size());
        !fault.empty()) {
        broken(fault, entry);
    }
    if (auto fault = checkHtml(exported(ExportFormat::Html, index, context), inOrder.size());
        !fault.empty()) {
        broken(fault, entry);
    }
}

}  // namespace tallyscope::fuzz
