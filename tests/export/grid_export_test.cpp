// The writers byte for byte, with quoting and escaping, and the save dialog's name rule.
#include "export/grid_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "export/column_names.h"
#include "formatters/gbk.h"
#include "reader/file_error.h"

namespace tallyscope {
namespace {

// A grid held in memory as the rows of a source.
class Rows : public RowSource {
  public:
    explicit Rows(std::vector<std::vector<std::string>> rows) : rows_(std::move(rows)) {}
    bool next(Row& row) override {
        if (next_ >= rows_.size()) {
            return false;
        }
        // A Row that is passed in again still holds the cells of the call before, so it is emptied
        // before the next ones are added.
        row.clear();
        for (const std::string& cell : rows_[next_]) {
            row.addCell(cell);
        }
        ++next_;
        return true;
    }

  private:
    std::vector<std::vector<std::string>> rows_;
    std::size_t next_ = 0;
};

// Runs one whole export in memory. The rows are taken by value and moved into a fresh source, so a
// test can pass a braced list; `title` is the document title, which the HTML cases look for in
// <title>.
std::string exported(ExportFormat format, const std::vector<std::string>& titles,
                     std::vector<std::vector<std::string>> rows, std::string_view title = "") {
    Rows source(std::move(rows));
    StringOutput out;
    exportGrid(format, titles, source, out, title);
    return out.text();
}

TEST(CsvExport, TitleLineThenRecordLines) {
    // Every line ends in CR LF, the last one too. An empty last cell still gets its comma, so
    // {"3", ""} becomes "3,", and a grid without rows leaves just the title line.
    EXPECT_EQ(exported(ExportFormat::Csv, {"wSSID", "bRecType"}, {{"258", "1"}, {"3", ""}}),
              "wSSID,bRecType\r\n258,1\r\n3,\r\n");
    EXPECT_EQ(exported(ExportFormat::Csv, {"a"}, {}), "a\r\n");
}

TEST(CsvExport, QuotesCellsThatWouldSplitAField) {
    // A comma, a quote, CR or LF makes a cell quoted, and quotes inside it are doubled; blanks
    // alone do not. GBK trail bytes start at 0x40, above all four of these characters, so a search
    // byte by byte cannot take half a character for one of them.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\n", "\"lf\n\""},
        {"plain \xB5\xE7", "plain \xB5\xE7"},  // GBK bytes pass unchanged
        {" spaced ", " spaced "},
    };
    for (const auto& [cell, written] : cases) {
        EXPECT_EQ(exported(ExportFormat::Csv, {"t"}, {{cell}}), "t\r\n" + written + "\r\n") << cell;
    }
}

TEST(XmlExport, DocumentByteForByte) {
    EXPECT_EQ(exported(ExportFormat::Xml, {"wSSID", "my title"}, {{"258", "x"}}),
              "<?xml version = \"1.0\" encoding=\"GBK\" ?>\r\n\r\n"
              "<cdrcontent>\r\n\r\n"
              "\t<cdr>\r\n"
              "\t\t<wSSID>258</wSSID>\r\n"
              "\t\t<my_title>x</my_title>\r\n"  // a title that is no XML name is mended
              "\t</cdr>\r\n\r\n"
              "</cdrcontent>\r\n\r\n");
}

TEST(XmlExport, EscapesMarkupAndReplacesBytesXmlForbids) {
    // The literal "nul\x01" is split before "bell" because a hex escape takes every hex digit that
    // follows: "\x01b" would be the single byte 0x1B. What is expected differs by kind: a byte
    // that cannot start a pair gives one "?", a pair without a character gives one "?" for both
    // bytes, and a lead byte with a bad trail byte gives "?" and leaves the second byte to be
    // judged by itself.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<b>&\"x\"</b>", "&lt;b&gt;&amp;&quot;x&quot;&lt;/b&gt;"},
        {"tab\there", "tab\there"},
        {"nul\x01"
         "bell\x07",
         "nul?bell?"},
        {"\xB5\xE7\xBB\xB0", "\xB5\xE7\xBB\xB0"},  // valid GBK stays
        {"\x80", "?"},                             // not a GBK lead byte
        {"\xFF", "?"},
        {"\xB5", "?"},          // lead byte without trail
        {"\xB5\x7F", "?\x7F"},  // 0x7F is no trail byte
        {"\x81\x40", "\x81\x40"},
        {"\xA1\x40", "?"},  // shaped like GBK, but no character in the table
        {"\xFE\x80", "?"},
        {"\xA1\x40\xB5\xE7", "?\xB5\xE7"},
        {"\xA1\xA1", "\xA1\xA1"},  // ideographic space
    };
    for (const auto& [cell, written] : cases) {
        const std::string document = exported(ExportFormat::Xml, {"t"}, {{cell}});
        // The tags and the line end are part of the search, so extra or lost bytes at either end
        // of the cell make it fail.
        EXPECT_NE(document.find("\t\t<t>" + written + "</t>\r\n"), std::string::npos) << cell;
    }
}

