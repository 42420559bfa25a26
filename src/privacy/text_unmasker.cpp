/*
 * Turns ff1-masked digits in a stream of CSV or JSON lines back into the originals. feed collects
 * input until a record is whole, has it changed inside pending_ and then copies it out; finish
 * does the same for a last record without a newline. The first record's titles or keys fix the
 * plan, and later fields are matched to it by position or key. Digits are replaced one for one, so
 * no record changes its length and pointers into it stay good throughout.
 */
#include "privacy/text_unmasker.h"

#include <variant>

namespace tallyscope {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A CSV field's text without its quotes and line end, unescaped.
std::string csvFieldText(std::string_view field) {
    // Fields are cut at the newline, so the carriage return of a CRLF ending is still on the last
    // one.
    if (!field.empty() && field.back() == '\r') {
        field.remove_suffix(1);
    }
    if (field.size() < 2 || field.front() != '"') {
        return std::string(field);
    }
    std::string text;
    // Runs between the outer quotes and skips the second of two quotes: "a ""b""" gives a "b".
    for (std::size_t i = 1; i + 1 < field.size(); ++i) {
        text.push_back(field[i]);
        if (field[i] == '"') {
            ++i;  // a doubled quote
        }
    }
    return text;
}

// The code comes from four hex digits, so it is at most 0xFFFF and three bytes are enough. 0xE9
// takes the middle case and gives C3 A9.
void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The JSON string that starts at `at` (its opening quote): its text, unescaped, and `at` moved
// past its closing quote. False when there is no whole string there.
bool readJsonString(const char* end, const char*& at, std::string* text) {
    if (at == end || *at != '"') {
        return false;
    }
    for (++at; at < end; ++at) {
        if (*at == '"') {
            ++at;
            return true;
        }
        if (*at != '\\') {
            // A null `text` means the caller only wants to get past the string.
            if (text) {
                text->push_back(*at);
            }
            continue;
        }
        if (++at == end) {
            return false;
        }
        if (*at == 'u') {
            // Needs the u and its four digits before `end`, so the reads below stay inside the
            // record.
            if (end - at < 5) {
                return false;
            }
            unsigned code = 0;
            for (int i = 1; i <= 4; ++i) {
                const char h = at[i];
                const int digit = h >= '0' && h <= '9'   ? h - '0'
                                  : h >= 'a' && h <= 'f' ? h - 'a' + 10
                                  : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                         : -1;
                if (digit < 0) {
                    return false;
                }
                code = code << 4 | static_cast<unsigned>(digit);
            }
            if (text) {
                appendUtf8(*text, code);
            }
            // Stops on the last hex digit; the loop's own step moves past it.
            at += 4;
        } else if (text) {
            const char c = *at;
            // An escaped quote, backslash or slash stands for itself.
            text->push_back(c == 'n'   ? '\n'
                            : c == 't' ? '\t'
                            : c == 'r' ? '\r'
                            : c == 'b' ? '\b'
                            : c == 'f' ? '\f'
                                       : c);
        }
    }
    return false;
}

// The role of a column of the calls table ("calling") or of reconcile's detail
// ("left_calling", "right_called").
std::optional<CallRole> tableRole(std::string_view title) {
    for (std::string_view side : {"left_", "right_"}) {
        if (title.starts_with(side)) {
            title.remove_prefix(side.size());
            break;
        }
    }
    return findCallRole(title);
}

void skipBlanks(const char* end, const char*& at) {
    while (at < end && (*at == ' ' || *at == '\t')) {
        ++at;
    }
}

}  // namespace

TextUnmasker::TextUnmasker(UnmaskFormat format, std::vector<MaskRule> rules,
                           std::optional<std::vector<MaskColumn>> typeColumns, MaskKey key,
                           std::string tweak)
    : format_(format), rules_(std::move(rules)), typeColumns_(std::move(typeColumns)) {
    // Only the key and tweak are set here; the plan waits for the first record, which brings the
    // titles.
    masking_.key = std::move(key);
    masking_.tweak = std::move(tweak);
}

