/*
 * Walks the text of a layout file line by line and builds a LayoutFile from it. Each line is split
 * into words and taken as a values table entry, a column or a setting; a column also passes
 * through the meaning methods before it joins the field list. The record size must be known before
 * the first column, as each field is checked against it. The first error throws. After the last
 * line, finish() makes the checks that need the whole layout and moves the collected members out,
 * so a reader serves for one read() only.
 */
#include "records/layout_reader.h"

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
        // As a signed char, a byte of 0x80 or more would be negative and pass for a control code;
        // unsigned, UTF-8 text goes through unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127) {
            shown += "\\x";
            // ESC is 27, or 0x1B: the high nibble gives 1 and the low one B, so it shows as \x1B.
            shown += kHex[u >> 4];
            shown += kHex[u & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

LayoutFile LayoutReader::read() {
    std::size_t begin = 0;
    while (begin < text_.size()) {
        std::size_t end = text_.find('\n', begin);
        if (end == std::string::npos) {
            // A last line without a newline ends where the text ends, and `begin` then steps past
            // it. A text that does end in a newline yields no extra empty line.
            end = text_.size();
        }
        // Counted before the line is read, so numbers start at 1 and fail() names the line in
        // hand.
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

void LayoutReader::fail(const std::string& message) const {
    throw LayoutError(withControlsShown(where() + message));
}

void LayoutReader::failFile(const std::string& message) const {
    throw LayoutError(withControlsShown(std::string(path_) + ": " + message));
}

void LayoutReader::readLine(std::string_view line) {
    const std::vector<LayoutWord> words = splitLayoutLine(line, where());
    if (words.empty()) {
        return;
    }
    // The lines CODE "text" of the values table just begun.
    if (openTable_ && words.size() == 2 && !words[0].quoted && words[1].quoted &&
        !isSettingName(words[0].text)) {
        // readSetting appends a table before it sets openTable_, so the open table is the last
        // one. Setting names are kept out by the test above: entry "X" right after a table is read
        // as a setting, not as a code.
        ValueTable& table = meanings_.valueTables.back();
        if (table.find(words[0].text)) {
            fail("code '" + std::string(words[0].text) + "' given twice in values table '" +
                 table.name + "'");
        }
        table.names.emplace_back(std::string(words[0].text), std::string(words[1].text));
        return;
    }
    // Any other line with words closes the table, while blank and comment lines have returned
    // above and leave it open.
    openTable_ = false;
    if (!words[0].quoted && !words[0].text.empty() &&
        (words[0].text[0] >= '0' && words[0].text[0] <= '9')) {
        // A numeric code of an open table was taken above; its two words cannot be mistaken for a
        // column, which needs at least five.
        readColumn(words);
    } else if (words[0].quoted) {
        fail("a line starts with a column number or a setting, not \"" +
             std::string(words[0].text) + "\"");
    } else {
        readSetting(words);
    }
}

bool LayoutReader::isSettingName(std::string_view word) {
    return word == "record" || word == "entry" || word == "header" || word == "framing" ||
           word == "values";
}

void LayoutReader::readSetting(const std::vector<LayoutWord>& words) {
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
        fail("unknown setting '" + key + "' (settings: record, entry, header, framing, values)");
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
        // The record size is held to 16 bits, like the offsets and sizes of the fields. Zero is
        // refused for the record but allowed for the header.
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

void LayoutReader::once(bool given, const std::string& key) const {
    if (given) {
        fail("setting '" + key + "' given twice");
    }
}

void LayoutReader::readColumn(const std::vector<LayoutWord>& words) {
    // The next column's number is the count of columns stored so far, so a gap, a repeat or a swap
    // in the numbering fails at once.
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
        // Four words with a number where the title belongs, as in 3 10 2 X, mean that the title
        // was left out, which gets a message of its own.
        if (words.size() == 4 && !words[1].quoted && parseLayoutNumber(words[1].text, 0xFFFF)) {
            fail("column title missing");
        }
        fail("a column needs its number, title, offset, size and decoding");
    }
    Field field;
    // A view into text_, which must stay put until the layout has copied the titles.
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
        // readMeaning gets each word first; what it declines goes to readModifier, which throws if
        // the word is unknown there too.
        if (!readMeaning(words[i], meaning)) {
            readModifier(words[i], field);
        }
    }
    // Checked after the modifiers, because they change the field's order, shift, mask, width and
    // kinds.
    if (const std::string problem = fieldProblem(field, *record_); !problem.empty()) {
        fail(problem);
    }
    checkMeaning(meaning);
    // The field is stored after its meaning, so fields_.size() is still this column's index here.
    // lines_ grows together with fields_, which lets later checks find the line of a column.
    addMeaning(std::move(meaning), static_cast<std::uint32_t>(fields_.size()));
    fields_.push_back(field);
    lines_.push_back(line_);
}

void LayoutReader::checkTitle(std::string_view title) const {
    std::size_t shown = 0;
    for (char c : title) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 32 || u == 127 || c == '<' || c == '>' || c == '&' || c == '\'') {
            fail("column title '" + std::string(title) +
                 "' holds a character titles cannot hold (< > & ' or a control code)");
        }
        // Adds 1 for each character other than a space, so an empty title and one of spaces alone
        // both count as missing.
        shown += c != ' ';
    }
    if (shown == 0) {
        fail("column title missing");
    }
}