TEST(HtmlExport, DocumentByteForByte) {
    // The rows open with <tr> and have no </tr>, an end tag HTML lets a document omit. Adding one
    // would change the bytes expected here and in documentByteByByte.
    EXPECT_EQ(exported(ExportFormat::Html, {"a", "b"}, {{"1", "2"}}, "/tmp/r.html"),
              "<html>\r\n\r\n<head>\r\n\r\n<title>/tmp/r.html</title>\r\n\r\n</head>\r\n\r\n"
              "<body>\r\n\r\n<table border=1 frame=box align=left>\r\n\r\n"
              "<caption align=left>SS's bill of Norvane</caption>\r\n\r\n"
              "<tr><th><nobr>a</nobr></th><th><nobr>b</nobr></th>\r\n"
              "<tr><td><nobr>1</nobr></td><td><nobr>2</nobr></td>\r\n"
              "</table>\r\n\r\n</body>\r\n\r\n</html>\r\n\r\n");
}

TEST(HtmlExport, EscapesCellsAndTitle) {
    const std::string document =
        exported(ExportFormat::Html, {"t"}, {{"<script>&"}}, "/tmp/<x>.html");
    EXPECT_NE(document.find("<title>/tmp/&lt;x&gt;.html</title>"), std::string::npos);
    EXPECT_NE(document.find("<td><nobr>&lt;script&gt;&amp;</nobr></td>"), std::string::npos);
}

TEST(JsonLinesExport, KeysAndEscapes) {
    struct Case {
        std::string cell;
        std::string json;
    };
    const std::string longPlain(40, 'x');
    // JSON demands escapes just for the quote, the backslash and bytes below 0x20, so 0x7F passes
    // as it is. GBK comes out as UTF-8, and a byte that is no GBK becomes U+FFFD. The 40-byte runs
    // put an escape or a GBK pair behind a long plain stretch.
    const std::vector<Case> cases = {
        {"", "\"\""},
        {"0204", "\"0204\""},
        {"quote\"back\\slash", "\"quote\\\"back\\\\slash\""},
        {"\x01\t\n\r\x1F\x7F", "\"\\u0001\\t\\n\\r\\u001f\x7F\""},
        {"\xB1\xB1\xBE\xA9", "\"北京\""},
        {"a\x80", "\"a\xEF\xBF\xBD\""},
        {longPlain, "\"" + longPlain + "\""},
        {longPlain + "\"" + longPlain, "\"" + longPlain + "\\\"" + longPlain + "\""},
        {longPlain + "\xB5\xE7", "\"" + longPlain + "电\""},
    };
    for (const Case& c : cases) {
        // "R" equals "r" when case is ignored and becomes "R_2"; "_file" gives way to the format's
        // own key and becomes "_file_2". Rows reports no origin, hence the empty "_file" and the 0
        // in "_record".
        EXPECT_EQ(exported(ExportFormat::Jsonl, {"r", "R", "_file"}, {{c.cell, "1", longPlain}}),
                  "{\"r\":" + c.json + ",\"R_2\":\"1\",\"_file_2\":\"" + longPlain +
                      "\",\"_file\":\"\",\"_record\":0}\n")
            << testing::PrintToString(c.cell);
    }
}

