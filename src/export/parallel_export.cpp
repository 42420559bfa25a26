#include "export/parallel_export.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "export/index_row_source.h"
#include "export/jsonl_export.h"
#include "export/masked_rows.h"
#include "export/row_adapters.h"
#include "export/worst_row_size.h"
#include "reader/file_error.h"
#include "reader/record_decoder.h"

namespace tallyscope {
namespace {

// Input bytes per range, to keep the buffers in flight near 1.5 MB each (a buffer grows to
// twice what it held). CSV writes one to two and a half times what it reads; XML, HTML and
// JSON Lines five to eleven (XML of block files) times, so their ranges are smaller.
constexpr std::uint64_t kCsvRangeBytes = 512 << 10;
constexpr std::uint64_t kMarkupRangeBytes = 128 << 10;
// Output bytes a range may write at most, its records each at their longest: a layout whose
// records write far more than they read (a byte decoded into thousands of cells) gets ranges of
// fewer records, so that the buffers in flight stay bounded.
constexpr std::uint64_t kRangeWorstOutput = 16 << 20;
// Buffers in flight beyond one per thread: one being written, one ready for the writer.
constexpr std::size_t kSpareBuffers = 2;

std::uint64_t defaultRangeBytes(const IndexExport& job) {
    return job.options.format == ExportFormat::Csv ? kCsvRangeBytes : kMarkupRangeBytes;
}

// The rows a range may hold by the rule above. The built-in types' ranges are sized by their
// measured output instead (above), which stays far below it.
std::uint64_t maxRangeRows(const RecordIndex& index, const IndexExport& job) {
    if (index.entry().builtIn) {
        return UINT64_MAX;
    }
    return std::max<std::uint64_t>(
        1, kRangeWorstOutput / worstRowBytes(index.entry(), job.options.format, job.columns));
}

struct RowRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Cuts the rows into ranges of about `rangeBytes` of input and at most `maxRows` rows; a range
// may span small files.
std::vector<RowRange> cutRanges(const RecordIndex& index, std::uint64_t rangeBytes,
                                std::uint64_t maxRows) {
    std::vector<RowRange> ranges;
    RowRange current;
    std::uint64_t bytes = 0;
    for (const IndexedFile& file : index.files()) {
        if (file.rowCount == 0) {
            continue;
        }
        const std::uint64_t rowBytes = std::max<std::uint64_t>(1, file.size / file.rowCount);
        std::uint64_t row = file.firstRow;
        const std::uint64_t fileEnd = file.firstRow + file.rowCount;
        while (row < fileEnd) {
            const std::uint64_t room = std::min((rangeBytes - bytes + rowBytes - 1) / rowBytes,
                                                maxRows - (current.end - current.first));
            const std::uint64_t take = std::min(fileEnd - row, std::max<std::uint64_t>(1, room));
            row += take;
            bytes += take * rowBytes;
            current.end = row;
            if (bytes >= rangeBytes || current.end - current.first >= maxRows) {
                ranges.push_back(current);
                current = RowRange{row, row};
                bytes = 0;
            }
        }
    }
    if (current.end > current.first) {
        ranges.push_back(current);
    }
    return ranges;
}

// Appends the text of each row of a range. Each thread has one of its own, since a format may
// keep what it wrote for the rows before.
class RangeText {
  public:
    virtual ~RangeText() = default;
    // `rows` is the source `row` came from, for the formats that write its origin.
    virtual void row(const Row& row, const RowSource& rows, CellText& text) = 0;
};
using MakeRangeText = std::function<std::unique_ptr<RangeText>()>;

class GridRangeText : public RangeText {
  public:
    explicit GridRangeText(const GridFormatter& formatter) : formatter_(formatter) {}
    void row(const Row& row, const RowSource&, CellText& text) override {
        formatter_.row(row, text);
    }

  private:
    const GridFormatter& formatter_;
};

class JsonRangeText : public RangeText {
  public:
    JsonRangeText(const JsonLinesFormatter& formatter, const IndexExport& job)
        : formatter_(formatter), job_(job) {}
    void row(const Row& row, const RowSource& rows, CellText& text) override {
        RecordOrigin origin = rows.origin();
        if (job_.fileName) {
            origin.file = job_.fileName(origin.file);
        }
        formatter_.row(row, origin, text);
    }

