/*
 * Fills a column of a numpy object array with str or bytes objects, reusing one object for
 * repeated texts. fillColumn cuts the cells out of the batch and asks CellObjects for each; make
 * looks in a hash table with one candidate per slot. Repeats are only tallied in the slot, so
 * flush must run before anything else can drop references from the array. After each batch,
 * endBatch uses the hit rate to keep, enlarge or suspend the table.
 */
#include "module/python_cells.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstring>

namespace tallyscope::python {
namespace {

// memcpy because the text may start at any address, where a direct 64-bit read could be
// misaligned.
std::uint64_t load64(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// The low `bytes` bytes (0 to 8) of a little-endian word.
std::uint64_t lowBytes(std::uint64_t word, std::size_t bytes) {
    // Three bytes give the mask 0xFFFFFF. Eight need their own case, since shifting a 64-bit value
    // by 64 is undefined.
    return bytes >= 8 ? word : word & ((std::uint64_t{1} << (8 * bytes)) - 1);
}

// Reading the str data as plain bytes works because make keeps only ASCII text in UTF-8 mode.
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
    // A maximum character of 127 gives a str with one byte per character, so the text can be
    // copied in without decoding.
    PyObject* object = PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127);
    if (object) {
        std::memcpy(PyUnicode_DATA(object), text.data(), text.size());
    }
    return object;
}

PyObject* CellObjects::make(std::string_view text, bool ascii) {
    const std::size_t n = text.size();
    // Non-ASCII UTF-8 is never kept: its str does not store the UTF-8 bytes that a later
    // comparison would need.
    if (!looking_ || (encoding_ == CellEncoding::Utf8 && !ascii) || n > kLongestKept) {
        return create(text, ascii);
    }
    // The buffer is padded, so both words can be loaded whatever the length.
    const std::uint64_t head0 = lowBytes(load64(text.data()), n);
    // For 11 bytes, this holds the last 3 with zeros above them.
    const std::uint64_t head1 = n > 8 ? lowBytes(load64(text.data() + 8), n - 8) : 0;
    std::uint64_t hash = (head0 * 0x9E3779B97F4A7C15ULL) ^ (head1 * 0xC2B2AE3D27D4EB4FULL) ^ n;
    if (n > 16) {
        hash ^= load64(text.data() + n - 8) * 0x165667B19E3779F9ULL;
    }
    hash ^= hash >> 32;
    // The mask needs a power-of-two table; 1024 growing fourfold gives 4096, 16384 and 65536.
    Slot& slot = slots_[(hash ^ (hash >> 17)) & (slots_.size() - 1)];
    ++lookups_;
    // The hash only picks the slot. Length and head words settle texts up to 16 bytes; longer ones
    // also compare the rest.
    if (slot.object && slot.length == n && slot.head[0] == head0 && slot.head[1] == head1 &&
        (n <= 16 ||
         std::memcmp(objectText(slot.object, encoding_) + 16, text.data() + 16, n - 16) == 0)) {
        ++hits_;
        ++slot.pending;
        return slot.object;
    }
    PyObject* object = create(text, ascii);
    if (!object) {
        return nullptr;
    }
    // The tally must reach the old object before the slot lets go of it, or its count would stay
    // below the references in the array.
    if (slot.pending) {
        Py_SET_REFCNT(slot.object, Py_REFCNT(slot.object) + slot.pending);
    }
    slot.object = object;
    slot.length = static_cast<std::uint32_t>(n);
    slot.pending = 0;
    slot.head[0] = head0;
    slot.head[1] = head1;
    return object;
}

void CellObjects::flush() {
    for (Slot& slot : slots_) {
        if (slot.pending) {
            Py_SET_REFCNT(slot.object, Py_REFCNT(slot.object) + slot.pending);
            slot.pending = 0;
        }
    }
}

// Flushing comes first, while the slots still point at their objects. A null object alone makes a
// slot miss.
void CellObjects::forget() {
    flush();
    for (Slot& slot : slots_) {
        slot.object = nullptr;
    }
}

void CellObjects::endBatch() {
    if (looking_) {
        // A repeat saves making an object; a miss costs a little. A column that hardly repeats
        // stops looking; one that repeats often but misses often has more values than slots.
        const bool hardly = hits_ * 64 < lookups_;
        // With 16384 lookups, fewer than 256 hits stop the looking, fewer than 14336 enlarge the
        // table, and at full size fewer than 2048 stop it too.
        const bool missesMany = hits_ * 8 < lookups_ * 7;
        const bool full = slots_.size() == kMostSlots;
        if (hardly || (full && hits_ * 8 < lookups_)) {
            looking_ = false;
            batchesSkipped_ = 0;
            forget();
        } else if (missesMany && !full) {
            forget();
            slots_.assign(slots_.size() * 4, Slot{});
        }
    } else if (++batchesSkipped_ == kBatchesBetweenLooks) {
        looking_ = true;
    }
    lookups_ = 0;
    hits_ = 0;
}

void fillColumn(const ColumnBatch& batch, std::size_t column, CellObjects& objects,
                PyObject** out) {
    const ColumnBatch::Column& cells = batch.columns[column];
    const char* text = cells.text.data();
    // Ends are running offsets: 3, 3, 7 mean a 3-byte cell, an empty one and a 4-byte one.
    std::uint32_t begin = 0;
    for (std::size_t row = 0; row < batch.rows; ++row) {
        const std::uint32_t end = cells.ends[row];
        const std::string_view cell(text + begin, end - begin);
        begin = end;
        const bool ascii = cells.ascii || std::all_of(cell.begin(), cell.end(), [](char c) {
                               return static_cast<unsigned char>(c) < 0x80;
                           });
        PyObject* object = objects.make(cell, ascii);
        if (!object) {
            objects.flush();  // the cells filled so far hold their references
            throw pybind11::error_already_set();
        }
        out[row] = object;
    }
    // Must precede endBatch, so that the counts are right before the table changes.
    objects.flush();
    objects.endBatch();
}

}  // namespace tallyscope::python
