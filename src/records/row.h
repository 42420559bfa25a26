// One decoded record: its cell texts packed into one reusable buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "formatters/cell_text.h"

namespace tallyscope {

class Row {
  public:
    // Every cell is followed by this byte in the buffer, so a row whose cells need no quoting
    // is already its comma-separated line.
    static constexpr char kSeparator = ',';

    // Starts a new row; the buffers keep their capacity.
    void clear() {
        text_.clear();
        cells_ = 0;
        freeText_ = false;
        freeTextCells_ = {};
    }
    // The buffer formatters append the current cell's text to.
    CellText& out() { return text_; }
    // Closes the current cell.
    void endCell() {
        if (cells_ == ends_.size()) {
            ends_.resize(cells_ * 2 + 16);
        }
        ends_[cells_++] = static_cast<std::uint32_t>(text_.size());
        text_.push_back(kSeparator);
    }
    void addCell(std::string_view text) {
        text_.append(text);
        endCell();
        freeText_ = true;
    }
    // Marks that some cell may hold any byte (a comma, a quote, a line break); rows without
    // such cells are written as comma-separated lines without looking at their text.
    void markFreeText() {
        freeText_ = true;
        freeTextCells_ = {};
    }
    // Marks that only these cells (ascending column numbers, at least one) may hold any byte;
    // the others hold formatter text. `columns` must outlive the row's use (a layout's list
    // does).
    void markFreeTextCells(std::span<const std::uint32_t> columns) {
        freeText_ = true;
        freeTextCells_ = columns;
    }
    bool hasFreeText() const { return freeText_; }
    // The cells that may hold any byte, when only some may; empty when every cell may (or
    // none: see hasFreeText()).
    std::span<const std::uint32_t> freeTextCells() const { return freeTextCells_; }
    // Makes room for `count` more cells and returns where their ends go; the caller fills the
    // text, setting each end and appending the separator after each cell, as endCell() does.
    std::uint32_t* addCells(std::size_t count) {
        if (cells_ + count > ends_.size()) {
            ends_.resize(cells_ + count);
        }
        std::uint32_t* first = ends_.data() + cells_;
        cells_ += count;
        return first;
    }
    // Pads the row with empty cells up to `columns`.
    void padTo(std::size_t columns) {
        while (cells_ < columns) {
            endCell();
        }
    }

    // Replaces the texts of the cells `columns` (ascending, each one of cellCount()) by
    // `texts`, which must not lie in the row. The text between the cells moves within the
    // buffer, each byte once; the row's free-text marks stay as they were.
    void replaceCells(std::span<const std::uint32_t> columns,
                      std::span<const std::string_view> texts) {
        const std::size_t count = columns.size();
        if (count == 0) {
            return;
        }
        std::uint32_t growth = 0;  // modulo 2^32, as the shifts below
        for (std::size_t i = 0; i < count; ++i) {
            growth += static_cast<std::uint32_t>(texts[i].size()) - cellSize(columns[i]);
        }
        const std::size_t oldSize = text_.size();
        const std::size_t newSize = oldSize + static_cast<std::int32_t>(growth);
        if (newSize > oldSize) {
            text_.tail(newSize - oldSize);  // the buffer may move: offsets from here on
        }
        char* const base = text_.data();
        // The text after changed cell k - 1 up to cell k (or the row's end) moves by the growth
        // of the cells before it: left-moving pieces first from the left, then right-moving
        // ones from the right, so that no piece is overwritten before it has moved.
        const auto piece = [&](std::size_t k) {
            const std::uint32_t from = ends_[columns[k - 1]];
            const std::uint32_t to =
                k < count ? cellBegin(columns[k]) : static_cast<std::uint32_t>(oldSize);
            return std::pair{from, to - from};
        };
        std::uint32_t shift = 0;
        for (std::size_t k = 1; k <= count; ++k) {
            shift += static_cast<std::uint32_t>(texts[k - 1].size()) - cellSize(columns[k - 1]);
            if (static_cast<std::int32_t>(shift) < 0) {
                const auto [from, size] = piece(k);
                std::memmove(base + (from + shift), base + from, size);
            }
        }
        for (std::size_t k = count; k >= 1; --k) {
            if (static_cast<std::int32_t>(shift) > 0) {
                const auto [from, size] = piece(k);
                std::memmove(base + (from + shift), base + from, size);
            }
            shift -= static_cast<std::uint32_t>(texts[k - 1].size()) - cellSize(columns[k - 1]);
        }
        // The new texts and ends, from the right: the ends left of a cell are still the old
        // ones when its place is worked out.
        shift = growth;
        std::uint32_t* tailEnd = ends_.data() + cells_;
        for (std::size_t k = count; k-- > 0;) {
            const std::uint32_t column = columns[k];
            shiftEnds(ends_.data() + column + 1, tailEnd, shift);
            const std::uint32_t size = static_cast<std::uint32_t>(texts[k].size());
            shift -= size - cellSize(column);
            const std::uint32_t begin = cellBegin(column) + shift;
            if (size > 0) {
                std::memcpy(base + begin, texts[k].data(), size);
            }
            ends_[column] = begin + size;
            tailEnd = ends_.data() + column;
        }
        text_.setEnd(base + newSize);
    }
    // The text of cell `column` (one of cellCount()), to be changed in place, its length kept.
    std::span<char> cellBytes(std::size_t column) {
        const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1] + 1;
        return {text_.data() + begin, ends_[column] - begin};
    }

    std::size_t cellCount() const { return cells_; }
    std::string_view cell(std::size_t column) const {
        if (column >= cells_) {
            return {};
        }
        const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1] + 1;
        return text_.view().substr(begin, ends_[column] - begin);
    }
    // The cells of columns 0 to `columns` - 1 (at most cellCount()), each followed by the
    // separator but the last.
    std::string_view joined(std::size_t columns) const {
        if (columns == 0 || cells_ == 0) {
            return {};
        }
        const std::size_t last = (columns < cells_ ? columns : cells_) - 1;
        return text_.view().substr(0, ends_[last]);
    }

  private:
    std::uint32_t cellBegin(std::size_t column) const {
        return column == 0 ? 0 : ends_[column - 1] + 1;
    }
    std::uint32_t cellSize(std::size_t column) const { return ends_[column] - cellBegin(column); }
    // Adds `shift` to each end in [first, last), sixteen at a time: the build's -O2 leaves such
    // a loop to one at a time, and a row's tail is a hundred ends.
    static void shiftEnds(std::uint32_t* first, std::uint32_t* last, std::uint32_t shift) {
        using Sixteen = std::uint32_t __attribute__((vector_size(64)));
        using Four = std::uint32_t __attribute__((vector_size(16)));
        for (; last - first >= 16; first += 16) {
            Sixteen sixteen;
            std::memcpy(&sixteen, first, sizeof sixteen);
            sixteen += shift;
            std::memcpy(first, &sixteen, sizeof sixteen);
        }
        for (; last - first >= 4; first += 4) {
            Four four;
            std::memcpy(&four, first, sizeof four);
            four += shift;
            std::memcpy(first, &four, sizeof four);
        }
        for (; first < last; ++first) {
            *first += shift;
        }
    }

    CellText text_;
    std::vector<std::uint32_t> ends_;  // grows only; cells_ of them are in use
    std::size_t cells_ = 0;
    bool freeText_ = false;
    std::span<const std::uint32_t> freeTextCells_;
};

}  // namespace tallyscope
