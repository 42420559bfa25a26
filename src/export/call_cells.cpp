/*
 * Turns one call into table cells in three shapes: CSV text written straight into a buffer, a Row
 * for the other writers, and a JSON object. Columns are given by index, and writeValue and textOf
 * turn an index into the call's value or text. PlainCsvRows is the fast path: setPath must come
 * before the rows of a file, and append writes cells unquoted and reports when one needs quotes,
 * so that its caller can drop them and use callToRow instead.
 */
#include "export/call_cells.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "calls/call_values.h"
#include "formatters/field_writers.h"
#include "formatters/text_append.h"

namespace tallyscope {
namespace {

// The order carries meaning: it must match callColumnTitles(), isText() takes what follows
// kCalling as texts except the fee, and isWholeRow() and writeWholeRow() rely on kProblems being
// last. A new column has to be fitted into all of them.
enum Column : std::size_t {
    kFile,
    kRecord,
    kEntry,
    kStart,
    kEnd,
    kDuration,
    kAnswered,
    kCalling,
    kCalled,
    kDialled,
    kConnected,
    kTrunkIn,
    kTrunkOut,
    kCause,
    kFee,
    kSequence,
    kCallId,
    kProblems,
};

// The most a value cell (a count, a time, a number, a flag) takes.
constexpr std::size_t kValueRoom = kIsoTimeRoom;

// Room 20: a count's digits, measured first and written in place from the last, so that the
// cell is not copied from a buffer just written.
char* writeCount(std::uint64_t value, char* p) {
    // 12345 has five digits: 45 goes to places 3 and 4, 23 to places 1 and 2, and the loop leaves
    // 1 for the last branch. 0 skips the loop and is written there too, so decimalDigits(0) has to
    // be 1.
    char* const end = p + decimalDigits(value);
    char* q = end;
    while (value >= 100) {
        q -= 2;
        std::memcpy(q, digits2(value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(q - 2, digits2(value), 2);
    } else {
        q[-1] = static_cast<char>('0' + value);
    }
    return end;
}

// Room 25: a whole number below 10^15 without a fraction, others as to_chars writes them.
char* writeNumber(double value, char* p) {
    // The range is tested before the cast, since converting a double that does not fit the integer
    // type is undefined; NaN fails the test as well. 12.5 becomes 12, differs from the original
    // and goes on below.
    if (value >= 0 && value < 4294967296.0) {
        const auto whole = static_cast<std::uint32_t>(value);
        if (static_cast<double>(whole) == value) {
            return writeCount(whole, p);  // most durations and fees
        }
    }
    // Takes negative and larger whole numbers through long long, where the bound keeps the cast in
    // range. to_chars on the double itself picks the shorter form, so 5000000000 would come out as
    // 5e+09.
    const double whole = std::nearbyint(value);
    return whole == value && std::fabs(value) < 1e15
               ? std::to_chars(p, p + 25, static_cast<long long>(whole)).ptr
               : std::to_chars(p, p + 25, value).ptr;
}

// Writes a value cell (all but the file's name and the texts) at `p`, nothing where the call
// has no value; `has` says which.
char* writeValue(const Call& call, std::size_t column, char* p, bool& has) {
    has = true;
    switch (column) {
        case kRecord:
            return writeCount(call.record, p);
        case kEntry:
            // writeCount takes unsigned values, so a negative entry would turn into a huge one
            // there.
            return call.entry >= 0 ? writeCount(static_cast<std::uint64_t>(call.entry), p)
                                   : writeDecimal(call.entry, p);
        case kStart:
        case kEnd: {
            const auto& time = column == kStart ? call.start : call.end;
            has = time.has_value();
            return has ? writeIsoTime(*time, p) : p;
        }
        case kDuration:
        case kFee: {
            const auto& value = column == kDuration ? call.duration : call.fee;
            has = value.has_value();
            return has ? writeNumber(*value, p) : p;
        }
        case kAnswered:
            has = call.answered.has_value();
            if (has) {
                // Both words are copied as five bytes, a fixed length, but only four count for
                // true: the blank after it lies past the returned end.
                std::memcpy(p, *call.answered ? "true " : "false", 5);
                return p + (*call.answered ? 4 : 5);
            }
            return p;
        default:
            has = false;
            return p;
    }
}

const std::string& textOf(const Call& call, std::size_t column) {
    switch (column) {
        case kCalling:
            return call.calling;
        case kCalled:
            return call.called;
        case kDialled:
            return call.dialled;
        case kConnected:
            return call.connected;
        case kTrunkIn:
            return call.trunkIn;
        case kTrunkOut:
            return call.trunkOut;
        case kCause:
            return call.cause;
        case kSequence:
            return call.sequence;
        case kCallId:
            return call.callId;
        default:
            return call.problems;
    }
}

inline void copyText(const std::string& text, char*& p) {
    copyShort(p, text.data(), text.size());
    p += text.size();
}

bool needsQuoting(std::string_view text) {
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

bool isText(std::size_t column) {
    return column >= kCalling && column != kFee;
}

// Appends the text of one cell; false when the call has no value there (JSON's null).
bool appendCell(const Call& call, std::string_view path, std::size_t column, CellText& out) {
    if (column == kFile) {
        out.append(path);
        return true;
    }
    if (isText(column)) {
        const std::string& value = textOf(call, column);
        out.append(value);
        // An empty text counts as no value, whereas the file's name above always counts as one.
        return !value.empty();
    }
    bool has = false;
    // With no value the writer returns the pointer it was given, so the end stays where it was and
    // nothing is added.
    out.setEnd(writeValue(call, column, out.tail(kValueRoom), has));
    return has;
}

bool isTyped(std::size_t column) {
    return column == kRecord || column == kEntry || column == kDuration || column == kFee ||
           column == kAnswered;
}

void appendJsonString(std::string_view text, std::string& out) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            out += "\\u00";
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace

const std::vector<std::string>& callColumnTitles() {
    static const std::vector<std::string> titles = {
        "file",      "record",  "entry",  "start",    "end",       "duration",
        "answered",  "calling", "called", "dialled",  "connected", "trunk_in",
        "trunk_out", "cause",   "fee",    "sequence", "call_id",   "problems"};
    return titles;
}

namespace {

// Every column in order, the table as `calls` writes it by default: the cells one after the
// other, with no choice to make per cell.
char* writeWholeRow(const Call& call, std::string_view path, IsoDay& day, char* p) {
    std::memcpy(p, path.data(), path.size());
    p += path.size();
    *p++ = ',';
    bool has = false;
    p = writeValue(call, kRecord, p, has);
    *p++ = ',';
    p = writeValue(call, kEntry, p, has);
    *p++ = ',';
    // The day is carried from start to end and on to the next row. An unset time leaves nothing
    // between its commas.
    if (call.start) {
        p = writeIsoTime(*call.start, p, day);
    }
    *p++ = ',';
    if (call.end) {
        p = writeIsoTime(*call.end, p, day);
    }
    *p++ = ',';
    if (call.duration) {
        p = writeNumber(*call.duration, p);
    }
    *p++ = ',';
    if (call.answered) {
        // The fifth byte of the first word is the comma, which the loop below writes again at the
        // same place.
        std::memcpy(p, *call.answered ? "true," : "false", 5);
        p += *call.answered ? 4 : 5;
    }
    for (const std::string* text : {&call.calling, &call.called, &call.dialled, &call.connected,
                                    &call.trunkIn, &call.trunkOut, &call.cause}) {
        *p++ = ',';
        copyText(*text, p);
    }
    *p++ = ',';
    if (call.fee) {
        p = writeNumber(*call.fee, p);
    }
    for (const std::string* text : {&call.sequence, &call.callId, &call.problems}) {
        *p++ = ',';
        copyText(*text, p);
    }
    return p;
}

// An equal index at each place rules out missing, repeated and moved columns at once; only then
// may writeWholeRow() ignore the list.
bool isWholeRow(const std::vector<std::size_t>& columns) {
    if (columns.size() != kProblems + 1) {
        return false;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] != i) {
            return false;
        }
    }
    return true;
}

}  // namespace

// columns_ is declared before wholeRow_ and so is set first: isWholeRow() must see the member, as
// the parameter has been moved from.
PlainCsvRows::PlainCsvRows(std::vector<std::size_t> columns)
    : columns_(std::move(columns)), wholeRow_(isWholeRow(columns_)) {}

void PlainCsvRows::setPath(std::string_view path) {
    path_.assign(path);
    pathQuoting_ = needsQuoting(path);
}

bool PlainCsvRows::append(const Call& call, CellText& out) {
    // Room for the whole row is made once, and the cells are written through one pointer.
    std::size_t room = path_.size() + columns_.size() * (kValueRoom + 1);
    for (const std::string* text :
         {&call.calling, &call.called, &call.dialled, &call.connected, &call.trunkIn,
          &call.trunkOut, &call.cause, &call.sequence, &call.callId, &call.problems}) {
        room += text->size();
    }
    char* p = out.tail(room);
    bool quoting = false;  // some cell holds a comma, a quote or a line break
    if (wholeRow_) {
        out.setEnd(writeWholeRow(call, path_, day_, p));
        quoting = pathQuoting_;
        // Only a call marked freeText has its texts searched; for others the flag alone vouches
        // that no text holds a comma, quote or line break.
        if (call.freeText) {
            for (const std::size_t column : columns_) {
                quoting = quoting || (isText(column) && needsQuoting(textOf(call, column)));
            }
        }
        return !quoting;
    }
    bool first = true;
    for (const std::size_t column : columns_) {
        if (!first) {
            *p++ = ',';
        }
        first = false;
        if (column == kFile) {
            std::memcpy(p, path_.data(), path_.size());
            p += path_.size();
            quoting = quoting || pathQuoting_;
        } else if (isText(column)) {
            const std::string& text = textOf(call, column);
            copyText(text, p);
            quoting = quoting || (call.freeText && needsQuoting(text));
        } else {
            bool has = false;
            p = writeValue(call, column, p, has);
        }
    }
    out.setEnd(p);
    return !quoting;
}

void callToRow(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
               Row& row) {
    row.clear();
    for (const std::size_t column : columns) {
        appendCell(call, path, column, row.out());
        // Closed even when nothing was appended, so that an unset value still takes its place and
        // later cells stay under their titles.
        row.endCell();
    }
    // Without this GridFormatter would take the row as needing no quotes or escapes and copy it as
    // it stands.
    row.markFreeText();
}

void callToJson(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
                std::string& line) {
    // Kept from call to call to reuse it, and one per thread since slices are formatted in
    // parallel.
    thread_local CellText cell;
    line.clear();
    line += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        appendJsonString(callColumnTitles()[columns[i]], line);
        line += ':';
        cell.clear();
        // Absence is tested first, so an unset duration gives null and not an empty spot after the
        // colon.
        if (!appendCell(call, path, columns[i], cell)) {
            line += "null";
        } else if (isTyped(columns[i])) {
            line += cell.view();
        } else {
            appendJsonString(cell.view(), line);
        }
    }
    line += '}';
}

}  // namespace tallyscope
