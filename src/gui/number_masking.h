// "View > Mask Numbers": the grid, the inspector, copies and saves show the number fields of
// the open type masked (keep:4 on @numbers), never the file itself.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "privacy/row_masker.h"
#include "reader/catalogue.h"
#include "reader/record_anatomy.h"

namespace tallyscope::gui {

class TForm1;

// What View > Mask Settings… chose: mask rules as --mask takes them (separated by blanks),
// the key file of hmac and ff1 (empty: $TALLYSCOPE_MASK_KEY) and ff1's tweak. By default
// keep:4 on @numbers, which needs no key.
struct ViewerMaskSettings {
    std::string ruleTexts = "@numbers=keep:4";
    std::string keyFile;
    std::string tweak;
};

// The masking the settings make of `entry`'s columns; nullptr, with the reason in `problem`
// (a rule that is wrong, a target the type has not, a key missing or unreadable), when none.
// A warning (a key file others may read) goes to `warning`.
// The same over any columns that can be masked, `what` naming them in problems.
std::shared_ptr<const Masking> numberMasking(const std::vector<MaskColumn>& columns,
                                             const std::string& what,
                                             const ViewerMaskSettings& settings,
                                             std::string& problem, std::string& warning);
std::shared_ptr<const Masking> numberMasking(const CatalogueEntry& entry,
                                             const ViewerMaskSettings& settings,
                                             std::string& problem, std::string& warning);

// The record with the masked fields' text masked and their bytes shown as '*' (0x2A), so that
// neither the field table nor the dump shows the number.
std::optional<RecordAnatomy> maskedRecord(std::optional<RecordAnatomy> record,
                                          const Masking* masking);

// Turns the masking of the window's grid on or off; says why when it cannot be on.
void toggleNumberMasking(TForm1& window);
// Asks for the masking's rules, key file and tweak (View > Mask Settings…) and applies them.
void askMaskSettings(TForm1& window);

}  // namespace tallyscope::gui
