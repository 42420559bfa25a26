/*
 * Masks a call's text fields in place, driven by one table. callMaskColumns() publishes its rows
 * as columns for a masking plan, and CallMasker::mask() walks the same rows, so a row's position
 * is also its column number in the plan.
 */
#include "privacy/call_masker.h"

#include <array>

namespace tallyscope {
namespace {

// `member` points to the field of Call that holds the column's value.
struct CallText {
    CallRole role;
    bool digits;
    std::string Call::*member;
};

// In the order of callMaskColumns().
constexpr std::array<CallText, 9> kCallTexts = {{
    {CallRole::Calling, true, &Call::calling},
    {CallRole::Called, true, &Call::called},
    {CallRole::Dialled, true, &Call::dialled},
    {CallRole::Connected, true, &Call::connected},
    {CallRole::TrunkIn, false, &Call::trunkIn},
    {CallRole::TrunkOut, false, &Call::trunkOut},
    {CallRole::Cause, false, &Call::cause},
    {CallRole::Sequence, false, &Call::sequence},
    {CallRole::CallId, false, &Call::callId},
}};

}  // namespace

const std::vector<MaskColumn>& callMaskColumns() {
    // Built once, on the first call; initialization of a local static is thread-safe.
    static const std::vector<MaskColumn> columns = [] {
        std::vector<MaskColumn> list;
        for (const CallText& text : kCallTexts) {
            MaskColumn column;
            column.title = callRoleName(text.role);
            column.roles = roleBit(text.role);
            column.digits = text.digits;
            column.decoding = text.digits ? "digits" : "text";
            list.push_back(std::move(column));
        }
        return list;
    }();
    return columns;
}

void CallMasker::mask(Call& call) {
    for (std::size_t c = 0; c < kCallTexts.size(); ++c) {
        // `c` means the right column only if the plan was made over callMaskColumns(). Fields the
        // plan doesn't mask stay untouched.
        if (masker_.masks(c)) {
            std::string& value = call.*kCallTexts[c].member;
            value = masker_.maskCell(c, value);
        }
    }
}

}  // namespace tallyscope
