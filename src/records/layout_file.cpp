#include "records/layout_file.h"

#include <charconv>

#include "records/decodings.h"

namespace tallyscope {
namespace {

// A message as a terminal may show it: the words it quotes from the file keep their bytes, but
// a control code (NUL, ESC, ...) is written \xNN, so that it neither cuts the message nor acts.
std::string withControlsShown(const std::string& message) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(message.size());
    for (const char c : message) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Column numbers, as the grid counts its columns.
constexpr std::size_t kMaxLayoutColumn = 0xFFFF;

// Reads the lines of one file, keeping the line number for messages.
class LayoutReader {
  public:
    LayoutReader(std::string name, std::string_view path, std::string text)
        : name_(std::move(name)), path_(path), text_(std::move(text)) {}

    LayoutFile read() {
        std::size_t begin = 0;
        while (begin < text_.size()) {
            std::size_t end = text_.find('\n', begin);
            if (end == std::string::npos) {
                end = text_.size();
            }
            ++line_;
            std::string_view line = std::string_view(text_).substr(begin, end - begin);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            readLine(line);
            begin = end + 1;
        }
        return finish();
    }

  private:
    [[noreturn]] void fail(const std::string& message) const {
        throw LayoutError(withControlsShown(where() + message));
    }
    [[noreturn]] void failFile(const std::string& message) const {
        throw LayoutError(withControlsShown(std::string(path_) + ": " + message));
    }
    std::string where() const { return std::string(path_) + ":" + std::to_string(line_) + ": "; }

    void readLine(std::string_view line) {
        const std::vector<LayoutWord> words = splitLayoutLine(line, where());
        if (words.empty()) {
            return;
        }
        // The lines CODE "text" of the values table just begun.
        if (openTable_ && words.size() == 2 && !words[0].quoted && words[1].quoted &&
            !isSettingName(words[0].text)) {
            ValueTable& table = meanings_.valueTables.back();
            if (table.find(words[0].text)) {
                fail("code '" + std::string(words[0].text) + "' given twice in values table '" +
                     table.name + "'");
            }
            table.names.emplace_back(std::string(words[0].text), std::string(words[1].text));
            return;
        }
        openTable_ = false;
        if (!words[0].quoted && !words[0].text.empty() &&
            (words[0].text[0] >= '0' && words[0].text[0] <= '9')) {
            readColumn(words);
        } else if (words[0].quoted) {
            fail("a line starts with a column number or a setting, not \"" +
                 std::string(words[0].text) + "\"");
        } else {
            readSetting(words);
        }
    }

    static bool isSettingName(std::string_view word) {
        return word == "record" || word == "entry" || word == "header" || word == "framing" ||
               word == "values";
    }

    void readSetting(const std::vector<LayoutWord>& words) {
        const std::string key(words[0].text);
        if (key == "values") {
            if (words.size() != 2 || words[1].quoted || words[1].text.empty()) {
                fail("'values NAME' begins a table of code names; lines CODE \"text\" follow");
            }
            for (const ValueTable& table : meanings_.valueTables) {
                if (table.name == words[1].text) {
                    fail("values table '" + table.name + "' given twice");
                }
            }
            meanings_.valueTables.push_back({std::string(words[1].text), {}});
            openTable_ = true;
            return;
        }
        if (key != "record" && key != "entry" && key != "header" && key != "framing") {
            fail("unknown setting '" + key +
                 "' (settings: record, entry, header, framing, values)");
        }
        if (words.size() != 2) {
            fail("setting '" + key + "' takes one value");
        }
        const std::string_view value = words[1].text;
        if (key == "entry") {
            once(entry_.has_value(), key);
            if (value.empty()) {
                fail("entry text missing");
            }
            entry_ = std::string(value);
        } else if (key == "framing") {
            once(framing_.has_value(), key);
            if (value == "fixed") {
                framing_ = RecordFraming::Fixed;
            } else if (value == "text") {
                framing_ = RecordFraming::Text;
            } else if (value == "blocks" || value == "none") {
                fail("framing '" + std::string(value) +
                     "' is for built-in types only: a layout file gives fixed or text");
            } else {
                fail("unknown framing '" + std::string(value) + "' (fixed or text)");
            }
        } else {
            std::optional<std::uint32_t>& target = key == "record" ? record_ : header_;
            once(target.has_value(), key);
            const std::uint32_t max = key == "record" ? 0xFFFF : 0x7FFFFFFF;
            target = parseLayoutNumber(value, max);
            if (!target || (key == "record" && *target == 0)) {
                fail(key + " size '" + std::string(value) + "' is not a number of bytes" +
                     (key == "record" ? " from 1 to 65535" : ""));
            }
            if (key == "record" && !fields_.empty()) {
                fail("the record size comes before the first column");
            }
        }
    }