  private:
    JsonLinesFormatter formatter_;  // a copy: it keeps the last file name's text
    const IndexExport& job_;
};

// One range's output, from the thread that decoded it to the writer.
struct Slot {
    std::size_t range = SIZE_MAX;  // the range it holds; SIZE_MAX while free
    bool ready = false;
    CellText text;
    std::uint64_t bytesRead = 0;
    std::exception_ptr error;
    // The writer freed it, or stop() was called.
    std::condition_variable freed;
};

class ParallelExport {
  public:
    ParallelExport(const RecordIndex& index, const DecodeContext& context, MakeRangeText makeText,
                   const IndexExport& job)
        : index_(index),
          context_(context),
          makeText_(std::move(makeText)),
          job_(job),
          ranges_(cutRanges(index, job.rangeBytes ? job.rangeBytes : defaultRangeBytes(job),
                            maxRangeRows(index, job))),
          slots_(std::max(1u, job.threads) + kSpareBuffers) {}

    ~ParallelExport() { stop(); }
    ParallelExport(const ParallelExport&) = delete;
    ParallelExport& operator=(const ParallelExport&) = delete;

    void run(Output& out) {
        const std::size_t threads = std::min<std::size_t>(std::max(1u, job_.threads),
                                                          std::max<std::size_t>(1, ranges_.size()));
        for (std::size_t t = 0; t < threads; ++t) {
            workers_.emplace_back([this] { work(); });
        }
        std::uint64_t rows = 0;
        for (std::size_t r = 0; r < ranges_.size(); ++r) {
            Slot& slot = slots_[r % slots_.size()];
            {
                std::unique_lock lock(mutex_);
                while (!(slot.range == r && slot.ready)) {
                    if (cancelled()) {
                        throw Cancelled();
                    }
                    // Woken by the range's thread; the timeout only bounds how late a cancel
                    // is seen.
                    readyChanged_.wait_for(lock, std::chrono::milliseconds(50));
                }
            }
            if (slot.error) {
                std::rethrow_exception(slot.error);
            }
            out.write(slot.text.view());
            rows += ranges_[r].end - ranges_[r].first;
            if (job_.progress) {
                job_.progress->advance(slot.bytesRead);
            }
            if (job_.rowsWritten) {
                job_.rowsWritten(rows);
            }
            {
                std::lock_guard lock(mutex_);
                slot.range = SIZE_MAX;
                slot.ready = false;
                written_ = r + 1;
            }
            // Only the thread that took the range this slot holds next waits on it.
            slot.freed.notify_one();
            if (cancelled()) {
                throw Cancelled();
            }
        }
    }

  private:
    bool cancelled() const { return job_.progress && job_.progress->cancelled(); }

    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        for (Slot& slot : slots_) {
            slot.freed.notify_all();
        }
        for (std::thread& worker : workers_) {
            worker.join();
        }
        workers_.clear();
    }

    void work() {
        Row row;
        IndexRowSource source(index_, context_, 0, 0);
        // The rows on their way to the formatter, as exportGrid's caller would pass them; JSON
        // Lines converts its cells itself.
        std::optional<MaskedRows> masked;
        if (job_.masking) {
            // Of the range writers only JSON Lines writes where a row came from.
            masked.emplace(source, *job_.masking, job_.options.format == ExportFormat::Jsonl);
        }
        RowSource& decoded = masked ? static_cast<RowSource&>(*masked) : source;
        SelectedColumns selected(decoded, job_.columns.value_or(std::vector<std::size_t>{}));
        RowSource& chosen = job_.columns ? static_cast<RowSource&>(selected) : decoded;
        Utf8Cells utf8(chosen);
        RowSource& rows = job_.options.encoding == TextEncoding::Utf8 &&
                                  job_.options.format != ExportFormat::Jsonl
                              ? static_cast<RowSource&>(utf8)
                              : chosen;
        const std::unique_ptr<RangeText> text = makeText_();
        for (;;) {
            std::size_t r = 0;
            {
                std::unique_lock lock(mutex_);
                if (nextRange_ >= ranges_.size() || failedAt_ < nextRange_) {
                    return;  // no range left, or every one left lies after a failed range
                }
                r = nextRange_++;
                // The slot is free once the writer has written the range slots_.size() back.
                slots_[r % slots_.size()].freed.wait(
                    lock, [&] { return stopping_ || r < written_ + slots_.size(); });
                if (stopping_) {
                    return;
                }
                slots_[r % slots_.size()].range = r;
            }
            Slot& slot = slots_[r % slots_.size()];
            decodeRange(ranges_[r], source, rows, row, *text, slot);
            {
                std::lock_guard lock(mutex_);
                slot.ready = true;
                if (slot.error) {
                    failedAt_ = std::min(failedAt_, r);
                }
            }
            readyChanged_.notify_one();  // only the writer waits on it
        }
    }

