// The writers of each format on the same decoded rows (entry 13, the AMA record), and the
// XLSX and SQLite libraries alone on the same cells, to show what the writers add to them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <xxhash.h>

#include <cstdio>
#include <string>
#include <vector>

#include "export/grid_export.h"
#include "reader/catalogue.h"
#include "samplegen/sample_writer.h"

namespace tallyscope {
namespace {

// Times the export of 20,000 rows in several formats, and the XLSX and SQLite libraries doing
// similar work by themselves. SampleRows decodes 1024 records up front and hands them out in a
// circle, so decoding stays outside the timed loops. The stream formats end in an output that
// drops the bytes; the file formats and the library runs write a real file under /tmp and remove
// it at the end. Each benchmark finishes with setCounters, so the rates can be compared with one
// another.
constexpr std::size_t kRows = 20'000;

// Decoded rows of entry 13, decoded once and handed out again and again.
class SampleRows : public RowSource {
  public:
    SampleRows() : entry_(*findCatalogueEntry("13")) {
        const auto file = samples::sampleFile(entry_, kSamples, 7);
        for (std::size_t r = 0; r < kSamples; ++r) {
            const auto* record = file.data() + entry_.headerSize + r * entry_.recordSize;
            rows_.emplace_back();
            decodeRecord(*entry_.layout, Bytes(record, entry_.recordSize), DecodeContext{},
                         entry_.columnCount(), rows_.back());
            // The raw bytes are copied because `file` ends with the constructor, while origin and
            // record later give out views of them.
            records_.emplace_back(record, record + entry_.recordSize);
        }
    }
    // Needed before each pass over the rows: once all are handed out, next keeps returning false
    // and an export would find no rows.
    void rewind() { next_ = 0; }
    bool next(Row& row) override {
        if (next_ == kRows) {
            return false;
        }
        // Row 1024 is sample 0 again. As 20,000 is 19 * 1024 + 544, the first 544 samples are
        // served once more than the rest. The copy into the caller's row is part of the measured
        // time.
        row = rows_[next_ % kSamples];
        ++next_;
        return true;
    }
    // Describes the row last handed out, so next must have been called first. next_ is already one
    // further, which gives a record number from 1 and needs next_ - 1 for the sample: the first
    // row is number 1 at offset 64.
    RecordOrigin origin() const override {
        const auto& bytes = records_[(next_ - 1) % kSamples];
        return {"/data/cdr/ama-20231201.bill", next_, next_ * 64, Bytes(bytes.data(), 64)};
    }
    const CatalogueEntry* entry() const override { return &entry_; }
    std::optional<std::uint64_t> rowCount() const override { return kRows; }
    const std::vector<std::string>& titles() const { return entry_.titles; }
    const Row& sample(std::size_t r) const { return rows_[r % kSamples]; }
    Bytes record(std::size_t r) const { return Bytes(records_[r % kSamples].data(), 64); }

