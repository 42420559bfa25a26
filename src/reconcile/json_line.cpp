/*
 * Reads one line as a flat JSON object in a single forward pass, with a cursor that moves over the
 * line and appends unescaped strings to a caller's buffer. The parse loop first records each
 * member as offsets, into the buffer for keys and quoted values and into the line for bare values.
 * Views are made from those offsets only after the whole line has been accepted, so a rejected
 * line yields no members. The line and the buffer must both outlive the views.
 */
#include "reconcile/json_line.h"

#include <cstdint>

#include "formatters/gbk.h"

namespace tallyscope {
namespace {

// Blanks are skipped before a token, not after it, so the parse loop never has to deal with them.
// A false result from reading a string or value ends the parse; nothing rewinds the cursor.
class JsonCursor {
  public:
    JsonCursor(std::string_view text, std::string& scratch) : text_(text), scratch_(scratch) {}

    void skipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\r' || text_[at_] == '\n')) {
            ++at_;
        }
    }
    // On a mismatch only blanks have been consumed, so a caller can try one character and then go
    // on to read something else, as the check for an empty object does.
    bool take(char c) {
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    bool atEnd() {
        skipBlanks();
        return at_ == text_.size();
    }
    // '\0' stands for the end of the text; value() then finds no characters to take and fails.
    char peek() {
        skipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    // A string at the cursor, unescaped into scratch; returns its offset and length there.
    bool string(std::size_t& offset, std::size_t& length) {
        if (!take('"')) {
            return false;
        }
        // Strings are packed end to end in scratch with no separator, so offset and length are the
        // only way to tell them apart.
        offset = scratch_.size();
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                length = scratch_.size() - offset;
                return true;
            }
            if (c != '\\') {
                scratch_.push_back(c);
                continue;
            }
            // A backslash as the last character has nothing to escape, so the string is
            // unterminated.
            if (at_ >= text_.size()) {
                return false;
            }
            const char e = text_[at_++];
            switch (e) {
                case '"':
                case '\\':
                case '/':
                    scratch_.push_back(e);
                    break;
                case 'b':
                    scratch_.push_back('\b');
                    break;
                case 'f':
                    scratch_.push_back('\f');
                    break;
                case 'n':
                    scratch_.push_back('\n');
                    break;
                case 'r':
                    scratch_.push_back('\r');
                    break;
                case 't':
                    scratch_.push_back('\t');
                    break;
                case 'u': {
                    char32_t point = 0;
                    if (!hex4(point)) {
                        return false;
                    }
                    if (point >= 0xD800 && point < 0xDC00 && at_ + 1 < text_.size() &&
                        text_[at_] == '\\' && text_[at_ + 1] == 'u') {
                        at_ += 2;
                        char32_t low = 0;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) {
                            return false;
                        }
                        point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                    }
                    appendPoint(point);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }

    // A number, true, false or null as written; an object or array skipped (empty text).
    bool value(std::size_t& offset, std::size_t& length, bool& inScratch) {
        // Peeking leaves the opening character in place, because string() and skipNested() both
        // need to read it themselves.
        const char c = peek();
        if (c == '"') {
            inScratch = true;
            return string(offset, length);
        }
        inScratch = false;
        if (c == '{' || c == '[') {
            offset = length = 0;
            return skipNested();
        }
        // The delimiter stays unread: the parse loop has to see the ',' or '}' to know whether
        // another member follows.
        const std::size_t begin = at_;
        while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}' && text_[at_] != ' ' &&
               text_[at_] != '\t' && text_[at_] != '\r') {
            ++at_;
        }
        if (at_ == begin) {
            return false;
        }
        offset = begin;
        // Only a bare null becomes empty; a quoted "null" has already returned above and keeps its
        // four letters.
        length = text_.substr(begin, at_ - begin) == "null" ? 0 : at_ - begin;
        return true;
    }

    std::string_view text() const { return text_; }

  private:
    // Shifts four hex digits into point, which the caller must have set to zero.
    bool hex4(char32_t& point) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            const char h = text_[at_++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            point = point * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }
    // Four-byte UTF-8 is built here and shorter forms are left to appendUtf8. 0x1F600 becomes F0
    // 9F 98 80.
    void appendPoint(char32_t point) {
        if (point >= 0x10000) {
            const char bytes[4] = {static_cast<char>(0xF0 | (point >> 18)),
                                   static_cast<char>(0x80 | ((point >> 12) & 0x3F)),
                                   static_cast<char>(0x80 | ((point >> 6) & 0x3F)),
                                   static_cast<char>(0x80 | (point & 0x3F))};
            scratch_.append(bytes, 4);
        } else {
            appendUtf8(point, scratch_);
        }
    }
    // Starts on the opening bracket, which raises depth to 1, and stops just past the one that
    // brings it back to 0. Brackets inside strings must not count, hence the tracking of quotes:
    // in {"a":"}"} the first brace is text.
    bool skipNested() {
        int depth = 0;
        bool quoted = false;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (quoted) {
                // The escaped character is stepped over so that \" does not end the string.
                if (c == '\\') {
                    ++at_;
                } else if (c == '"') {
                    quoted = false;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == '{' || c == '[') {
                ++depth;
            } else if (c == '}' || c == ']') {
                if (--depth == 0) {
                    return true;
                }
            }
        }
        return false;
    }

    std::string_view text_;
    std::string& scratch_;
    std::size_t at_ = 0;
};

}  // namespace

bool parseJsonObject(std::string_view line, std::string& scratch,
                     std::vector<JsonMember>& members) {
    members.clear();
    scratch.clear();
    JsonCursor cursor(line, scratch);
    if (!cursor.take('{')) {
        return false;
    }
    // Offsets rather than views, since scratch may reallocate while later members are appended.
    // For {"a":"x","n":12} scratch ends as "axn"; the value of n is offset 13, length 2 in the
    // line.
    struct Span {
        std::size_t keyOffset, keyLength, valueOffset, valueLength;
        bool valueInScratch;
    };
    // Kept between calls to reuse its capacity, one per thread; it must be cleared because an
    // earlier call leaves its spans behind.
    thread_local std::vector<Span> spans;
    spans.clear();
    if (!cursor.take('}')) {
        // A comma commits to another member, so {"a":1,} fails when no key follows.
        do {
            Span span{};
            if (!cursor.string(span.keyOffset, span.keyLength) || !cursor.take(':') ||
                !cursor.value(span.valueOffset, span.valueLength, span.valueInScratch)) {
                return false;
            }
            spans.push_back(span);
        } while (cursor.take(','));
        if (!cursor.take('}')) {
            return false;
        }
    }
    // Trailing blanks such as the '\r' of a CRLF line are accepted, anything else after the
    // closing brace is not.
    if (!cursor.atEnd()) {
        return false;
    }
    // Views only now: scratch no longer grows.
    for (const Span& span : spans) {
        const std::string_view values = span.valueInScratch ? std::string_view(scratch) : line;
        members.push_back({std::string_view(scratch).substr(span.keyOffset, span.keyLength),
                           values.substr(span.valueOffset, span.valueLength)});
    }
    return true;
}

}  // namespace tallyscope
