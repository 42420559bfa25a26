#include "records/softswitch/layout_898.h"

#include "records/softswitch/layout_715.h"
#include "records/softswitch/layout_863.h"
#include "records/softswitch/release_03r2_runs.h"

namespace tallyscope {

const Layout& TitleTable898() {
    // Columns 0 to 144 carry the 715-byte record's titles, 145 to 160 the 863-byte record's.
    static const Layout layout{
        "TitleTable898",
        {
            TitleTable715().fields(),
            TitleTable863().fields().subspan(145, 16),
            phyNumber(859, "sdnLinkPhyNo", "sdnLinkPhyNet", "sdnLinkPhyLata"),
            closingFlags(894),
        }};
    return layout;
}

}  // namespace tallyscope
