// A libFuzzer target over layout files, which users write: any text either parses into a layout
// whose every field the decode loop can show inside its record, or gives one LayoutError with
// the path and a line. A layout that parses decodes any record to a full row.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "records/decodings.h"
#include "records/layout_file.h"

namespace {

using namespace tallyscope;

[[noreturn]] void broken(const std::string& what) {
    std::fprintf(stderr, "broken invariant: %s\n", what.c_str());
    std::abort();
}

void checkLayout(const LayoutFile& file, const std::uint8_t* data, std::size_t size) {
    const Layout& layout = file.layout;
    if (layout.columnCount() == 0 || layout.recordSize() == 0) {
        broken("an empty layout parsed");
    }
    for (const Field& field : layout.fields()) {
        if (!fieldProblem(field, layout.recordSize()).empty()) {
            broken("a field the decode loop cannot show parsed: " + std::string(field.title));
        }
    }
    // Records as long as the layout's, shorter and longer, of the input's own bytes, zeros and
    // ones: the sanitizers see every read.
    std::vector<std::uint8_t> record;
    for (std::size_t length :
         {std::size_t{layout.recordSize()}, std::size_t{layout.recordSize() / 2}, std::size_t{0},
          std::size_t{layout.recordSize()} + 3}) {
        for (int fill : {-1, 0x00, 0xFF}) {
            record.assign(length, static_cast<std::uint8_t>(fill));
            for (std::size_t i = 0; fill < 0 && i < length; ++i) {
                record[i] = size ? data[i % size] : 0;
            }
            for (bool networkOrder : {true, false}) {
                DecodeContext context;
                context.networkOrder = networkOrder;
                context.today = {2023, 6, 1};
                Row row;
                decodeRecord(layout, Bytes(record.data(), record.size()), context,
                             layout.columnCount(), row);
                if (row.cellCount() != layout.columnCount()) {
                    broken("a row without a cell per column");
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        checkLayout(parseLayoutFile("fuzz", "fuzz.layout", std::move(text)), data, size);
    } catch (const LayoutError& error) {
        const std::string message = error.what();
        if (message.rfind("fuzz.layout:", 0) != 0) {
            broken("a message without the path: " + message);
        }
    }
    return 0;
}
