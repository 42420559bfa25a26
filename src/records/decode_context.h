// Settings that decoding depends on, fixed for one run.
#pragma once

#include "formatters/civil_time.h"

namespace tallyscope {

struct DecodeContext {
    // While set, 16- and 32-bit fields in switch order are read big-endian.
    bool networkOrder = true;
    // The date that HK dates are placed against.
    CivilDate today = todayLocal();
};

}  // namespace tallyscope
