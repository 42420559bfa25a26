/*
 * Turns the options of the commands that read records into a DecodeOptions and derives the export
 * settings from it. The add functions register callbacks that hold a reference to the options and
 * fill them while CommandLine::parse() runs, so the object must outlive the parse. Afterwards
 * finishTypeOption() settles the record type, checkDecodeOptions() refuses combinations that no
 * single callback can judge, and exportOptions() fills in what was left open. The last two both
 * take the format from chosenFormat(), so what is checked is also what is written.
 */
#include "cli/decode_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "cli/layout_files.h"
#include "cli/rejects_option.h"
#include "detect/catalogue_match.h"

namespace tallyscope {
namespace {

using OptionError = std::optional<std::string>;

constexpr unsigned kMaxThreads = 256;

std::string lowerCase(std::string text) {
    // tolower() is undefined for negative values, which bytes past 127 would be where char is
    // signed; hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Sets options.entry only for exactly one match and otherwise leaves it as it was, returning a
// message. Several matches are listed with index and text, so that the user can repeat the command
// with an index.
OptionError chooseType(const std::string& text, DecodeOptions& options) {
    const std::vector<const CatalogueEntry*> matches = matchCatalogueEntries(text);
    if (matches.size() == 1) {
        options.entry = matches.front();
        return std::nullopt;
    }
    if (matches.empty()) {
        return "unknown record file type '" + text + "' (see 'tallyscope-cli types')";
    }
    std::string message = "record file type '" + text + "' could be";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        message += (i == 0 ? " " : ", ") + std::to_string(matches[i]->index) + " '" +
                   std::string(matches[i]->text) + "'";
    }
    return message;
}

std::string_view formatName(ExportFormat format) {
    switch (format) {
        case ExportFormat::Csv:
            return "csv";
        case ExportFormat::Xml:
            return "xml";
        case ExportFormat::Html:
            return "html";
        case ExportFormat::Xlsx:
            return "xlsx";
        case ExportFormat::Sqlite:
            return "sqlite";
        case ExportFormat::Jsonl:
            return "jsonl";
    }
    // Reached only by a value that none of the cases names.
    return "csv";
}

// An explicit --format wins over the file name: "-f csv -o a.xlsx" writes csv. An extension that
// is not recognized gives csv, as does standard output, which has no name to go by.
ExportFormat chosenFormat(const DecodeOptions& options) {
    if (options.format) {
        return *options.format;
    }
    if (options.output) {
        return formatOfFileName(*options.output).value_or(ExportFormat::Csv);
    }
    return ExportFormat::Csv;
}

}  // namespace

void addTypeOption(CommandLine& line, DecodeOptions& options) {
    line.add({'t', "type", "T",
              "type index 0-21 or entry text, in any case, or a unique part of it\n"
              "(see 'types'); auto: the type that 'detect' finds, when it is clear;\n"
              "22 on: the types of --layout files",
              [&options](const std::string& v) -> OptionError {
                  // The text is kept because the lookup is repeated after parsing. Clearing the
                  // entry below makes a later --type replace an earlier one completely, even when
                  // this early lookup finds nothing.
                  options.type = v;
                  // Compared exactly, so "AUTO" is looked up as the text of an entry.
                  options.autoType = v == "auto";
                  // Looked up now for a built-in type, and again by finishTypeOption() once the
                  // --layout files have added theirs.
                  options.entry = nullptr;
                  if (!options.autoType) {
                      (void)chooseType(v, options);
                  }
                  return std::nullopt;
              }});
    addLayoutFileOption(line, options.layoutFiles);
}

// Call this after parse() and before using options.entry. The layout types are added even when no
// type was given or it is auto, since later steps may need them. The second lookup searches a
// larger set: a part of a name that was unique among the built-in types can now be ambiguous,
// which is then a usage error.
std::optional<int> finishTypeOption(const CommandLine& line, DecodeOptions& options) {
    if (auto status = addLayoutFileTypes(options.layoutFiles)) {
        return status;
    }
    if (options.type.empty() || options.autoType) {
        return std::nullopt;
    }
    if (auto error = chooseType(options.type, options)) {
        return usageError(line.command(), *error);
    }
    return std::nullopt;
}

void addReadingOptions(CommandLine& line, DecodeOptions& options) {
    line.add({0, "byte-order", "ORDER",
              "network (default) or machine (host is the same): how switch-order\n"
              "fields are read",
              [&options](const std::string& v) -> OptionError {
                  // "host" is the Python module's word for machine order.
                  if (v != "network" && v != "machine" && v != "host") {
                      return std::string("--byte-order takes network or machine (or host)");
                  }
                  // "machine" and "host" both end up as false here. byteOrderGiven records that
                  // the user chose, which the order alone cannot tell, because network is also the
                  // default.
                  options.context.networkOrder = v == "network";
                  options.byteOrderGiven = true;
                  return std::nullopt;
              }});
    line.add({0, "today", "YYYY-MM-DD",
              "the date HK dates are placed against and times judged by\n(default: today)",
              [&options](const std::string& v) -> OptionError {
                  if (!parseCivilDate(v, options.context.today)) {
                      return std::string("--today takes a date YYYY-MM-DD");
                  }
                  return std::nullopt;
              }});
}

// The order of these calls is the order of the options in --help. Type and reading options come
// from shared functions that counts uses too, so a change to those shows up in both commands.
void addDecodeOptions(CommandLine& line, DecodeOptions& options) {
    addTypeOption(line, options);
    line.add({'f', "format", "F",
              "csv, txt, xls (same as csv), xml, html, xlsx, sqlite or jsonl;\n"
              "default: from the --output extension, else csv",
              [&options](const std::string& v) -> OptionError {
                  // Lowered for the lookup, so "CSV" works, while the message quotes the value as
                  // typed.
                  auto format = parseExportFormat(lowerCase(v));
                  if (!format) {
                      return "unknown format '" + v +
                             "' (csv, txt, xls, xml, html, xlsx, sqlite or jsonl)";
                  }
                  options.format = *format;
                  return std::nullopt;
              }});
    line.add({'o', "output", "P", "write to P (replaced only when complete); default or -: stdout",
              [&options](const std::string& v) -> OptionError {
                  // getopt_long accepts "--output=" and passes an empty value on, so it has to be
                  // refused here.
                  if (v.empty()) {
                      return std::string("option --output needs a value");
                  }
                  // "-" clears the option instead of storing a name, so a later "-o -" undoes an
                  // earlier "-o a.xml", and the format no longer follows that name.
                  options.output = v == "-" ? std::nullopt : std::optional<std::string>(v);
                  return std::nullopt;
              }});
    addRejectsOption(line, options);
    line.add({'c', "columns", "LIST",
              "the columns to write, in this order: titles or 0-based indices and\n"
              "ranges, comma-separated (0-5,sdnOpNo,9)",
              [&options](const std::string& v) -> OptionError {
                  // Not parsed here: the titles belong to the record type, which may be given
                  // later on the line. decodeAs() parses the list.
                  options.columns = v;
                  return std::nullopt;
              }});
    line.add({0, "names", "",
              "write the names of codes instead of the codes, where the layout's values\n"
              "tables (or --names-file) name them",
              [&options](const std::string&) -> OptionError {
                  options.names = true;
                  return std::nullopt;
              }});
    line.add({0, "names-file", "FILE",
              "names of codes for --names: lines ENTRY TITLE CODE \"text\"",
              [&options](const std::string& v) -> OptionError {
                  // A second file would silently replace the first, so it is refused. Giving the
                  // option also turns on --names, whatever the order of the two.
                  if (options.namesFile) {
                      return std::string("--names-file is given once");
                  }
                  options.namesFile = v;
                  options.names = true;
                  return std::nullopt;
              }});
    line.add({0, "no-header", "", "leave out the title row of csv",
              [&options](const std::string&) -> OptionError {
                  options.titleRow = false;
                  return std::nullopt;
              }});
    line.add({'e', "encoding", "E",
              "gbk (default: the bytes as the records hold them) or utf-8, for csv,\n"
              "xml and html; xlsx, sqlite and jsonl are always utf-8",
              [&options](const std::string& v) -> OptionError {
                  // The encoding stays unset unless this option is given. checkDecodeOptions()
                  // relies on that: gbk asked for by name is an error with xlsx or --bom, while
                  // the same encoding as a mere default is not.
                  const std::string name = lowerCase(v);
                  if (name == "gbk") {
                      options.encoding = TextEncoding::Gbk;
                  } else if (name == "utf-8" || name == "utf8") {
                      options.encoding = TextEncoding::Utf8;
                  } else {
                      return "unknown encoding '" + v + "' (gbk or utf-8)";
                  }
                  return std::nullopt;
              }});
    line.add({0, "bom", "", "start csv with a UTF-8 byte-order mark (implies --encoding utf-8)",
              [&options](const std::string&) -> OptionError {
                  // Only noted here. exportOptions() derives utf-8 from it, so --bom and
                  // --encoding can come in either order and their conflict can still be seen.
                  options.byteOrderMark = true;
                  return std::nullopt;
              }});
    line.add({0, "append", "",
              "sqlite: add to the database P instead of replacing it, skipping\n"
              "records it holds already",
              [&options](const std::string&) -> OptionError {
                  options.append = true;
                  return std::nullopt;
              }});
    line.add({0, "allow-truncation", "",
              "xlsx: accept cells cut to Excel's 32,767 characters (they are counted\n"
              "and the first named either way; without this option the run fails)",
              [&options](const std::string&) -> OptionError {
                  options.allowTruncation = true;
                  return std::nullopt;
              }});
    line.add({'q', "quiet", "", "no status line and no progress on standard error",
              [&options](const std::string&) -> OptionError {
                  options.quiet = true;
                  return std::nullopt;
              }});
    addReadingOptions(line, options);
    addQueryOptions(line, options.query);
    addMaskOptions(line, options.mask);
    line.add({0, "threads", "N",
              "decode csv (txt, xls), xml, html and jsonl on N threads (default: the processors "
              "this process may use); the output is the same for any N",
              [&options](const std::string& v) -> OptionError {
                  unsigned n = 0;
                  const auto [end, error] = std::from_chars(v.data(), v.data() + v.size(), n);
                  // All of the text must be consumed, so "8x" is refused, and from_chars takes no
                  // sign or leading space for an unsigned number. An empty value and one too large
                  // for unsigned come back as errors; 256 passes and 257 does not.
                  if (error != std::errc() || end != v.data() + v.size() || n < 1 ||
                      n > kMaxThreads) {
                      return "--threads takes a number from 1 to " + std::to_string(kMaxThreads);
                  }
                  options.threads = n;
                  return std::nullopt;
              }});
}

// Runs after parsing because the format may depend on --output, which can stand anywhere on the
// line. Returns the message of the first rule broken, or nullopt.
std::optional<std::string> checkDecodeOptions(const DecodeOptions& options) {
    const ExportFormat format = chosenFormat(options);
    const std::string name(formatName(format));
    // Jsonl is left out on purpose of the rule below: it is utf-8 by definition of the option, so
    // "-f jsonl -e gbk" is refused like xlsx and sqlite.
    const bool textFormat =
        format == ExportFormat::Csv || format == ExportFormat::Xml || format == ExportFormat::Html;
    // The writing code dereferences options.output for these two formats without a test and
    // depends on this check.
    if ((format == ExportFormat::Xlsx || format == ExportFormat::Sqlite) && !options.output) {
        return "the " + name + " format needs --output FILE";
    }
    if (options.append && format != ExportFormat::Sqlite) {
        return "--append is for the sqlite format";
    }
    if (options.allowTruncation && format != ExportFormat::Xlsx) {
        return "--allow-truncation is for the xlsx format";
    }
    if (!textFormat && options.encoding == TextEncoding::Gbk) {
        return "the " + name + " format is always utf-8";
    }
    if (options.byteOrderMark && format != ExportFormat::Csv) {
        return std::string("--bom is for the csv format");
    }
    // Only an explicit gbk conflicts; with no --encoding the mark selects utf-8.
    if (options.byteOrderMark && options.encoding == TextEncoding::Gbk) {
        return std::string("--bom marks utf-8 text, not gbk");
    }
    if (!options.titleRow && format != ExportFormat::Csv) {
        return std::string("--no-header is for the csv format");
    }
    return std::nullopt;
}

ExportOptions exportOptions(const DecodeOptions& options) {
    ExportOptions result;
    result.format = chosenFormat(options);
    // An explicit --encoding comes first, then utf-8 if a byte-order mark is wanted, then gbk.
    // With --bom alone the result is utf-8; with neither option it is gbk.
    result.encoding =
        options.encoding.value_or(options.byteOrderMark ? TextEncoding::Utf8 : TextEncoding::Gbk);
    result.byteOrderMark = options.byteOrderMark;
    result.titleRow = options.titleRow;
    return result;
}

}  // namespace tallyscope
