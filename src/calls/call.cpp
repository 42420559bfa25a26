#include "calls/call.h"

namespace tallyscope {

void Call::clear() {
    start.reset();
    end.reset();
    duration.reset();
    answered.reset();
    fee.reset();
    for (std::string* text : {&calling, &called, &dialled, &connected, &trunkIn, &trunkOut, &cause,
                              &sequence, &callId, &problems}) {
        text->clear();
    }
}

}  // namespace tallyscope
