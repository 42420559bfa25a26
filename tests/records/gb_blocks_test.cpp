// GB block files: kind lengths per variant, framing edges through the reader, and how each kind
// is laid into its record area.
#include "records/gb/gb_blocks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <tuple>
#include <vector>

#include "reader/open_commands.h"
#include "reader/record_decoder.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

using test::ByteVector;
using test::TempDir;

// A file is cut into blocks of this size, and a shorter rest at its end gives no records.
constexpr std::size_t kBlock = BlockFormat::kBlockSize;

// A record of `length` bytes: the kind byte, then byte i holding i (mod 256) so that its place in
// the area shows where it came from.
ByteVector markedRecord(int kind, std::size_t length) {
    // Callers pass a length of at least 1, since byte 0 is overwritten with the kind. The longest
    // record built here has 206 bytes, so no marker value repeats.
    ByteVector record(length);
    for (std::size_t i = 0; i < length; ++i) {
        record[i] = static_cast<std::uint8_t>(i);
    }
    record[0] = static_cast<std::uint8_t>(kind);
    return record;
}

// A record of `length` bytes, zero but for its kind byte.
ByteVector kindRecord(int kind, std::size_t length) {
    ByteVector record(length, 0);
    record[0] = static_cast<std::uint8_t>(kind);
    return record;
}

// One 2048-byte block: the block length at offsets 13 and 14, the records from offset 20.
ByteVector block(int blockLength, const std::vector<ByteVector>& records) {
    // Bytes not covered by a record stay zero. Kind 0x00 is unknown to the formats tested here, so
    // the zeros after the last record also end the block's records.
    ByteVector bytes(kBlock, 0);
    // The high byte comes first: 2048 is stored as 8 and then 0.
    bytes[13] = static_cast<std::uint8_t>(blockLength >> 8);
    bytes[14] = static_cast<std::uint8_t>(blockLength);
    std::size_t p = GbBlockFormat::kRecordsFrom;
    for (const ByteVector& record : records) {
        // The copy is not bounded, so the records of one block may take up at most 2048 - 20 =
        // 2028 bytes.
        std::copy(record.begin(), record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(p));
        p += record.size();
    }
    return bytes;
}

