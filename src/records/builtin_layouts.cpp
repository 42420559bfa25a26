/*
 * Parses the embedded layouts together on first use and then serves lookups by name from that one
 * table. readBuiltinLayouts() does the work, builtins() keeps its result, and the public layout
 * functions search or list it. The layouts they point to belong to the table, so callers must not
 * free them.
 */
#include "records/builtin_layouts.h"

#include <stdexcept>
#include <string>

#include "records/compiled_layout.h"
#include "records/embedded_layouts.h"
#include "records/layout_file.h"

namespace tallyscope {
namespace {

constexpr std::string_view kExtension = ".layout";

struct BuiltinLayoutFile {
    std::string_view name;
    std::string_view text;
    LayoutFile file;
};

// A built-in file that does not parse fails the tests and the sample step of the build, so no
// user meets it.
std::vector<BuiltinLayoutFile> readBuiltinLayouts() {
    std::vector<BuiltinLayoutFile> layouts;
    for (const EmbeddedLayoutFile& embedded : EmbeddedLayoutFiles()) {
        // The embedded list holds other files too, such as catalogue.txt, which must not reach the
        // layout parser.
        if (!embedded.name.ends_with(kExtension)) {
            continue;
        }
        const std::string_view name =
            embedded.name.substr(0, embedded.name.size() - kExtension.size());
        layouts.push_back(
            {name, embedded.text,
             parseLayoutFile(std::string(name), "layouts/" + std::string(embedded.name),
                             std::string(embedded.text))});
        // The build compiled the same files; a table that no longer matches keeps the loop.
        for (const CompiledLayout& compiled : CompiledLayouts()) {
            if (compiled.name == name) {
                layouts.back().file.layout.useCompiled(compiled);
            }
        }
    }
    return layouts;
}

// The static is filled once, even when threads race for it, and is const afterwards. Layout
// pointers taken from it therefore stay valid until the program ends; a vector that could still
// grow would break them.
const std::vector<BuiltinLayoutFile>& builtins() {
    static const std::vector<BuiltinLayoutFile> layouts = readBuiltinLayouts();
    return layouts;
}

// Names are compared exactly, without the extension: "TitleTableHK", not "TitleTableHK.layout".
const BuiltinLayoutFile* findFile(std::string_view name) {
    for (const BuiltinLayoutFile& file : builtins()) {
        if (file.name == name) {
            return &file;
        }
    }
    return nullptr;
}

}  // namespace

const Layout* findBuiltinLayout(std::string_view name) {
    const BuiltinLayoutFile* file = findFile(name);
    return file ? &file->file.layout : nullptr;
}

const Layout& BuiltinLayout(std::string_view name) {
    const Layout* layout = findBuiltinLayout(name);
    if (!layout) {
        throw std::out_of_range("no built-in layout " + std::string(name));
    }
    return *layout;
}

std::string_view builtinLayoutText(std::string_view name) {
    const BuiltinLayoutFile* file = findFile(name);
    return file ? file->text : std::string_view{};
}

std::vector<const Layout*> BuiltinLayouts() {
    std::vector<const Layout*> layouts;
    for (const BuiltinLayoutFile& file : builtins()) {
        layouts.push_back(&file.file.layout);
    }
    return layouts;
}

// Searches the embedded list itself, so it does not set off the parsing of the layouts.
std::string_view builtinCatalogueText() {
    for (const EmbeddedLayoutFile& embedded : EmbeddedLayoutFiles()) {
        if (embedded.name == "catalogue.txt") {
            return embedded.text;
        }
    }
    return {};
}

}  // namespace tallyscope
