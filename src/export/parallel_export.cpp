#include "export/parallel_export.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "export/index_row_source.h"
#include "export/row_adapters.h"
#include "reader/file_error.h"
#include "reader/record_decoder.h"

namespace tallyscope {
namespace {

// Input bytes per range. XML and HTML write about seven times what they read, so their ranges
// are smaller, to keep the buffers in flight at a few MB each.
constexpr std::uint64_t kCsvRangeBytes = 1 << 20;
constexpr std::uint64_t kMarkupRangeBytes = 256 << 10;
// Buffers in flight beyond one per thread: one being written, one ready for the writer.
constexpr std::size_t kSpareBuffers = 2;

std::uint64_t defaultRangeBytes(const IndexExport& job) {
    return job.options.format == ExportFormat::Csv ? kCsvRangeBytes : kMarkupRangeBytes;
}

struct RowRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
};

// Cuts the rows into ranges of about `rangeBytes` of input; a range may span small files.
std::vector<RowRange> cutRanges(const RecordIndex& index, std::uint64_t rangeBytes) {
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
            const std::uint64_t room = (rangeBytes - bytes + rowBytes - 1) / rowBytes;
            const std::uint64_t take = std::min(fileEnd - row, std::max<std::uint64_t>(1, room));
            row += take;
            bytes += take * rowBytes;
            current.end = row;
            if (bytes >= rangeBytes) {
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

class StreamRows : public RowSource {
  public:
    explicit StreamRows(RowStream& stream) : stream_(stream) {}
    bool next(Row& row) override { return stream_.next(row); }

  private:
    RowStream& stream_;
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
    ParallelExport(const RecordIndex& index, const DecodeContext& context,
                   const GridFormatter& formatter, const IndexExport& job)
        : index_(index),
          context_(context),
          formatter_(formatter),
          job_(job),
          ranges_(cutRanges(index, job.rangeBytes ? job.rangeBytes : defaultRangeBytes(job))),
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
        RowStream stream(index_, context_, 0, 0);
        // The rows on their way to the formatter, as exportGrid's caller would pass them.
        StreamRows streamRows(stream);
        SelectedColumns selected(streamRows, job_.columns.value_or(std::vector<std::size_t>{}));
        RowSource& chosen =
            job_.columns ? static_cast<RowSource&>(selected) : static_cast<RowSource&>(streamRows);
        Utf8Cells utf8(chosen);
        RowSource& rows =
            job_.options.encoding == TextEncoding::Utf8 ? static_cast<RowSource&>(utf8) : chosen;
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
            decodeRange(ranges_[r], stream, rows, row, slot);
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

    void decodeRange(const RowRange& range, RowStream& stream, RowSource& rows, Row& row,
                     Slot& slot) {
        slot.text.clear();
        slot.error = nullptr;
        slot.bytesRead = 0;
        try {
            stream.restart(range.first, range.end);
            while (rows.next(row)) {
                formatter_.row(row, slot.text);
                if (stopping_.load(std::memory_order_relaxed)) {
                    break;  // the writer has given up: the text is never written
                }
            }
            slot.bytesRead = stream.bytesRead();
        } catch (...) {
            slot.error = std::current_exception();
        }
    }

    const RecordIndex& index_;
    const DecodeContext& context_;
    const GridFormatter& formatter_;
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

void exportIndex(const RecordIndex& index, const DecodeContext& context,
                 const std::vector<std::string>& titles, Output& out, const IndexExport& job) {
    if (!isRowTextFormat(job.options.format)) {
        IndexRowSource all(index, context, job.progress);
        SelectedColumns selected(all, job.columns.value_or(std::vector<std::size_t>{}));
        RowSource& rows =
            job.columns ? static_cast<RowSource&>(selected) : static_cast<RowSource&>(all);
        exportGrid(job.options, titles, rows, out, job.documentTitle, job.progress);
        if (job.rowsWritten) {
            job.rowsWritten(index.rowCount());
        }
        return;
    }
    const GridFormatter formatter(job.options, titles);
    CellText text;
    formatter.begin(job.documentTitle, text);
    out.write(text.view());
    {
        ParallelExport parallel(index, context, formatter, job);
        parallel.run(out);
    }
    text.clear();
    formatter.end(text);
    out.write(text.view());
    out.commit();
}

}  // namespace tallyscope
