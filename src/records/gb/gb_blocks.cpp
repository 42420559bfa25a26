#include "records/gb/gb_blocks.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "records/builtin_layouts.h"

namespace tallyscope {

GbBlockFormat::GbBlockFormat(std::initializer_list<GbKind> kinds) : kinds_(kinds) {
    slots_.fill(-1);
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
        const GbKind& k = kinds_[i];
        bool fits = k.area.size <= kLargestArea && k.length > 0;
        for (const AreaRun& run : k.runs) {
            fits = fits && run.recordOffset + run.size <= k.length &&
                   run.areaOffset + run.size <= k.area.size;
        }
        if (!fits) {
            throw std::logic_error("a GB record kind does not fit its record area");
        }
        lengths_[k.kind >> 4] = k.length;
        slots_[k.kind >> 4] = static_cast<std::int8_t>(i);
    }
}

const GbKind* GbBlockFormat::kindOf(std::uint8_t firstByte) const {
    const int slot = slots_[firstByte >> 4];
    return slot < 0 ? nullptr : &kinds_[static_cast<std::size_t>(slot)];
}

const GbKind* GbBlockFormat::layOut(Bytes record, std::span<std::uint8_t> area) const {
    const GbKind* k = record.empty() ? nullptr : kindOf(record[0]);
    if (!k || area.size() < k->area.size) {
        return nullptr;
    }
    // Cleared for every record: a row depends on its own record's bytes only.
    std::memset(area.data(), 0, k->area.size);
    for (const AreaRun& run : k->runs) {
        if (run.recordOffset >= record.size()) {
            continue;  // a record shorter than its kind lays out what it has
        }
        const std::size_t size = std::min<std::size_t>(run.size, record.size() - run.recordOffset);
        std::memcpy(area.data() + run.areaOffset, record.data() + run.recordOffset, size);
    }
    return k;
}

void GbBlockFormat::scanBlock(Bytes block, std::uint32_t blockNumber,
                              std::vector<BlockRecordRef>& out) const {
    if (block.size() <= kRecordsFrom || readU16Be(block.data() + 13) <= kRecordsFrom) {
        return;  // a block length of 20 or less: no records
    }
    // Beyond that the block length limits nothing: records run until the block ends or a kind
    // without a length is met. A record that would cross the block's end is ignored.
    const std::size_t end = block.size();
    std::size_t p = kRecordsFrom;
    while (p < end) {
        const std::uint8_t first = block[p];
        const std::size_t length = lengths_[first >> 4];
        if (length == 0 || p + length > end) {
            break;
        }
        out.push_back({blockNumber, static_cast<std::uint16_t>(p),
                       static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(first & 0xF0)});
        p += length;
    }
}

void GbBlockFormat::decode(Bytes record, const DecodeContext& context, std::size_t columns,
                           Row& row) const {
    std::array<std::uint8_t, kLargestArea> area;
    const GbKind* k = layOut(record, area);
    if (!k) {
        row.padTo(columns);
        return;
    }
    decodeRecord(*k->area.layout, Bytes(area.data(), k->area.size), context, columns, row);
}

void GbBlockFormat::decodeColumn(Bytes record, const DecodeContext& context, std::size_t column,
                                 CellText& out) const {
    std::array<std::uint8_t, kLargestArea> area;
    if (const GbKind* k = layOut(record, area)) {
        decodeField(*k->area.layout, column, Bytes(area.data(), k->area.size), context, out);
    }
}

void GbBlockFormat::decodeColumns(Bytes record, const DecodeContext& context,
                                  std::span<const std::uint32_t> columns, Row& row) const {
    std::array<std::uint8_t, kLargestArea> area;
    const GbKind* k = layOut(record, area);
    for (const std::uint32_t column : columns) {
        if (k) {
            decodeField(*k->area.layout, column, Bytes(area.data(), k->area.size), context,
                        row.out());
        }
        row.endCell();
    }
}

std::optional<LaidOutRecord> GbBlockFormat::layOutRecord(
    Bytes record, std::span<std::uint8_t, kAreaRoom> area) const {
    const GbKind* k = layOut(record, area);
    if (!k) {
        return LaidOutRecord{};
    }
    return LaidOutRecord{k->area.layout, Bytes(area.data(), k->area.size)};
}

