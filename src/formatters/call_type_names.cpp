#include "formatters/formatters.h"

namespace tallyscope {

const std::array<std::string_view, 32> CallTypeNames = {
    "Null Number",
    "Local City Call",
    "Not Use",
    "Local Net Call(Leach Local City)",
    "National Manual(Large Zone Inside)",
    "National Auto(Large Zone Inside)",
    "National Manual(Between Large Zone)",
    "National Auto(Between Large Zone)",
    "Inter Manual Service",
    "Inter Auto Service",
    "Charged Special Service",
    "Free Special Service",
    "Additional Service",
    "Centrex Inside Call",
    "Centres Outside Call",
    "Intellect Call",
    // 16 to 31 have no name.
};

}  // namespace tallyscope