// The documents as the writers once made them, one byte at a time: the oracle for the writers
// that copy runs and prebuilt tags.
std::string escapedByteByByte(std::string_view text, bool forXml) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The 0 stands in at the end of the text. The pair branches also check the length, so a
        // lone lead byte at the end, such as "\xB5", falls through to the last branch and becomes
        // "?".
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (!forXml || c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x80)) {
            // The entities are tested first, as their characters lie within 0x20 to 0x7F too. For
            // HTML all remaining bytes land here, GBK and control bytes included; for XML just
            // tab, LF, CR and 0x20 to 0x7F do.
            out += static_cast<char>(c);
        } else if (isGbkPair(c, next) && i + 1 < text.size()) {
            // Both bytes are written and the index skips the trail byte. Without the skip, the E7
            // of B5 E7 would be looked at again as a lead byte.
            out += static_cast<char>(c);
            out += static_cast<char>(next);
            ++i;
        } else if (c >= 0x81 && c <= 0xFE && i + 1 < text.size() && next >= 0x40 && next <= 0xFE &&
                   next != 0x7F) {
            out += '?';  // shaped like a pair, but no character: one "?" for both bytes
            ++i;
        } else {
            // One byte is used up and the next is judged afresh: B5 7F gives "?" followed by 7F.
            out += '?';
        }
    }
    return out;
}

// Builds the expected document without calling exportGrid. Formats other than Csv and Xml fall
// through to the HTML part, so a new format needs a branch of its own before a test may ask for
// it.
std::string documentByteByByte(ExportFormat format, const std::vector<std::string>& titles,
                               const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    auto cell = [](const std::vector<std::string>& row, std::size_t c) {
        // The titles set the number of columns: a shorter row is filled up with empty cells, and
        // cells beyond the last title are never asked for.
        return c < row.size() ? row[c] : std::string();
    };
    if (format == ExportFormat::Csv) {
        auto csvCell = [](const std::string& text) {
            if (text.find_first_of(",\"\r\n") == std::string::npos) {
                return text;
            }
            std::string quoted = "\"";
            for (char c : text) {
                quoted += c == '"' ? "\"\"" : std::string(1, c);
            }
            return quoted + "\"";
        };
        for (std::size_t c = 0; c < titles.size(); ++c) {
            // Titles are quoted by the same rule as cells. The comma goes before each cell but the
            // first, so a grid without columns has lines of CR LF alone.
            out += (c ? "," : "") + csvCell(titles[c]);
        }
        out += "\r\n";
        for (const auto& row : rows) {
            for (std::size_t c = 0; c < titles.size(); ++c) {
                out += (c ? "," : "") + csvCell(cell(row, c));
            }
            out += "\r\n";
        }
        return out;
    }
    if (format == ExportFormat::Xml) {
        out = "<?xml version = \"1.0\" encoding=\"GBK\" ?>\r\n\r\n<cdrcontent>\r\n\r\n";
        for (const auto& row : rows) {
            out += "\t<cdr>\r\n";
            for (std::size_t c = 0; c < titles.size(); ++c) {
                // Names come from the function the ColumnNames tests cover, so this comparison
                // checks where the names go and not how a title is mended.
                const std::string name = xmlElementName(titles[c]);
                out += "\t\t<" + name + ">" + escapedByteByByte(cell(row, c), true) + "</" + name +
                       ">\r\n";
            }
            out += "\t</cdr>\r\n\r\n";
        }
        return out + "</cdrcontent>\r\n\r\n";
    }
    // The document title is fixed as "t", so the export compared with this must be given the same
    // title.
    out =
        "<html>\r\n\r\n<head>\r\n\r\n<title>t</title>\r\n\r\n</head>\r\n\r\n<body>\r\n\r\n"
        "<table border=1 frame=box align=left>\r\n\r\n"
        "<caption align=left>SS's bill of Norvane</caption>\r\n\r\n<tr>";
    for (const std::string& title : titles) {
        out += "<th><nobr>" + escapedByteByByte(title, false) + "</nobr></th>";
    }
    out += "\r\n";
    for (const auto& row : rows) {
        out += "<tr>";
        for (std::size_t c = 0; c < titles.size(); ++c) {
            out += "<td><nobr>" + escapedByteByByte(cell(row, c), false) + "</nobr></td>";
        }
        out += "\r\n";
    }
    return out + "</table>\r\n\r\n</body>\r\n\r\n</html>\r\n\r\n";
}

