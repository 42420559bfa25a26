/*
 * Writes the calls table to an output, from a plan's slices or from a ready list. CSV and JSON
 * Lines are made as text by SliceFormatter; for the other formats exportGrid is given a
 * CallRowSource to take rows from. Both filter on the call's values as given, then mask a copy,
 * then hand it to the cell writers. For the text formats exportCalls reads slices on several
 * threads, two windows in turn, while one thread writes them in plan order, and the output is
 * committed as the last step, so an exception leaves it uncommitted.
 */
#include "export/call_rows.h"

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "formatters/gbk.h"
#include "privacy/call_masker.h"
#include "query/parallel_slices.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// Rows come from the list when one is given, else from the plan's slices. The plan and the job are
// held by reference and must outlive the source.
class CallRowSource : public RowSource {
  public:
    CallRowSource(const CallPlan& plan, const std::vector<Call>* calls, const CallExport& job)
        : plan_(plan), reader_(plan), calls_(calls), job_(job) {
        if (job.masking) {
            masker_.emplace(*job.masking);
        }
    }

    bool next(Row& row) override {
        const Call* call = nullptr;
        while (!call) {
            if (calls_) {
                if (listed_ == calls_->size()) {
                    return false;
                }
                call = &(*calls_)[listed_++];
            } else {
                call = nextRead();
                if (!call) {
                    return false;
                }
            }
            if (job_.keep && !job_.keep(*call)) {
                call = nullptr;
            }
        }
        if (masker_) {
            masked_ = *call;
            masker_->mask(masked_);
            call = &masked_;
        }
        origin_ = {plan_.files()[call->file].path, call->record, 0, {}};
        // The name is converted only when the file changes from one row to the next. pathFile_
        // starts at UINT32_MAX so that the first call converts it too.
        if (call->file != pathFile_) {
            pathFile_ = call->file;
            path_.clear();
            appendFileNameAsUtf8(origin_.file, path_);
        }
        callToRow(*call, path_, job_.columns, row);
        ++rows_;
        // Told at 4096, 8192 and so on; after 5000 rows the last number told is 4096, and the full
        // count comes from rows().
        if (job_.rowsWritten && rows_ % 4096 == 0) {
            job_.rowsWritten(rows_);
        }
        return true;
    }
    RecordOrigin origin() const override { return origin_; }
    std::uint64_t rows() const { return rows_; }

  private:
    // Calls are read a slice at a time into a buffer, since the slice reader visits them.
    const Call* nextRead() {
        // A loop, since a slice may yield no call, and then the next one is read.
        while (buffered_ == buffer_.size()) {
            if (slice_ == plan_.sliceCount()) {
                return nullptr;
            }
            buffer_.clear();
            buffered_ = 0;
            reader_.read(
                slice_++,
                [&](const Call& call) {
                    buffer_.push_back(call);
                    return true;
                },
                job_.progress);
        }
        // The pointer holds until a later call refills the buffer, by which time next() has
        // finished with the row.
        return &buffer_[buffered_++];
    }

    const CallPlan& plan_;
    CallSliceReader reader_;
    const std::vector<Call>* calls_;
    const CallExport& job_;
    std::vector<Call> buffer_;
    std::size_t buffered_ = 0;
    std::size_t slice_ = 0;
    std::size_t listed_ = 0;
    RecordOrigin origin_;
    std::uint64_t rows_ = 0;
    std::uint32_t pathFile_ = UINT32_MAX;
    std::string path_;  // the file's name in UTF-8
    std::optional<CallMasker> masker_;
    Call masked_;
};

