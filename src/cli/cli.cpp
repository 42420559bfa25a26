#include "cli/cli.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "cli/terminal_progress.h"
#include "export/grid_export.h"
#include "export/index_row_source.h"
#include "reader/catalogue.h"
#include "reader/file_error.h"
#include "reader/open_commands.h"

namespace tallyscope {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kMainUsage =
    "Usage: tallyscope-cli COMMAND [OPTIONS]\n"
    "\n"
    "Decodes call-detail-record files into comma-separated text, XML or HTML.\n"
    "\n"
    "Commands:\n"
    "  types     list the record file types, one per line: INDEX<TAB>ENTRY TEXT\n"
    "  decode    decode record files or folders into one table\n"
    "\n"
    "Options:\n"
    "  --help     show this text (or 'tallyscope-cli COMMAND --help')\n"
    "  --version  show the version\n";

constexpr const char* kTypesUsage =
    "Usage: tallyscope-cli types\n"
    "\n"
    "Lists every record file type as INDEX<TAB>ENTRY TEXT, in index order.\n";

constexpr const char* kDecodeUsage =
    "Usage: tallyscope-cli decode --type T [OPTIONS] PATH...\n"
    "\n"
    "Decodes each PATH (a file, or every regular file of a folder, sorted by name) with the\n"
    "record file type T, in the order given, into one table.\n"
    "\n"
    "Options:\n"
    "  -t, --type T              type index 0-21 or exact entry text (see 'types')\n"
    "  -f, --format F            csv (default), txt, xls (same as csv), xml or html\n"
    "  -o, --output P            write to P (replaced only when complete); default: stdout\n"
    "      --byte-order ORDER    network (default) or machine: how switch-order fields are read\n"
    "      --today YYYY-MM-DD    the date HK dates are placed against (default: today)\n"
    "  -h, --help                show this text\n"
    "\n"
    "Exit status: 0 success, 1 an input cannot be opened or the output cannot be written,\n"
    "2 a usage error.\n";

int usageError(const std::string& message, const char* usage) {
    std::cerr << "tallyscope-cli: " << message << "\n\n" << usage;
    return kExitUsage;
}

struct DecodeOptions {
    const CatalogueEntry* entry = nullptr;
    ExportFormat format = ExportFormat::Csv;
    std::optional<std::string> output;
    DecodeContext context;
    std::vector<std::string> paths;
};

// Parses decode's arguments; returns an exit status when the command must end now.
std::optional<int> parseDecode(const std::vector<std::string>& args, DecodeOptions& options) {
    bool typeGiven = false;
    bool onlyPaths = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (onlyPaths || arg.empty() || arg[0] != '-' || arg == "-") {
            options.paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPaths = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::cout << kDecodeUsage;
            return kExitOk;
        }
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            if (auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        auto value = [&](std::string& out) -> bool {
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (arg == "-t" || arg == "--type") {
            if (!value(v)) {
                return usageError("option " + arg + " needs a value", kDecodeUsage);
            }
            options.entry = findCatalogueEntry(v);
            if (!options.entry) {
                return usageError(
                    "unknown record file type '" + v + "' (see 'tallyscope-cli types')",
                    kDecodeUsage);
            }
            typeGiven = true;
        } else if (arg == "-f" || arg == "--format") {
            if (!value(v)) {
                return usageError("option " + arg + " needs a value", kDecodeUsage);
            }
            auto format = parseExportFormat(v);
            if (!format) {
                return usageError("unknown format '" + v + "' (csv, txt, xls, xml or html)",
                                  kDecodeUsage);
            }
            options.format = *format;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(v) || v.empty()) {
                return usageError("option " + arg + " needs a value", kDecodeUsage);
            }
            options.output = v;
        } else if (arg == "--byte-order") {
            if (!value(v) || (v != "network" && v != "machine")) {
                return usageError("--byte-order takes network or machine", kDecodeUsage);
            }
            options.context.networkOrder = v == "network";
        } else if (arg == "--today") {
            if (!value(v) || !parseCivilDate(v, options.context.today)) {
                return usageError("--today takes a date YYYY-MM-DD", kDecodeUsage);
            }
        } else {
            return usageError("unknown option " + arg, kDecodeUsage);
        }
    }
    if (!typeGiven) {
        return usageError("decode needs --type", kDecodeUsage);
    }
    if (options.paths.empty()) {
        return usageError("decode needs at least one PATH", kDecodeUsage);
    }
    return std::nullopt;
}

int runDecode(const std::vector<std::string>& args) {
    DecodeOptions options;
    if (auto status = parseDecode(args, options)) {
        return *status;
    }
    TerminalProgress indexing(0);
    OpenResult opened = openPaths(*options.entry, options.paths, &indexing);
    indexing.clear();
    if (opened.error) {
        std::cerr << *opened.error << "\n";
        return kExitFailure;
    }
    const RecordIndex& index = *opened.index;
    const std::string target = options.output.value_or("-");
    try {
        std::unique_ptr<Output> out;
        if (options.output) {
            out = std::make_unique<FileOutput>(*options.output);
        } else {
            out = std::make_unique<DescriptorOutput>(STDOUT_FILENO, "(standard output)");
        }
        TerminalProgress progress(index.byteCount());
        IndexRowSource rows(index, options.context, &progress);
        struct CountingSource : RowSource {
            IndexRowSource& rows;
            TerminalProgress& progress;
            CountingSource(IndexRowSource& r, TerminalProgress& p) : rows(r), progress(p) {}
            bool next(Row& row) override {
                const bool more = rows.next(row);
                progress.setRecords(rows.rowsRead());
                return more;
            }
        } counting(rows, progress);
        exportGrid(options.format, index.entry().titles, counting, *out, target);
        progress.clear();
    } catch (const WriteError& error) {
        std::cerr << error.what() << "\n";
        return kExitFailure;
    } catch (const FileReadError& error) {
        std::cerr << error.what() << "\n";
        return kExitFailure;
    }
    std::cerr << opened.status << "\n";
    return kExitOk;
}

int runTypes(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            std::cout << kTypesUsage;
            return kExitOk;
        }
        return usageError("types takes no argument '" + arg + "'", kTypesUsage);
    }
    for (const CatalogueEntry& entry : Catalogue()) {
        std::cout << entry.index << '\t' << entry.text << '\n';
    }
    return kExitOk;
}

}  // namespace

int runCli(const std::vector<std::string>& args) {
    if (args.empty()) {
        return usageError("no command given", kMainUsage);
    }
    const std::string& command = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kMainUsage;
        return kExitOk;
    }
    if (command == "--version") {
        std::cout << "tallyscope-cli " << TALLYSCOPE_VERSION << "\n";
        return kExitOk;
    }
    if (command == "types") {
        return runTypes(rest);
    }
    if (command == "decode") {
        return runDecode(rest);
    }
    return usageError("unknown command '" + command + "'", kMainUsage);
}

}  // namespace tallyscope
