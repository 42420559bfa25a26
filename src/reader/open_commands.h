// The logic of the Open File and Open Dir commands, shared by the viewer and the converter.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reader/record_index.h"

namespace tallyscope {

// The status line before anything is read.
std::string initialStatus();
// "Total count of records:N", then "Bill's File is：PATH" when a file was chosen with Open File.
std::string fileStatus(std::uint64_t count, const std::optional<std::string>& chosenFile);
// "Total count of records:N  Bill's directory:DIR/".
std::string folderStatus(std::uint64_t count, const std::string& folderWithSeparator);
// The note added when the user cancelled an open.
std::string cancelledStatus(const std::string& status);

// The folder path ending in exactly one "/".
std::string withTrailingSeparator(const std::string& folder);

// Every regular file directly inside the folder, sorted by name byte by byte; sub-folders,
// FIFOs, sockets, devices, names that lead to no file and unfinished export files are left
// out. Throws FileOpenError when the folder cannot be read or an entry cannot be looked at.
std::vector<std::string> listFolderFiles(const std::string& folderWithSeparator);

struct OpenResult {
    std::unique_ptr<RecordIndex> index;  // rows read before a failure or cancel stay
    std::string status;                  // what the status line shows afterwards
    std::optional<std::string> error;    // "Cannot open file PATH"
    bool cancelled = false;
};

// Open File: `path` is the file chosen in the open dialog.
OpenResult openFile(const CatalogueEntry& entry, const std::string& path,
                    Progress* progress = nullptr);
// Open Dir: every regular file of the folder into one table. `chosenFile` is the path last
// chosen with Open File, which each file's status text names until the folder's text replaces it.
OpenResult openFolder(const CatalogueEntry& entry, const std::string& folder,
                      const std::optional<std::string>& chosenFile = std::nullopt,
                      Progress* progress = nullptr);
// Files and folders in the order given, into one table, as the converter reads its arguments.
// A command that only reads the records in order can index block files with checkpoints.
OpenResult openPaths(const CatalogueEntry& entry, const std::vector<std::string>& paths,
                     Progress* progress = nullptr,
                     BlockIndexing blockIndexing = BlockIndexing::EachRecord);

}  // namespace tallyscope
