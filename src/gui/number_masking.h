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

// keep:4 on @numbers, which needs no key.
inline constexpr std::string_view kViewerMask = "@numbers=keep:4";

// The masking of `entry`'s number fields; nullptr, with the reason in `problem`, when it has
// none.
std::shared_ptr<const Masking> numberMasking(const CatalogueEntry& entry, std::string& problem);

// The record with the masked fields' text masked and their bytes shown as '*' (0x2A), so that
// neither the field table nor the dump shows the number.
std::optional<RecordAnatomy> maskedRecord(std::optional<RecordAnatomy> record,
                                          const Masking* masking);

// Turns the masking of the window's grid on or off; says why when the type has no number field.
void toggleNumberMasking(TForm1& window);

}  // namespace tallyscope::gui
