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

// The XML element name for a title: the title as it stands when it is a name (blanks after it
// are allowed in tags and kept), else with each byte a name cannot hold made "_", and "_" put
// before a first byte that cannot start one. Bytes from 0x80 up pass, as letters of GBK or UTF-8.
std::string xmlElementName(std::string_view title);

// The same for a title in GBK: a byte or pair that is no GBK character (which a cell shows as
// "?") is one "_", so that the name reads as GBK as the cells do.
std::string gbkXmlElementName(std::string_view title);

}  // namespace tallyscope
