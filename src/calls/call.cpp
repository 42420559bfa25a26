#include "calls/call.h"

namespace tallyscope {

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

}  // namespace tallyscope