    void once(bool given, const std::string& key) const {
        if (given) {
            fail("setting '" + key + "' given twice");
        }
    }

    void readColumn(const std::vector<LayoutWord>& words) {
        const std::size_t expected = fields_.size();
        if (expected > kMaxLayoutColumn) {
            fail("a layout holds at most " + std::to_string(kMaxLayoutColumn + 1) +
                 " columns, numbered 0 to " + std::to_string(kMaxLayoutColumn));
        }
        const auto column = parseLayoutNumber(words[0].text, kMaxLayoutColumn);
        if (!column || *column != expected) {
            fail("expected column " + std::to_string(expected) + ", not '" +
                 std::string(words[0].text) + "': columns are numbered from 0 in order");
        }
        if (!record_) {
            fail("the record size ('record N') comes before the first column");
        }
        if (words.size() < 5) {
            if (words.size() == 4 && !words[1].quoted && parseLayoutNumber(words[1].text, 0xFFFF)) {
                fail("column title missing");
            }
            fail("a column needs its number, title, offset, size and decoding");
        }
        Field field;
        field.title = words[1].text;
        checkTitle(field.title);
        field.offset = static_cast<std::uint16_t>(number(words[2], "offset", 0xFFFF));
        field.size = static_cast<std::uint16_t>(number(words[3], "size", 0xFFFF));
        const DecodingName* decoding = findDecoding(words[4].text);
        if (!decoding || words[4].quoted) {
            fail("unknown decoding '" + std::string(words[4].text) + "'");
        }
        field.decoding = decoding->decoding;
        ColumnMeaning meaning;
        for (std::size_t i = 5; i < words.size(); ++i) {
            if (!readMeaning(words[i], meaning)) {
                readModifier(words[i], field);
            }
        }
        if (const std::string problem = fieldProblem(field, *record_); !problem.empty()) {
            fail(problem);
        }
        checkMeaning(meaning);
        addMeaning(std::move(meaning), static_cast<std::uint32_t>(fields_.size()));
        fields_.push_back(field);
        lines_.push_back(line_);
    }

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
    bool readMeaning(const LayoutWord& word, ColumnMeaning& meaning) {
        if (word.quoted) {
            return false;
        }
        if (word.text == "personal") {
            if (meaning.personal) {
                fail("modifier 'personal' given twice");
            }
            meaning.personal = true;
            return true;
        }
        const std::size_t equals = word.text.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        const std::string key(word.text.substr(0, equals));
        std::string_view value = word.text.substr(equals + 1);
        if (key == "role") {
            onceModifier(meaning.role.has_value(), "role");
            meaning.role = parseRoleWord(value);
            if (!meaning.role) {
                fail("unknown role '" + std::string(value) + "' (" + roleVocabulary() + ")");
            }
        } else if (key == "unit") {
            onceModifier(meaning.unit.has_value(), key);
            meaning.unit = parseRoleUnit(value);
            if (!meaning.unit) {
                fail("unknown unit '" + std::string(value) +
                     "' (ms, cs, ds, s, min, h, or seconds as a number)");
            }
        } else if (key == "answered-if" || key == "failed-if") {
            auto& target = key == "answered-if" ? meaning.answeredIf : meaning.failedIf;
            onceModifier(target.has_value(), key);
            target = valueList(value, key);
        } else if (key == "values") {
            onceModifier(meaning.values.has_value(), key);
            if (value.empty()) {
                fail("'values=' names a values table");
            }
            meaning.values = std::string(value);
        } else if (key == "note") {
            onceModifier(meaning.note.has_value(), key);
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            meaning.note = std::string(value);
        } else {
            return false;
        }
        return true;
    }

    void onceModifier(bool given, const std::string& key) const {
        if (given) {
            fail("modifier '" + key + "=' given twice");
        }
    }

    std::vector<std::string> valueList(std::string_view list, const std::string& key) const {
        std::vector<std::string> values;
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            if (item.empty()) {
                fail("'" + key + "=' takes values separated by commas, none of them empty");
            }
            values.emplace_back(item);
            if (comma == std::string_view::npos) {
                return values;
            }
            list.remove_prefix(comma + 1);
        }
    }

