#pragma once
#include <QString>

// Dialogs, sheets, the date picker and the tab bars over a demo page at the
// phone, tablet and wide sizes; and the sheet of skeletons, empty states,
// foldable text, app images, lazy pages and tab controls. Light and dark.
void renderPopupsAndTabs(const QString& out);
