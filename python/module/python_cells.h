// Python objects for decoded cells: str (or bytes) objects written straight into numpy object
// arrays. Needs the GIL.
#pragma once

#include <Python.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "module/column_batch.h"

namespace tallyscope::python {

// Makes the objects of one column's cells, handing out the same object again for a text seen
// recently in the column: record columns repeat their values (zeros, codes, trunk names), and
// a reference is far cheaper than a new object. A column whose values repeat but are many (hours,
// exchange codes) gets more slots; one whose values hardly repeat (sequence numbers, phone
// numbers) stops looking after a batch, and looks again now and then.
class CellObjects {
  public:
    explicit CellObjects(CellEncoding encoding) : encoding_(encoding) {}
    CellObjects(const CellObjects&) = delete;
    CellObjects& operator=(const CellObjects&) = delete;

    // Starts remembering afresh. The objects remembered are those of the array being filled,
    // which holds them alive; the slots own no reference of their own, so a repeat costs no
    // touch of the object until flush().
    void forget();
    // A new reference to an object for `text`, whose buffer goes on for at least
    // ColumnBatch::kPadding bytes; `ascii` says no byte is from 0x80. Null with a Python error
    // set when the object cannot be made. References handed out for repeats are counted in the
    // object only by flush().
    PyObject* make(std::string_view text, bool ascii);
    // Adds the references handed out for repeats to their objects.
    void flush();
    // Called after each batch: decides whether the next one looks for repeats.
    void endBatch();

  private:
    // Slots a column starts with, and the most it grows to when repeats are common but the
    // values too many for the slots it has.
    static constexpr std::size_t kFirstSlots = 1024;
    static constexpr std::size_t kMostSlots = 65536;
    static constexpr std::size_t kLongestKept = 64;
    static constexpr std::uint32_t kBatchesBetweenLooks = 8;
    // A text kept with its first 16 bytes (zeros after its end) to compare without a call.
    struct Slot {
        PyObject* object = nullptr;
        std::uint32_t length = 0;
        std::uint32_t pending = 0;  // references handed out but not yet counted in the object
        std::uint64_t head[2] = {0, 0};
    };
    PyObject* create(std::string_view text, bool ascii) const;

    CellEncoding encoding_;
    bool looking_ = true;
    std::uint32_t batchesSkipped_ = 0;
    std::uint64_t lookups_ = 0;
    std::uint64_t hits_ = 0;
    std::vector<Slot> slots_ = std::vector<Slot>(kFirstSlots);
};

// Writes the objects of `batch`'s column `column` to `out[0]` to `out[batch.rows - 1]`, which
// must hold no reference yet. Throws pybind11::error_already_set.
void fillColumn(const ColumnBatch& batch, std::size_t column, CellObjects& objects, PyObject** out);

}  // namespace tallyscope::python
