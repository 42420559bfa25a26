// decode: record files and folders into one table, in the format asked.
#include <unistd.h>

#include <iostream>
#include <memory>

#include "cli/commands.h"
#include "cli/decode_options.h"
#include "cli/terminal_progress.h"
#include "export/index_row_source.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

constexpr const char* kDecodeHead =
    "Usage: tallyscope-cli decode --type T [OPTIONS] PATH...\n"
    "\n"
    "Decodes each PATH (a file, or every regular file of a folder, sorted by name) with the\n"
    "record file type T, in the order given, into one table.\n";

constexpr const char* kDecodeTail =
    "Exit status: 0 success, 1 an input cannot be opened or the output cannot be written,\n"
    "2 a usage error.\n";

// Counts the records read for the progress line.
class CountingSource : public RowSource {
  public:
    CountingSource(IndexRowSource& rows, TerminalProgress& progress)
        : rows_(rows), progress_(progress) {}
    bool next(Row& row) override {
        const bool more = rows_.next(row);
        progress_.setRecords(rows_.rowsRead());
        return more;
    }

  private:
    IndexRowSource& rows_;
    TerminalProgress& progress_;
};

}  // namespace

void addDecodeOptions(CommandLine& line, DecodeOptions& options) {
    line.add({'t', "type", "T", "type index 0-21 or exact entry text (see 'types')",
              [&options](const std::string& v) -> std::optional<std::string> {
                  options.entry = findCatalogueEntry(v);
                  if (!options.entry) {
                      return "unknown record file type '" + v + "' (see 'tallyscope-cli types')";
                  }
                  return std::nullopt;
              }});
    line.add({'f', "format", "F", "csv (default), txt, xls (same as csv), xml or html",
              [&options](const std::string& v) -> std::optional<std::string> {
                  auto format = parseExportFormat(v);
                  if (!format) {
                      return "unknown format '" + v + "' (csv, txt, xls, xml or html)";
                  }
                  options.format = *format;
                  return std::nullopt;
              }});
    line.add({'o', "output", "P", "write to P (replaced only when complete); default or -: stdout",
              [&options](const std::string& v) -> std::optional<std::string> {
                  if (v.empty()) {
                      return std::string("option --output needs a value");
                  }
                  options.output = v == "-" ? std::nullopt : std::optional<std::string>(v);
                  return std::nullopt;
              }});
    line.add({0, "byte-order", "ORDER",
              "network (default) or machine: how switch-order fields are read",
              [&options](const std::string& v) -> std::optional<std::string> {
                  if (v != "network" && v != "machine") {
                      return std::string("--byte-order takes network or machine");
                  }
                  options.context.networkOrder = v == "network";
                  return std::nullopt;
              }});
    line.add({0, "today", "YYYY-MM-DD", "the date HK dates are placed against (default: today)",
              [&options](const std::string& v) -> std::optional<std::string> {
                  if (!parseCivilDate(v, options.context.today)) {
                      return std::string("--today takes a date YYYY-MM-DD");
                  }
                  return std::nullopt;
              }});
}

int runDecode(const std::vector<std::string>& args) {
    DecodeOptions options;
    CommandLine line("decode", kDecodeHead, kDecodeTail);
    addDecodeOptions(line, options);
    if (auto status = line.parse(args, options.paths)) {
        return *status;
    }
    if (!options.entry) {
        return usageError(line.command(), "decode needs --type");
    }
    if (options.paths.empty()) {
        return usageError(line.command(), "decode needs at least one PATH");
    }

    TerminalProgress indexing(0);
    OpenResult opened = openPaths(*options.entry, options.paths, &indexing);
    indexing.clear();
    if (opened.error) {
        printError(*opened.error);
        return kExitFailure;
    }
    const RecordIndex& index = *opened.index;
    const std::string target = options.output.value_or("-");
    try {
        std::unique_ptr<Output> out;
        if (options.output) {
            out = std::make_unique<FileOutput>(*options.output, index.identities());
        } else {
            out = std::make_unique<DescriptorOutput>(STDOUT_FILENO, "(standard output)");
        }
        TerminalProgress progress(index.byteCount());
        IndexRowSource rows(index, options.context, &progress);
        CountingSource counting(rows, progress);
        exportGrid(options.format, index.entry().titles, counting, *out, target);
        progress.clear();
    } catch (const WriteError& error) {
        printError(error.what());
        return kExitFailure;
    } catch (const FileReadError& error) {
        printError(error.what());
        return kExitFailure;
    }
    std::cerr << opened.status << "\n";
    return kExitOk;
}

}  // namespace tallyscope
