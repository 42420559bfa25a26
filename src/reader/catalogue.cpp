#include "reader/catalogue.h"

#include <charconv>

#include "records/gb/gb_blocks.h"
#include "records/gb/layout_02comgb.h"
#include "records/gb/layout_02isdn.h"
#include "records/gb/layout_gb.h"
#include "records/gb/layout_velkor.h"
#include "records/operator/layout_ama.h"
#include "records/operator/layout_ama_text.h"
#include "records/operator/layout_mid.h"
#include "records/softswitch/layout_559.h"
#include "records/softswitch/layout_715.h"
#include "records/softswitch/layout_863.h"
#include "records/softswitch/layout_898.h"
#include "records/softswitch/layout_hk.h"
#include "records/softswitch/layout_tandem.h"

namespace tallyscope {
namespace {

std::vector<std::string> trimmedTitles(const Layout& layout) {
    std::vector<std::string> titles;
    for (std::string_view title : layout.titles()) {
        titles.push_back(FillTitle(title));
    }
    return titles;
}

CatalogueEntry fixedEntry(int index, std::string_view text, const Layout& layout,
                          std::uint32_t header, std::uint32_t record, std::uint32_t needed = 0) {
    CatalogueEntry entry;
    entry.index = index;
    entry.text = text;
    entry.titles = trimmedTitles(layout);
    entry.framing = Framing::Fixed;
    entry.headerSize = header;
    entry.recordSize = record;
    entry.neededSize = needed ? needed : record;
    entry.layout = &layout;
    return entry;
}

// An entry whose files are read in 2048-byte blocks by `blocks`.
CatalogueEntry blockEntry(int index, std::string_view text, const Layout& titles,
                          const BlockFormat& blocks) {
    CatalogueEntry entry;
    entry.index = index;
    entry.text = text;
    entry.titles = trimmedTitles(titles);
    entry.framing = Framing::Blocks;
    entry.recordSize = BlockFormat::kBlockSize;
    entry.neededSize = BlockFormat::kBlockSize;
    entry.blocks = &blocks;
    return entry;
}

// An entry whose files are opened but never read.
CatalogueEntry unreadEntry(int index, std::string_view text, const Layout& titles) {
    CatalogueEntry entry;
    entry.index = index;
    entry.text = text;
    entry.titles = trimmedTitles(titles);
    return entry;
}

std::vector<CatalogueEntry> buildCatalogue() {
    std::vector<CatalogueEntry> entries;
    entries.push_back(fixedEntry(0, "HALVEX CX1 V2.0.0.4 SC", TitleTable559(), 64, 559));
    entries.push_back(fixedEntry(1, "HALVEX CX1 V2.0.0.4 SUN", TitleTable559(), 0, 559));
    entries.push_back(fixedEntry(2, "HALVEX CX1 V2.0.0.5 SC", TitleTable715(), 64, 715));
    entries.push_back(fixedEntry(3, "HALVEX CX1 V2.0.0.5 SUN", TitleTable559(), 0, 559));
    entries.push_back(fixedEntry(4, "HALVEX CX1 V2.0.1 SC", TitleTable715(), 64, 715));
    entries.push_back(fixedEntry(5, "HALVEX CX1 V2.0.1 SUN", TitleTable559(), 0, 559));
    entries.push_back(fixedEntry(6, "HALVEX CX1 HK", TitleTableHK(), 128, 128));
    entries.push_back(fixedEntry(7, "VELKOR ", TitleTableVELKOR(), 123, 123));
    entries.push_back(blockEntry(8, "VELKOR GB", TitleTableGB(), VelkorGbBlocks()));
    entries.push_back(blockEntry(9, "VELKOR GB -ZheJiang", TitleTableGB(), ZheJiangBlocks()));
    entries.push_back(blockEntry(10, "VELKOR GB -ShenZhen", TitleTableGB(), ShenZhenBlocks()));
    // No ShangHai block layout is known: its files are opened and nothing is read.
    entries.push_back(unreadEntry(11, "VELKOR GB -ShangHai", TitleTableGB()));
    entries.push_back(fixedEntry(12, "HALVEX CX1 -TOLVANE - MID", TitleTableMID(), 0, 762));
    entries.push_back(fixedEntry(13, "HALVEX CX1 -TOLVANE - AMA", TitleTableAMA(), 105, 64));
    entries.push_back(fixedEntry(14, "HALVEX CX1 -TOLVANE - CAMA", TitleTableCAMA(), 105, 44));
    // Text lines: the last one may lack its 2-byte line end.
    entries.push_back(
        fixedEntry(15, "HALVEX CX1 -TOLVANE - AMA_TXT", TitleTableAMAText(), 0, 286, 284));
    entries.push_back(
        fixedEntry(16, "HALVEX CX1 -TOLVANE - CAMA_TXT", TitleTableCAMAText(), 0, 259, 257));
    entries.push_back(blockEntry(17, "HALVEX 02ISDN", TitleTable02ISDN(), Isdn02Blocks()));
    entries.push_back(fixedEntry(18, "HALVEX CX1 V2.0.1.03R2 SC863", TitleTable863(), 64, 863));
    entries.push_back(blockEntry(19, "HALVEX CX1 02GB", TitleTable02GB(), ComGb02Blocks()));
    entries.push_back(fixedEntry(20, "TM bill's format of Norvane", TitleTableTandem(), 278, 278));
    entries.push_back(fixedEntry(21, "HALVEX CX1 V2.0.1.03R2 SC898", TitleTable898(), 64, 898));
    return entries;
}

}  // namespace

const std::vector<CatalogueEntry>& Catalogue() {
    static const std::vector<CatalogueEntry> catalogue = buildCatalogue();
    return catalogue;
}

const CatalogueEntry* findCatalogueEntry(std::string_view indexOrText) {
    int index = -1;
    const char* end = indexOrText.data() + indexOrText.size();
    auto parsed = std::from_chars(indexOrText.data(), end, index);
    const bool isIndex = !indexOrText.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
    for (const CatalogueEntry& entry : Catalogue()) {
        if (isIndex ? entry.index == index : entry.text == indexOrText) {
            return &entry;
        }
    }
    return nullptr;
}

std::string FillTitle(std::string_view title) {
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
