// Column names for the formats that key cells by name (SQLite, JSON Lines, XML).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyscope {

// The titles in UTF-8, made unique without regard to ASCII case: a title seen before gets "_2",
// "_3", ... ("reserved", "reserved_2"); an empty title becomes "column_N" (N from 1). No name
// equals one of `reserved`, which the format adds itself.
std::vector<std::string> uniqueColumnNames(const std::vector<std::string>& titles,
                                           const std::vector<std::string_view>& reserved);

// The XML element name for a title in UTF-8: the title as it stands when it is a name (blanks
// after it are allowed in tags and kept), else with each character a name cannot hold (by XML's
// rules, and the colon) made "_", and "_" put before a first character that cannot start one.
// Bytes that are no UTF-8 pass as they stand.
std::string xmlElementName(std::string_view title);

// The same for a title in GBK, its pairs taken as the characters they stand for; a byte or pair
// that is no GBK character (which a cell shows as "?") is one "_".
std::string gbkXmlElementName(std::string_view title);

}  // namespace tallyscope