std::uint32_t LayoutReader::number(const LayoutWord& word, const std::string& what,
                                   std::uint32_t max) {
    const auto value = parseLayoutNumber(word.text, max);
    if (!value || word.quoted) {
        fail(what + " '" + std::string(word.text) + "' is not a number from 0 to " +
             std::to_string(max));
    }
    return *value;
}

void LayoutReader::readModifier(const LayoutWord& word, Field& field) {
    const std::size_t equals = word.text.find('=');
    // Without an equals sign the key is the whole word, so a bare "width" is refused below along
    // with unknown keys.
    const std::string key(word.text.substr(0, equals));
    const std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : word.text.substr(equals + 1);
    if (equals == std::string_view::npos || word.quoted ||
        (key != "order" && key != "shift" && key != "mask" && key != "width" && key != "kinds" &&
         key != "not-kinds")) {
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
        // number() checks only the upper limit, so zero needs a test of its own.
        if (field.digits == 0) {
            fail("width '0' is not a number from 1 to 8");
        }
    } else {
        const KindSet listed = kindList(value);
        // For not-kinds the complement is stored: not-kinds=0x10,0x30 leaves the field with all
        // kinds but those two.
        field.kinds = key == "kinds" ? listed : static_cast<KindSet>(kAllKinds & ~listed);
    }
}

KindSet LayoutReader::kindList(std::string_view list) const {
    KindSet kinds = 0;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        const auto value = parseLayoutNumber(item, 0xF0);
        // 0x30 passes, 0x35 fails on its low nibble, and an empty item fails to parse. Decimal 48
        // is accepted as 0x30.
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

LayoutFile LayoutReader::finish() {
    if (!record_) {
        failFile("no record size: a line 'record N' gives it");
    }
    if (fields_.empty()) {
        failFile("the layout has no columns");
    }
    // These checks wait for the whole file, since role parts and values tables may come in any
    // order. They use fields_ and lines_, so they run before the fields are moved away.
    checkRoles();
    resolveValueTables();
    if (!meanings_.notes.empty()) {
        // addMeaning sized this only up to the last column with a note. A layout without notes
        // keeps the list empty.
        meanings_.notes.resize(fields_.size());
    }
    if (!meanings_.personal.empty()) {
        meanings_.personal.resize(fields_.size());
    }
    // The layout copies its titles out of the text before the text moves on.
    Layout layout(std::move(name_), *record_, std::move(fields_));
    layout.setMeanings(std::move(meanings_));
    return LayoutFile{std::move(text_), std::move(layout), std::move(entry_), header_, framing_};
}

}  // namespace tallyscope
