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
// a reference is far cheaper than a new object.
class CellObjects {
  public:
    explicit CellObjects(CellEncoding encoding) : encoding_(encoding) {}
    ~CellObjects() { clear(); }
    CellObjects(const CellObjects&) = delete;
    CellObjects& operator=(const CellObjects&) = delete;

    // A new reference to an object for `text`; `ascii` says no byte is from 0x80. Null with a
    // Python error set when the object cannot be made.
    PyObject* make(std::string_view text, bool ascii);
    // Drops the remembered objects, as when moving on to another column.
    void clear();

  private:
    static constexpr std::size_t kSlots = 1024;
    static constexpr std::size_t kLongestKept = 64;
    struct Slot {
        PyObject* object = nullptr;
        std::uint32_t length = 0;
    };
    PyObject* create(std::string_view text, bool ascii) const;

    CellEncoding encoding_;
    std::array<Slot, kSlots> slots_{};
};

// Writes the objects of `batch`'s column `column` to `out[0]` to `out[batch.rows - 1]`, which
// must hold no reference yet. Throws pybind11::error_already_set.
void fillColumn(const ColumnBatch& batch, std::size_t column, CellObjects& objects, PyObject** out);

}  // namespace tallyscope::python
