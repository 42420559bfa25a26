/*
 * Builds the masking that the grid uses from the user's settings, applies it to a single record,
 * and runs the two menu commands that switch it. Settings text becomes rules, the rules become a
 * plan over the type's columns, and a key is loaded only if the plan needs one. A failure comes
 * back as nullptr with a text in `problem`. Both commands change the model first and then go
 * through showMasking, which reports the outcome and brings the inspector, status line and
 * commands into step.
 */
#include "gui/number_masking.h"

#include <QTableView>

#include <sstream>
#include <variant>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_dialogs.h"
#include "privacy/masked_record.h"

namespace tallyscope::gui {

// Takes the columns and the name used in problems from the entry; the other overload does the
// work.
std::shared_ptr<const Masking> numberMasking(const CatalogueEntry& entry,
                                             const ViewerMaskSettings& settings,
                                             std::string& problem, std::string& warning) {
    return numberMasking(maskColumns(entry), std::string(entry.text), settings, problem, warning);
}

std::shared_ptr<const Masking> numberMasking(const std::vector<MaskColumn>& columns,
                                             const std::string& what,
                                             const ViewerMaskSettings& settings,
                                             std::string& problem, std::string& warning) {
    std::vector<MaskRule> rules;
    std::istringstream words(settings.ruleTexts);
    // Splits on any run of white space, so "@numbers=keep:4  @ROLE=drop" gives two rules. The
    // first one that does not parse ends the whole attempt.
    for (std::string ruleText; words >> ruleText;) {
        auto parsed = parseMaskRule(ruleText);
        if (auto* error = std::get_if<std::string>(&parsed)) {
            problem = *error;
            return nullptr;
        }
        rules.push_back(std::get<MaskRule>(std::move(parsed)));
    }
    // Reached with no rules when the text is empty or only blanks.
    if (rules.empty()) {
        problem = "no mask is set (View > Mask Settings…)";
        return nullptr;
    }
    auto planned = planMask(rules, columns, what);
    if (auto* error = std::get_if<std::string>(&planned)) {
        problem = *error;
        return nullptr;
    }
    auto masking = std::make_shared<Masking>();
    masking->plan = std::get<MaskPlan>(std::move(planned));
    masking->tweak = settings.tweak;
    // Rules such as keep:4 need no key, so the key file is not touched for them and a missing one
    // does no harm.
    if (masking->plan.keyRule) {
        try {
            LoadedMaskKey loaded = loadMaskKey(
                settings.keyFile.empty() ? std::nullopt : std::optional(settings.keyFile));
            // Set apart from `problem`: a key can load and still carry a warning, and then the
            // masking is returned all the same.
            warning = loaded.warning;
            masking->key = std::move(loaded.key);
        } catch (const MaskKeyError& error) {
            problem = error.what();
            return nullptr;
        }
        // Loading may also end without a key and without an exception; the message then names the
        // rule that needs it.
        if (!masking->key) {
            problem = missingKeyMessage(*masking->plan.keyRule);
            return nullptr;
        }
    }
    return masking;
}

// Works on its own copy of the record. Without a record or a masking it comes back unchanged.
std::optional<RecordAnatomy> maskedRecord(std::optional<RecordAnatomy> record,
                                          const Masking* masking) {
    if (!record || !masking) {
        return record;
    }
    RowMasker masker(*masking);
    const std::vector<bool> hidden = maskRecordAnatomy(*record, masker);
    // The flags run parallel to the record's bytes: flag 5 set turns byte 5 into '*'. The length
    // stays the same, so offsets into the dump still hold.
    for (std::size_t at = 0; at < hidden.size(); ++at) {
        if (hidden[at]) {
            record->bytes[at] = '*';
        }
    }
    return record;
}

namespace {

// Shows the grid masked or not as the model now is, and says what went wrong, if anything.
void showMasking(TForm1& window, bool ok, const std::string& problem, const std::string& warning) {
    RecordTableModel& model = window.gridModel();
    if (!ok) {
        model.setNumbersMasked(false);
        window.dialogs().showError(&window, QString::fromUtf8(problem.c_str()));
    } else if (!warning.empty()) {
        window.dialogs().showError(&window, QString::fromUtf8(warning.c_str()));
    }
    // The inspector is filled again by hand to pick up the change, from row 0 when no cell is
    // current.
    if (window.workbench().inspectorShown()) {
        const QModelIndex current = window.grid().currentIndex();
        window.workbench().inspect(current.isValid() ? current.row() : 0);
    }
    // Both calls are needed, as updateCommands does not rebuild the status line that carries the
    // masking note.
    window.refreshStatus();
    window.updateCommands();
}

}  // namespace

void toggleNumberMasking(TForm1& window) {
    RecordTableModel& model = window.gridModel();
    std::string problem, warning;
    // Turning masking off takes the same path, so the inspector and the status note are refreshed
    // then too.
    const bool ok = model.setNumbersMasked(!model.numbersMasked(), &problem, &warning);
    showMasking(window, ok, problem, warning);
}

void askMaskSettings(TForm1& window) {
    RecordTableModel& model = window.gridModel();
    const std::optional<ViewerMaskSettings> chosen =
        window.dialogs().chooseMaskSettings(&window, model.maskSettings());
    if (!chosen) {
        return;
    }
    // Must come before masking is turned on, so that the masking is built from the new settings.
    model.setMaskSettings(*chosen);
    std::string problem, warning;
    // New settings are for seeing masked: they turn masking on.
    const bool ok = model.setNumbersMasked(true, &problem, &warning);
    showMasking(window, ok, problem, warning);
}

}  // namespace tallyscope::gui
