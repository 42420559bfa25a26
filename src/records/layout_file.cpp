/*
 * Cuts one line into words, reads one number and starts a whole parse. The words are views into
 * the line they came from, so the text behind that line must outlive them. LayoutReader calls both
 * helpers, and parseLayoutFile hands it the name, path and text and returns what read() gives.
 */
#include "records/layout_file.h"

#include <charconv>

#include "records/decodings.h"
#include "records/layout_reader.h"

namespace tallyscope {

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
                    // Jumps to the closing quote, and the step below moves past it. The quotes
                    // stay in the word, so note="a b" arrives as one unquoted word whose value
                    // still has them.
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
    // A bare "0x" is too short to count as hexadecimal: it is read in decimal, stops at the x and
    // fails the end check below.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    // Parsed in 64 bits so that 4294967296 is compared with `max` as it stands.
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
