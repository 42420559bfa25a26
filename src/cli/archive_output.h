// How check --archive shows its result: as text, or as one JSON object.
#pragma once

#include <ostream>

#include "analysis/archive_reading.h"

namespace tallyscope {

void printArchiveText(std::ostream& out, const ArchiveCheckResult& result);
void printArchiveJson(std::ostream& out, const ArchiveCheckResult& result);

}  // namespace tallyscope
