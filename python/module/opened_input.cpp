/*
 * Turns the raw arguments of a read into an entry, a decode context and a record index. openInput
 * settles the byte order and the date first, because detection reads them from the context, then
 * picks the entry by detection or by name, and indexes the paths last. Wrong arguments surface as
 * ArgumentError and unreadable inputs as InputError. rowRange then clamps a requested range to
 * that index, while entryList stands apart and only parses a list of types.
 */
#include "module/opened_input.h"

#include <algorithm>

#include "detect/catalogue_match.h"
#include "detect/detected_type.h"
#include "formatters/civil_time.h"
#include "reader/open_commands.h"

namespace tallyscope::python {
namespace {

// Lists at most five candidates, in the order detection gave them.
[[noreturn]] void refuse(const std::string& why, const Detection& detection) {
    std::string message = "type='auto': " + why;
    std::size_t shown = 0;
    for (const TypeCandidate& candidate : detection.candidates) {
        // The count is compared before it is raised: passes one to five see 0 to 4, and a sixth
        // sees 5 and stops.
        if (shown++ == 5) {
            break;
        }
        message += "\n  " + describeCandidate(candidate);
    }
    throw ArgumentError(message + "\nChoose one with type= (see tallyscope.detect()).");
}

// The type every input file clearly is, as decode --type auto chooses it.
void applyDetectedType(const std::vector<std::string>& paths, bool byteOrderGiven,
                       OpenedInput& opened) {
    const DetectedType detected =
        tallyscope::chooseDetectedType(paths, opened.context, byteOrderGiven);
    // A problem must be handled before the empty choice, or its reason and candidates would be
    // lost behind the message below.
    if (!detected.problem.empty()) {
        refuse(detected.problem, detected.candidates);
    }
    const std::optional<TypeCandidate>& chosen = detected.chosen;
    if (!chosen) {
        throw ArgumentError("type='auto': no input holds a record of any type");
    }
    opened.entry = chosen->entries.front();
    // A byte order the caller gave wins over the detected one; a candidate without an order leaves
    // the context as it is.
    if (chosen->networkOrder && !byteOrderGiven) {
        opened.context.networkOrder = *chosen->networkOrder;
    }
}

}  // namespace

const CatalogueEntry& chooseEntry(const std::string& type) {
    const std::vector<const CatalogueEntry*> matches = matchCatalogueEntries(type);
    // Only a single match is accepted; several are listed with index and text so that the caller
    // can pick one.
    if (matches.size() == 1) {
        return *matches.front();
    }
    if (matches.empty()) {
        throw ArgumentError("unknown record file type '" + type + "' (see tallyscope.types())");
    }
    std::string message = "record file type '" + type + "' could be";
    for (std::size_t i = 0; i < matches.size(); ++i) {
        message += (i == 0 ? " " : ", ") + std::to_string(matches[i]->index) + " '" +
                   std::string(matches[i]->text) + "'";
    }
    throw ArgumentError(message);
}

OpenedInput openInput(const InputRequest& request) {
    if (request.paths.empty()) {
        throw ArgumentError("no path given");
    }
    OpenedInput opened;
    if (request.byteOrder) {
        const std::string& order = *request.byteOrder;
        if (order != "network" && order != "host" && order != "machine") {
            throw ArgumentError("byte_order takes 'network' or 'host', not '" + order + "'");
        }
        // Both 'host' and 'machine' give false; with no order passed the context's default stays.
        opened.context.networkOrder = order == "network";
    }
    if (request.today && !parseCivilDate(*request.today, opened.context.today)) {
        throw ArgumentError("today takes a date YYYY-MM-DD, not '" + *request.today + "'");
    }
    if (request.type == "auto") {
        applyDetectedType(request.paths, request.byteOrder.has_value(), opened);
    } else {
        opened.entry = &chooseEntry(request.type);
    }
    OpenResult result = openPaths(*opened.entry, request.paths);
    if (result.error) {
        throw InputError(*result.error);
    }
    // Moved only after the error test.
    opened.index = std::move(result.index);
    return opened;
}

RowRange rowRange(const RecordIndex& index, std::int64_t firstRecord,
                  std::optional<std::int64_t> recordCount) {
    // Negative values must go before the unsigned casts below, where -1 would become the largest
    // 64-bit number and be clamped to the end.
    if (firstRecord < 0) {
        throw ArgumentError("first_record must not be negative");
    }
    if (recordCount && *recordCount < 0) {
        throw ArgumentError("record_count must not be negative");
    }
    RowRange range;
    // With 100 rows, first record 90 and count 50 give 90 to 100; first record 120 gives the empty
    // range 100 to 100.
    range.first =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(firstRecord), index.rowCount());
    // Cannot wrap, as first is at most the row count. Clamping the count to what is left also
    // keeps first plus count from overflowing.
    const std::uint64_t left = index.rowCount() - range.first;
    range.end = range.first + (recordCount ? std::min<std::uint64_t>(
                                                 static_cast<std::uint64_t>(*recordCount), left)
                                           : left);
    return range;
}

// Keeps the order and any duplicates of the list. Spaces are not trimmed, and one trailing comma
// adds nothing: "0,8," looks up "0" and "8".
std::vector<int> entryList(const std::string& type) {
    std::vector<int> entries;
    if (type == "auto") {
        return entries;
    }
    std::string_view rest = type;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view name = rest.substr(0, comma);
        const CatalogueEntry* entry = findCatalogueEntry(name);
        if (entry == nullptr) {
            throw ArgumentError("no record file type '" + std::string(name) + "'");
        }
        entries.push_back(entry->index);
        // Without a comma, substr above took the whole rest, so this ends the loop.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return entries;
}

}  // namespace tallyscope::python