    static std::string roleVocabulary() {
        std::string text;
        for (std::size_t r = 0; r < kCallRoleCount; ++r) {
            text +=
                (text.empty() ? "" : ", ") + std::string(callRoleName(static_cast<CallRole>(r)));
        }
        return text + "; start.date, start.hour, ..., duration.minutes, ...";
    }

    void checkMeaning(const ColumnMeaning& meaning) const {
        const bool counts = meaning.role && (meaning.role->role == CallRole::Duration ||
                                             meaning.role->role == CallRole::Fee);
        if (meaning.unit && !counts) {
            fail("'unit=' is for a column of role duration or fee");
        }
        const bool flag = meaning.role && meaning.role->role == CallRole::Answered;
        if ((meaning.answeredIf || meaning.failedIf) && !flag) {
            fail(std::string(meaning.answeredIf ? "'answered-if='" : "'failed-if='") +
                 " is for a column of role answered");
        }
        if (meaning.answeredIf && meaning.failedIf) {
            fail("give 'answered-if=' or 'failed-if=', not both");
        }
    }

    void addMeaning(ColumnMeaning meaning, std::uint32_t column) {
        if (meaning.role) {
            ColumnRole role;
            role.column = column;
            role.role = meaning.role->role;
            role.part = meaning.role->part;
            role.unit = meaning.unit.value_or(1);
            role.answeredIf = std::move(meaning.answeredIf).value_or(std::vector<std::string>{});
            role.failedIf = std::move(meaning.failedIf).value_or(std::vector<std::string>{});
            meanings_.roles.push_back(std::move(role));
            std::uint32_t blamed = column;
            if (const std::string problem = duplicateRole(blamed); !problem.empty()) {
                fail(problem);
            }
        }
        if (meaning.note) {
            meanings_.notes.resize(column + 1);
            meanings_.notes[column] = std::move(*meaning.note);
        }
        if (meaning.personal) {
            meanings_.personal.resize(column + 1);
            meanings_.personal[column] = true;
        }
        if (meaning.values) {
            tableNames_.resize(column + 1);
            tableNames_[column] = std::move(*meaning.values);
        }
    }

    // A role or part given twice is named at the second line.
    std::string duplicateRole(std::uint32_t& column) const {
        const ColumnRole& added = meanings_.roles.back();
        for (std::size_t i = 0; i + 1 < meanings_.roles.size(); ++i) {
            const ColumnRole& r = meanings_.roles[i];
            if (r.role == added.role && r.part == added.part) {
                column = added.column;
                return "role '" + roleWordText(added.role, added.part) +
                       "' given twice (also column " + std::to_string(r.column) + ")";
            }
        }
        return {};
    }

    // A table may come before or after the columns that name it.
    void resolveValueTables() {
        if (tableNames_.empty()) {
            return;
        }
        meanings_.tableOf.assign(fields_.size(), -1);
        for (std::size_t column = 0; column < tableNames_.size(); ++column) {
            if (tableNames_[column].empty()) {
                continue;
            }
            for (std::size_t t = 0; t < meanings_.valueTables.size(); ++t) {
                if (meanings_.valueTables[t].name == tableNames_[column]) {
                    meanings_.tableOf[column] = static_cast<std::int32_t>(t);
                }
            }
            if (meanings_.tableOf[column] < 0) {
                line_ = lines_.at(column);
                fail("no values table '" + tableNames_[column] + "' (declare it with 'values " +
                     tableNames_[column] + "')");
            }
        }
    }

    // Parts that do not form a whole are named at the line of the part that is left over.
    void checkRoles() {
        for (std::size_t r = 0; r < kCallRoleCount; ++r) {
            std::uint32_t column = 0;
            const std::string problem = roleProblem(meanings_, static_cast<CallRole>(r), column);
            if (!problem.empty()) {
                line_ = lines_.at(column);
                fail(problem);
            }
        }
    }

