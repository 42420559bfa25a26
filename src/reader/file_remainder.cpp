#include "reader/file_remainder.h"

#include "records/block_format.h"

namespace tallyscope {

std::uint64_t trailingBytes(const CatalogueEntry& entry, const IndexedFile& file) {
    switch (entry.framing) {
        case Framing::Fixed: {
            if (file.size <= entry.headerSize) {
                return file.size;
            }
            const std::uint64_t body = file.size - entry.headerSize;
            const std::uint64_t covered = file.rowCount * entry.recordSize;
            // A text record may lack its line end, so the last one can cover less than its size.
            return covered >= body ? 0 : body - covered;
        }
        case Framing::Blocks:
            return file.size % BlockFormat::kBlockSize;
        case Framing::None:
            break;
    }
    return file.size;
}

}  // namespace tallyscope
