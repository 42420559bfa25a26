/*
 * Builds the table of record file types from the built-in catalogue text on first use and appends
 * the types of layout files. A single CatalogueStore holds the entries together with the parsed
 * files and names that added entries point into. Built-in lines pass through readCatalogueLine()
 * and added files through addLayoutType(); both use frameFixed() for fixed-size records. An
 * entry's index equals its position in the table, and lookups go through the same store.
 */
#include "reader/catalogue.h"

#include <charconv>
#include <cstring>
#include <deque>

#include "reader/layout_file_reading.h"
#include "records/builtin_layouts.h"
#include "records/gb/gb_blocks.h"
#include "records/layout_file.h"

namespace tallyscope {
namespace {

constexpr std::string_view kCataloguePath = "layouts/catalogue.txt";
constexpr std::size_t kBuiltInEntries = 22;

struct BlockVariant {
    std::string_view name;
    // A function instead of a reference: the format is asked for only when a catalogue line names
    // the variant.
    const BlockFormat& (*format)();
};

const BlockFormat& velkorGb() {
    return VelkorGbBlocks();
}
const BlockFormat& zheJiang() {
    return ZheJiangBlocks();
}
const BlockFormat& shenZhen() {
    return ShenZhenBlocks();
}
const BlockFormat& isdn02() {
    return Isdn02Blocks();
}
const BlockFormat& comGb02() {
    return ComGb02Blocks();
}

constexpr BlockVariant kBlockVariants[] = {
    {"gb", velkorGb},   {"zhejiang", zheJiang}, {"shenzhen", shenZhen},
    {"02isdn", isdn02}, {"02gb", comGb02},
};

std::vector<std::string> trimmedTitles(const Layout& layout) {
    std::vector<std::string> titles;
    for (std::string_view title : layout.titles()) {
        titles.push_back(FillTitle(title));
    }
    return titles;
}

// Fixed-size records after a header; text records may lack the 2-byte line end at the end.
void frameFixed(CatalogueEntry& entry, const Layout& layout, std::uint32_t header, bool text) {
    entry.framing = Framing::Fixed;
    entry.headerSize = header;
    entry.recordSize = layout.recordSize();
    // A text record of 100 bytes needs only 98 for the last one to count. The subtraction is
    // unsigned, so a text layout must be longer than the line end.
    entry.neededSize = text ? layout.recordSize() - 2 : layout.recordSize();
    entry.layout = &layout;
}

// One line of layouts/catalogue.txt: index, entry text, layout, framing and its number or name.
CatalogueEntry readCatalogueLine(const std::vector<LayoutWord>& words, std::size_t index,
                                 const std::string& where) {
    // Throws on every call, so the code after a failed check can rely on what was checked, such as
    // the four words read below.
    auto fail = [&where](const std::string& message) { throw LayoutError(where + message); };
    if (words.size() < 4) {
        fail("a catalogue line needs its index, entry text, layout and framing");
    }
    // A word that is no number gives an empty result, which equals no index, so it fails here as
    // well. The written index must match the line's place among the entries.
    if (parseLayoutNumber(words[0].text, 0xFFFF) != index) {
        fail("expected entry " + std::to_string(index));
    }
    CatalogueEntry entry;
    entry.index = static_cast<int>(index);
    entry.text = words[1].text;
    entry.layoutName = words[2].text;
    const Layout* layout = findBuiltinLayout(entry.layoutName);
    if (!layout) {
        fail("no layout file layouts/" + std::string(entry.layoutName) + ".layout");
    }
    entry.layoutText = builtinLayoutText(entry.layoutName);
    entry.titles = trimmedTitles(*layout);
    const std::string_view framing = words[3].text;
    const std::string_view argument = words.size() > 4 ? words[4].text : std::string_view{};
    // "none" takes exactly four words and the other framings exactly five, so a missing or surplus
    // word is refused before the argument is used.
    if (words.size() != (framing == "none" ? 4u : 5u)) {
        fail("framing '" + std::string(framing) + "' takes " +
             (framing == "none" ? "nothing" : "one value"));
    }
    if (framing == "fixed" || framing == "text") {
        const auto header = parseLayoutNumber(argument, 0x7FFFFFFF);
        if (!header) {
            fail("header size '" + std::string(argument) + "' is not a number");
        }
        frameFixed(entry, *layout, *header, framing == "text");
    } else if (framing == "blocks") {
        const BlockVariant* variant = nullptr;
        for (const BlockVariant& v : kBlockVariants) {
            if (v.name == argument) {
                variant = &v;
            }
        }
        if (!variant) {
            fail("unknown block variant '" + std::string(argument) + "'");
        }
        // The block is the unit of size here, so a partial block at the end is not enough for
        // another one. `layout` stays null, and users of the titles look the layout up by its
        // name.
        entry.framing = Framing::Blocks;
        entry.recordSize = BlockFormat::kBlockSize;
        entry.neededSize = BlockFormat::kBlockSize;
        entry.blocks = &variant->format();
        entry.blockVariant = variant->name;
    } else if (framing != "none") {
        fail("unknown framing '" + std::string(framing) + "' (fixed, text, blocks or none)");
    }
    return entry;
}

// The entries, and what the added ones own.
struct CatalogueStore {
    std::vector<CatalogueEntry> entries;
    // Added entries hold pointers and views into these two. A deque leaves its elements in place
    // when it grows at the end; a vector would move them, and with them the characters of short
    // strings.
    std::deque<LayoutFile> addedFiles;
    std::deque<std::string> addedNames;

