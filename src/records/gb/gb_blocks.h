// The 2048-byte block files of GB records, in five variants: which kinds a block holds, how long
// each kind is, and where its bytes lie in the record area that its table decodes.
#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <vector>

#include "records/block_format.h"
#include "records/layout.h"

namespace tallyscope {

// Record bytes [recordOffset, recordOffset + size) go to the area from areaOffset on.
struct AreaRun {
    std::uint16_t recordOffset = 0;
    std::uint16_t size = 0;
    std::uint16_t areaOffset = 0;
};

// A fixed-size record area and the table that decodes it.
struct RecordArea {
    std::uint16_t size = 0;
    const Layout* layout = nullptr;
};

// How one record kind of a variant is found and laid out.
struct GbKind {
    std::uint8_t kind = 0;    // high nibble of the record's first byte: 0x10, 0x30, ...
    std::uint8_t length = 0;  // bytes of the record in its block
    RecordArea area;
    std::array<AreaRun, 2> runs{};  // a run of size 0 is unused
};

class GbBlockFormat final : public BlockFormat {
  public:
    static constexpr std::size_t kLargestArea = 221;
    static constexpr std::size_t kRecordsFrom = 20;  // offset of the first record in a block
    static_assert(kLargestArea <= kAreaRoom);

    explicit GbBlockFormat(std::initializer_list<GbKind> kinds);

    // The kind of a record by its first byte; nullptr for a kind without a length.
    const GbKind* kindOf(std::uint8_t firstByte) const;
    std::span<const GbKind> kinds() const { return kinds_; }

    // Clears the kind's area and lays the record's bytes into it; nothing but the record's own
    // bytes reaches the area. Returns nullptr, leaving the area alone, for a kind without a
    // length or an area smaller than the kind's (kLargestArea bytes always suffice).
    const GbKind* layOut(Bytes record, std::span<std::uint8_t> area) const;

    void scanBlock(Bytes block, std::uint32_t blockNumber,
                   std::vector<BlockRecordRef>& out) const override;
    void decode(Bytes record, const DecodeContext& context, std::size_t columns,
                Row& row) const override;
    void decodeColumn(Bytes record, const DecodeContext& context, std::size_t column,
                      CellText& out) const override;
    void decodeColumns(Bytes record, const DecodeContext& context,
                       std::span<const std::uint32_t> columns, Row& row) const override;
    std::optional<LaidOutRecord> layOutRecord(
        Bytes record, std::span<std::uint8_t, kAreaRoom> area) const override;
    std::vector<const Layout*> layouts() const override;
    bool columnBytes(Bytes record, std::size_t column, std::uint32_t& offset,
                     std::uint32_t& size) const override;

  private:
    std::vector<GbKind> kinds_;
    std::array<std::uint8_t, 16> lengths_{};  // by high nibble; 0 for a kind without a length
    std::array<std::int8_t, 16> slots_{};     // by high nibble: position in kinds_, or -1
};

// "VELKOR GB": kinds 0x10, 0x30, 0x40 of 78, 160 and 106 bytes.
const GbBlockFormat& VelkorGbBlocks();
// "VELKOR GB -ZheJiang": kinds 0x10, 0x30, 0x40, 0x80, all 160 bytes.
const GbBlockFormat& ZheJiangBlocks();
// "VELKOR GB -ShenZhen": kinds 0x10, 0x30, 0x40, 0x80, all 106 bytes.
const GbBlockFormat& ShenZhenBlocks();
// "HALVEX 02ISDN": GB kinds 0x10 and 0x30, ISDN kind 0x40.
const GbBlockFormat& Isdn02Blocks();
// "HALVEX CX1 02GB": kinds 0x10, 0x30, 0x40, 0x60 into Gb02ComRecord.
const GbBlockFormat& ComGb02Blocks();

}  // namespace tallyscope
