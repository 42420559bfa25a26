// The text buffer a row's cells are decoded into: the subset of std::string that formatters
// use, with appends that stay inline and no terminating zero to maintain.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tallyscope {

class CellText {
  public:
    CellText() { reserve(kInitialCapacity); }
    CellText(const CellText& other) {
        reserve(other.capacity());
        append(other.view());
    }
    CellText& operator=(const CellText& other) {
        if (this != &other) {
            clear();
            append(other.view());
        }
        return *this;
    }
    CellText(CellText&&) noexcept = default;
    CellText& operator=(CellText&&) noexcept = default;

    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_.get()); }
    bool empty() const { return end_ == begin_.get(); }
    void clear() { end_ = begin_.get(); }
    const char* data() const { return begin_.get(); }
    char* data() { return begin_.get(); }
    char operator[](std::size_t i) const { return begin_[i]; }
    char back() const { return end_[-1]; }
    std::string_view view() const { return {begin_.get(), size()}; }
    std::string str() const { return std::string(view()); }

    [[gnu::always_inline]] void push_back(char c) {
        if (end_ == capacityEnd_) {
            grow(1);
        }
        *end_++ = c;
    }
    [[gnu::always_inline]] void append(const char* text, std::size_t length) {
        if (length == 0) {
            return;  // `text` may then be null, which memcpy must not see
        }
        if (static_cast<std::size_t>(capacityEnd_ - end_) < length) {
            grow(length);
        }
        std::memcpy(end_, text, length);
        end_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(const char* text) { append(std::string_view(text)); }
    // Appends the first `length` (at most 4) of the 4 bytes at `text` with one store.
    [[gnu::always_inline]] void appendUpTo4(const char* text, std::size_t length) {
        if (capacityEnd_ - end_ < 4) {
            grow(4);
        }
        std::memcpy(end_, text, 4);
        end_ += length;
    }
    // Room for `count` more characters at the end, to be written directly; setEnd() then says
    // where the written text ends.
    [[gnu::always_inline]] char* tail(std::size_t count) {
        if (static_cast<std::size_t>(capacityEnd_ - end_) < count) {
            grow(count);
        }
        return end_;
    }
    void setEnd(char* end) { end_ = end; }
    // Shrinks, or grows with zero bytes.
    void resize(std::size_t length) {
        if (length <= size()) {
            end_ = begin_.get() + length;
        } else {
            appendZeros(length - size());
        }
    }

  private:
    static constexpr std::size_t kInitialCapacity = 4096;
    std::size_t capacity() const { return static_cast<std::size_t>(capacityEnd_ - begin_.get()); }
    void reserve(std::size_t capacity) {
        const std::size_t used = begin_ ? size() : 0;
        auto bigger = std::make_unique_for_overwrite<char[]>(capacity);  // no zero fill
        if (used) {
            std::memcpy(bigger.get(), begin_.get(), used);
        }
        begin_ = std::move(bigger);
        end_ = begin_.get() + used;
        capacityEnd_ = begin_.get() + capacity;
    }
    [[gnu::noinline]] void appendZeros(std::size_t count) {
        if (static_cast<std::size_t>(capacityEnd_ - end_) < count) {
            grow(count);
        }
        std::memset(end_, 0, count);
        end_ += count;
    }
    // Out of line, so that the appends above stay small enough to inline.
    [[gnu::noinline]] void grow(std::size_t more) { reserve((size() + more) * 2); }

    std::unique_ptr<char[]> begin_;
    char* end_ = nullptr;
    char* capacityEnd_ = nullptr;
};

}  // namespace tallyscope