TextUnmasker::~TextUnmasker() = default;

void TextUnmasker::planColumns(std::vector<std::string> titles) {
    std::vector<MaskColumn> columns;
    for (const std::string& title : titles) {
        MaskColumn column;
        column.title = title;
        column.digits = true;  // ff1 only ever wrote digits; anything else stays as it is
        if (typeColumns_) {
            // With known columns given, the title must match exactly, and the known column then
            // replaces the guess whole. An unmatched title keeps just its name and no role.
            for (const MaskColumn& known : *typeColumns_) {
                if (known.title == title) {
                    column = known;
                    break;
                }
            }
        } else if (const auto role = tableRole(title)) {
            column.roles = roleBit(*role);
        }
        columns.push_back(std::move(column));
    }
    auto planned = planMask(rules_, columns, "the input");
    if (auto* error = std::get_if<std::string>(&planned)) {
        throw MaskError(*error);
    }
    masking_.plan = std::get<MaskPlan>(std::move(planned));
    // Other methods cannot be reversed, so their columns are noted by title and method, and
    // unmaskField passes over them.
    for (const std::uint32_t c : masking_.plan.columns) {
        if (masking_.plan.methods[c]->kind != MaskMethodKind::Ff1) {
            irreversible_.push_back(columns[c].title + " (" +
                                    maskMethodName(*masking_.plan.methods[c]) + ")");
        }
    }
    // The masker reads the plan when it is built and keeps a reference to masking_, so this must
    // come after the plan is stored.
    masker_.emplace(masking_);
    titles_ = std::move(titles);
    planned_ = true;
}

void TextUnmasker::unmaskField(std::size_t column, char* begin, char* end) {
    // A row can have more fields than the header; the extra ones stay as they are.
    if (column >= masking_.plan.methods.size()) {
        return;
    }
    const auto& method = masking_.plan.methods[column];
    if (method && method->kind == MaskMethodKind::Ff1) {
        masker_->unmaskDigits({begin, end}, masking_.plan.titles[column]);
    }
}

void TextUnmasker::csvRecord(char* begin, char* end) {
    // The fields: a quoted field runs to its closing quote, so a comma inside it is text.
    std::vector<std::pair<char*, char*>> fields;
    char* field = begin;
    bool quoted = false;
    for (char* at = begin; at < end; ++at) {
        if (*at == '"') {
            // A doubled quote flips the state twice and so leaves it as it was.
            quoted = !quoted;
        } else if (!quoted && (*at == ',' || *at == '\n')) {
            fields.emplace_back(field, at);
            field = at + 1;
        }
    }
    // After a newline `field` equals `end`; only a last record without one still has a field open
    // here.
    if (field < end) {
        fields.emplace_back(field, end);
    }
    if (!planned_) {
        std::vector<std::string> titles;
        for (const auto& [first, last] : fields) {
            std::string_view text(first, static_cast<std::size_t>(last - first));
            // Left in place, the mark would become part of the first title, and no rule would
            // match it.
            if (titles.empty() && text.starts_with(kByteOrderMark)) {
                text.remove_prefix(kByteOrderMark.size());
            }
            titles.push_back(csvFieldText(text));
        }
        planColumns(std::move(titles));
        return;
    }
    // The ranges still include quotes and a carriage return, which is harmless because only digits
    // are rewritten.
    for (std::size_t c = 0; c < fields.size(); ++c) {
        unmaskField(c, fields[c].first, fields[c].second);
    }
    ++records_;
}