// The text of one slice's rows in csv or jsonl.
class SliceFormatter {
  public:
    // The grid is const and shared by the formatters; the rest is this object's own working state,
    // so a formatter serves one thread at a time.
    SliceFormatter(const CallPlan& plan, const CallExport& job, const GridFormatter& grid)
        : plan_(plan), job_(job), grid_(grid), plain_(job.columns) {
        if (job.masking) {
            masker_.emplace(*job.masking);
        }
    }
    std::uint64_t add(const Call& given, CellText& out) {
        if (job_.keep && !job_.keep(given)) {
            return 0;
        }
        const Call* chosen = &given;
        if (masker_) {
            masked_ = given;
            masker_->mask(masked_);
            chosen = &masked_;
        }
        const Call& call = *chosen;
        // path_ and the name held by plain_ must change together, or the CSV rows would show the
        // previous file.
        if (call.file != pathFile_) {
            pathFile_ = call.file;
            path_.clear();
            appendFileNameAsUtf8(plan_.files()[call.file].path, path_);
            plain_.setPath(path_);
        }
        const std::string& path = path_;
        if (job_.format == ExportFormat::Jsonl) {
            callToJson(call, path, job_.columns, line_);
            line_ += '\n';
            out.append(line_);
        } else {
            const std::size_t begin = out.size();
            if (plain_.append(call, out)) {
                out.append("\r\n");
            } else {
                out.resize(begin);  // written again, quoted
                callToRow(call, path, job_.columns, row_);
                grid_.row(row_, out);
            }
        }
        return 1;
    }

  private:
    const CallPlan& plan_;
    const CallExport& job_;
    const GridFormatter& grid_;
    PlainCsvRows plain_;
    Row row_;
    std::string line_;
    std::uint32_t pathFile_ = UINT32_MAX;
    std::string path_;  // the file's name in UTF-8
    std::optional<CallMasker> masker_;
    Call masked_;
};

std::vector<std::string> chosenTitles(const CallExport& job) {
    std::vector<std::string> titles;
    for (std::size_t column : job.columns) {
        // at() throws for an index past the titles, before any row is made; the cell writers do
        // not check theirs.
        titles.push_back(callColumnTitles().at(column));
    }
    return titles;
}

ExportOptions textOptions(const CallExport& job) {
    ExportOptions options;
    // Csv for JSON Lines too: there the grid writes no titles or rows, and its end() adds nothing.
    options.format = ExportFormat::Csv;
    options.encoding = TextEncoding::Utf8;
    options.byteOrderMark = job.byteOrderMark;
    options.titleRow = job.titleRow;
    return options;
}

}  // namespace

