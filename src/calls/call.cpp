/*
 * Empties a Call for its next record, and finds the text it holds for a role.
 */
#include "calls/call.h"

namespace tallyscope {

// Leaves file, record and entry alone, so a caller may set them before or after clearing.
void Call::clear() {
    start.reset();
    end.reset();
    duration.reset();
    answered.reset();
    fee.reset();
    freeText = false;
    for (std::string* text : {&calling, &called, &dialled, &connected, &trunkIn, &trunkOut, &cause,
                              &sequence, &callId, &problems}) {
        text->clear();
    }
}

const std::string& callText(const Call& call, CallRole role) {
    // Static because the function returns a reference, which must stay valid after the return; all
    // roles without a text share it.
    static const std::string kNone;
    switch (role) {
        case CallRole::Calling:
            return call.calling;
        case CallRole::Called:
            return call.called;
        case CallRole::Dialled:
            return call.dialled;
        case CallRole::Connected:
            return call.connected;
        case CallRole::TrunkIn:
            return call.trunkIn;
        case CallRole::TrunkOut:
            return call.trunkOut;
        case CallRole::Cause:
            return call.cause;
        case CallRole::Sequence:
            return call.sequence;
        case CallRole::CallId:
            return call.callId;
        default:
            return kNone;
    }
}

}  // namespace tallyscope
