// One decoded record: its cell texts packed into one reusable buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

class Row {
  public:
    // Every cell is followed by this byte in the buffer, so a row whose cells need no quoting
    // is already its comma-separated line.
    static constexpr char kSeparator = ',';

    // Starts a new row; the buffers keep their capacity.
    void clear() {
        text_.clear();
        ends_.clear();
    }
    // The buffer formatters append the current cell's text to.
    std::string& out() { return text_; }
    // Closes the current cell.
    void endCell() {
        ends_.push_back(static_cast<std::uint32_t>(text_.size()));
        text_.push_back(kSeparator);
    }
    void addCell(std::string_view text) {
        text_.append(text);
        endCell();
    }
    // Pads the row with empty cells up to `columns`.
    void padTo(std::size_t columns) {
        while (ends_.size() < columns) {
            endCell();
        }
    }

    std::size_t cellCount() const { return ends_.size(); }
    std::string_view cell(std::size_t column) const {
        if (column >= ends_.size()) {
            return {};
        }
        const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1] + 1;
        return std::string_view(text_).substr(begin, ends_[column] - begin);
    }
    // The cells of columns 0 to `columns` - 1 (at most cellCount()), each followed by the
    // separator but the last.
    std::string_view joined(std::size_t columns) const {
        if (columns == 0 || ends_.empty()) {
            return {};
        }
        const std::size_t last = (columns < ends_.size() ? columns : ends_.size()) - 1;
        return std::string_view(text_).substr(0, ends_[last]);
    }

  private:
    std::string text_;
    std::vector<std::uint32_t> ends_;
};

}  // namespace tallyscope
