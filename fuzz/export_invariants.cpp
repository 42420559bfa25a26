/*
 * Checks that exported CSV, XML and HTML text agrees with the table it was made from. Each check
 * returns an empty string when the text holds, or a message about the first mismatch it meets. CSV
 * is tested most closely: it is parsed back and compared cell by cell. For XML the encoding, the
 * well-formedness and the element counts are checked, and for HTML just the number of row tags.
 * The checks don't depend on one another and can be called in any order.
 */
#include "export_invariants.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "gbk_table/iconv_gbk.h"

namespace tallyscope::fuzz {
namespace {

// Splits RFC 4180 text into records of fields; false when the text breaks the grammar.
bool parseCsv(std::string_view text, Grid& records) {
    std::size_t i = 0;
    // Each pass reads one record with its CRLF, so the last record needs one too. Empty text gives
    // no records and counts as valid.
    while (i < text.size()) {
        std::vector<std::string> fields;
        for (;;) {
            std::string field;
            if (i < text.size() && text[i] == '"') {
                ++i;
                for (;;) {
                    if (i >= text.size()) {
                        return false;  // unterminated quote
                    }
                    if (text[i] == '"') {
                        // A doubled quote stands for one quote inside the field, so "b""c" in
                        // quotes reads as b"c; a single one closes the field.
                        if (i + 1 < text.size() && text[i + 1] == '"') {
                            field.push_back('"');
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field.push_back(text[i++]);
                }
            } else {
                while (i < text.size() && text[i] != ',' && text[i] != '\r') {
                    if (text[i] == '"' || text[i] == '\n') {
                        return false;  // only a quoted field may hold these
                    }
                    field.push_back(text[i++]);
                }
            }
            fields.push_back(std::move(field));
            // A comma always leads to another field, so a line "a," gives two fields, the second
            // empty.
            if (i < text.size() && text[i] == ',') {
                ++i;
                continue;
            }
            // This also rejects text after a closing quote, a lone CR and a last line without an
            // ending. At the end of the text substr gives an empty view, which fails the
            // comparison.
            if (text.substr(i, 2) != "\r\n") {
                return false;
            }
            i += 2;
            break;
        }
        records.push_back(std::move(fields));
    }
    return true;
}

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t countOf(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// Counts direct children only and passes over text nodes such as the whitespace between elements.
// Without a name, elements of any name count.
std::size_t elementChildren(const xmlNode* node, const char* name = nullptr) {
    std::size_t n = 0;
    for (const xmlNode* child = node->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE &&
            (!name || std::string_view(reinterpret_cast<const char*>(child->name)) == name)) {
            ++n;
        }
    }
    return n;
}

}  // namespace

std::string checkCsv(std::string_view csv, const std::vector<std::string>& titles,
                     const Grid& rows) {
    Grid records;
    if (!parseCsv(csv, records)) {
        return "CSV is not RFC 4180";
    }
    // The extra record is the title line, so an export of no rows still has one.
    if (records.size() != rows.size() + 1) {
        return "CSV has " + std::to_string(records.size()) + " lines for " +
               std::to_string(rows.size()) + " rows";
    }
    if (records[0] != titles) {
        return "CSV titles differ";
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& record = records[r + 1];
        if (record.size() != titles.size()) {
            return "CSV line " + std::to_string(r + 2) + " has " + std::to_string(record.size()) +
                   " cells for " + std::to_string(titles.size()) + " titles";
        }
        for (std::size_t c = 0; c < titles.size(); ++c) {
            // A row may have fewer cells than there are titles; the missing ones must be exported
            // as empty fields.
            const std::string expected = c < rows[r].size() ? rows[r][c] : std::string();
            if (record[c] != expected) {
                return "CSV cell " + std::to_string(c) + " of row " + std::to_string(r) +
                       " reads back differently";
            }
        }
    }
    return {};
}

std::string checkXml(std::string_view xml, const std::vector<std::string>& titles,
                     std::size_t rowCount) {
    if (!iconv_gbk::decodesWhole(xml)) {
        return "XML does not decode as GBK";
    }
    // The pointer frees the document on every return path. The options forbid network access and
    // keep the parser from printing its errors, as a null document already tells of failure.
    const std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
        xmlFreeDoc);
    if (!doc) {
        return "XML is not well-formed";
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || std::string_view(reinterpret_cast<const char*>(root->name)) != "cdrcontent") {
        return "XML root is not cdrcontent";
    }
    // Both counts are needed to show that the root holds cdr elements and no others. For 3 rows, 3
    // cdr and 1 other element fail the first test, while 2 cdr and 1 other pass it and fail the
    // second.
    if (elementChildren(root) != rowCount || elementChildren(root, "cdr") != rowCount) {
        return "XML has another number of cdr elements than rows";
    }
    for (const xmlNode* cdr = root->children; cdr; cdr = cdr->next) {
        if (cdr->type == XML_ELEMENT_NODE && elementChildren(cdr) != titles.size()) {
            return "XML cdr has another number of elements than titles";
        }
    }
    return {};
}

std::string checkHtml(std::string_view html, std::size_t rowCount) {
    // One row more than the records is expected, for the titles. Only the exact text "<tr>" is
    // counted, so a cell value containing it unescaped would raise the count and fail the check.
    if (countOf(html, "<tr>") != rowCount + 1) {
        return "HTML has " + std::to_string(countOf(html, "<tr>")) + " rows for " +
               std::to_string(rowCount) + " records";
    }
    return {};
}

}  // namespace tallyscope::fuzz