void TextUnmasker::jsonRecord(char* begin, char* end) {
    const char* at = begin;
    skipBlanks(end, at);
    if (at == end || *at == '\n' || *at == '\r') {
        return;  // an empty line
    }
    if (*at != '{') {
        throw MaskError("line " + std::to_string(records_ + 1) + " is no JSON object");
    }
    ++at;
    std::vector<std::string> keys;
    std::vector<std::pair<char*, char*>> values;
    // Reads key and value pairs until the closing brace or the first thing it cannot read; the
    // pairs found up to there are still used. A key is stored only after its value was read, so
    // the two lists stay equally long.
    for (;;) {
        skipBlanks(end, at);
        std::string key;
        if (!readJsonString(end, at, &key)) {
            break;
        }
        skipBlanks(end, at);
        if (at == end || *at != ':') {
            break;
        }
        ++at;
        skipBlanks(end, at);
        const char* value = at;
        if (at < end && *at == '"') {
            if (!readJsonString(end, at, nullptr)) {
                break;
            }
            // Digits inside an escape (\u0031) are no digits of the value: such a value was
            // never a number ff1 wrote, and stays as it is.
            const bool escaped =
                std::string_view(value, static_cast<std::size_t>(at - value)).find('\\') !=
                std::string_view::npos;
            // The range leaves out both quotes. The const_cast is sound because `at` came from the
            // writable `begin`.
            values.emplace_back(escaped ? nullptr : const_cast<char*>(value + 1),
                                escaped ? nullptr : const_cast<char*>(at - 1));
        } else {
            while (at < end && *at != ',' && *at != '}') {
                ++at;
            }
            // A value without quotes gets a null range, which holds its place beside the key and
            // is skipped below.
            values.emplace_back(nullptr, nullptr);
        }
        keys.push_back(std::move(key));
        skipBlanks(end, at);
        if (at < end && *at == ',') {
            ++at;
        } else {
            break;
        }
    }
    // Unlike a CSV header, the first object also carries values, so it goes on to be unmasked. The
    // keys are passed as a copy because the loop below still needs them.
    if (!planned_) {
        planColumns(keys);
    }
    ++records_;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (!values[k].first) {
            continue;
        }
        // The keys stand in the same order on every line; look further only when they do not.
        std::size_t column = k < titles_.size() && titles_[k] == keys[k] ? k : titles_.size();
        // titles_.size() stands for not found, so this search runs only when the key is not at its
        // usual place, and ends at the first match.
        for (std::size_t c = 0; column == titles_.size() && c < titles_.size(); ++c) {
            if (titles_[c] == keys[k]) {
                column = c;
            }
        }
        unmaskField(column, values[k].first, values[k].second);
    }
}

void TextUnmasker::processRecord(char* begin, char* end) {
    if (format_ == UnmaskFormat::Csv) {
        csvRecord(begin, end);
    } else {
        jsonRecord(begin, end);
    }
}

// scanned_ and inQuotes_ carry over between calls, so a record may be split anywhere and no quote
// is counted twice. Feeding "a,b", a newline and "1," emits the first line and holds back "1,"
// with scanned_ at 2.
void TextUnmasker::feed(std::string_view input, std::string& out) {
    pending_.append(input);
    std::size_t start = 0;
    for (std::size_t at = scanned_; at < pending_.size(); ++at) {
        const char c = pending_[at];
        if (c == '"' && format_ == UnmaskFormat::Csv) {
            // A newline inside a quoted CSV field is text and does not end the record. JSON needs
            // no such state, as its strings cannot hold a raw newline.
            inQuotes_ = !inQuotes_;
        } else if (c == '\n' && !inQuotes_) {
            processRecord(pending_.data() + start, pending_.data() + at + 1);
            start = at + 1;
        }
    }
    // Copied only after the whole loop, so when a record throws, `out` has received nothing from
    // this call.
    out.append(pending_, 0, start);
    pending_.erase(0, start);
    scanned_ = pending_.size();
}

void TextUnmasker::finish(std::string& out) {
    // Input that ended with a newline leaves nothing here, so no empty record is processed.
    if (!pending_.empty()) {
        processRecord(pending_.data(), pending_.data() + pending_.size());
    }
    out.append(pending_);
    pending_.clear();
    scanned_ = 0;
}

}  // namespace tallyscope
