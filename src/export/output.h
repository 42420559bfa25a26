// Buffered export targets. A regular file is written to a temporary file beside it and renamed
// over it once complete, so a failed or cancelled export leaves the old file untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "export/interrupt_cleanup.h"
#include "reader/record_file.h"

namespace tallyscope {

// "Cannot write file PATH: REASON".
class WriteError : public std::runtime_error {
  public:
    WriteError(const std::string& path, const std::string& reason)
        : std::runtime_error("Cannot write file " + path + ": " + reason) {}
};

class Output {
  public:
    virtual ~Output() = default;
    void write(std::string_view text) {
        if (text.size() >= kDirectSize) {
            // Copying a large text into the buffer would cost the writer about what writing it
            // does: it goes out as it stands, after what is buffered.
            flush();
            writeOut(text);
            return;
        }
        if (buffer_.size() + text.size() > kBufferSize) {
            flush();
        }
        buffer_.append(text);
    }
    void write(char c) {
        if (buffer_.size() + 1 > kBufferSize) {
            flush();
        }
        buffer_.push_back(c);
    }
    // Writes out everything and makes the result final. Throws WriteError.
    virtual void commit() { flush(); }
    // The regular file the bytes go to, for a writer that writes through a library by file name
    // instead of write(); nullptr when the output is no such file.
    virtual const std::string* regularFile() const { return nullptr; }
    // The name errors give the output.
    virtual std::string name() const { return "(output)"; }

  protected:
    void flush() {
        if (!buffer_.empty()) {
            writeOut(buffer_);
            buffer_.clear();
        }
    }
    virtual void writeOut(std::string_view bytes) = 0;

  private:
    static constexpr std::size_t kBufferSize = 1 << 20;
    static constexpr std::size_t kDirectSize = 64 << 10;
    std::string buffer_;
};

// Collects the bytes in memory.
class StringOutput : public Output {
  public:
    const std::string& text() {
        flush();
        return text_;
    }

  protected:
    void writeOut(std::string_view bytes) override { text_.append(bytes); }

  private:
    std::string text_;
};

// Writes to an open descriptor, such as standard output; a pipe is widened to take large
// writes at once.
class DescriptorOutput : public Output {
  public:
    DescriptorOutput(int fd, std::string name);
    std::string name() const override { return name_; }

  protected:
    void writeOut(std::string_view bytes) override;

  private:
    int fd_;
    std::string name_;
};

// Throws WriteError when `path` exists and is one of `inputs` (by any path or link), or the
// caller may not write it.
void checkTarget(const std::string& path, const std::vector<FileIdentity>& inputs);

// Writes a file by path, atomically where the path is (or will be) a regular file.
class FileOutput : public Output {
  public:
    // Throws WriteError when the file cannot be created, when the existing file is not
    // writable by the caller, or when it is one of `inputs` (by any path or link).
    explicit FileOutput(std::string path, const std::vector<FileIdentity>& inputs = {});
    ~FileOutput() override;  // without commit() the old file stays and the temporary goes
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;
    void commit() override;
    const std::string* regularFile() const override {
        return tempPath_.empty() ? nullptr : &tempPath_;
    }
    std::string name() const override { return path_; }

  protected:
    void writeOut(std::string_view bytes) override;

  private:
    static constexpr std::uint64_t kWritebackStep = 8 << 20;
    std::string path_;
    std::string tempPath_;  // empty when writing the target directly
    std::optional<TemporaryRegistration> registration_;
    int fd_ = -1;
    bool committed_ = false;
    std::uint64_t written_ = 0;
    std::uint64_t started_ = 0;  // bytes whose writeback has been started
};

}  // namespace tallyscope
