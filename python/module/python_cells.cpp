#include "module/python_cells.h"

#include <pybind11/pybind11.h>

#include <cstring>

namespace tallyscope::python {
namespace {

std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t load32(const char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A cheap hash of a short text from at most four loads (first and last bytes overlap when the
// text is short), good enough to spread a column's values over the slots.
std::uint64_t quickHash(std::string_view text) {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
        a = load64(p);
        b = load64(p + n - 8);
        if (n > 16) {
            a ^= load64(p + n / 2 - 4) * 0x9E3779B97F4A7C15ULL;
        }
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        a = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[n / 2]) << 8 |
            static_cast<unsigned char>(p[n - 1]) << 16;
    }
    std::uint64_t h = (a ^ (b * 0xC2B2AE3D27D4EB4FULL) ^ n) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
}

const char* objectText(PyObject* object, CellEncoding encoding) {
    return encoding == CellEncoding::Gbk ? PyBytes_AS_STRING(object)
                                         : static_cast<const char*>(PyUnicode_DATA(object));
}

}  // namespace

PyObject* CellObjects::create(std::string_view text, bool ascii) const {
    if (encoding_ == CellEncoding::Gbk) {
        return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
    }
    if (!ascii) {
        return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "strict");
    }
    PyObject* object = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (object) {
        std::memcpy(PyUnicode_DATA(object), text.data(), text.size());
    }
    return object;
}

PyObject* CellObjects::make(std::string_view text, bool ascii) {
    if ((encoding_ == CellEncoding::Utf8 && !ascii) || text.size() > kLongestKept) {
        return create(text, ascii);
    }
    Slot& slot = slots_[quickHash(text) & (kSlots - 1)];
    if (slot.object && slot.length == text.size() &&
        std::memcmp(objectText(slot.object, encoding_), text.data(), text.size()) == 0) {
        Py_INCREF(slot.object);
        return slot.object;
    }
    PyObject* object = create(text, ascii);
    if (!object) {
        return nullptr;
    }
    Py_XDECREF(slot.object);
    Py_INCREF(object);
    slot.object = object;
    slot.length = static_cast<std::uint32_t>(text.size());
    return object;
}

void CellObjects::clear() {
    for (Slot& slot : slots_) {
        Py_CLEAR(slot.object);
    }
}

void fillColumn(const ColumnBatch& batch, std::size_t column, CellObjects& objects,
                PyObject** out) {
    const ColumnBatch::Column& cells = batch.columns[column];
    const std::string_view text(cells.text);
    std::uint32_t begin = 0;
    for (std::size_t row = 0; row < batch.rows; ++row) {
        const std::uint32_t end = cells.ends[row];
        const std::string_view cell = text.substr(begin, end - begin);
        begin = end;
        bool ascii = cells.ascii;
        if (!ascii) {
            ascii = true;
            for (char c : cell) {
                ascii = ascii && static_cast<unsigned char>(c) < 0x80;
            }
        }
        PyObject* object = objects.make(cell, ascii);
        if (!object) {
            throw pybind11::error_already_set();
        }
        out[row] = object;
    }
}

}  // namespace tallyscope::python