std::uint64_t exportCalls(const CallPlan& plan, Output& out, const CallExport& job) {
    if (job.format != ExportFormat::Csv && job.format != ExportFormat::Jsonl) {
        CallRowSource rows(plan, nullptr, job);
        exportGrid(job.format, chosenTitles(job), rows, out, "calls", nullptr);
        return rows.rows();
    }
    const GridFormatter grid(textOptions(job), chosenTitles(job));
    CellText text;
    if (job.format == ExportFormat::Csv) {
        grid.begin("calls", text);
        out.write(text.view());
    }
    // Windows of slices are read on all threads and written in order, each while the next is
    // read; two windows are in memory at a time, so memory stays flat as files grow.
    const unsigned threads = workerCount(job.threads);
    // Twice the workers leaves a thread that finishes early another slice to take. With 8 workers
    // a window is 16 slices, so the text of at most 32 is held.
    const std::size_t window = std::max<std::size_t>(2, threads * 2);
    struct Window {
        std::size_t first = 0;
        std::size_t count = 0;
        std::vector<CellText> buffers;
        std::vector<std::uint64_t> rows, bytes;
    };
    // Readers keep their buffers and place in a file from one window to the next.
    std::vector<std::unique_ptr<CallSliceReader>> readers;
    std::vector<std::unique_ptr<SliceFormatter>> formatters;
    for (unsigned t = 0; t < threads; ++t) {
        readers.push_back(std::make_unique<CallSliceReader>(plan));
        formatters.push_back(std::make_unique<SliceFormatter>(plan, job, grid));
    }
    auto read = [&](Window& w) {
        std::atomic<unsigned> slots{0};
        runSlices(w.count, 1, threads, nullptr, [&] {
            // Each call of this factory takes a reader and a formatter of its own. Both windows
            // use the same set, so two reads must never overlap; the join at the end of each round
            // sees to that.
            const unsigned slot = slots++;
            return [&, reader = readers.at(slot).get(), formatter = formatters.at(slot).get()](
                       std::uint64_t, std::uint64_t begin, std::uint64_t end) {
                for (std::uint64_t i = begin; i < end; ++i) {
                    // Filled apart and then swapped in: slots side by side, written by
                    // different threads call by call, would share cache lines.
                    CellText text = std::move(w.buffers[i]);
                    // The slot still holds the text it had when the window was last used.
                    text.clear();
                    std::uint64_t rows = 0;
                    reader->read(w.first + i, [&](const Call& call) {
                        rows += formatter->add(call, text);
                        return true;
                    });
                    w.buffers[i] = std::move(text);
                    w.rows[i] = rows;
                    w.bytes[i] = reader->bytesRead();
                }
            };
        });
    };
    auto place = [&](Window& w, std::size_t first) {
        w.first = first;
        // With 40 slices and a window of 16 the counts are 16, 16, 8 and then 0, which ends the
        // loop below.
        w.count = first < plan.sliceCount() ? std::min(window, plan.sliceCount() - first) : 0;
        w.buffers.resize(window);
        w.rows.assign(window, 0);
        w.bytes.assign(window, 0);
    };
    std::uint64_t written = 0;
    Window windows[2];
    place(windows[0], 0);
    // The first window has nothing to be written beside it, so it is read before the loop. A plan
    // without slices skips the loop and still commits its titles.
    read(windows[0]);
    for (int current = 0; windows[current].count > 0; current = 1 - current) {
        // Checked before the reading thread starts, so there is no thread to join on the way out.
        if (job.progress && job.progress->cancelled()) {
            throw Cancelled();
        }
        Window& shown = windows[current];
        Window& next = windows[1 - current];
        place(next, shown.first + shown.count);
        std::exception_ptr failure;
        std::thread reading;
        if (next.count > 0) {
            reading = std::thread([&] {
                // An exception leaving a thread's function would end the program, so it is carried
                // over in failure and thrown again after the join.
                try {
                    read(next);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        }
        try {
            for (std::size_t i = 0; i < shown.count; ++i) {
                out.write(shown.buffers[i].view());
                written += shown.rows[i];
                if (job.progress) {
                    job.progress->advance(shown.bytes[i]);  // told here, on one thread
                }
            }
            if (job.rowsWritten) {
                job.rowsWritten(written);
            }
        } catch (...) {
            // Destroying a joinable thread ends the program, and the thread still uses next and
            // failure, which belong to this round.
            if (reading.joinable()) {
                reading.join();
            }
            throw;
        }
        if (reading.joinable()) {
            reading.join();
        }
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    // The titles are still in this buffer and have already been written.
    text.clear();
    grid.end(text);
    out.write(text.view());
    out.commit();
    return written;
}

std::uint64_t exportCallList(const std::vector<Call>& calls, const CallPlan& plan, Output& out,
                             const CallExport& job) {
    if (job.format != ExportFormat::Csv && job.format != ExportFormat::Jsonl) {
        // The list's address is never null, so an empty list gives no rows instead of falling back
        // to the slices.
        CallRowSource rows(plan, &calls, job);
        exportGrid(job.format, chosenTitles(job), rows, out, "calls", nullptr);
        return rows.rows();
    }
    const GridFormatter grid(textOptions(job), chosenTitles(job));
    SliceFormatter formatter(plan, job, grid);
    CellText text;
    if (job.format == ExportFormat::Csv) {
        grid.begin("calls", text);
    }
    std::uint64_t written = 0;
    for (const Call& call : calls) {
        written += formatter.add(call, text);
        // Written out in pieces of about 1 MiB; the test follows a whole row, so a piece may go
        // over that by part of a row.
        if (text.size() >= (1u << 20)) {
            out.write(text.view());
            text.clear();
        }
    }
    // The buffer still holds the rows since the last piece, so it is not cleared first.
    grid.end(text);
    out.write(text.view());
    out.commit();
    return written;
}

}  // namespace tallyscope
