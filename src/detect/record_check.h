// A framing and record report over every record of the opened files: records, bytes left over,
// block files' skipped blocks and why, and per column the values outside what the decoding
// expects, with the first examples.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reader/progress.h"
#include "reader/record_index.h"
#include "records/decode_context.h"

namespace tallyscope {

// A column of one record whose bytes are outside what its decoding expects.
struct FieldFault {
    std::size_t column = 0;
    std::uint16_t offset = 0;  // of the field in the record as decoded (a block record's area)
    std::uint16_t size = 0;
    std::string_view reason;
};

// The faults of one record as the entry decodes it; a block record is given as it stands in
// its block and checked in its area. `faults` is cleared first.
void findRecordFaults(const CatalogueEntry& entry, Bytes record, const DecodeContext& context,
                      std::vector<FieldFault>& faults);

struct CheckedRecord {
    std::size_t file = 0;      // in the index
    std::uint64_t number = 0;  // 1 for the file's first record
    std::uint64_t offset = 0;  // of the record in its file
    Bytes bytes;               // the record as it stands in the file
    Bytes decoded;             // what the layout reads: the record, or its area
    std::span<const FieldFault> faults;
};

// Why the records of a block file are fewer than its blocks could hold.
struct BlockSkips {
    std::uint64_t blocks = 0;
    std::uint64_t emptyBlocks = 0;        // BlockLength 20 or less, nothing but zeros after it
    std::uint64_t shortLength = 0;        // BlockLength 20 or less with record bytes after it
    std::uint64_t unknownKind = 0;        // records end at a kind without a length
    std::uint64_t crossing = 0;           // records end at one that would cross the block's end
    std::uint64_t firstUnknownKind = 0;   // the first such kind byte, as found
    std::uint64_t firstProblemBlock = 0;  // block number of the first of the three above
    // Blocks whose records are all read but end elsewhere than BlockLength says.
    std::uint64_t wrongLength = 0;
    std::uint64_t firstWrongLength = 0;  // its block number
    std::uint64_t firstWrongLengthSays = 0;
    std::uint64_t firstWrongLengthEnd = 0;  // where its records end
    bool hasProblem() const { return shortLength + unknownKind + crossing > 0; }
};

struct FileCheck {
    std::string path;
    std::uint64_t size = 0;
    std::uint64_t records = 0;
    std::uint64_t leftOver = 0;  // bytes after the last record or block that are not read
    bool lastLineShort = false;  // a text file whose last line lacks its line end
    bool blockFile = false;
    BlockSkips blocks;
};

// Walks every record of the index's files in file order, calling `visit` for each (its faults
// included). Throws FileOpenError, FileReadError when a file no longer holds what was indexed,
// Cancelled when `progress` asks to stop.
std::vector<FileCheck> checkRecords(const RecordIndex& index, const DecodeContext& context,
                                    const std::function<void(const CheckedRecord&)>& visit,
                                    Progress* progress = nullptr);

struct FaultExample {
    std::size_t file = 0;
    std::uint64_t record = 0;
    std::uint64_t offset = 0;  // of the record in its file
    std::string hex;           // the field's bytes, "31 75 0D"
    std::string_view reason;
};

struct ColumnFaults {
    std::size_t column = 0;
    std::uint64_t count = 0;
    std::vector<FaultExample> examples;  // the first ones
};

struct CheckReport {
    std::vector<FileCheck> files;
    std::vector<ColumnFaults> columns;  // columns with faults, in column order
    std::uint64_t records = 0;
    std::uint64_t flaggedRecords = 0;

    // Nothing is wrong: no fault, no byte left over, no block skipped with data in it.
    bool clean() const;
};

inline constexpr std::size_t kExamplesPerColumn = 3;

// The whole report over the index's files; `alsoVisit`, when given, sees every record too.
CheckReport checkIndex(const RecordIndex& index, const DecodeContext& context,
                       Progress* progress = nullptr,
                       const std::function<void(const CheckedRecord&)>& alsoVisit = {});

// "31 75 0D": bytes as upper-case hex pairs, separated by blanks when `spaced`.
std::string hexBytes(Bytes bytes, bool spaced);

}  // namespace tallyscope
