#include "export/call_cells.h"

#include <charconv>
#include <cmath>

#include "calls/call_values.h"

namespace tallyscope {
namespace {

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

void appendNumber(CellText& out, double value) {
    char digits[32];
    const double whole = std::nearbyint(value);
    const auto end =
        whole == value && std::fabs(value) < 1e15
            ? std::to_chars(digits, digits + sizeof digits, static_cast<long long>(whole))
            : std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, static_cast<std::size_t>(end.ptr - digits));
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

// Most cells are a few characters: copied without a call to memcpy.
inline void appendShort(CellText& out, std::string_view text) {
    if (text.size() > 32) {
        out.append(text);
        return;
    }
    char* p = out.tail(text.size());
    for (const char c : text) {
        *p++ = c;
    }
    out.setEnd(p);
}

bool needsQuoting(std::string_view text) {
    for (const char c : text) {
        if (c == ',' || c == '"' || c == '\r' || c == '\n') {
            return true;
        }
    }
    return false;
}

// Appends the text of one cell; false when the call has no value there (JSON's null).
bool appendCell(const Call& call, std::string_view path, std::size_t column, CellText& out) {
    switch (column) {
        case kFile:
            out.append(path);
            return true;
        case kRecord:
        case kEntry: {
            char digits[24];
            const auto end = column == kRecord
                                 ? std::to_chars(digits, digits + sizeof digits, call.record)
                                 : std::to_chars(digits, digits + sizeof digits, call.entry);
            out.append(digits, static_cast<std::size_t>(end.ptr - digits));
            return true;
        }
        case kStart:
        case kEnd: {
            const auto& time = column == kStart ? call.start : call.end;
            if (time) {
                appendIsoTime(out, *time);
            }
            return time.has_value();
        }
        case kDuration:
        case kFee: {
            const auto& value = column == kDuration ? call.duration : call.fee;
            if (value) {
                appendNumber(out, *value);
            }
            return value.has_value();
        }
        case kAnswered:
            if (call.answered) {
                out.append(*call.answered ? "true" : "false");
            }
            return call.answered.has_value();
        default:
            break;
    }
    const std::string& value = textOf(call, column);
    out.append(value);
    return !value.empty();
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

bool appendPlainCsv(const Call& call, std::string_view path,
                    const std::vector<std::size_t>& columns, CellText& out) {
    // The same file name comes with every call of a file: it is looked at once.
    thread_local std::string lastPath;
    thread_local bool pathQuoting = false;
    if (path != lastPath) {
        lastPath.assign(path);
        pathQuoting = needsQuoting(path);
    }
    bool quoting = false;  // some cell holds a comma, a quote or a line break
    bool first = true;
    for (const std::size_t column : columns) {
        if (!first) {
            out.push_back(',');
        }
        first = false;
        if (column == kFile) {
            appendShort(out, path);
            quoting = quoting || pathQuoting;
        } else if (column >= kCalling && column != kFee) {
            const std::string& text = textOf(call, column);
            appendShort(out, text);
            quoting = quoting || (call.freeText && needsQuoting(text));
        } else {
            appendCell(call, path, column, out);
        }
    }
    return !quoting;
}

void callToRow(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
               Row& row) {
    row.clear();
    for (const std::size_t column : columns) {
        appendCell(call, path, column, row.out());
        row.endCell();
    }
    row.markFreeText();
}

void callToJson(const Call& call, std::string_view path, const std::vector<std::size_t>& columns,
                std::string& line) {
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
