/*
 * Holds the call-type texts as two tables with the same index: bare names, and names in brackets
 * with their length. Both are made from kNames, so an edit there changes both.
 */
#include "formatters/field_writers.h"
#include "formatters/formatters.h"

namespace tallyscope {

namespace {

constexpr std::array<std::string_view, 32> kNames = {
    "Null Number",
    "Local City Call",
    "Not Use",
    "Local Net Call(Leach Local City)",
    "National Manual(Large Zone Inside)",
    "National Auto(Large Zone Inside)",
    "National Manual(Between Large Zone)",
    "National Auto(Between Large Zone)",
    "Inter Manual Service",
    "Inter Auto Service",
    "Charged Special Service",
    "Free Special Service",
    "Additional Service",
    "Centrex Inside Call",
    "Centres Outside Call",
    "Intellect Call",
    // 16 to 31 have no name.
};

}  // namespace

const std::array<std::string_view, 32> CallTypeNames = kNames;

// Codes without a name become "()". writeCallType copies all 40 bytes and then advances by length,
// so the zeros after the bracket get overwritten or cut off. The longest name, 35 characters,
// takes 37 here.
const std::array<CallTypeText, 32> CallTypeTexts = [] {
    std::array<CallTypeText, 32> texts{};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        CallTypeText& text = texts[i];
        text.text[text.length++] = '(';
        for (const char c : kNames[i]) {
            text.text[text.length++] = c;  // a name too long fails the build here
        }
        text.text[text.length++] = ')';
    }
    return texts;
}();

}  // namespace tallyscope
