/*
 * Decides which columns can be ordered as numbers, by gathering the layouts an entry may decode
 * with and requiring a decimal decoding from each of them. One layout that shows the column
 * otherwise is enough to rule it out.
 */
#include "query/column_kinds.h"

namespace tallyscope {
namespace {

bool showsDecimal(Decoding decoding) {
    switch (decoding) {
        case Decoding::Decimal:
        case Decoding::SignedDecimal:
        case Decoding::Decimal32:
        case Decoding::Int64:
            return true;
        default:
            return false;
    }
}

std::vector<const Layout*> layoutsOf(const CatalogueEntry& entry) {
    if (entry.framing == Framing::Fixed && entry.layout) {
        return {entry.layout};
    }
    if (entry.framing == Framing::Blocks && entry.blocks) {
        return entry.blocks->layouts();
    }
    // No layouts means no decimal columns: isDecimalColumn tests for this, as its loop over an
    // empty list would otherwise end in true.
    return {};
}

}  // namespace

bool isDecimalColumn(const CatalogueEntry& entry, std::size_t column) {
    const std::vector<const Layout*> layouts = layoutsOf(entry);
    if (layouts.empty() || column >= entry.columnCount()) {
        return false;
    }
    for (const Layout* layout : layouts) {
        const auto fields = layout->fields();
        // Layouts may differ in length, so the bound is checked for each one before indexing.
        if (column >= fields.size() || !showsDecimal(fields[column].decoding)) {
            return false;
        }
    }
    return true;
}

std::vector<bool> decimalColumns(const CatalogueEntry& entry) {
    std::vector<bool> decimal(entry.columnCount());
    for (std::size_t c = 0; c < decimal.size(); ++c) {
        decimal[c] = isDecimalColumn(entry, c);
    }
    return decimal;
}

}  // namespace tallyscope
