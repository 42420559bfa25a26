// The 15 layouts built into the programs, read once from the embedded layouts/ files.
#pragma once

#include <string_view>
#include <vector>

#include "records/layout.h"

namespace tallyscope {

// The layout of layouts/NAME.layout; nullptr when there is none.
const Layout* findBuiltinLayout(std::string_view name);
// The same, for a name the program itself gives; throws std::out_of_range when there is none.
const Layout& BuiltinLayout(std::string_view name);
// The text of layouts/NAME.layout, as embedded; empty when there is none.
std::string_view builtinLayoutText(std::string_view name);
// Every built-in layout, by file name order.
std::vector<const Layout*> BuiltinLayouts();
// The text of layouts/catalogue.txt.
std::string_view builtinCatalogueText();

// The title tables by the names that the record formats give them.
inline const Layout& TitleTable559() {
    return BuiltinLayout("TitleTable559");
}
inline const Layout& TitleTable715() {
    return BuiltinLayout("TitleTable715");
}
inline const Layout& TitleTable863() {
    return BuiltinLayout("TitleTable863");
}
inline const Layout& TitleTable898() {
    return BuiltinLayout("TitleTable898");
}
inline const Layout& TitleTableHK() {
    return BuiltinLayout("TitleTableHK");
}
inline const Layout& TitleTableTandem() {
    return BuiltinLayout("TitleTableTandem");
}
inline const Layout& TitleTableMID() {
    return BuiltinLayout("TitleTableMID");
}
inline const Layout& TitleTableAMA() {
    return BuiltinLayout("TitleTableAMA");
}
inline const Layout& TitleTableCAMA() {
    return BuiltinLayout("TitleTableCAMA");
}
inline const Layout& TitleTableAMAText() {
    return BuiltinLayout("TitleTableAMAText");
}
inline const Layout& TitleTableCAMAText() {
    return BuiltinLayout("TitleTableCAMAText");
}
inline const Layout& TitleTableVELKOR() {
    return BuiltinLayout("TitleTableVELKOR");
}
inline const Layout& TitleTableGB() {
    return BuiltinLayout("TitleTableGB");
}
inline const Layout& TitleTable02ISDN() {
    return BuiltinLayout("TitleTable02ISDN");
}
inline const Layout& TitleTable02GB() {
    return BuiltinLayout("TitleTable02GB");
}

}  // namespace tallyscope
