// The 2048-byte block files: how records are found in a block and how each becomes a row.
#pragma once

#include <cstdint>
#include <vector>

#include "formatters/byte_order.h"
#include "records/decode_context.h"
#include "records/layout.h"
#include "records/row.h"

namespace tallyscope {

// Where one record of a block file lies: 8 bytes per record in the index.
struct BlockRecordRef {
    std::uint32_t block = 0;   // block number in the file
    std::uint16_t offset = 0;  // offset of the record in its block
    std::uint8_t length = 0;   // record length in bytes
    std::uint8_t kind = 0;     // high nibble of the first byte, as 0x10, 0x30, ...
};
static_assert(sizeof(BlockRecordRef) == 8);

class BlockFormat {
  public:
    static constexpr std::size_t kBlockSize = 2048;

    virtual ~BlockFormat() = default;
    // Appends the records that one whole block holds, in block order.
    virtual void scanBlock(Bytes block, std::uint32_t blockNumber,
                           std::vector<BlockRecordRef>& out) const = 0;
    // Decodes one record, given its own bytes as they stand in the block, into `columns` cells.
    virtual void decode(Bytes record, const DecodeContext& context, std::size_t columns,
                        Row& row) const = 0;
    // Appends the text that `decode` gives column `column`, decoding that field alone.
    virtual void decodeColumn(Bytes record, const DecodeContext& context, std::size_t column,
                              CellText& out) const = 0;
    // Every layout a record of this format may be decoded by.
    virtual std::vector<const Layout*> layouts() const = 0;
};

}  // namespace tallyscope
