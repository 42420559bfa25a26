/*
 * Extends the 715-byte table with the fields from byte 715 up to 863, and gives eight leading
 * columns, which the 715-byte table had already retitled, other titles again.
 */
#include "records/softswitch/layout_863.h"

#include "records/shared_runs.h"
#include "records/softswitch/layout_715.h"
#include "records/softswitch/release_03r2_runs.h"

namespace tallyscope {
namespace {

using enum Decoding;

constexpr Field kCustomer[] = {
    {"bCusProp", 715, 1, Decimal},
    {"bAccType", 716, 1, Decimal},
};

}  // namespace

const Layout& TitleTable863() {
    // TitleTable898 takes columns 145 to 160 from here by position: two customer fields, two
    // groups of four and two physical numbers of three. Adding or moving a field ahead of the
    // closing flags changes what it picks up.
    static const Layout layout{
        "TitleTable863",
        {
            TitleTable715().fields(),
            kCustomer,
            numberGroup(717, "bPreTpProp", "sdnPreTpNo", "sdnPreTpNet", "sdnPreTpLata"),
            numberGroup(753, "bUniProp", "sdnUniNo", "sdnUniNet", "sdnUniLata"),
            phyNumber(789, "sdnOpPhyNo", "sdnOpPhyNet", "sdnOpPhyLata"),
            phyNumber(824, "sdnTpPhyNo", "sdnTpPhyNet", "sdnTpPhyLata"),
            closingFlags(859),
        },
        {
            // Where this form's titles differ from the 715-byte record's.
            {72, "dwFee"},
            {85, "bLRNProp"},
            {106, "wChgRateKind"},
            {107, "bChgModulatorType"},
            {108, "bChgModulatorVal"},
            {109, "bInAttachFeeKind"},
            {110, "dwInAttachFeeVal"},
            {111, "bTransParam"},
        }};
    return layout;
}

}  // namespace tallyscope
