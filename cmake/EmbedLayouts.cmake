# Writes OUTPUT, a C++ source that holds every file of LAYOUT_DIR (*.layout and catalogue.txt)
# as text, so the programs carry their built-in layouts and never look for them on disk.
# Run as: cmake -DLAYOUT_DIR=... -DOUTPUT=... -P EmbedLayouts.cmake
file(GLOB layout_files RELATIVE ${LAYOUT_DIR} ${LAYOUT_DIR}/*.layout)
list(SORT layout_files)
list(APPEND layout_files catalogue.txt)
set(delimiter "layout")
set(body "")
set(entries "")
set(count 0)
foreach(name IN LISTS layout_files)
  file(READ ${LAYOUT_DIR}/${name} text)
  string(FIND "${text}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the text that ends the embedded string")
  endif()
  string(APPEND body "constexpr char kFile${count}[] = R\"${delimiter}(${text})${delimiter}\";\n")
  string(APPEND entries "    {\"${name}\", {kFile${count}, sizeof kFile${count} - 1}},\n")
  math(EXPR count "${count} + 1")
endforeach()
set(source "// Generated from layouts/ by cmake/EmbedLayouts.cmake; edit the layout files instead.
#include \"records/embedded_layouts.h\"

#include <array>

namespace tallyscope {
namespace {

${body}
constexpr std::array<EmbeddedLayoutFile, ${count}> kFiles = {{
${entries}}};

}  // namespace

std::span<const EmbeddedLayoutFile> EmbeddedLayoutFiles() {
    return kFiles;
}

}  // namespace tallyscope
")
# Rewritten only when it changes, so an unchanged layout folder rebuilds nothing.
file(WRITE ${OUTPUT}.new "${source}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUTPUT}.new ${OUTPUT})
file(REMOVE ${OUTPUT}.new)
