/*
 * Gathers the records of files and folders into one RecordIndex and words the status line that
 * goes with it. Each command starts from an empty index, feeds paths through processPathFile(),
 * directly or by way of readFolder(), and stops at the first failure or cancel. The outcome
 * travels in OpenResult: rows already indexed stay, error or cancelled tells why the work stopped,
 * and status keeps the last text set.
 */
#include "reader/open_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "reader/file_error.h"
#include "reader/temporary_names.h"

namespace tallyscope {
namespace {

// Full-width colon, shown as the grid's single-byte text would show its GBK bytes A3 BA.
constexpr const char* kFullWidthColon = "\xEF\xBC\x9A";

// Follows symbolic links. A path that stat() fails on counts as no directory, so openPaths() hands
// it to processPathFile(), where a failure to open it is reported.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Adds to whatever status stood before, so the count shown is the one from the last step that
// finished.
void markCancelled(OpenResult& result) {
    result.cancelled = true;
    result.status = cancelledStatus(result.status);
}

// Reads one file into `result` and sets the status as the file reader leaves it; false when
// the command must end.
bool processPathFile(const std::string& path, const std::optional<std::string>& chosenFile,
                     Progress* progress, OpenResult& result) {
    if (progress && progress->cancelled()) {
        markCancelled(result);
        return false;
    }
    try {
        result.index->addFile(path, progress);
    } catch (const FileOpenError& error) {
        result.error = error.what();
        return false;
    } catch (const FileReadError& error) {
        result.error = error.what();
        return false;
    } catch (const Cancelled&) {
        markCancelled(result);
        return false;
    }
    result.status = fileStatus(result.index->rowCount(), chosenFile);
    return true;
}

// Reads every file of one folder into `result`; false when the command must end.
bool readFolder(const std::string& folder, const std::optional<std::string>& chosenFile,
                Progress* progress, OpenResult& result) {
    const std::string dir = withTrailingSeparator(folder);
    std::vector<std::string> names;
    try {
        names = listFolderFiles(dir);
    } catch (const FileOpenError& error) {
        result.error = error.what();
        return false;
    }
    for (const std::string& name : names) {
        if (!processPathFile(dir + name, chosenFile, progress, result)) {
            return false;
        }
    }
    // The count covers the whole index, not this folder alone: 3 rows from an earlier file and 5
    // from here give 8. A folder without files still gets its own text.
    result.status = folderStatus(result.index->rowCount(), dir);
    return true;
}

OpenResult startCommand(const CatalogueEntry& entry,
                        BlockIndexing blockIndexing = BlockIndexing::EachRecord) {
    OpenResult result;
    result.index = std::make_unique<RecordIndex>(entry, blockIndexing);
    result.status = initialStatus();
    return result;
}

}  // namespace

std::string initialStatus() {
    return " Total count of records:0 ";
}

// The count and the file note join without a blank: 12 rows give "Total count of records:12Bill's
// File is", then the colon and the path.
std::string fileStatus(std::uint64_t count, const std::optional<std::string>& chosenFile) {
    std::string status = "Total count of records:" + std::to_string(count);
    if (chosenFile) {
        status += "Bill's File is";
        status += kFullWidthColon;
        status += *chosenFile;
    }
    return status;
}

std::string folderStatus(std::uint64_t count, const std::string& folderWithSeparator) {
    return "Total count of records:" + std::to_string(count) +
           "  Bill's directory:" + folderWithSeparator;
}

std::string cancelledStatus(const std::string& status) {
    return status + "  (load cancelled)";
}

std::string withTrailingSeparator(const std::string& folder) {
    if (!folder.empty() && folder.back() == '/') {
        return folder;
    }
    return folder + "/";
}

std::vector<std::string> listFolderFiles(const std::string& folderWithSeparator) {
    // The deleter closes the folder on each way out, the throws below included; unique_ptr skips
    // it when opendir() gave null.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folderWithSeparator.c_str()), ::closedir);
    if (!dir) {
        throw FileOpenError(folderWithSeparator);
    }
    std::vector<std::string> names;
    for (;;) {
        // readdir() returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared for each call because a stat() below that failed on a dangling link leaves
        // it set.
        errno = 0;
        const dirent* item = ::readdir(dir.get());
        if (!item) {
            if (errno != 0) {
                throw FileOpenError(folderWithSeparator);
            }
            break;
        }
        const std::string name = item->d_name;
        if (name == "." || name == ".." || isTemporaryName(name)) {
            continue;
        }
        // Follows symbolic links; only regular files are read, since opening a FIFO, socket
        // or device can block forever. A name that leads to no file (gone, dangling, a link
        // loop) is not a record file either; any other failure to look means records unseen.
        const std::string path = folderWithSeparator + name;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) {
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) {
                continue;
            }
            throw FileOpenError(path);
        }
        if (S_ISREG(info.st_mode)) {
            names.push_back(name);
        }
    }
    // readdir() promises no order, and the order of names becomes the order of rows.
    std::sort(names.begin(), names.end());  // std::string compares bytes as unsigned char
    return names;
}

OpenResult openFile(const CatalogueEntry& entry, const std::string& path, Progress* progress) {
    OpenResult result = startCommand(entry);
    // The path serves twice, as the file to read and as the name in the status. The returned flag
    // can be dropped, since result already holds any error or cancel.
    processPathFile(path, path, progress, result);
    return result;
}

OpenResult openFolder(const CatalogueEntry& entry, const std::string& folder,
                      const std::optional<std::string>& chosenFile, Progress* progress) {
    OpenResult result = startCommand(entry);
    readFolder(folder, chosenFile, progress, result);
    return result;
}

OpenResult openPaths(const CatalogueEntry& entry, const std::vector<std::string>& paths,
                     Progress* progress, BlockIndexing blockIndexing) {
    OpenResult result = startCommand(entry, blockIndexing);
    for (const std::string& path : paths) {
        const bool goOn = isDirectory(path) ? readFolder(path, std::nullopt, progress, result)
                                            : processPathFile(path, path, progress, result);
        if (!goOn) {
            break;
        }
    }
    return result;
}

}  // namespace tallyscope
