// The text of a table file cut into records: lines, or CSV records whose quoted fields may hold
// line breaks, read in large blocks so a file of millions of lines is never held whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/progress.h"

namespace tallyscope {

class TableText {
  public:
    // Throws std::runtime_error ("Cannot open file PATH: REASON").
    explicit TableText(const std::string& path, Progress* progress = nullptr);
    ~TableText();
    TableText(const TableText&) = delete;
    TableText& operator=(const TableText&) = delete;

    // The next record without its line break; false at the end. With `csvQuotes`, a line break
    // inside double quotes belongs to the record. `line` is the line the record starts on,
    // counting from 1. The view lasts until the next call. Throws std::runtime_error on a read
    // error.
    bool next(bool csvQuotes, std::string_view& record, std::uint64_t& line);

    // The first bytes of the file (up to a block, after a UTF-8 byte order mark), before any
    // record is taken, for guessing the encoding and the kind of table.
    std::string_view start();

  private:
    bool fill();  // reads another block after what is left; false at the end of the file

    std::string path_;
    Progress* progress_;
    int fd_ = -1;
    std::string buffer_;
    std::size_t at_ = 0;
    bool end_ = false;
    bool started_ = false;
    std::uint64_t line_ = 1;
};

// The fields of one CSV record, quotes taken off ("a""b" is a"b).
void splitCsv(std::string_view record, char delimiter, std::string& scratch,
              std::vector<std::string_view>& fields);

// The delimiter a header line uses: the most frequent of , ; TAB | outside quotes (',' when
// none occurs).
char sniffDelimiter(std::string_view headerLine);

// True when the text is valid UTF-8, but for a sequence cut off at its very end.
bool looksLikeUtf8(std::string_view text);

}  // namespace tallyscope
