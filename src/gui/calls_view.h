// "View > Calls": the grid switches between the open type's own columns and the calls table's
// common columns for the same records, keeping the current record current.
#pragma once

namespace tallyscope::gui {

class TForm1;

void toggleCallsView(TForm1& window);

}  // namespace tallyscope::gui
