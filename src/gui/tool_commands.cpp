/*
 * Carries out three commands on the main window: detecting a file's type, checking the records,
 * and listing the layouts. The first two refuse to start while the window is busy; they run as
 * jobs that leave a result or an error text in a shared Outcome, and the completion step turns
 * that into a dialog. detectionText and checkReportText only build text and touch no window. The
 * layout listing is put together on the spot, without a job.
 */
#include "gui/tool_commands.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <optional>

#include "detect/detected_type.h"
#include "gui/job_runner.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "reader/file_error.h"
#include "reader/layout_listing.h"
#include "reader/user_layouts.h"

namespace tallyscope::gui {
namespace {

QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Only a count of exactly 1 takes the singular, so 0 gives "0 records".
QString counted(std::uint64_t count, const char* one, const char* many) {
    return QStringLiteral("%1 %2").arg(count).arg(QObject::tr(count == 1 ? one : many));
}

// The first opened file that holds bytes, else the path last opened.
std::string fileToDetect(const TForm1& window) {
    if (const auto& index = window.gridModel().recordIndex()) {
        for (const IndexedFile& file : index->files()) {
            if (file.size > 0) {
                return file.path;
            }
        }
    }
    // Reached with no index, and also when all files of the index are empty. A path that is no
    // file gives an empty string, on which detectOpenedType gives up quietly.
    const QFileInfo opened(window.lastOpened());
    return opened.isFile() ? QFile::encodeName(opened.absoluteFilePath()).toStdString()
                           : std::string();
}

}  // namespace

QString detectionText(const QString& path, const Detection& detection) {
    QString text = QObject::tr("%1\n\n").arg(path);
    if (detection.candidates.empty()) {
        return text + QObject::tr("No record file type frames a record of this file.\n");
    }
    // Null when no candidate stands out; the full list follows in either case, so the user can see
    // the runners-up and their reasons.
    const TypeCandidate* clear = detection.clearChoice();
    text += clear ? QObject::tr("It is clearly %1.\n\n").arg(fromUtf8(describeCandidate(*clear)))
                  : QObject::tr("No type is clearly ahead. Candidates, best first:\n\n");
    for (const TypeCandidate& candidate : detection.candidates) {
        text += fromUtf8(describeCandidate(candidate)) + u'\n';
        for (const std::string& reason : candidate.reasons) {
            text += QStringLiteral("    ") + fromUtf8(reason) + u'\n';
        }
    }
    return text;
}

QString checkReportText(const CheckReport& report, const CatalogueEntry& entry) {
    QString text;
    std::uint64_t leftOver = 0;
    for (const FileCheck& file : report.files) {
        text +=
            fromUtf8(file.path) + QStringLiteral(": ") + counted(file.records, "record", "records");
        if (file.blockFile) {
            text += QObject::tr(" in %1").arg(counted(file.blocks.blocks, "block", "blocks"));
        }
        // Left-over bytes take precedence: the missing line end is mentioned only for a file with
        // none left over.
        if (file.leftOver > 0) {
            text += QObject::tr(", %1 left over at the end")
                        .arg(counted(file.leftOver, "byte", "bytes"));
        } else if (file.lastLineShort) {
            text += QObject::tr(", the last line without its line end");
        }
        const BlockSkips& skips = file.blocks;
        // The three ways a block can end early are added into one count. The first problem block
        // is named only when that count is above zero.
        const std::uint64_t skipped = skips.shortLength + skips.unknownKind + skips.crossing;
        if (skipped > 0) {
            text += QObject::tr(", %1 ended early (first: block %2)")
                        .arg(counted(skipped, "block", "blocks"))
                        .arg(skips.firstProblemBlock);
        }
        text += u'\n';
        leftOver += file.leftOver;
    }
    if (!report.columns.empty()) {
        text += QObject::tr("\nColumns with values outside what their decoding expects:\n");
    }
    for (const ColumnFaults& column : report.columns) {
        // Column numbers count from 0 in the report and from 1 in the text: column 0 reads "column
        // 1". The titles are indexed unchecked, so `entry` must be the one the records were
        // checked with.
        text += QObject::tr("  %1 (column %2): %3\n")
                    .arg(fromUtf8(entry.titles[column.column]))
                    .arg(column.column + 1)
                    .arg(counted(column.count, "value", "values"));
        for (const FaultExample& example : column.examples) {
            // An example names its file by position in the report's file list.
            text += QObject::tr("    %1 record %2, offset %3: %4 (%5)\n")
                        .arg(fromUtf8(report.files[example.file].path))
                        .arg(example.record)
                        .arg(example.offset)
                        .arg(fromUtf8(example.hex))
                        .arg(fromUtf8(example.reason));
        }
    }
    // The totals close every report, even a clean one; the left-over bytes are the sum gathered in
    // the file loop above.
    text +=
        QObject::tr("\n%1%2 in %3, %4 flagged, %5 left over.\n")
            .arg(report.clean() ? QObject::tr("No fault found: ") : QObject::tr("Faults found: "))
            .arg(counted(report.records, "record", "records"))
            .arg(counted(report.files.size(), "file", "files"))
            .arg(counted(report.flaggedRecords, "record", "records"))
            .arg(counted(leftOver, "byte", "bytes"));
    return text;
}

void detectOpenedType(TForm1& window) {
    const std::string path = fileToDetect(window);
    if (path.empty() || window.isBusy()) {
        return;
    }
    struct Outcome {
        std::optional<Detection> detection;
        std::optional<std::string> error;
    };
    // Shared by the work and the completion step, since this function's own locals are gone by the
    // time they run.
    auto outcome = std::make_shared<Outcome>();
    const QString shown = QFile::decodeName(path.c_str());
    // The work reports no progress, so no byte total is given. The path and the context are copied
    // into it, which makes it independent of what the window opens later.
    window.runWork(
        QObject::tr("Detecting the type of %1").arg(shown), 0,
        [path, context = window.decodeContext(), outcome](WorkProgress&) {
            try {
                outcome->detection = detectFile(path, context);
            } catch (const std::exception& error) {
                // Kept as text here and shown by the completion step, which is where the dialogs
                // are opened.
                outcome->error = error.what();
            }
        },
        [&window, outcome, shown] {
            if (outcome->error) {
                window.dialogs().showError(&window, fromUtf8(*outcome->error));
                return;
            }
            // Without an error the detection has been stored, so it can be dereferenced.
            const Detection& detection = *outcome->detection;
            const QString text = detectionText(shown, detection);
            const TypeCandidate* clear = detection.clearChoice();
            const CatalogueEntry* chosen = window.selectedEntry();
            // Reopening is offered only when a clear type contradicts the selected entry. If the
            // clear type fits entries A and B and B is selected, the text alone is shown; with C
            // selected, the user is offered A, the first. Entries are compared by address, so both
            // sides must point to the same catalogue objects.
            if (!clear || clear->entries.empty() || !chosen ||
                std::find(clear->entries.begin(), clear->entries.end(), chosen) !=
                    clear->entries.end()) {
                window.dialogs().showText(&window, QObject::tr("Detect Type"), text);
                return;
            }
            const CatalogueEntry& best = *clear->entries.front();
            if (window.dialogs().confirm(&window, QObject::tr("Detect Type"), text,
                                         QObject::tr("Reopen as %1").arg(fromUtf8(best.text)))) {
                window.reopenAs(best.index);
            }
        });
}

void checkOpenedFiles(TForm1& window) {
    // A copy of the pointer, not a reference: the job and its completion step keep this index
    // alive even if the window moves on to another.
    std::shared_ptr<const RecordIndex> index = window.gridModel().recordIndex();
    if (!index || window.isBusy()) {
        return;
    }
    struct Outcome {
        std::optional<CheckReport> report;
        std::optional<std::string> error;
    };
    auto outcome = std::make_shared<Outcome>();
    window.runWork(
        QObject::tr("Checking the records"), index->byteCount(),
        [index, context = window.decodeContext(), outcome](WorkProgress& progress) {
            try {
                outcome->report = checkIndex(*index, context, &progress);
            } catch (const Cancelled&) {
            } catch (const std::exception& error) {
                outcome->error = error.what();
            }
        },
        [&window, outcome, index] {
            // After a cancelled check neither member is set, and no dialog appears.
            if (outcome->error) {
                window.dialogs().showError(&window, fromUtf8(*outcome->error));
            } else if (outcome->report) {
                // The entry comes from the checked index and not from the window's present
                // selection, so the titles fit the report's columns.
                window.dialogs().showText(&window, QObject::tr("Check File"),
                                          checkReportText(*outcome->report, index->entry()));
            }
        });
}

void showLayouts(TForm1& window) {
    QString text = QObject::tr("Layout files in %1 add their types after the built-in ones.\n\n")
                       .arg(QFile::decodeName(userLayoutFolder().c_str()));
    // One line per type with tabs between the fields; the last field tells a built-in layout from
    // an added one.
    for (const CatalogueEntry& entry : Catalogue()) {
        text += QStringLiteral("%1\t%2\t%3 columns\t%4\n")
                    .arg(entry.index)
                    .arg(fromUtf8(entry.text))
                    .arg(entry.columnCount())
                    .arg(entry.builtIn ? fromUtf8(entry.layoutName)
                                       : QObject::tr("added: %1").arg(fromUtf8(entry.layoutName)));
    }
    // With no entry selected the text ends after the list.
    if (const CatalogueEntry* chosen = window.selectedEntry()) {
        text += QObject::tr("\nThe layout of %1:\n\n").arg(fromUtf8(chosen->text));
        text += fromUtf8(layoutFileText(*chosen));
    }
    window.dialogs().showText(&window, QObject::tr("Layouts"), text);
}

}  // namespace tallyscope::gui
