// The writers byte for byte, with quoting and escaping, and the save dialog's name rule.
#include "export/grid_export.h"

#include <gtest/gtest.h>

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

std::string exported(ExportFormat format, const std::vector<std::string>& titles,
                     std::vector<std::vector<std::string>> rows, std::string_view title = "") {
    Rows source(std::move(rows));
    StringOutput out;
    exportGrid(format, titles, source, out, title);
    return out.text();
}

TEST(CsvExport, TitleLineThenRecordLines) {
    EXPECT_EQ(exported(ExportFormat::Csv, {"wSSID", "bRecType"}, {{"258", "1"}, {"3", ""}}),
              "wSSID,bRecType\r\n258,1\r\n3,\r\n");
    EXPECT_EQ(exported(ExportFormat::Csv, {"a"}, {}), "a\r\n");
}

TEST(CsvExport, QuotesCellsThatWouldSplitAField) {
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
              "\t\t<my title>x</my title>\r\n"
              "\t</cdr>\r\n\r\n"
              "</cdrcontent>\r\n\r\n");
}

TEST(XmlExport, EscapesMarkupAndReplacesBytesXmlForbids) {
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
        EXPECT_NE(document.find("\t\t<t>" + written + "</t>\r\n"), std::string::npos) << cell;
    }
}

TEST(HtmlExport, DocumentByteForByte) {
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
        EXPECT_EQ(exported(ExportFormat::Jsonl, {"r", "R", "_file"}, {{c.cell, "1", longPlain}}),
                  "{\"r\":" + c.json + ",\"R_2\":\"1\",\"_file_2\":\"" + longPlain +
                      "\",\"_file\":\"\",\"_record\":0}\n")
            << testing::PrintToString(c.cell);
    }
}

TEST(SaveDialog, ExtensionRule) {
    struct Case {
        const char* typed;
        int filter;
        const char* saved;
    };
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
    ASSERT_EQ(kSaveFilters.size(), labels.size());
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(kSaveFilters[i].label, labels[i]);
    }
    EXPECT_EQ(kSaveFilters[2].format, ExportFormat::Xml);
    EXPECT_EQ(kSaveFilters[3].options().encoding, TextEncoding::Gbk);
    EXPECT_EQ(kSaveFilters[8].options().encoding, TextEncoding::Utf8);
    EXPECT_TRUE(kSaveFilters[8].options().byteOrderMark);
}

TEST(ExportFormats, ParseNames) {
    EXPECT_EQ(parseExportFormat("csv"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat("txt"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat("xls"), ExportFormat::Csv);
    EXPECT_EQ(parseExportFormat("xml"), ExportFormat::Xml);
    EXPECT_EQ(parseExportFormat("html"), ExportFormat::Html);
    EXPECT_EQ(parseExportFormat("pdf"), std::nullopt);
}

TEST(ExportCancel, StopsBetweenRows) {
    CancelFlag cancel;
    cancel.cancel();
    Rows source({{"1"}, {"2"}});
    StringOutput out;
    EXPECT_THROW(exportGrid(ExportFormat::Csv, {"t"}, source, out, "", &cancel), Cancelled);
}

}  // namespace
}  // namespace tallyscope