bool GbBlockFormat::columnBytes(Bytes record, std::size_t column, std::uint32_t& offset,
                                std::uint32_t& size) const {
    const GbKind* k = record.empty() ? nullptr : kindOf(record[0]);
    if (!k) {
        return false;
    }
    const auto fields = k->area.layout->fields();
    if (column >= fields.size() || !(fields[column].kinds & kind(record[0] & 0xF0))) {
        return false;
    }
    const Field& field = fields[column];
    for (const AreaRun& run : k->runs) {
        if (run.size > 0 && field.offset >= run.areaOffset &&
            field.offset + field.size <= run.areaOffset + run.size) {
            offset = run.recordOffset + (field.offset - run.areaOffset);
            size = field.size;
            return true;
        }
    }
    return false;
}

std::vector<const Layout*> GbBlockFormat::layouts() const {
    std::vector<const Layout*> all;
    for (const GbKind& k : kinds_) {
        const Layout* layout = k.area.layout;
        if (std::find(all.begin(), all.end(), layout) == all.end()) {
            all.push_back(layout);
        }
    }
    return all;
}

namespace {

// The record areas GbRecord, Gb02Record and Gb02ComRecord are as large as their layouts' records.
RecordArea areaOf(const Layout& layout) {
    return {static_cast<std::uint16_t>(layout.recordSize()), &layout};
}
const RecordArea& gbRecord() {
    static const RecordArea area = areaOf(TitleTableGB());
    return area;
}
const RecordArea& gb02Record() {
    static const RecordArea area = areaOf(TitleTable02ISDN());
    return area;
}
const RecordArea& gb02ComRecord() {
    static const RecordArea area = areaOf(TitleTable02GB());
    return area;
}

// The record lies at the start of the area as it stands.
constexpr std::array<AreaRun, 2> whole(std::uint16_t length) {
    return {{{0, length, 0}, {}}};
}

// Record bytes before `at` stay in place; the rest go to area offset `to`.
constexpr std::array<AreaRun, 2> splitAt(std::uint16_t length, std::uint16_t at, std::uint16_t to) {
    return {{{0, at, 0}, {at, static_cast<std::uint16_t>(length - at), to}}};
}

}  // namespace

// A kind-0x30 record of the GB layouts leaves area bytes 59 to 69 zero; a GB kind-0x10 or
// kind-0x40 record puts its last four bytes at area offset 151.
const GbBlockFormat& VelkorGbBlocks() {
    static const GbBlockFormat format{
        {0x10, 78, gbRecord(), splitAt(78, 74, 151)},
        {0x30, 160, gbRecord(), splitAt(160, 59, 70)},
        {0x40, 106, gbRecord(), splitAt(106, 102, 151)},
    };
    return format;
}

const GbBlockFormat& ZheJiangBlocks() {
    static const GbBlockFormat format{
        {0x10, 160, gbRecord(), whole(160)},
        {0x30, 160, gbRecord(), splitAt(160, 59, 70)},
        {0x40, 160, gbRecord(), whole(160)},
        {0x80, 160, gbRecord(), whole(160)},
    };
    return format;
}

// Kind 0x30 is 106 bytes here but keeps the kind-0x30 split: its bytes 59 to 105 go to area 70
// to 116 and the area beyond stays zero.
const GbBlockFormat& ShenZhenBlocks() {
    static const GbBlockFormat format{
        {0x10, 106, gbRecord(), whole(106)},
        {0x30, 106, gbRecord(), splitAt(106, 59, 70)},
        {0x40, 106, gbRecord(), whole(106)},
        {0x80, 106, gbRecord(), whole(106)},
    };
    return format;
}

const GbBlockFormat& Isdn02Blocks() {
    static const GbBlockFormat format{
        {0x10, 78, gbRecord(), whole(78)},
        {0x30, 160, gbRecord(), splitAt(160, 59, 70)},
        {0x40, 150, gb02Record(), whole(150)},
    };
    return format;
}

// Kind 0x30 leaves area bytes 65 to 79 zero; kinds 0x10 and 0x40 put their tails at the party
// fields from area offset 171 and 170.
const GbBlockFormat& ComGb02Blocks() {
    static const GbBlockFormat format{
        {0x10, 118, gb02ComRecord(), splitAt(118, 84, 171)},
        {0x30, 206, gb02ComRecord(), splitAt(206, 65, 80)},
        {0x40, 150, gb02ComRecord(), splitAt(150, 115, 170)},
        {0x60, 119, gb02ComRecord(), whole(119)},
    };
    return format;
}

}  // namespace tallyscope