// Rows whose cells come from number formatters, but for the cells named free text, as a
// layout's decode marks them (none: the row is not marked at all).
class NumberRows : public RowSource {
  public:
    // Holds references, unlike Rows, which owns its grid: both vectors must outlive the source.
    NumberRows(const std::vector<std::vector<std::string>>& rows,
               const std::vector<std::uint32_t>& freeCells)
        : rows_(rows), freeCells_(freeCells) {}
    bool next(Row& row) override {
        if (next_ >= rows_.size()) {
            return false;
        }
        row.clear();
        for (const std::string& cell : rows_[next_]) {
            // The text goes straight into the row's buffer and endCell closes the cell, instead of
            // the addCell that Rows uses for cells that are all free text.
            row.out().append(cell);
            row.endCell();
        }
        // An empty list leaves the row unmarked. In mode 2 the draw may also pick no cell, and
        // then isFree is false for every cell, so the grid holds plain pieces alone and still
        // fits.
        if (!freeCells_.empty()) {
            row.markFreeTextCells(freeCells_);
        }
        ++next_;
        return true;
    }

  private:
    const std::vector<std::vector<std::string>>& rows_;
    const std::vector<std::uint32_t>& freeCells_;
    std::size_t next_ = 0;
};

TEST(RowTextExport, MatchesByteByByteWritersOnRandomGrids) {
    // Bytes that each take a different path: entities, forbidden controls, GBK lead and trail
    // bytes, a lead byte at a cell's end, CSV specials and plain text of many lengths.
    const std::vector<std::string> pieces = {"&",
                                             "<",
                                             ">",
                                             "\"",
                                             "\t",
                                             "\r\n",
                                             "\x01",
                                             "\x1F",
                                             "\x7F",
                                             "\x80",
                                             "\xFF",
                                             "\xB5",
                                             "\xB5\xE7",
                                             "\x81\x40",
                                             "\xB5\x7F",
                                             "\xA1\x40",
                                             ",",
                                             "0",
                                             "12345",
                                             "0x1F",
                                             "2026-12-22 10:00:00",
                                             "Local City Call(01)",
                                             std::string(40, '9')};
    // None of these holds a byte that CSV, XML or HTML must quote or escape. Cells not marked as
    // free text are built from them alone, so a writer may copy such cells unchanged; adding a
    // piece with "," or "&" would break that premise.
    const std::vector<std::string> plainPieces = {
        "0", "12345", "0x1F", "2026-12-22 10:00:00", "", std::string(40, '9'), "*#"};
    // The fixed seed makes a failing grid come back on each run. The draws use % on the
    // generator's own numbers, which the standard fixes, while the results of its distributions
    // may differ between libraries.
    std::mt19937 random(11);
    for (int grid = 0; grid < 60; ++grid) {
        const std::size_t columns = random() % 9;
        std::vector<std::string> titles;
        for (std::size_t c = 0; c < columns; ++c) {
            // Titles 0, 3 and 6 get " <x&y>", which HTML must escape and XML must mend into an
            // element name.
            titles.push_back("t" + std::to_string(c) + (c % 3 == 0 ? " <x&y>" : ""));
        }
        // Every cell free text; no cell; or some cells (some past the row's end).
        const int mode = grid % 3;
        std::vector<std::uint32_t> freeCells;
        // Indexes run to columns + 1, so a mark can name a cell the row does not have. In the
        // other modes the condition fails at once and the list stays empty.
        for (std::uint32_t c = 0; mode == 2 && c < columns + 2; ++c) {
            if (random() % 3 == 0) {
                freeCells.push_back(c);
            }
        }
        auto isFree = [&](std::size_t c) {
            return mode == 0 || std::find(freeCells.begin(), freeCells.end(), c) != freeCells.end();
        };
        std::vector<std::vector<std::string>> rows(random() % 5);
        for (auto& row : rows) {
            // The size runs from 0 to columns + 2, which meets both the filling up of short rows
            // and the dropping of surplus cells.
            row.resize(random() % (columns + 3));  // fewer cells than titles, or more
            for (std::size_t c = 0; c < row.size(); ++c) {
                const auto& alphabet = isFree(c) ? pieces : plainPieces;
                // Up to three pieces are joined, none for an empty cell. Joining also shifts
                // pairs: "\xB5" before "\xB5\xE7" reads as the pair B5 B5 and a lone E7.
                for (std::size_t k = random() % 4; k > 0; --k) {
                    row[c] += alphabet[random() % alphabet.size()];
                }
            }
        }
        // JSON Lines is left out because documentByteByByte has no branch for it.
        for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xml, ExportFormat::Html}) {
            StringOutput out;
            if (mode == 0) {
                // A source is spent after one pass, so each format gets a new one. Rows copies the
                // grid, which is still needed for the expected document.
                Rows source(rows);
                exportGrid(format, titles, source, out, "t");
            } else {
                NumberRows source(rows, freeCells);
                exportGrid(format, titles, source, out, "t");
            }
            ASSERT_EQ(out.text(), documentByteByByte(format, titles, rows))
                << "grid " << grid << " format " << static_cast<int>(format);
        }
    }
}

