// Screens shown inside a sheet of another screen (the console's tabs and pages).
// A screen is made from the form registry by its class name the first time a sheet
// needs it, borderless and filling the sheet; there is one instance per class in the
// module, which a later sheet takes over. A screen that closes itself is made anew
// the next time; releaseEmbeddedScreens frees them all (the console's end).
#pragma once

#include <QString>

class QWidget;

namespace htsys::ui {

// Shows the screen of the class in the sheet, making it when there is none. When
// this build has no screen of that name the sheet says so instead. Returns the
// screen, or null.
QWidget *embedScreen(QWidget *sheet, const QString &className);
// The instance of a class, null when there is none.
QWidget *embeddedScreen(const QString &className);
// Frees every embedded screen.
void releaseEmbeddedScreens();

} // namespace htsys::ui