ByteVector concat(std::initializer_list<ByteVector> parts) {
    ByteVector all;
    for (const ByteVector& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

ByteVector repeat(const ByteVector& record, std::size_t times) {
    ByteVector all;
    for (std::size_t i = 0; i < times; ++i) {
        all.insert(all.end(), record.begin(), record.end());
    }
    return all;
}

// Every row of the file, decoded as the converter streams it.
std::vector<Row> decodeFile(const CatalogueEntry& entry, const std::string& path) {
    // The index is used without a check, so callers must pass a path that opens under this entry.
    OpenResult opened = openFile(entry, path);
    std::vector<Row> rows;
    RowStream stream(*opened.index, test::context());
    Row row;
    while (stream.next(row)) {
        // The row is copied because the next turn of the loop fills the same object again.
        rows.push_back(row);
    }
    return rows;
}

// One row of the table of kinds: a catalogue entry, the block format it must use, and the record
// length for each of the 16 high nibbles.
struct VariantLengths {
    int entry;
    const GbBlockFormat& format;
    std::array<int, 16> lengths;  // by high nibble; 0: the kind ends the block's records
};

TEST(GbBlocks, LengthOfEachKindPerVariant) {
    // Nibbles not listed are zero by aggregate initialisation. In the first row nibble 1 has 78
    // bytes, 3 has 160, 4 has 106, and 5 to 15 have no length.
    const VariantLengths cases[] = {
        {8, VelkorGbBlocks(), {0, 78, 0, 160, 106}},
        {9, ZheJiangBlocks(), {0, 160, 0, 160, 160, 0, 0, 0, 160}},
        {10, ShenZhenBlocks(), {0, 106, 0, 106, 106, 0, 0, 0, 106}},
        {17, Isdn02Blocks(), {0, 78, 0, 160, 150}},
        {19, ComGb02Blocks(), {0, 118, 0, 206, 150, 0, 119}},
    };
    for (const VariantLengths& c : cases) {
        // Compares addresses: the entry must point at this very format object, not at an equal
        // one.
        EXPECT_EQ(test::entry(c.entry).blocks, &c.format) << "entry " << c.entry;
        for (int nibble = 0; nibble < 16; ++nibble) {
            // The low nibble does not take part in the kind.
            for (int low : {0x0, 0xA, 0xF}) {
                // Nibble 3 with low part 0xA gives 0x3A, which must find the same kind as 0x30.
                const GbKind* k = c.format.kindOf(static_cast<std::uint8_t>(nibble << 4 | low));
                EXPECT_EQ(k ? k->length : 0, c.lengths[nibble])
                    << "entry " << c.entry << " kind " << nibble;
                if (k) {
                    // The stored kind has its low nibble cleared, whichever byte was looked up.
                    EXPECT_EQ(k->kind, nibble << 4);
                }
            }
        }
    }
}

TEST(GbBlocks, CatalogueEntries) {
    struct EntryCase {
        int index;
        const char* text;
        std::size_t columns;
    };
    for (const EntryCase& c :
         {EntryCase{8, "VELKOR GB", 40}, EntryCase{9, "VELKOR GB -ZheJiang", 40},
          EntryCase{10, "VELKOR GB -ShenZhen", 40}, EntryCase{17, "HALVEX 02ISDN", 34},
          EntryCase{19, "HALVEX CX1 02GB", 44}}) {
        const CatalogueEntry& e = test::entry(c.index);
        EXPECT_EQ(e.text, c.text);
        EXPECT_EQ(e.framing, Framing::Blocks);
        EXPECT_EQ(e.columnCount(), c.columns) << c.text;
        EXPECT_EQ(e.titles.front(), "PartType");
    }
    // With 34 and 44 columns, indexes 33 and 43 are the last titles, so these two lines pin the
    // end of each title list.
    EXPECT_EQ(test::entry(17).titles[33], "reserved2");
    EXPECT_EQ(test::entry(19).titles[43], "reserved3");
    EXPECT_EQ(test::entry(11).framing, Framing::None);  // ShangHai still reads nothing
}

// A whole file image and the record references that the reader must find in it, in file order.
struct FramingCase {
    const char* name;
    int entry;
    ByteVector file;
    std::vector<BlockRecordRef> expected;
};

// {block, offset, length, kind} per record, comparable and printable.
using RefTuple = std::tuple<std::uint32_t, int, int, int>;
std::vector<RefTuple> tuples(const std::vector<BlockRecordRef>& refs) {
    std::vector<RefTuple> out;
    for (const BlockRecordRef& r : refs) {
        out.emplace_back(r.block, r.offset, r.length, r.kind);
    }
    return out;
}

// References to `count` equal records packed from offset 20. With length 78 and count 26 the last
// one starts at 20 + 25 * 78 = 1970 and ends at 2048. The length is narrowed to one byte, so it
// must not exceed 255.
std::vector<BlockRecordRef> refsEvery(std::uint32_t blockNumber, std::uint16_t length,
                                      std::uint8_t kind, std::size_t count) {
    std::vector<BlockRecordRef> refs;
    for (std::size_t i = 0; i < count; ++i) {
        refs.push_back({blockNumber, static_cast<std::uint16_t>(20 + i * length),
                        static_cast<std::uint8_t>(length), kind});
    }
    return refs;
}

// Opens each file image through the reader and compares the references it collects. Two things end
// a block's records: a kind without a length, and a record that would run past the block. The
// block length in the header decides just whether the block is read at all, which takes a value
// above 20.
TEST(GbBlocks, FramingEdgesThroughTheReader) {
    const ByteVector r10 = kindRecord(0x10, 78);
    const ByteVector r30 = kindRecord(0x30, 160);
    const ByteVector r40 = kindRecord(0x40, 106);
    // The stated length of 100 is far below the real end of the records, 20 + 78 + 160 + 106 =
    // 364, yet all three are expected.
    const ByteVector threeRecords = block(100, {r10, r30, r40});
    const std::vector<BlockRecordRef> threeRefs = {
        {0, 20, 78, 0x10}, {0, 98, 160, 0x30}, {0, 258, 106, 0x40}};
    // In the case with three blocks the middle one holds no records but still counts, so the
    // references jump from block 0 to block 2. The 1000 bytes after them are no whole block and
    // are dropped, though they begin with a known kind.
    std::vector<FramingCase> cases = {
        {"empty file", 8, {}, {}},
        {"shorter than a block", 8, ByteVector(threeRecords.begin(), threeRecords.end() - 1), {}},
        {"block length 20 holds no records", 8, block(20, {r10, r30}), {}},
        {"block length 0 holds no records", 8, block(0, {r10}), {}},
        {"block length 21 is read to its end",
         8,
         block(21, {r10, r30}),
         {{0, 20, 78, 0x10}, {0, 98, 160, 0x30}}},
        {"the block length limits nothing beyond 20", 8, threeRecords, threeRefs},
        {"block length 0xFFFF", 8, block(0xFFFF, {r40}), {{0, 20, 106, 0x40}}},
        {"an unknown kind mid-block ends its records",
         8,
         block(2048, {r10, kindRecord(0x20, 160), r30}),
         {{0, 20, 78, 0x10}}},
        {"kind 0x00 after a record", 8, block(2048, {r10}), {{0, 20, 78, 0x10}}},
        {"kind 0x80 is unknown to the GB variant", 8, block(2048, {kindRecord(0x80, 160)}), {}},
        {"kind 0x80 is known to ZheJiang",
         9,
         block(2048, {kindRecord(0x80, 160)}),
         {{0, 20, 160, 0x80}}},
        {"26 records end exactly at 2048", 8, block(2048, {repeat(r10, 26)}),
         refsEvery(0, 78, 0x10, 26)},
        {"02GB records end exactly at 2048", 19,
         block(2048, {kindRecord(0x30, 206), repeat(kindRecord(0x10, 118), 4),
                      repeat(kindRecord(0x40, 150), 9)}),
         [] {
             // The first record ends at 20 + 206 = 226, where the four of 118 bytes begin. Those
             // end at 226 + 472 = 698, and nine of 150 bytes then reach 2048 exactly.
             std::vector<BlockRecordRef> refs = {{0, 20, 206, 0x30}};
             for (int i = 0; i < 4; ++i) {
                 refs.push_back({0, static_cast<std::uint16_t>(226 + i * 118), 118, 0x10});
             }
             for (int i = 0; i < 9; ++i) {
                 refs.push_back({0, static_cast<std::uint16_t>(698 + i * 150), 150, 0x40});
             }
             return refs;
         }()},
        // Twelve 160-byte records fill offsets 20 to 1939; the 108 bytes left cannot hold one more.
        {"a record crossing the block's end is ignored", 9,
         block(2048, {repeat(kindRecord(0x10, 160), 12), ByteVector(108, 0x10)}),
         refsEvery(0, 160, 0x10, 12)},
        {"three blocks and a tail",
         8,
         concat({threeRecords, block(20, {r10}), block(2048, {r40, r10}), ByteVector(1000, 0x10)}),
         {{0, 20, 78, 0x10},
          {0, 98, 160, 0x30},
          {0, 258, 106, 0x40},
          {2, 20, 106, 0x40},
          {2, 126, 78, 0x10}}},
    };
    for (const FramingCase& c : cases) {
        TempDir dir;
        const std::string path = dir.write("bill", c.file);
        const OpenResult opened = openFile(test::entry(c.entry), path);
        // An index must exist even for an empty file or one without a full block. Such files have
        // zero rows and are not reported as errors.
        ASSERT_TRUE(opened.index) << c.name;
        EXPECT_FALSE(opened.error) << c.name;
        ASSERT_EQ(opened.index->files().size(), 1u) << c.name;
        EXPECT_EQ(tuples(opened.index->files()[0].blockRecords), tuples(c.expected)) << c.name;
        EXPECT_EQ(opened.index->rowCount(), c.expected.size()) << c.name;
    }
}

// Says where each byte of a kind's record goes in its area. Area bytes outside the runs have no
// source in the record and must read as zero.
struct AreaCase {
    const char* name;
    const GbBlockFormat& format;
    int kind;
    std::size_t length;
    std::size_t areaSize;
    std::vector<AreaRun> runs;  // {record offset, size, area offset}
};

// The fields after a gap sit at different places in records of different kinds, and the runs bring
// them to common area offsets. For GB 0x30, record bytes 0 to 58 stay in place and 59 to 159 move
// to 70 to 170, which leaves area bytes 59 to 69 without a source.
TEST(GbBlocks, EachKindIsLaidIntoItsArea) {
    const std::vector<AreaCase> cases = {
        {"GB 0x10", VelkorGbBlocks(), 0x10, 78, 171, {{0, 74, 0}, {74, 4, 151}}},
        {"GB 0x30", VelkorGbBlocks(), 0x30, 160, 171, {{0, 59, 0}, {59, 101, 70}}},
        {"GB 0x40", VelkorGbBlocks(), 0x40, 106, 171, {{0, 102, 0}, {102, 4, 151}}},
        {"ZheJiang 0x10", ZheJiangBlocks(), 0x10, 160, 171, {{0, 160, 0}}},
        {"ZheJiang 0x30", ZheJiangBlocks(), 0x30, 160, 171, {{0, 59, 0}, {59, 101, 70}}},
        {"ZheJiang 0x40", ZheJiangBlocks(), 0x40, 160, 171, {{0, 160, 0}}},
        {"ZheJiang 0x80", ZheJiangBlocks(), 0x80, 160, 171, {{0, 160, 0}}},
        {"ShenZhen 0x10", ShenZhenBlocks(), 0x10, 106, 171, {{0, 106, 0}}},
        {"ShenZhen 0x30", ShenZhenBlocks(), 0x30, 106, 171, {{0, 59, 0}, {59, 47, 70}}},
        {"ShenZhen 0x40", ShenZhenBlocks(), 0x40, 106, 171, {{0, 106, 0}}},
        {"ShenZhen 0x80", ShenZhenBlocks(), 0x80, 106, 171, {{0, 106, 0}}},
        {"02ISDN 0x10", Isdn02Blocks(), 0x10, 78, 171, {{0, 78, 0}}},
        {"02ISDN 0x30", Isdn02Blocks(), 0x30, 160, 171, {{0, 59, 0}, {59, 101, 70}}},
        {"02ISDN 0x40", Isdn02Blocks(), 0x40, 150, 150, {{0, 150, 0}}},
        {"02GB 0x10", ComGb02Blocks(), 0x10, 118, 221, {{0, 84, 0}, {84, 34, 171}}},
        {"02GB 0x30", ComGb02Blocks(), 0x30, 206, 221, {{0, 65, 0}, {65, 141, 80}}},
        {"02GB 0x40", ComGb02Blocks(), 0x40, 150, 221, {{0, 115, 0}, {115, 35, 170}}},
        {"02GB 0x60", ComGb02Blocks(), 0x60, 119, 221, {{0, 119, 0}}},
    };
    for (const AreaCase& c : cases) {
        const ByteVector record = markedRecord(c.kind, c.length);
        // Sized for the largest area of any variant, so one buffer type serves all the formats.
        std::array<std::uint8_t, GbBlockFormat::kLargestArea> area;
        area.fill(0xAA);  // what an earlier record might have left
        const GbKind* k = c.format.layOut(Bytes(record.data(), record.size()), area);
        ASSERT_TRUE(k) << c.name;
        // The size belongs to the kind, not to the variant: 02ISDN has 150 bytes for kind 0x40 and
        // 171 for its other two. Checked with ASSERT because the loops below rely on it.
        ASSERT_EQ(k->area.size, c.areaSize) << c.name;
        // Starts as zeros, so a gap that still holds the 0xAA filler fails the comparison. Holding
        // `int` makes a failure print numbers instead of characters.
        std::vector<int> expected(c.areaSize, 0);
        for (const AreaRun& run : c.runs) {
            for (std::size_t i = 0; i < run.size; ++i) {
                expected[run.areaOffset + i] = record[run.recordOffset + i];
            }
        }
        for (std::size_t a = 0; a < c.areaSize; ++a) {
            EXPECT_EQ(int{area[a]}, expected[a]) << c.name << ", area byte " << a;
        }
    }
}

// An unknown kind and an empty record, which has no kind byte to read, both give null. The
// caller's area is then left as it was, so its contents must not be used.
TEST(GbBlocks, KindWithoutLengthIsNotLaidOut) {
    std::array<std::uint8_t, GbBlockFormat::kLargestArea> area;
    area.fill(0xAA);
    const ByteVector record = kindRecord(0x20, 100);
    EXPECT_EQ(VelkorGbBlocks().layOut(Bytes(record.data(), record.size()), area), nullptr);
    EXPECT_EQ(VelkorGbBlocks().layOut(Bytes(), area), nullptr);
    EXPECT_EQ(area[0], 0xAA);

    Row row;
    // Decoding the same record still yields the requested 40 cells, so a row of unknown kind keeps
    // the table's shape, with its first cell empty.
    VelkorGbBlocks().decode(Bytes(record.data(), record.size()), test::context(), 40, row);
    EXPECT_EQ(row.cellCount(), 40u);
    EXPECT_EQ(row.cell(0), "");
}

TEST(GbBlocks, RecordShorterThanItsKindLaysOutWhatItHas) {
    // Not produced by the framing, but decode must stay inside the bytes it is given.
    const ByteVector record = markedRecord(0x30, 70);
    std::array<std::uint8_t, GbBlockFormat::kLargestArea> area;
    area.fill(0xAA);
    // Record bytes 59 to 69 land on area bytes 70 to 80. The other 90 bytes of that run are absent
    // from the record, so area bytes 81 to 170 must be zero.
    ASSERT_TRUE(VelkorGbBlocks().layOut(Bytes(record.data(), record.size()), area));
    EXPECT_EQ(area[58], 58);
    EXPECT_EQ(area[70], 59);
    EXPECT_EQ(area[80], 69);
    EXPECT_EQ(area[81], 0);
    EXPECT_EQ(area[170], 0);
}

// The framing once cleared its record areas per block, or (02ISDN) partly per file, so a row
// showed bytes of earlier records. Every row now depends on its own record's bytes only.
TEST(GbBlocksMended, AreaIsClearedBeforeEveryRecord) {
    struct Case {
        const char* name;
        int entry;
        ByteVector earlier;  // the record before, in the same block
        ByteVector record;
        std::size_t column;
        const char* expected;
    };
    // A kind-0x10 record puts its byte 59 at area byte 59, which a kind-0x30 record leaves
    // uncovered. A leftover would show as 7 in column 16 of the second row.
    ByteVector gb10 = kindRecord(0x10, 78);
    gb10[59] = 7;  // LinkProp of the kind-0x10 record: area byte 59
    ByteVector isdn10 = kindRecord(0x10, 78);
    isdn10[59] = 9;
    ByteVector com40 = kindRecord(0x40, 150);
    for (std::size_t i = 115; i < 150; ++i) {
        // A kind-0x60 record covers area bytes 0 to 118, so these bytes all lie beyond its own
        // data. The value is not zero, so that a leftover changes the cells compared.
        com40[i] = 0x99;  // area bytes 170 to 204
    }
    // Has to outlive `cases`, whose `expected` members point into this string.
    const std::string zeros28(28, '0');
    const std::vector<Case> cases = {
        {"GB 0x30 after 0x10: LinkProp", 8, gb10, kindRecord(0x30, 160), 16, "0"},
        {"02ISDN 0x30 after 0x10: LinkProp", 17, isdn10, kindRecord(0x30, 160), 16, "0"},
        {"02GB 0x60 after 0x40: bCusProp", 19, com40, kindRecord(0x60, 119), 37, "0"},
        {"02GB 0x60 after 0x40: bPreTpProp", 19, com40, kindRecord(0x60, 119), 38, "0"},
        {"02GB 0x60 after 0x40: sdnPreTpNo", 19, com40, kindRecord(0x60, 119), 39, zeros28.c_str()},
        {"02GB 0x60 after 0x40: bUniProp", 19, com40, kindRecord(0x60, 119), 40, "0"},
        {"02GB 0x60 after 0x40: sdnUniNo", 19, com40, kindRecord(0x60, 119), 41, zeros28.c_str()},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("bill", block(2048, {c.earlier, c.record}));
        const std::vector<Row> rows = decodeFile(test::entry(c.entry), path);
        // ASSERT stops here if the count is wrong, since the lines below index the second row.
        ASSERT_EQ(rows.size(), 2u) << c.name;
        EXPECT_EQ(rows[1].cell(c.column), c.expected) << c.name;
        // The same record alone in its block gives the same row.
        const std::string alone = dir.write("alone", block(2048, {c.record}));
        const std::vector<Row> single = decodeFile(test::entry(c.entry), alone);
        ASSERT_EQ(single.size(), 1u) << c.name;
        // Comparing all columns also catches leftovers in cells that the table does not list.
        for (std::size_t col = 0; col < test::entry(c.entry).columnCount(); ++col) {
            EXPECT_EQ(rows[1].cell(col), single[0].cell(col)) << c.name << ", column " << col;
        }
    }
}

TEST(GbBlocksMended, IsdnTailIsNotCarriedAcrossBlocks) {
    // A kind-0x30 record fills GbRecord bytes 150 to 170; a later kind-0x10 record in another
    // block must not see them.
    ByteVector r30 = kindRecord(0x30, 160);
    for (std::size_t i = 59; i < 160; ++i) {
        r30[i] = 0x11;
    }
    ByteVector r10 = kindRecord(0x10, 78);
    std::array<std::uint8_t, GbBlockFormat::kLargestArea> area;
    // The one buffer is passed to both calls without clearing in between, so the second call has
    // to do the clearing itself.
    area.fill(0);
    Isdn02Blocks().layOut(Bytes(r30.data(), r30.size()), area);
    // Makes sure there is something to carry over: area byte 151 comes from record byte 59 + (151
    // - 70) = 140, which was set to 0x11.
    EXPECT_EQ(area[151], 0x11);
    Isdn02Blocks().layOut(Bytes(r10.data(), r10.size()), area);
    // The kind-0x10 record fills area bytes 0 to 77, so everything from 78 up must have been
    // cleared.
    for (std::size_t a = 78; a < 171; ++a) {
        EXPECT_EQ(area[a], 0) << "area byte " << a;
    }
}

TEST(GbBlocksMended, ShenZhenKind30ReadsOnlyItsOwnBytes) {
    // The 106-byte record once took the next 54 bytes of the block as well.
    ByteVector r30 = markedRecord(0x30, 106);
    const ByteVector next(106, 0x55);  // kind 0x50 is unknown: it ends the block's records
    ByteVector next10(106, 0x55);
    // A known kind makes this a record of its own, with a body of 0x55. Any byte of it read into
    // the record before would show as something other than zero.
    next10[0] = 0x10;

    std::array<std::uint8_t, GbBlockFormat::kLargestArea> area;
    area.fill(0xAA);
    ShenZhenBlocks().layOut(Bytes(r30.data(), r30.size()), area);
    // Record bytes 59 to 105 land on area bytes 70 to 116. A 160-byte record would go on to 170,
    // and those last 54 bytes must be zero here.
    for (std::size_t a = 117; a < 171; ++a) {
        EXPECT_EQ(area[a], 0) << "area byte " << a;
    }
    // The last byte of the record, at the last area byte it reaches: 70 + (105 - 59) = 116.
    EXPECT_EQ(area[116], 105);

    TempDir dir;
    const std::string path = dir.write("bill", block(2048, {kindRecord(0x30, 106), next10}));
    const std::vector<Row> rows = decodeFile(test::entry(10), path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cell(0), "0x30");
    // This cell and the next two come from area bytes beyond 116, which a 106-byte record cannot
    // fill, so they must show zeros and not the neighbour's 0x55.
    EXPECT_EQ(rows[0].cell(32), "0000");                                      // typeOfTraffic, 124
    EXPECT_EQ(rows[0].cell(36), "0000000000000000000000000000000000000000");  // 131 to 150
    EXPECT_EQ(rows[0].cell(37), "0");                                         // Failflag, 151
    EXPECT_EQ(rows[1].cell(0), "0x10");

    // A kind-0x30 record that ends the block has nothing after it to read.
    const std::string last =
        dir.write("last", block(2048, {repeat(kindRecord(0x10, 106), 18), kindRecord(0x30, 106)}));
    const std::vector<Row> lastRows = decodeFile(test::entry(10), last);
    // The 18 records before it take 1908 bytes, so the last one runs from 1928 to 2034. Reading
    // 160 bytes from there would pass the block's end at 2048, yet the row must still be found.
    ASSERT_EQ(lastRows.size(), 19u);
    EXPECT_EQ(lastRows[18].cell(0), "0x30");
}

TEST(GbBlocks, RowsDecodedOnDemandMatchTheStream) {
    // The viewer decodes any row alone, in any order; it must see what the stream sees.
    TempDir dir;
    const std::string path =
        dir.write("bill", concat({block(2048, {markedRecord(0x10, 78), markedRecord(0x30, 160),
                                               markedRecord(0x40, 106), markedRecord(0x30, 160)}),
                                  block(2048, {markedRecord(0x40, 106), markedRecord(0x10, 78)})}));
    const CatalogueEntry& entry = test::entry(8);
    const std::vector<Row> streamed = decodeFile(entry, path);
    // Four records in the first block and two in the second.
    ASSERT_EQ(streamed.size(), 6u);
    // The file is opened a second time, so the decoder works on an index that no stream has used.
    OpenResult opened = openFile(entry, path);
    RecordDecoder decoder(*opened.index, test::context());
    // The order jumps back and forth between the blocks (rows 0 to 3 are in the first, 4 and 5 in
    // the second) and between kinds, so anything a decoder kept from its previous row would show
    // as a difference.
    for (std::uint64_t r : {5u, 3u, 0u, 4u, 1u, 2u}) {
        Row row;
        ASSERT_TRUE(decoder.decodeRow(r, row));
        for (std::size_t col = 0; col < entry.columnCount(); ++col) {
            EXPECT_EQ(row.cell(col), streamed[r].cell(col)) << "row " << r << ", column " << col;
        }
    }
}

// In this variant kind 0x40 is decoded by other rules than 0x10 and 0x30, but its rows share one
// set of 34 titles. The same column can therefore hold a different field, or stay empty, depending
// on the kind of the record.
TEST(GbBlocks, IsdnMixesBothDecodersInFileOrder) {
    ByteVector r30 = kindRecord(0x30, 160);
    ByteVector r40 = kindRecord(0x40, 150);
    ByteVector r10 = kindRecord(0x10, 78);
    test::put(r30, 91, {0x07});  // area 102: GB TransProp, shown under the title "bCusProp"
    // A kind-0x40 record is laid out unshifted, so byte 115 is also area byte 115. Column 28 thus
    // comes from area byte 102 in one row and 115 in the other.
    test::put(r40, 115, {0x05});
    // Read as a signed 32-bit number with the high byte first, 0xFFFFFFFE is -2.
    test::put(r40, 1, {0xFF, 0xFF, 0xFF, 0xFE});
    TempDir dir;
    const std::string path = dir.write("bill", block(2048, {r30, r40, r10}));
    const std::vector<Row> rows = decodeFile(test::entry(17), path);
    ASSERT_EQ(rows.size(), 3u);
    // The column count must not depend on which decoder made the row.
    for (const Row& row : rows) {
        EXPECT_EQ(row.cellCount(), 34u);
    }
    EXPECT_EQ(rows[0].cell(0), "0x30");
    EXPECT_EQ(rows[0].cell(28), "7");
    EXPECT_EQ(rows[0].cell(33), "0000");  // GB chargeRateModulator under "reserved2"
    EXPECT_EQ(rows[0].cell(18), "");      // fee: not for kind 0x30
    EXPECT_EQ(rows[1].cell(0), "0x40");
    EXPECT_EQ(rows[1].cell(1), "-2");
    EXPECT_EQ(rows[1].cell(5), "0000000000000000000000000000");  // 14-byte called number
    EXPECT_EQ(rows[1].cell(28), "5");                            // bCusProp, byte 115
    EXPECT_EQ(rows[1].cell(33), "");                             // reserved2 is never written
    EXPECT_EQ(rows[2].cell(0), "0x10");
    EXPECT_EQ(rows[2].cell(18), "00000000");
    // The cleared area holds zeros here, and zeros would decode to text such as "0". Empty cells
    // therefore show that the kind decides which columns are filled, not the bytes.
    for (std::size_t col = 19; col < 34; ++col) {
        EXPECT_EQ(rows[2].cell(col), "") << "column " << col;
    }
}

}  // namespace
}  // namespace tallyscope