    void decodeRange(const RowRange& range, IndexRowSource& source, RowSource& rows, Row& row,
                     RangeText& text, Slot& slot) {
        slot.text.clear();
        slot.error = nullptr;
        slot.bytesRead = 0;
        try {
            source.restart(range.first, range.end);
            while (rows.next(row)) {
                text.row(row, rows, slot.text);
                if (stopping_.load(std::memory_order_relaxed)) {
                    break;  // the writer has given up: the text is never written
                }
            }
            slot.bytesRead = source.bytesRead();
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    const RecordIndex& index_;
    const DecodeContext& context_;
    const MakeRangeText makeText_;
    const IndexExport& job_;
    const std::vector<RowRange> ranges_;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable readyChanged_;  // a range's text is ready
    std::size_t nextRange_ = 0;             // the next range a thread takes
    std::size_t written_ = 0;               // ranges written so far
    std::size_t failedAt_ = SIZE_MAX;       // the first range whose decoding failed
    std::atomic<bool> stopping_{false};     // set under the mutex, read without it per row
};

}  // namespace

unsigned availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

bool decodesInParallel(ExportFormat format) {
    return isRowTextFormat(format) || format == ExportFormat::Jsonl;
}

namespace {

CutCells writeIndex(const RecordIndex& index, const DecodeContext& context,
                    const std::vector<std::string>& titles, Output& out, const IndexExport& job) {
    if (!decodesInParallel(job.options.format)) {
        IndexRowSource all(index, context, job.progress);
        std::optional<MaskedRows> masked;
        if (job.masking) {
            masked.emplace(all, *job.masking);
        }
        RowSource& decoded = masked ? static_cast<RowSource&>(*masked) : all;
        SelectedColumns selected(decoded, job.columns.value_or(std::vector<std::size_t>{}));
        RowSource& rows = job.columns ? static_cast<RowSource&>(selected) : decoded;
        const CutCells cut =
            exportGrid(job.options, titles, rows, out, job.documentTitle, job.progress);
        if (job.rowsWritten) {
            job.rowsWritten(index.rowCount());
        }
        return cut;
    }
    if (job.options.format == ExportFormat::Jsonl) {
        const JsonLinesFormatter formatter(titles);
        {
            ParallelExport parallel(
                index, context, [&] { return std::make_unique<JsonRangeText>(formatter, job); },
                job);
            parallel.run(out);
        }
        out.commit();
        return {};
    }
    const GridFormatter formatter(job.options, titles);
    CellText text;
    formatter.begin(job.documentTitle, text);
    out.write(text.view());
    {
        ParallelExport parallel(
            index, context, [&] { return std::make_unique<GridRangeText>(formatter); }, job);
        parallel.run(out);
    }
    text.clear();
    formatter.end(text);
    out.write(text.view());
    out.commit();
    return {};
}

}  // namespace

CutCells exportIndex(const RecordIndex& index, const DecodeContext& context,
                     const std::vector<std::string>& titles, Output& out, const IndexExport& job) {
    try {
        return writeIndex(index, context, titles, out, job);
    } catch (const std::bad_alloc&) {
        // Unwinding from here removes the unfinished file.
        throw WriteError(out.name(), "out of memory");
    }
}

}  // namespace tallyscope
