// Descriptors 0, 1 and 2 as the converter was started with them. One that was closed is opened
// on /dev/null at the start, so that no file the converter opens takes its number and is then
// read as standard input or written as standard output.
#pragma once

namespace tallyscope {

// Call first thing in main().
void openStandardDescriptors();

// Whether descriptor 0, 1 or 2 was closed when the converter started.
bool wasClosedAtStart(int descriptor);

}  // namespace tallyscope
