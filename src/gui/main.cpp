// tallyscope [--type N] [--layout FILE]... [PATH]: the desktop viewer, opened on a record file or
// folder.
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <cstdio>
#include <string_view>

#include "export/interrupt_cleanup.h"
#include "gui/main_window.h"
#include "reader/catalogue.h"
#include "reader/user_layouts.h"
#include "records/layout_file.h"

namespace {

// Goes to stdout for --help and to stderr after a usage error. The count of built-in types is
// plain text and does not follow the catalogue.
constexpr const char* kUsage =
    "Usage: tallyscope [--type T] [--layout FILE]... [PATH]\n"
    "\n"
    "Opens the record file viewer, on PATH when given: a record file (as Open File does) or a\n"
    "folder (as Open Dir does). The types of the *.layout files in\n"
    "$XDG_CONFIG_HOME/tallyscope/layouts (default ~/.config/tallyscope/layouts) follow the 22\n"
    "built-in ones, by file name.\n"
    "\n"
    "Options:\n"
    "  -t, --type T   the record file type to select: index or exact entry text\n"
    "                 (default: the first entry)\n"
    "  --layout FILE  add the record file type of a layout file after those (repeatable)\n"
    "  -h, --help     show this text\n"
    "      --version  show the version\n";

// Returns the exit status 2 so that main can report and leave in one statement. The message is
// converted to the local 8-bit encoding because fprintf writes plain bytes.
int usageError(const QString& message) {
    std::fprintf(stderr, "tallyscope: %s\n\n%s", message.toLocal8Bit().constData(), kUsage);
    return 2;
}

// --help and --version answer before the window system is asked for, so they work without a
// display too.
bool answeredWithoutWindow(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // What follows -- is a path even when it looks like an option, so `-- --help` opens a file
        // of that name.
        if (arg == "--") {
            break;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return true;
        }
        if (arg == "--version") {
            std::printf("tallyscope %s\n", TALLYSCOPE_VERSION);
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (answeredWithoutWindow(argc, argv)) {
        return 0;
    }
    tallyscope::removeTemporariesOnSignals();  // a Save cut short by kill leaves no file
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tallyscope"));
    QApplication::setApplicationVersion(QStringLiteral(TALLYSCOPE_VERSION));

    // Read from QApplication rather than argv, because Qt has by now taken out the options it
    // handles itself, such as -platform.
    QStringList args = QApplication::arguments();
    args.removeFirst();
    QString type;
    QString path;
    QStringList layoutFiles;
    bool onlyPaths = false;
    // One pass sorts the arguments into type, layout files and path. For `--type 3 -- -x`, the
    // type becomes 3, -- sets onlyPaths, and -x is then taken as the path instead of an unknown
    // option.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (!onlyPaths && arg == QLatin1String("--")) {
            onlyPaths = true;
        } else if (!onlyPaths && (arg == QLatin1String("-t") || arg == QLatin1String("--type"))) {
            if (i + 1 >= args.size()) {
                return usageError(QStringLiteral("option %1 needs a value").arg(arg));
            }
            // Steps over the value as well, so that the loop does not read it again as an argument
            // of its own.
            type = args[++i];
        } else if (!onlyPaths && arg.startsWith(QLatin1String("--type="))) {
            // 7 is the length of `--type=`, so `--type=3` leaves 3; the 9 below does the same for
            // `--layout=`.
            type = arg.mid(7);
        } else if (!onlyPaths && arg == QLatin1String("--layout")) {
            if (i + 1 >= args.size()) {
                return usageError(QStringLiteral("option %1 needs a value").arg(arg));
            }
            layoutFiles.append(args[++i]);
        } else if (!onlyPaths && arg.startsWith(QLatin1String("--layout="))) {
            layoutFiles.append(arg.mid(9));
        } else if (!onlyPaths && arg.startsWith(u'-') && arg.size() > 1) {
            // A single - has size 1, so it does not come here but is taken as the path.
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else if (path.isEmpty()) {
            path = arg;
        } else {
            return usageError(QStringLiteral("only one PATH can be opened"));
        }
    }

    // The folder's types come first; a file there that cannot be used is reported, not fatal.
    const std::vector<std::string> folderProblems =
        tallyscope::addLayoutFolderTypes(tallyscope::userLayoutFolder());
    for (const std::string& problem : folderProblems) {
        std::fprintf(stderr, "tallyscope: %s\n", problem.c_str());
    }
    // These are added after the folder's types. Unlike a bad file in the folder, a bad one named
    // on the command line ends the run with 2 before a window exists.
    for (const QString& file : layoutFiles) {
        try {
            tallyscope::addLayoutFileType(file.toStdString());
        } catch (const tallyscope::LayoutError& error) {
            std::fprintf(stderr, "tallyscope: %s\n", error.what());
            return 2;
        }
    }

    // Looked up once the layout files are added, so that --type can name a type that one of them
    // brings.
    const tallyscope::CatalogueEntry* entry = nullptr;
    if (!type.isEmpty()) {
        entry = tallyscope::findCatalogueEntry(type.toStdString());
        if (!entry) {
            return usageError(QStringLiteral("unknown record file type '%1'").arg(type));
        }
    }

    // Built after the last type is added: its constructor fills the type list from the catalogue
    // once.
    tallyscope::gui::TForm1 window;
    if (entry) {
        window.selectEntry(entry->index);
    }
    window.show();
    if (!folderProblems.empty()) {
        QStringList lines;
        for (const std::string& problem : folderProblems) {
            lines.append(QString::fromStdString(problem));
        }
        // Lives on the heap because show returns at once and the box stays open after this block;
        // closing it deletes it.
        auto* box = new QMessageBox(
            QMessageBox::Warning, QStringLiteral("Tallyscope"),
            QStringLiteral("These layout files were left out:\n\n%1").arg(lines.join(u'\n')),
            QMessageBox::Ok, &window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setModal(false);  // the window works on while the list is read
        box->show();
    }
    // Comes after the entry is selected, since opening decodes with the selected one: that of
    // --type, else entry 0.
    if (!path.isEmpty()) {
        window.openPath(path);
    }
    return QApplication::exec();
}
