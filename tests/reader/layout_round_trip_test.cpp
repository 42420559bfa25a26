// Types that layout files add: the layout of every built-in fixed-size or text type, read back,
// frames and decodes files as that type does; the viewer's folder of layout files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <random>

#include "reader/layout_listing.h"
#include "reader/record_decoder.h"
#include "reader/record_index.h"
#include "reader/user_layouts.h"
#include "records/layout_file.h"
#include "samplegen/sample_writer.h"
#include "support/test_support.h"

namespace tallyscope {
namespace {

// Every row of the files as the entry frames and decodes them, cells joined.
std::vector<std::string> decodedRows(const CatalogueEntry& entry,
                                     const std::vector<std::string>& paths, bool networkOrder) {
    // Files are added in the order given, and rows are numbered through all of them, so a
    // difference in either file shows up in one list.
    RecordIndex index(entry);
    for (const std::string& path : paths) {
        index.addFile(path);
    }
    RecordDecoder decoder(index, test::context(networkOrder));
    std::vector<std::string> rows;
    Row row;
    for (std::uint64_t r = 0; r < index.rowCount(); ++r) {
        decoder.decodeRow(r, row);
        rows.emplace_back(row.joined(entry.columnCount()));
    }
    return rows;
}

TEST(LayoutRoundTrip, EveryFixedOrTextTypeDecodesAsItsEntry) {
    test::TempDir dir;
    std::mt19937 rng(7);
    std::size_t checked = 0;
    // Taken before the loop because added types join the same catalogue. Without the fixed bound
    // the loop would go on to the types it has just added.
    const std::size_t builtIn = Catalogue().size();
    for (std::size_t i = 0; i < builtIn; ++i) {
        // The reference is used again after addLayoutType, so an entry must stay in place when the
        // catalogue grows.
        const CatalogueEntry& entry = Catalogue()[i];
        if (entry.framing != Framing::Fixed) {
            continue;
        }
        const std::string name = "entry" + std::to_string(entry.index);
        // Writes the built-in entry out as layout text and reads it back as a new type, which must
        // then agree in sizes, titles and listing.
        const CatalogueEntry& added =
            addLayoutType(dir.file(name + ".layout"), layoutFileText(entry));
        EXPECT_EQ(added.text, entry.text);
        EXPECT_EQ(added.titles, entry.titles);
        EXPECT_EQ(added.headerSize, entry.headerSize);
        EXPECT_EQ(added.recordSize, entry.recordSize);
        EXPECT_EQ(added.neededSize, entry.neededSize);
        EXPECT_EQ(layoutCsv(added), layoutCsv(entry));

        // Plausible records, and random bytes that end in a part record.
        const std::string samples =
            dir.write(name + ".bill", samples::sampleFile(entry, 30, 5, test::context()));
        // A header, seven whole records and half a record. The half must not become a row.
        test::ByteVector noise(entry.headerSize + entry.recordSize * 7 + entry.recordSize / 2);
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(rng());
        }
        const std::string random = dir.write(name + ".random", noise);
        // Both byte orders are tried, since a layout could lose the byte order of a field and
        // still pass in one of them.
        for (bool networkOrder : {true, false}) {
            const auto expected = decodedRows(entry, {samples, random}, networkOrder);
            // 30 sample records and 7 random ones. This also keeps two empty lists from passing as
            // equal.
            EXPECT_EQ(expected.size(), 37u) << entry.index;
            EXPECT_EQ(decodedRows(added, {samples, random}, networkOrder), expected) << entry.index;
        }
        ++checked;
    }
    // Shows that the loop did not skip the types it is meant to cover. Adding or removing a
    // built-in fixed-size type changes this number.
    EXPECT_EQ(checked, 16u);
}

TEST(LayoutRoundTrip, BlockTypesCannotBeReadBack) {
    for (int index : {8, 11}) {
        try {
            addLayoutType("blocks.layout", layoutFileText(test::entry(index)));
            // Reached only if nothing was thrown. It does not end the test, so the second index is
            // still tried.
            ADD_FAILURE() << index;
        } catch (const LayoutError& error) {
            EXPECT_NE(std::string(error.what()).find("is for built-in types only"),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(UserLayoutFolder, AddsEveryLayoutFileByNameAndReportsTheBadOnes) {
    test::TempDir dir;
    // One field that fills the two-byte record exactly. The same field with length 3 in c.layout
    // runs past the end and is refused.
    const std::string layout = "record 2\n0 a 0 2 decimal\n";
    dir.write("b.layout", "entry \"Folder B\"\n" + layout);
    dir.write("a.layout", layout);
    dir.write(".a.layout.tmp1", layout);
    dir.write(".hidden.layout", layout);
    dir.write("notes.txt", layout);
    dir.write("c.layout", std::string("record 2\n0 a 0 3 decimal\n"));
    // A folder whose name ends like a layout file must be passed over without a message.
    ASSERT_EQ(::mkdir(dir.file("d.layout").c_str(), 0700), 0);

    const std::size_t before = Catalogue().size();
    const std::vector<std::string> messages = addLayoutFolderTypes(dir.path());
    // The catalogue is shared by the whole process and other tests may have added types, so counts
    // and positions are taken relative to the size before.
    ASSERT_EQ(Catalogue().size(), before + 2);
    // Added in order of file name, although b.layout was written first. Without an entry line the
    // type takes its text from the file name.
    EXPECT_EQ(Catalogue()[before].text, "a");
    EXPECT_EQ(Catalogue()[before + 1].text, "Folder B");
    // Exactly one message, with path and line. The hidden files, the text file and the folder are
    // passed over silently.
    EXPECT_EQ(messages, std::vector<std::string>{dir.file("c.layout") +
                                                 ":2: field ends at byte 3 but the record has 2"});
    // A folder that does not exist is the normal case of no user layouts, not an error.
    EXPECT_TRUE(addLayoutFolderTypes(dir.file("missing")).empty());
}

// Sets an environment variable for one scope.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        // A variable that was not set is removed again rather than left empty, since the two
        // states differ to a reader of the environment.
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the object. The tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserLayoutFolder, FollowsXdgConfigHome) {
    ScopedEnv home("HOME", "/home/someone");
    {
        // The inner scope ends before the next case, so this value is undone before the relative
        // one is set.
        ScopedEnv xdg("XDG_CONFIG_HOME", "/etc/xdg-test");
        EXPECT_EQ(userLayoutFolder(), "/etc/xdg-test/tallyscope/layouts");
    }
    // A relative path is not used, and the folder falls back to .config under HOME.
    ScopedEnv relative("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(userLayoutFolder(), "/home/someone/.config/tallyscope/layouts");
}

}  // namespace
}  // namespace tallyscope
