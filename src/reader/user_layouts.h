// The viewer's folder of layout files, whose record file types it lists after the built-in ones.
#pragma once

#include <string>
#include <vector>

namespace tallyscope {

// $XDG_CONFIG_HOME/tallyscope/layouts, or ~/.config/tallyscope/layouts when it is unset or not
// an absolute path; empty when neither that nor $HOME gives a folder.
std::string userLayoutFolder();

// Adds the type of every *.layout file of `folder` (not hidden, not in sub-folders), by name
// order. A file that cannot be added is left out; the messages say which and why. A folder
// that does not exist adds nothing and says nothing.
std::vector<std::string> addLayoutFolderTypes(const std::string& folder);

}  // namespace tallyscope
