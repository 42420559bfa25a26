// unmask: reverses ff1 in CSV or JSON Lines text that decode or calls wrote, in place, so that
// every other byte stays as it was.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "privacy/row_masker.h"

namespace tallyscope {

enum class UnmaskFormat { Csv, JsonLines };

class TextUnmasker {
  public:
    // `typeColumns`: the columns of the record type the text was decoded with, which give
    // roles and personal marks to the titles; without them a column named like a role (the
    // calls table's "calling", reconcile's "left_calling") has that role.
    TextUnmasker(UnmaskFormat format, std::vector<MaskRule> rules,
                 std::optional<std::vector<MaskColumn>> typeColumns, MaskKey key,
                 std::string tweak);
    ~TextUnmasker();

    // Appends the bytes of every whole record of what has come so far, ff1 reversed, to `out`;
    // keeps the rest for the next call. Throws MaskError: a target with no column, a line of
    // JSON Lines that is no object.
    void feed(std::string_view input, std::string& out);
    // The rest, once the input has ended.
    void finish(std::string& out);
    // The columns a rule masks that cannot be reversed (hmac, keep, drop), for a notice.
    const std::vector<std::string>& irreversible() const { return irreversible_; }
    std::uint64_t records() const { return records_; }

  private:
    void processRecord(char* begin, char* end);
    void planColumns(std::vector<std::string> titles);
    void csvRecord(char* begin, char* end);
    void jsonRecord(char* begin, char* end);
    void unmaskField(std::size_t column, char* begin, char* end);

    UnmaskFormat format_;
    std::vector<MaskRule> rules_;
    std::optional<std::vector<MaskColumn>> typeColumns_;
    Masking masking_;
    std::optional<RowMasker> masker_;
    bool planned_ = false;
    std::vector<std::string> titles_;  // JSON Lines: the keys of the columns, in their order
    std::vector<std::string> irreversible_;
    std::string pending_;
    std::size_t scanned_ = 0;  // bytes of pending_ looked at for a record end
    bool inQuotes_ = false;
    std::uint64_t records_ = 0;
};

}  // namespace tallyscope
