// Which cells of the grid hold bytes outside what their decoding expects, and why; found for
// the rows shown only, and remembered for the last few hundred. Qt-free.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "detect/record_check.h"
#include "reader/record_file.h"

namespace tallyscope::gui {

class CellFaults {
  public:
    CellFaults(std::shared_ptr<const RecordIndex> index, DecodeContext context);

    // Why the cell's bytes are unexpected; empty when they are not (or cannot be read).
    std::string_view reason(std::uint64_t row, std::size_t column);

  private:
    const std::vector<FieldFault>& faultsOf(std::uint64_t row);

    static constexpr std::size_t kRememberedRows = 1024;

    std::shared_ptr<const RecordIndex> index_;
    DecodeContext context_;
    std::unordered_map<std::uint64_t, std::vector<FieldFault>> rows_;
    std::size_t openFile_ = SIZE_MAX;
    RecordFile file_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace tallyscope::gui
