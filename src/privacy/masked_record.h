// A record laid open (show, the viewer's inspector) with its masked fields hidden: their text
// masked, and their bytes, which hold the same digits, shown as "**" in the dump.
#pragma once

#include <string>

#include "privacy/row_masker.h"
#include "reader/record_anatomy.h"

namespace tallyscope {

// Masks the text of the fields the masker's plan names; returns which record bytes they show
// (by offset), to be hidden.
std::vector<bool> maskRecordAnatomy(RecordAnatomy& record, RowMasker& masker);

// The hex dump of the record with the bytes marked in `hidden` shown as "**" and "*".
std::string maskedHexDump(const RecordAnatomy& record, const std::vector<bool>& hidden);

// The field's bytes in hex, or "**" for each when hidden.
std::string maskedHexBytes(const RecordAnatomy& record, const FieldAnatomy& field,
                           const std::vector<bool>& hidden);

}  // namespace tallyscope