  private:
    static constexpr std::size_t kSamples = 1024;
    const CatalogueEntry& entry_;
    std::vector<Row> rows_;
    std::vector<std::vector<std::uint8_t>> records_;
    // Rows handed out since the last rewind.
    std::size_t next_ = 0;
};

// Drops the bytes, so the time is that of the formatting and not of a disk. DoNotOptimize keeps
// the compiler from removing the work behind them.
class NullOutput : public Output {
  protected:
    void writeOut(std::string_view bytes) override { benchmark::DoNotOptimize(bytes.data()); }
};

// The process id in the name keeps two runs at the same time from writing to one file.
std::string benchFile(const char* extension) {
    return "/tmp/tallyscope-bench-" + std::to_string(::getpid()) + extension;
}

// Call it after the timed loop, when the iteration count is final. kIsRate divides by the elapsed
// time; 3 iterations count as 60,000 rows, and the cells are that times the columns.
void setCounters(benchmark::State& state, std::size_t columns) {
    const auto rows = static_cast<double>(state.iterations() * kRows);
    state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsRate);
    state.counters["cells/s"] =
        benchmark::Counter(rows * static_cast<double>(columns), benchmark::Counter::kIsRate);
}

void streamFormat(benchmark::State& state, ExportFormat format) {
    SampleRows rows;
    for (auto _ : state) {
        rows.rewind();
        NullOutput out;
        exportGrid(format, rows.titles(), rows, out, "");
    }
    setCounters(state, rows.titles().size());
}
BENCHMARK_CAPTURE(streamFormat, csv, ExportFormat::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(streamFormat, jsonl, ExportFormat::Jsonl)->Unit(benchmark::kMillisecond);

void fileFormat(benchmark::State& state, ExportFormat format, const char* extension) {
    SampleRows rows;
    const std::string path = benchFile(extension);
    for (auto _ : state) {
        rows.rewind();
        // Opened anew at the same path in each iteration, so creating the file is part of the
        // time.
        FileOutput out(path);
        exportGrid(format, rows.titles(), rows, out, path);
    }
    std::remove(path.c_str());
    setCounters(state, rows.titles().size());
}
// The count is fixed at 3, so the library does not choose its own number of these long iterations.
BENCHMARK_CAPTURE(fileFormat, xlsx, ExportFormat::Xlsx, ".xlsx")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(fileFormat, sqlite, ExportFormat::Sqlite, ".sqlite")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// libxlsxwriter alone, constant-memory mode, the same cells as NUL-terminated texts.
void xlsxLibraryAlone(benchmark::State& state) {
    SampleRows rows;
    const std::string path = benchFile(".xlsx");
    const std::size_t columns = rows.titles().size();
    // worksheet_write_string needs NUL-terminated text. The copies are made before the timed loop,
    // so that their cost is not charged to the library.
    std::vector<std::vector<std::string>> cells;
    for (std::size_t r = 0; r < 1024; ++r) {
        cells.emplace_back();
        for (std::size_t c = 0; c < columns; ++c) {
            cells.back().emplace_back(rows.sample(r).cell(c));
        }
    }
    for (auto _ : state) {
        lxw_workbook_options options{};
        // In this mode libxlsxwriter keeps only the current row in memory, so cells must come row
        // by row from the top, as the loops below give them.
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        for (std::size_t r = 0; r < kRows; ++r) {
            const auto& row = cells[r % cells.size()];
            for (std::size_t c = 0; c < columns; ++c) {
                // Starts at sheet row 1 and leaves row 0, the place of a title row, empty.
                worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1),
                                       static_cast<lxw_col_t>(c), row[c].c_str(), nullptr);
            }
        }
        // Closing builds the file and frees the workbook, so it belongs inside the timed loop.
        workbook_close(book);
    }
    std::remove(path.c_str());
    setCounters(state, columns);
}
BENCHMARK(xlsxLibraryAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// libsqlite3 alone: the same rows through one prepared INSERT in one transaction.
void sqliteLibraryAlone(benchmark::State& state) {
    SampleRows rows;
    const std::string path = benchFile(".sqlite");
    const std::size_t columns = rows.titles().size();
    for (auto _ : state) {
        // Each iteration needs a new file: CREATE TABLE would fail on the table left by the one
        // before.
        std::remove(path.c_str());
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(
            db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-16384; BEGIN",
            nullptr, nullptr, nullptr);
        std::string create = "CREATE TABLE t (";
        std::string insert = "INSERT INTO t VALUES (";
        for (std::size_t c = 0; c < columns; ++c) {
            // Only the first column goes without a comma: two columns give "c0 TEXT, c1 TEXT" and
            // "?, ?".
            create += (c ? ", c" : "c") + std::to_string(c) + " TEXT";
            insert += c ? ", ?" : "?";
        }
        sqlite3_exec(db, (create + ")").c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, (insert + ")").c_str(), -1, &statement, nullptr);
        for (std::size_t r = 0; r < kRows; ++r) {
            const Row& row = rows.sample(r);
            for (std::size_t c = 0; c < columns; ++c) {
                const std::string_view cell = row.cell(c);
                // Parameters count from 1, hence c + 1. SQLITE_STATIC makes SQLite use the cell's
                // bytes without a copy; they stay valid because `rows` keeps its samples for the
                // whole benchmark.
                sqlite3_bind_text(statement, static_cast<int>(c) + 1, cell.data(),
                                  static_cast<int>(cell.size()), SQLITE_STATIC);
            }
            sqlite3_step(statement);
            // A statement that has been stepped must be reset before new values can be bound to
            // it.
            sqlite3_reset(statement);
        }
        // Finalized before the close, because sqlite3_close refuses a connection that still has a
        // statement.
        sqlite3_finalize(statement);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::remove(path.c_str());
    setCounters(state, columns);
}
BENCHMARK(sqliteLibraryAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// libsqlite3 alone loading the table the SQLite writer makes: the same 30 columns (the cells,
// then the file name, record number, offset and an XXH3 hash of the record), one row a statement,
// and the unique index on (file_offset, record_hash) built after the rows, in one transaction.
// The writer's own work (several rows a statement, GBK cells to UTF-8, the duplicate check) is
// what it adds to or saves on this.
void sqliteSameTableAlone(benchmark::State& state) {
    SampleRows rows;
    const std::string path = benchFile(".sqlite");
    const std::size_t titles = rows.titles().size();
    const std::string file = "/data/cdr/ama-20231201.bill";
    for (auto _ : state) {
        std::remove(path.c_str());
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_exec(
            db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=-16384; BEGIN",
            nullptr, nullptr, nullptr);
        std::string create = "CREATE TABLE t (";
        std::string insert = "INSERT INTO t VALUES (";
        for (std::size_t c = 0; c < titles; ++c) {
            // The comma can follow each title column here, since four more columns come after
            // them.
            create += "c" + std::to_string(c) + " TEXT, ";
            insert += "?, ";
        }
        create +=
            "source_file TEXT, record_number INTEGER, file_offset INTEGER, "
            "record_hash INTEGER)";
        insert += "?, ?, ?, ?)";
        sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
        // The parameter behind the last title: with 26 titles the file name is number 27 and the
        // hash number 30.
        const int first = static_cast<int>(titles) + 1;
        for (std::size_t r = 0; r < kRows; ++r) {
            const Row& row = rows.sample(r);
            for (std::size_t c = 0; c < titles; ++c) {
                const std::string_view cell = row.cell(c);
                sqlite3_bind_text(statement, static_cast<int>(c) + 1, cell.data(),
                                  static_cast<int>(cell.size()), SQLITE_STATIC);
            }
            const Bytes record = rows.record(r);
            sqlite3_bind_text(statement, first, file.data(), static_cast<int>(file.size()),
                              SQLITE_STATIC);
            // The same numbering as SampleRows::origin: from 1, and the first row at offset 64.
            sqlite3_bind_int64(statement, first + 1, static_cast<sqlite3_int64>(r + 1));
            sqlite3_bind_int64(statement, first + 2, static_cast<sqlite3_int64>((r + 1) * 64));
            // SQLite integers are signed, so a hash from 2^63 up is stored as a negative number
            // with the same 64 bits.
            sqlite3_bind_int64(
                statement, first + 3,
                static_cast<sqlite3_int64>(XXH3_64bits(record.data(), record.size())));
            sqlite3_step(statement);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        // Samples repeat after 1024 rows and so do their hashes, but the offsets differ, so the
        // pairs are unique. sqlite3_exec stops at the first error: if the index failed, COMMIT
        // would not run.
        sqlite3_exec(db, "CREATE UNIQUE INDEX t_key ON t (file_offset, record_hash); COMMIT",
                     nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    std::remove(path.c_str());
    setCounters(state, titles);
}
BENCHMARK(sqliteSameTableAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tallyscope
