// What every export of a grid must hold, whatever the records were. Each check returns an
// empty string when it holds and otherwise says what broke.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope::fuzz {

using Grid = std::vector<std::vector<std::string>>;  // rows of cells, in grid order

// The CSV parses back as RFC 4180 (CRLF line ends): the titles, then exactly these rows.
std::string checkCsv(std::string_view csv, const std::vector<std::string>& titles,
                     const Grid& rows);
// The XML is well-formed, decodes as GBK, and holds one <cdr> of one element per title for
// each row.
std::string checkXml(std::string_view xml, const std::vector<std::string>& titles,
                     std::size_t rowCount);
// The HTML holds one <tr> for the titles and one per row.
std::string checkHtml(std::string_view html, std::size_t rowCount);

}  // namespace tallyscope::fuzz
