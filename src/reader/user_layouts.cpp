/*
 * Picks the user's layout folder from the environment and adds the record types of the layout
 * files in it. The names are gathered first and sorted before any is added, so the order does not
 * depend on how the system lists the folder. Listing errors and each LayoutError become messages
 * for the caller.
 */
#include "reader/user_layouts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "reader/catalogue.h"
#include "records/layout_file.h"

namespace tallyscope {

std::string userLayoutFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        return std::string(config) + "/tallyscope/layouts";
    }
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') {
        return std::string(home) + "/.config/tallyscope/layouts";
    }
    return {};
}

std::vector<std::string> addLayoutFolderTypes(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> messages;
    if (folder.empty()) {
        return messages;
    }
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) {
        if (error != std::errc::no_such_file_or_directory) {
            messages.push_back(folder + ": cannot list: " + error.message());
        }
        return messages;
    }
    std::vector<std::string> paths;
    // An error in increment() turns the iterator into the end iterator, so the loop stops; the
    // files found until then are still added below.
    for (; it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (name.front() != '.' && name.ends_with(".layout") && it->is_regular_file(typeError)) {
            paths.push_back(it->path().string());
        }
    }
    if (error) {
        messages.push_back(folder + ": cannot list: " + error.message());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths) {
        // Caught per file, so that one bad layout does not keep the later ones out.
        try {
            addLayoutFileType(path);
        } catch (const LayoutError& failure) {
            messages.push_back(failure.what());
        }
    }
    return messages;
}

}  // namespace tallyscope
