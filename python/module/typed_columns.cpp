/*
 * Decides which columns of a record type can leave as integers, times or fixed-width codes, and
 * parses the text of such cells. columnForms() asks each layout of the entry for the form of its
 * field and keeps a typed form only where all of them agree. The parsers work on one cell at a
 * time and share no state.
 */
#include "module/typed_columns.h"

#include <algorithm>
#include <charconv>

#include "formatters/civil_time.h"
#include "records/decodings.h"

namespace tallyscope::python {
namespace {

// The form a field's cells take.
ColumnForm formOf(const Field& field) {
    switch (field.decoding) {
        case Decoding::Decimal:
        case Decoding::SignedDecimal:
        case Decoding::Decimal32:
        case Decoding::Int64:
            return {ColumnType::Integer};
        case Decoding::Time2000Ms:
        case Decoding::Time1994:
        case Decoding::HkDate:
            return {ColumnType::Time};
        // Any other decoding is a code if codeWidth() gives a bound of at most kWidestCode: 64
        // bytes still make a code, 65 make text.
        default: {
            const std::optional<std::uint32_t> width = codeWidth(field);
            return width && *width <= kWidestCode ? ColumnForm{ColumnType::Code, *width}
                                                  : ColumnForm{};
        }
    }
}

// Without a layout the list is empty, and columnForms() then makes each column text.
std::vector<const Layout*> layoutsOf(const CatalogueEntry& entry) {
    if (entry.framing == Framing::Fixed && entry.layout) {
        return {entry.layout};
    }
    if (entry.framing == Framing::Blocks && entry.blocks) {
        return entry.blocks->layouts();
    }
    return {};
}

// A run of exactly `count` digits at `at`.
bool digitsAt(std::string_view text, std::size_t at, std::size_t count, unsigned& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        // A character below '0' wraps round to a huge unsigned number, so the one test against 9
        // catches both sides.
        const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
        if (digit > 9) {
            return false;
        }
        value = value * 10 + digit;
    }
    return true;
}

}  // namespace

std::vector<ColumnForm> columnForms(const CatalogueEntry& entry,
                                    const std::vector<std::size_t>& columns) {
    const std::vector<const Layout*> layouts = layoutsOf(entry);
    std::vector<ColumnForm> forms;
    for (std::size_t column : columns) {
        std::optional<ColumnForm> form;
        for (const Layout* layout : layouts) {
            const auto fields = layout->fields();
            // A layout too short to have the column counts as Text, which makes the whole column
            // Text.
            const ColumnForm here = column < fields.size() ? formOf(fields[column]) : ColumnForm{};
            if (!form) {
                form = here;
            } else if (form->type != here.type) {
                // Text is final: a later layout either matches it or comes here again. Codes of
                // widths 8 and 12 agree on 12.
                form = ColumnForm{};
            } else {
                form->width = std::max(form->width, here.width);
            }
        }
        forms.push_back(form.value_or(ColumnForm{}));
    }
    return forms;
}

// from_chars reports overflow as an error, so 9223372036854775807 passes and 9223372036854775808
// fails. The test of the end pointer refuses a number followed by anything else.
bool parseLongIntegerCell(std::string_view text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, value);
    return !text.empty() && parsed.ec == std::errc{} && parsed.ptr == end;
}

std::optional<std::int64_t> parseTimeCell(std::string_view text) {
    unsigned year = 0, month = 0, day = 0;
    if (!digitsAt(text, 0, 4, year) || text.size() < 10 || text[4] != '-' ||
        !digitsAt(text, 5, 2, month) || text[7] != '-' || !digitsAt(text, 8, 2, day) || month < 1 ||
        month > 12 || day < 1 || day > 31 || year < 1678 || year > 2261) {
        return std::nullopt;
    }
    unsigned hour = 0, minute = 0, second = 0, millis = 0;
    if (text.size() > 10) {
        if (text.size() < 19 || text[10] != ' ' || !digitsAt(text, 11, 2, hour) ||
            text[13] != ':' || !digitsAt(text, 14, 2, minute) || text[16] != ':' ||
            !digitsAt(text, 17, 2, second) || hour > 23 || minute > 59 || second > 59) {
            return std::nullopt;
        }
        // The fraction counts milliseconds; a record's hundredths above 99 give four digits
        // ("10.1730": 1,730 ms after second 10), which run on into the next seconds.
        const std::size_t fraction = text.size() - 20;
        // With 19 characters `fraction` has wrapped round, but the size test comes first and
        // leaves it unused.
        if (text.size() > 19 && (text[19] != '.' || fraction < 3 || fraction > 4 ||
                                 !digitsAt(text, 20, fraction, millis))) {
            return std::nullopt;
        }
    }
    // "1970-01-02 00:00:01.500" is 1 day, so 86,401 seconds, then 86,401,500 ms, then
    // 86,401,500,000,000 ns. Before 1970 the days are negative and the time of day still counts
    // forward.
    const std::int64_t days = daysFromCivil({year, month, day});
    const std::int64_t seconds = ((days * 24 + hour) * 60 + minute) * 60 + second;
    return (seconds * 1000 + millis) * 1'000'000;
}

}  // namespace tallyscope::python