TEST(SaveDialog, ExtensionRule) {
    struct Case {
        const char* typed;
        int filter;
        const char* saved;
    };
    // The filter's extension is added unless the name already ends in it, whatever the case.
    // Another extension is kept and not replaced: "report.csv" under filter 1 becomes
    // "report.csv.txt". Filters count from 1, so 0 and 10 match none of the nine and leave the
    // name alone.
    const std::vector<Case> cases = {
        {"report", 1, "report.txt"},
        {"REPORT.TXT", 1, "REPORT.TXT"},
        {"report.csv", 1, "report.csv.txt"},
        {"book", 2, "book.xls"},
        {"data.XML", 3, "data.XML"},
        {"t", 4, "t.csv"},
        {"page.htm", 5, "page.htm.html"},
        {"page.HTML", 5, "page.HTML"},
        {"x", 6, "x.xlsx"},
        {"calls.SQLite", 7, "calls.SQLite"},
        {"calls.db", 7, "calls.db.sqlite"},
        {"calls", 8, "calls.jsonl"},
        {"t.CSV", 9, "t.CSV"},
        {"x", 10, "x"},
        {"x", 0, "x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(applySaveExtension(c.typed, c.filter), c.saved) << c.typed << " " << c.filter;
    }
    // The five original filters keep their order and texts; the new ones follow.
    const std::vector<std::string_view> labels = {"文本文件 (*.txt)",
                                                  "EXCEL文件 (*xls)",
                                                  "XML文件 (*.xml)",
                                                  "CSV文件 (*.csv)",
                                                  "HTML文件 (*.html)",
                                                  "Excel workbook (*.xlsx)",
                                                  "SQLite database (*.sqlite)",
                                                  "JSON Lines (*.jsonl)",
                                                  "CSV, UTF-8 (*.csv)"};
    // Checked with ASSERT because the loop and the lines below index kSaveFilters by position.
    ASSERT_EQ(kSaveFilters.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(kSaveFilters[i].label, labels[i]);
    }
    EXPECT_EQ(kSaveFilters[2].format, ExportFormat::Xml);
    // Index 3 is filter 4 and index 8 is filter 9. Both save as .csv and differ in encoding, so
    // the extension alone cannot tell them apart.
    EXPECT_EQ(kSaveFilters[3].options().encoding, TextEncoding::Gbk);
    EXPECT_EQ(kSaveFilters[8].options().encoding, TextEncoding::Utf8);
    EXPECT_TRUE(kSaveFilters[8].options().byteOrderMark);
}

TEST(ExportFormats, ParseNames) {
    EXPECT_EQ(parseExportFormat("csv"), ExportFormat::Csv);
    // "txt" and "xls" are accepted as further names for CSV text. An unknown name gives nullopt
    // instead of a default, which leaves the decision to the caller.
    EXPECT_EQ(parseExportFormat("txt"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat("xls"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat("xml"), ExportFormat::Xml);
    EXPECT_EQ(parseExportFormat("html"), ExportFormat::Html);
    EXPECT_EQ(parseExportFormat("pdf"), std::nullopt);
}

TEST(ExportCancel, StopsBetweenRows) {
    CancelFlag cancel;
    // The flag is set before the export starts, so the outcome depends on no second thread and no
    // timing.
    cancel.cancel();
    Rows source({{"1"}, {"2"}});
    StringOutput out;
    EXPECT_THROW(exportGrid(ExportFormat::Csv, {"t"}, source, out, "", &cancel), Cancelled);
}

}  // namespace
}  // namespace tallyscope