    CatalogueStore() {
        // Room for the built-in entries and all that may be added, so push_back() never
        // reallocates and references handed out stay good. The limit in addLayoutType() keeps to
        // this capacity.
        entries.reserve(kBuiltInEntries + kMaxAddedTypes);
        const std::string_view text = builtinCatalogueText();
        std::size_t line = 0;
        std::size_t begin = 0;
        while (begin < text.size()) {
            std::size_t end = text.find('\n', begin);
            // The last line may lack its line end; `begin` then moves past the text and the loop
            // stops.
            end = end == std::string_view::npos ? text.size() : end;
            ++line;
            const std::string where =
                std::string(kCataloguePath) + ":" + std::to_string(line) + ": ";
            const auto words = splitLayoutLine(text.substr(begin, end - begin), where);
            // A line without words adds no entry but was counted above, so the line numbers in
            // messages stay right.
            if (!words.empty()) {
                entries.push_back(readCatalogueLine(words, entries.size(), where));
            }
            begin = end + 1;
        }
        // The limit on added types is worked out from kBuiltInEntries, so the text must hold
        // exactly that many.
        if (entries.size() != kBuiltInEntries) {
            throw LayoutError(std::string(kCataloguePath) + ": " + std::to_string(entries.size()) +
                              " entries, not " + std::to_string(kBuiltInEntries));
        }
    }
};

CatalogueStore& store() {
    // Built on the first call, once even when threads race for it. If the constructor throws, the
    // next call tries again.
    static CatalogueStore catalogue;
    return catalogue;
}

// The file's name without its folder and extension.
std::string stemOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // Only the last extension goes: "a/b.tar.layout" gives "b.tar". A name whose only dot comes
    // first, such as ".layout", is kept whole.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name;
}

}  // namespace

const std::vector<CatalogueEntry>& Catalogue() {
    return store().entries;
}

const CatalogueEntry* findCatalogueEntry(std::string_view indexOrText) {
    int index = -1;
    const char* end = indexOrText.data() + indexOrText.size();
    auto parsed = std::from_chars(indexOrText.data(), end, index);
    // The whole string must be a number to count as an index: "7" is looked up by index, "7 x" by
    // entry text. An entry text that is itself such a number is therefore not found by its text.
    const bool isIndex = !indexOrText.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
    for (const CatalogueEntry& entry : Catalogue()) {
        if (isIndex ? entry.index == index : entry.text == indexOrText) {
            return &entry;
        }
    }
    return nullptr;
}

const CatalogueEntry& addLayoutFileType(const std::string& path) {
    return addLayoutType(path, readLayoutFileText(path));
}

const CatalogueEntry& addLayoutType(const std::string& path, std::string text) {
    CatalogueStore& catalogue = store();
    // This check and those below come before the first change to the store, so a refused file
    // leaves the catalogue as it was.
    if (catalogue.entries.size() >= kBuiltInEntries + kMaxAddedTypes) {
        throw LayoutError(path + ": more than " + std::to_string(kMaxAddedTypes) + " layout files");
    }
    const std::string name = stemOf(path);
    LayoutFile file = parseLayoutFile(name, path, std::move(text));
    const bool textRecords = file.framing == RecordFraming::Text;
    // With 2 bytes or fewer, neededSize would come out as 0 or wrap round.
    if (textRecords && file.layout.recordSize() <= 2) {
        throw LayoutError(path + ": a text record needs more bytes than its 2-byte line end");
    }
    std::string entryText = file.entry.value_or(name);
    for (char c : entryText) {
        // The cast matters where char is signed: bytes from 0x80 up, as in GBK text, would be
        // negative and count as control codes.
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            throw LayoutError(path + ": the entry text holds a control code");
        }
    }
    // The file and names move into the store first, and the entry then refers to the stored
    // objects; the locals end with this call. The names go in as a pair, entry text and then file
    // name, which the positions below rely on.
    catalogue.addedFiles.push_back(std::move(file));
    catalogue.addedNames.push_back(std::move(entryText));
    catalogue.addedNames.push_back(name);
    const LayoutFile& added = catalogue.addedFiles.back();

    CatalogueEntry entry;
    // The size before the push, so the first added type gets index 22.
    entry.index = static_cast<int>(catalogue.entries.size());
    entry.text = catalogue.addedNames[catalogue.addedNames.size() - 2];
    entry.layoutName = catalogue.addedNames.back();
    entry.layoutText = added.text;
    entry.titles = trimmedTitles(added.layout);
    entry.builtIn = false;
    frameFixed(entry, added.layout, added.header.value_or(0), textRecords);
    catalogue.entries.push_back(std::move(entry));
    return catalogue.entries.back();
}

std::string FillTitle(std::string_view title) {
    // Bytes from 0x80 up must not look negative, or the halves of GBK characters would be trimmed
    // as blanks.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!title.empty() && isTrimmed(title.front())) {
        title.remove_prefix(1);
    }
    while (!title.empty() && isTrimmed(title.back())) {
        title.remove_suffix(1);
    }
    return std::string(title);
}

}  // namespace tallyscope
