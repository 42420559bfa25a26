#include "records/gb/layout_02isdn.h"

#include "records/gb/gb02_head.h"

namespace tallyscope {
namespace {

using enum Decoding;

// Only kind 0x40 comes here, and it carries every field. Bytes 146 to 149 are not shown.
constexpr Field kIsdnTail[] = {
    {"bCusProp             ", 115, 1, Decimal},        {"bPreTpProp           ", 116, 1, Decimal},
    {"sdnPreTpNo           ", 117, 14, BcdHighFirstE}, {"bUniProp             ", 131, 1, Decimal},
    {"sdnUniNo             ", 132, 14, BcdHighFirstE}, {"reserved2            ", 0, 0, Empty},
};

}  // namespace

const Layout& TitleTable02ISDN() {
    static const Layout layout{"TitleTable02ISDN", {kGb02Head, kIsdnTail}};
    return layout;
}

}  // namespace tallyscope
