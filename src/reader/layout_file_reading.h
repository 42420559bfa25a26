// Reading a layout file's text: user input like a record file, named by a user who may point it
// at anything.
#pragma once

#include <string>

namespace tallyscope {

// Far beyond any real layout file; a larger file is not one.
inline constexpr std::size_t kMaxLayoutFileBytes = 1 << 20;

// The text of the regular file at `path`. Anything else (a folder, a FIFO, a device, a socket)
// is refused without waiting on it or reading from it; a file larger than kMaxLayoutFileBytes is
// refused after reading one byte past them. Throws LayoutError with the path and the reason.
std::string readLayoutFileText(const std::string& path);

}  // namespace tallyscope
