// A progress bar, with the counts beside it, driven by a long download or import that runs
// on the user-interface thread: the bar and counts repaint and pending events are let
// through a few times a second, so the screen stays responsive.
#pragma once

#include "Progress.h"

class QLabel;
class QProgressBar;

namespace htsys::ui {

// unit names what is counted ("行", "页"); counts may be null.
Progress progressOn(QProgressBar *bar, QLabel *counts, const QString &unit);

} // namespace htsys::ui
