// A masked export on many threads (each with its own masker and read-ahead) against the same
// masking on one thread, row by row.
#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "export/index_row_source.h"
#include "export/masked_rows.h"
#include "export/parallel_export.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

Masking numbersMasking(const CatalogueEntry& entry) {
    std::vector<MaskRule> rules;
    for (std::string_view ruleText :
         {"@calling=ff1", "@called=hmac", "@dialled=drop", "wSSID=keep:1"}) {
        rules.push_back(std::get<MaskRule>(parseMaskRule(ruleText)));
    }
    Masking masking;
    masking.plan = std::get<MaskPlan>(planMask(rules, maskColumns(entry), entry.text));
    masking.key.emplace(std::vector<std::uint8_t>(32, 0x5a));
    return masking;
}

TEST(MaskedExport, ManyThreadsWriteWhatOneMasks) {
    test::TempDir dir;
    const CatalogueEntry& entry = test::entry(0);
    RecordIndex index(entry);
    int seed = 3;
    for (std::size_t records : {41, 0, 200, 7}) {
        index.addFile(
            dir.write("f" + std::to_string(seed), samples::sampleFile(entry, records, seed)));
        ++seed;
    }
    const Masking masking = numbersMasking(entry);
    for (const ExportFormat format : {ExportFormat::Csv, ExportFormat::Jsonl}) {
        IndexRowSource all(index, test::context(), nullptr);
        MaskedRows masked(all, masking);
        StringOutput one;
        exportGrid(format, entry.titles, masked, one, "t");

        IndexExport job;
        job.options.format = format;
        job.documentTitle = "t";
        job.threads = 4;
        job.rangeBytes = 4096;  // many ranges, so that read-ahead meets every range's end
        job.masking = &masking;
        StringOutput many;
        exportIndex(index, test::context(), entry.titles, many, job);
        EXPECT_TRUE(many.text() == one.text());

        IndexRowSource plain(index, test::context(), nullptr);
        StringOutput unmasked;
        exportGrid(format, entry.titles, plain, unmasked, "t");
        EXPECT_NE(unmasked.text(), one.text());
        // Masking changes cells only: as many lines either way.
        EXPECT_EQ(std::count(unmasked.text().begin(), unmasked.text().end(), '\n'),
                  std::count(one.text().begin(), one.text().end(), '\n'));
    }
}

// JSON Lines names each row's own file and record, though rows are read ahead of the writer.
TEST(MaskedExport, OriginsStayWithTheirRows) {
    test::TempDir dir;
    const CatalogueEntry& entry = test::entry(0);
    RecordIndex index(entry);
    index.addFile(dir.write("a", samples::sampleFile(entry, 20, 1)));
    index.addFile(dir.write("b", samples::sampleFile(entry, 3, 2)));
    const Masking masking = numbersMasking(entry);
    IndexRowSource all(index, test::context(), nullptr);
    MaskedRows masked(all, masking);
    Row row;
    std::uint64_t rows = 0;
    while (masked.next(row)) {
        const RecordOrigin origin = masked.origin();
        const bool first = rows < 20;
        EXPECT_EQ(origin.file, dir.file(first ? "a" : "b"));
        EXPECT_EQ(origin.number, first ? rows + 1 : rows - 19);
        ++rows;
    }
    EXPECT_EQ(rows, 23u);
}

}  // namespace
}  // namespace tallyscope
