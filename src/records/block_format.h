// The 2048-byte block files: how records are found in a block and how each becomes a row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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

// A record as the table that decodes it sees it.
struct LaidOutRecord {
    const Layout* layout = nullptr;  // nullptr: a kind the format shows no field of
    Bytes bytes;
};

class BlockFormat {
  public:
    static constexpr std::size_t kBlockSize = 2048;
    // The room layOutRecord() may use.
    static constexpr std::size_t kAreaRoom = 256;

    virtual ~BlockFormat() = default;
    // Appends the records that one whole block holds, in block order.
    virtual void scanBlock(Bytes block, std::uint32_t blockNumber,
                           std::vector<BlockRecordRef>& out) const = 0;
    // Decodes one record, given its own bytes as they stand in the block, into `columns` cells.
    virtual void decode(Bytes record, const DecodeContext& context, std::size_t columns,
                        Row& row) const = 0;
    // Appends the text that `decode` gives column `column`; formats that can decode one field
    // alone do so.
    virtual void decodeColumn(Bytes record, const DecodeContext& context, std::size_t column,
                              CellText& out) const {
        Row row;
        decode(record, context, column + 1, row);
        out.append(row.cell(column));
    }
    // Appends one cell to `row` for each of `columns`, the text decodeColumn gives it; formats
    // that lay a record out before decoding do so once for all of them.
    virtual void decodeColumns(Bytes record, const DecodeContext& context,
                               std::span<const std::uint32_t> columns, Row& row) const {
        for (const std::uint32_t column : columns) {
            decodeColumn(record, context, column, row.out());
            row.endCell();
        }
    }
    // For formats that lay a record's bytes out before a table decodes them: lays the record
    // out into `area` as decode() does, so that single fields can be read from their bytes
    // with decodeField() or as they stand. nullopt for a format that decodes records another
    // way.
    virtual std::optional<LaidOutRecord> layOutRecord(
        Bytes record, std::span<std::uint8_t, kAreaRoom> area) const {
        (void)record;
        (void)area;
        return std::nullopt;
    }
    // Every layout a record of this format may be decoded by; none when it says nothing.
    virtual std::vector<const Layout*> layouts() const { return {}; }
    // Where the bytes of column `column` lie in the record itself; false when they are not one
    // piece of it (the column is not shown for the record's kind, or its bytes are filled in
    // by the framing) or the format does not say.
    virtual bool columnBytes(Bytes record, std::size_t column, std::uint32_t& offset,
                             std::uint32_t& size) const {
        (void)record;
        (void)column;
        (void)offset;
        (void)size;
        return false;
    }
};

}  // namespace tallyscope
