/*
 * Describes a catalogue entry as text, either as a layout file or as a CSV table of its columns.
 * layoutFileText() returns an added type's own text and, for a built-in one, writes the entry and
 * framing lines ahead of the layout's text. layoutCsv() writes a row for each field of the layout
 * that titleLayoutOf() finds, and the small helpers format single cells.
 */
#include "reader/layout_listing.h"

#include <bit>

#include "formatters/text_append.h"
#include "records/builtin_layouts.h"
#include "records/decodings.h"

namespace tallyscope {
namespace {

std::string hex(std::uint32_t value) {
    std::string text = "0x";
    // Two, four or eight digits, by size: 0x30, 0x0100, 0x00010000.
    appendHexDigits(text, value, value > 0xFFFF ? 8 : value > 0xFF ? 4 : 2);
    return text;
}

// "0x10 0x30", or "not 0x30" when that is shorter; empty for every kind.
std::string kindsText(KindSet kinds) {
    if (kinds == kAllKinds) {
        return {};
    }
    // Bit n stands for the kind n << 4, so bits 1 and 3 give "0x10 0x30". With nine or more of the
    // 16 bits set, the kinds left out make the shorter list.
    const bool negated = std::popcount(kinds) > 8;
    const KindSet listed = negated ? static_cast<KindSet>(~kinds) : kinds;
    std::string text = negated ? "not" : "";
    for (unsigned nibble = 0; nibble < 16; ++nibble) {
        if (listed & (1u << nibble)) {
            text += (text.empty() ? "" : " ") + hex(nibble << 4);
        }
    }
    return text;
}

std::string orderText(Order order) {
    switch (order) {
        case Order::Little:
            return "little";
        case Order::Big:
            return "big";
        case Order::Switch:
            // Leaves the cell empty, as neither fixed order applies.
            break;
    }
    return {};
}

// Titles hold no quote; one with a comma is quoted.
std::string csvCell(const std::string& text) {
    return text.find(',') == std::string::npos ? text : "\"" + text + "\"";
}

}  // namespace

const Layout& titleLayoutOf(const CatalogueEntry& entry) {
    // Null for block and unread types, whose layout is found by name. Added types always have it
    // set, so the lookup is left to built-in names.
    if (entry.layout) {
        return *entry.layout;
    }
    return BuiltinLayout(entry.layoutName);
}

std::string layoutFileText(const CatalogueEntry& entry) {
    if (!entry.builtIn) {
        return std::string(entry.layoutText);
    }
    std::string text = "# Entry " + std::to_string(entry.index) +
                       " of the catalogue, then layouts/" + std::string(entry.layoutName) +
                       ".layout.\n";
    text += "entry \"" + std::string(entry.text) + "\"\n";
    switch (entry.framing) {
        case Framing::Fixed:
            text += "header " + std::to_string(entry.headerSize) + "\n";
            // Framing has no value of its own for text records; a neededSize below recordSize, as
            // frameFixed() sets it, is what marks them.
            if (entry.neededSize < entry.recordSize) {
                text += "framing text\n";
            }
            break;
        case Framing::Blocks:
            text += "# Files of this type are 2048-byte blocks of the '" +
                    std::string(entry.blockVariant) +
                    "' variant, which a layout file cannot give.\nframing blocks\n";
            break;
        case Framing::None:
            text += "# Files of this type are opened and nothing is read.\nframing none\n";
            break;
    }
    text += "\n";
    text += entry.layoutText;
    return text;
}

std::string layoutCsv(const CatalogueEntry& entry) {
    std::string csv = "column,title,offset,size,decoding,order,shift,mask,width,kinds\r\n";
    const auto fields = titleLayoutOf(entry).fields();
    for (std::size_t c = 0; c < fields.size(); ++c) {
        const Field& f = fields[c];
        // The cells must follow the order of the heading above. Values that change nothing stay
        // empty: a shift of 0, a mask with all bits set, and all kinds; so does a width of 0.
        csv += std::to_string(c) + "," + csvCell(FillTitle(f.title)) + "," +
               std::to_string(f.offset) + "," + std::to_string(f.size) + "," +
               std::string(decodingName(f.decoding)) + "," + orderText(f.order) + "," +
               (f.shift ? std::to_string(f.shift) : "") + "," +
               (f.mask != 0xFFFFFFFF ? hex(f.mask) : "") + "," +
               (f.digits ? std::to_string(f.digits) : "") + "," + kindsText(f.kinds) + "\r\n";
    }
    return csv;
}

}  // namespace tallyscope
