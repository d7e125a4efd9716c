// A progress bar, with the counts beside it, driven by a long download or import that runs
// on the user-interface thread under a run guard: the bar and counts repaint a few times a
// second (the guard keeps operator input away).
#pragma once

#include "Progress.h"

class QLabel;
class QProgressBar;

namespace htsys::ui {

// unit names what is counted ("行", "页"); counts may be null.
Progress progressOn(QProgressBar *bar, QLabel *counts, const QString &unit);

} // namespace htsys::ui
