// The Tools menu: what type the opened file looks like, a check of every record opened, and
// the record file types with their layouts.
#pragma once

#include <QString>

#include "detect/detect.h"
#include "detect/record_check.h"

namespace tallyscope::gui {

class TForm1;

// Detects the type of the first opened file that holds anything, off the window thread, shows
// the candidates and offers to reopen with the best one when it is another type.
void detectOpenedType(TForm1& window);
// Checks every record of the files shown, off the window thread, and shows the report.
void checkOpenedFiles(TForm1& window);
// Lists the record file types, where added layouts come from, and the chosen type's layout.
void showLayouts(TForm1& window);

// The texts those show.
QString detectionText(const QString& path, const Detection& detection);
QString checkReportText(const CheckReport& report, const CatalogueEntry& entry);

}  // namespace tallyscope::gui
