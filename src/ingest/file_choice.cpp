/*
 * Picks the catalogue entry and byte order a file is read with. A single listed entry is taken
 * without looking at the file. Otherwise the detected candidates are first narrowed to those the
 * caller allows, and only then is a clear choice asked for. Without one, entry stays null and
 * reason says why.
 */
#include "ingest/file_choice.h"

#include <algorithm>

#include "detect/detect.h"
#include "detect/detected_type.h"

namespace tallyscope {

FileChoice chooseFileType(const std::string& path, const std::vector<int>& entries,
                          const DecodeContext& context, bool byteOrderGiven) {
    FileChoice choice;
    choice.networkOrder = context.networkOrder;
    if (entries.size() == 1) {
        // at() throws when the index lies outside the catalogue.
        choice.entry = &Catalogue().at(static_cast<std::size_t>(entries.front()));
        return choice;
    }
    Detection detection = detectFile(path, context);
    std::erase_if(detection.candidates, [&](const TypeCandidate& candidate) {
        // A candidate that names no byte order fits either one and is kept.
        const bool wrongOrder = byteOrderGiven && candidate.networkOrder &&
                                *candidate.networkOrder != context.networkOrder;
        const bool notListed =
            !entries.empty() && std::none_of(candidate.entries.begin(), candidate.entries.end(),
                                             [&](const CatalogueEntry* entry) {
                                                 return std::find(entries.begin(), entries.end(),
                                                                  entry->index) != entries.end();
                                             });
        return wrongOrder || notListed;
    });
    const TypeCandidate* clear = detection.clearChoice();
    if (!clear) {
        choice.reason = detection.candidates.empty() ? "no type frames a record of it"
                                                     : "no clear type; candidates:";
        // At most three candidates are named; the first follows a space and the others a
        // semicolon.
        for (std::size_t i = 0; i < std::min<std::size_t>(3, detection.candidates.size()); ++i) {
            choice.reason += (i ? "; " : " ") + describeCandidate(detection.candidates[i]);
        }
        return choice;
    }
    // The first of the candidate's entries that the list allows.
    for (const CatalogueEntry* entry : clear->entries) {
        // With entries 7 and 9 listed and a candidate covering 3 and 9, this takes 9; with an
        // empty list it takes the candidate's first.
        if (entries.empty() ||
            std::find(entries.begin(), entries.end(), entry->index) != entries.end()) {
            choice.entry = entry;
            break;
        }
    }
    // An order given by the caller wins, and a candidate without one leaves the context's order in
    // place.
    if (clear->networkOrder && !byteOrderGiven) {
        choice.networkOrder = *clear->networkOrder;
    }
    return choice;
}

}  // namespace tallyscope
