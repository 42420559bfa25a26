// The reader of one layout file's lines: settings, columns, their meanings and values tables,
// each line checked as it is read so that a message names the line at fault.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/layout_file.h"

namespace tallyscope {

// Column numbers, as the grid counts its columns.
inline constexpr std::size_t kMaxLayoutColumn = 0xFFFF;

// Reads the lines of one file, keeping the line number for messages.
class LayoutReader {
  public:
    LayoutReader(std::string name, std::string_view path, std::string text)
        : name_(std::move(name)), path_(path), text_(std::move(text)) {}

    LayoutFile read();

  private:
    [[noreturn]] void fail(const std::string& message) const;
    [[noreturn]] void failFile(const std::string& message) const;
    std::string where() const { return std::string(path_) + ":" + std::to_string(line_) + ": "; }

    void readLine(std::string_view line);

    static bool isSettingName(std::string_view word);

    void readSetting(const std::vector<LayoutWord>& words);

    void once(bool given, const std::string& key) const;

    void readColumn(const std::vector<LayoutWord>& words);

    // What the modifiers of one column say it means.
    struct ColumnMeaning {
        std::optional<RoleWord> role;
        std::optional<double> unit;
        std::optional<std::vector<std::string>> answeredIf, failedIf;
        std::optional<std::string> note;
        std::optional<std::string> values;
        bool personal = false;
    };

    // Reads role=, unit=, answered-if=, failed-if=, note= and personal; false for any other word.
    bool readMeaning(const LayoutWord& word, ColumnMeaning& meaning);

    void onceModifier(bool given, const std::string& key) const;

    std::vector<std::string> valueList(std::string_view list, const std::string& key) const;

    static std::string roleVocabulary();

    void checkMeaning(const ColumnMeaning& meaning) const;

    void addMeaning(ColumnMeaning meaning, std::uint32_t column);

    // A role or part given twice is named at the second line.
    std::string duplicateRole(std::uint32_t& column) const;

    // A table may come before or after the columns that name it.
    void resolveValueTables();

    // Parts that do not form a whole are named at the line of the part that is left over.
    void checkRoles();

    // Titles become XML element names and CSV header cells: no markup, no control codes.
    void checkTitle(std::string_view title) const;

    std::uint32_t number(const LayoutWord& word, const std::string& what, std::uint32_t max);

    void readModifier(const LayoutWord& word, Field& field);

    // "0x10,0x30": record kinds by the high nibble of their first byte.
    KindSet kindList(std::string_view list) const;

    LayoutFile finish();

    std::string name_;
    std::string_view path_;
    std::string text_;
    std::size_t line_ = 0;
    std::optional<std::uint32_t> record_;
    std::optional<std::uint32_t> header_;
    std::optional<std::string> entry_;
    std::optional<RecordFraming> framing_;
    std::vector<Field> fields_;
    std::vector<std::size_t> lines_;  // the line of each column, for messages
    ColumnMeanings meanings_;
    std::vector<std::string> tableNames_;  // by column: the values table it names, or ""
    bool openTable_ = false;               // the lines CODE "text" of the last table may follow
};

}  // namespace tallyscope
