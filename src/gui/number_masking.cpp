#include "gui/number_masking.h"

#include <QTableView>

#include <variant>

#include "gui/grid_workbench.h"
#include "gui/main_window.h"
#include "gui/record_table_model.h"
#include "gui/viewer_dialogs.h"
#include "privacy/masked_record.h"

namespace tallyscope::gui {

std::shared_ptr<const Masking> numberMasking(const CatalogueEntry& entry, std::string& problem) {
    auto rule = parseMaskRule(kViewerMask);
    auto planned = planMask({std::get<MaskRule>(rule)}, maskColumns(entry), entry.text);
    if (auto* error = std::get_if<std::string>(&planned)) {
        problem = *error;
        return nullptr;
    }
    auto masking = std::make_shared<Masking>();
    masking->plan = std::get<MaskPlan>(std::move(planned));
    return masking;
}

std::optional<RecordAnatomy> maskedRecord(std::optional<RecordAnatomy> record,
                                          const Masking* masking) {
    if (!record || !masking) {
        return record;
    }
    RowMasker masker(*masking);
    const std::vector<bool> hidden = maskRecordAnatomy(*record, masker);
    for (std::size_t at = 0; at < hidden.size(); ++at) {
        if (hidden[at]) {
            record->bytes[at] = '*';
        }
    }
    return record;
}

void toggleNumberMasking(TForm1& window) {
    RecordTableModel& model = window.gridModel();
    std::string problem;
    if (!model.setNumbersMasked(!model.numbersMasked(), &problem)) {
        model.setNumbersMasked(false);
        window.dialogs().showError(&window, QString::fromUtf8(problem.c_str()));
    }
    if (window.workbench().inspectorShown()) {
        const QModelIndex current = window.grid().currentIndex();
        window.workbench().inspect(current.isValid() ? current.row() : 0);
    }
    window.refreshStatus();
    window.updateCommands();
}

}  // namespace tallyscope::gui
