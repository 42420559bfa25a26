/*
 * Reads a table file block by block, cuts it into records and fields, and judges its delimiter and
 * encoding. TableText keeps one buffer in which at_ marks the first byte not yet handed out;
 * fill() drops what lies before it and appends more of the file. start() shows the unread text
 * without consuming it, and next() hands out one record at a time as a view into the buffer, which
 * the next call may invalidate. splitCsv() copies a record's fields, unquoted, into the caller's
 * scratch.
 */
#include "reconcile/table_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "formatters/gbk.h"

namespace tallyscope {
namespace {

constexpr std::size_t kBlock = 1 << 20;

}  // namespace

TableText::TableText(const std::string& path, Progress* progress)
    : path_(path), progress_(progress) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        throw std::runtime_error("Cannot open file " + path + ": " + std::strerror(errno));
    }
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

TableText::~TableText() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Returns false at the end of the file, and from then on without reading. Moving the unread text
// to the front invalidates views and positions taken before.
bool TableText::fill() {
    if (end_) {
        return false;
    }
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t old = buffer_.size();
    buffer_.resize(old + kBlock);
    ssize_t got;
    do {
        got = ::read(fd_, buffer_.data() + old, kBlock);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        // Saved first, as later calls may change errno; the resize then drops the block that was
        // never filled.
        const int error = errno;
        buffer_.resize(old);
        throw std::runtime_error("Cannot read file " + path_ + ": " + std::strerror(error));
    }
    buffer_.resize(old + static_cast<std::size_t>(got));
    if (progress_ && got > 0) {
        progress_->advance(static_cast<std::uint64_t>(got));
    }
    if (got == 0) {
        end_ = true;
        return false;
    }
    return true;
}

std::string_view TableText::start() {
    if (!started_) {
        started_ = true;
        while (buffer_.size() < kBlock && fill()) {
        }
        if (buffer_.starts_with("\xEF\xBB\xBF")) {
            at_ = 3;
        }
    }
    return std::string_view(buffer_).substr(at_);
}

bool TableText::next(bool csvQuotes, std::string_view& record, std::uint64_t& line) {
    start();
    std::size_t scan = at_;
    bool quoted = false;
    std::uint64_t breaks = 0;
    while (true) {
        std::size_t end = std::string::npos;
        const char* data = buffer_.data();
        for (std::size_t i = scan; i < buffer_.size(); ++i) {
            const char c = data[i];
            if (c == '\n') {
                if (!quoted) {
                    end = i;
                    break;
                }
                ++breaks;
            } else if (c == '"' && csvQuotes) {
                // A doubled quote flips this twice and so changes nothing.
                quoted = !quoted;
            }
        }
        if (end != std::string::npos) {
            line = line_;
            line_ += breaks + 1;
            std::size_t length = end - at_;
            if (length > 0 && buffer_[at_ + length - 1] == '\r') {
                --length;
            }
            record = std::string_view(buffer_).substr(at_, length);
            at_ = end + 1;
            return true;
        }
        // The record goes on past the buffer: read more and look again from where it starts.
        const std::size_t done = buffer_.size() - at_;
        if (!fill()) {
            // Text left without a final line break is still a record. A quote that is never closed
            // makes the rest of the file one record.
            if (at_ >= buffer_.size()) {
                return false;
            }
            line = line_;
            line_ += breaks + 1;
            std::size_t length = buffer_.size() - at_;
            if (buffer_[at_ + length - 1] == '\r') {
                --length;
            }
            record = std::string_view(buffer_).substr(at_, length);
            at_ = buffer_.size();
            return true;
        }
        // Example: with at_ at 900 in a buffer of 1000, done is 100; after fill() at_ is 0 and the
        // search resumes at 100, with quoted and breaks carried on.
        scan = done;  // fill() moved the record to the front
    }
}

// Example: with a comma, the record a,"b ""x""", gives the fields a and b "x" and an empty one; an
// empty record gives one empty field. The views point into scratch and last only until it changes.
void splitCsv(std::string_view record, char delimiter, std::string& scratch,
              std::vector<std::string_view>& fields) {
    fields.clear();
    scratch.clear();
    scratch.reserve(record.size());
    // Positions in scratch; views are taken once it has stopped growing.
    thread_local std::vector<std::size_t> ends;
    ends.clear();
    std::size_t i = 0;
    while (true) {
        // A quote opens a quoted field only as its first character; later in an unquoted field it
        // is kept as text.
        if (i < record.size() && record[i] == '"') {
            ++i;
            while (i < record.size()) {
                if (record[i] == '"') {
                    if (i + 1 < record.size() && record[i + 1] == '"') {
                        scratch.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                scratch.push_back(record[i++]);
            }
            // Text after the closing quote belongs to the field, as spreadsheets read it.
            while (i < record.size() && record[i] != delimiter) {
                scratch.push_back(record[i++]);
            }
        } else {
            while (i < record.size() && record[i] != delimiter) {
                scratch.push_back(record[i++]);
            }
        }
        ends.push_back(scratch.size());
        if (i >= record.size()) {
            break;
        }
        ++i;  // the delimiter
    }
    std::size_t begin = 0;
    for (std::size_t end : ends) {
        fields.emplace_back(scratch.data() + begin, end - begin);
        begin = end;
    }
}

char sniffDelimiter(std::string_view headerLine) {
    constexpr char kCandidates[] = {',', ';', '\t', '|'};
    std::size_t counts[4] = {};
    bool quoted = false;
    for (char c : headerLine) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            for (std::size_t k = 0; k < 4; ++k) {
                counts[k] += c == kCandidates[k];
            }
        }
    }
    std::size_t best = 0;
    for (std::size_t k = 1; k < 4; ++k) {
        // Strict, so ties go to the earlier candidate and a line with none of them gives the
        // comma.
        if (counts[k] > counts[best]) {
            best = k;
        }
    }
    return kCandidates[best];
}

bool looksLikeUtf8(std::string_view text) {
    // Back off a sequence the block may have cut: at most three continuation bytes and a lead.
    std::size_t end = text.size();
    for (std::size_t back = 0; back < 4 && end > 0; ++back) {
        const auto c = static_cast<unsigned char>(text[end - 1]);
        if (c < 0x80) {
            break;
        }
        // Example: a text cut after E4 BD, two bytes of a three-byte character, loses BD and then
        // the lead E4, which ends the loop.
        --end;
        if (c >= 0xC0) {
            break;
        }
    }
    return isValidUtf8(text.substr(0, end));
}

}  // namespace tallyscope