    // Titles become XML element names and CSV header cells: no markup, no control codes.
    void checkTitle(std::string_view title) const {
        std::size_t shown = 0;
        for (char c : title) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 32 || u == 127 || c == '<' || c == '>' || c == '&' || c == '\'') {
                fail("column title '" + std::string(title) +
                     "' holds a character titles cannot hold (< > & ' or a control code)");
            }
            shown += c != ' ';
        }
        if (shown == 0) {
            fail("column title missing");
        }
    }

    std::uint32_t number(const LayoutWord& word, const std::string& what, std::uint32_t max) {
        const auto value = parseLayoutNumber(word.text, max);
        if (!value || word.quoted) {
            fail(what + " '" + std::string(word.text) + "' is not a number from 0 to " +
                 std::to_string(max));
        }
        return *value;
    }

    void readModifier(const LayoutWord& word, Field& field) {
        const std::size_t equals = word.text.find('=');
        const std::string key(word.text.substr(0, equals));
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : word.text.substr(equals + 1);
        if (equals == std::string_view::npos || word.quoted ||
            (key != "order" && key != "shift" && key != "mask" && key != "width" &&
             key != "kinds" && key != "not-kinds")) {
            fail("unknown modifier '" + std::string(word.text) +
                 "' (modifiers: order=, shift=, mask=, width=, kinds=, not-kinds=, role=, "
                 "unit=, answered-if=, failed-if=, note=, values=, personal)");
        }
        if (key == "order") {
            if (value == "little") {
                field.order = Order::Little;
            } else if (value == "big") {
                field.order = Order::Big;
            } else if (value == "switch") {
                field.order = Order::Switch;
            } else {
                fail("unknown byte order '" + std::string(value) + "' (little, big or switch)");
            }
        } else if (key == "shift") {
            field.shift = static_cast<std::uint8_t>(number({value}, "shift", 31));
        } else if (key == "mask") {
            field.mask = number({value}, "mask", 0xFFFFFFFF);
        } else if (key == "width") {
            field.digits = static_cast<std::uint8_t>(number({value}, "width", 8));
            if (field.digits == 0) {
                fail("width '0' is not a number from 1 to 8");
            }
        } else {
            const KindSet listed = kindList(value);
            field.kinds = key == "kinds" ? listed : static_cast<KindSet>(kAllKinds & ~listed);
        }
    }

    // "0x10,0x30": record kinds by the high nibble of their first byte.
    KindSet kindList(std::string_view list) const {
        KindSet kinds = 0;
        while (true) {
            const std::size_t comma = list.find(',');
            const std::string_view item = list.substr(0, comma);
            const auto value = parseLayoutNumber(item, 0xF0);
            if (!value || (*value & 0x0F) != 0) {
                fail("record kind '" + std::string(item) + "' is not one of 0x00, 0x10, ... 0xF0");
            }
            kinds |= kind(*value);
            if (comma == std::string_view::npos) {
                return kinds;
            }
            list.remove_prefix(comma + 1);
        }
    }

    LayoutFile finish() {
        if (!record_) {
            failFile("no record size: a line 'record N' gives it");
        }
        if (fields_.empty()) {
            failFile("the layout has no columns");
        }
        checkRoles();
        resolveValueTables();
        if (!meanings_.notes.empty()) {
            meanings_.notes.resize(fields_.size());
        }
        if (!meanings_.personal.empty()) {
            meanings_.personal.resize(fields_.size());
        }
        // The layout copies its titles out of the text before the text moves on.
        Layout layout(std::move(name_), *record_, std::move(fields_));
        layout.setMeanings(std::move(meanings_));
        return LayoutFile{std::move(text_), std::move(layout), std::move(entry_), header_,
                          framing_};
    }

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

}  // namespace

std::vector<LayoutWord> splitLayoutLine(std::string_view line, const std::string& where) {
    std::vector<LayoutWord> words;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            const std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                throw LayoutError(where + "quote not closed");
            }
            words.push_back({line.substr(i + 1, close - i - 1), true});
            i = close + 1;
        } else {
            std::size_t end = i;
            while (end < line.size() && line[end] != ' ' && line[end] != '\t') {
                // A modifier's value may be quoted to hold blanks: note="Calling number".
                if (line[end] == '"' && end > i && line[end - 1] == '=') {
                    const std::size_t close = line.find('"', end + 1);
                    if (close == std::string_view::npos) {
                        throw LayoutError(where + "quote not closed");
                    }
                    end = close;
                }
                ++end;
            }
            words.push_back({line.substr(i, end - i), false});
            i = end;
        }
    }
    return words;
}

std::optional<std::uint32_t> parseLayoutNumber(std::string_view text, std::uint32_t max) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value, base);
    if (text.empty() || parsed.ec != std::errc{} || parsed.ptr != end || value > max) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

LayoutFile parseLayoutFile(std::string name, std::string_view path, std::string text) {
    return LayoutReader(std::move(name), path, std::move(text)).read();
}

}  // namespace tallyscope
