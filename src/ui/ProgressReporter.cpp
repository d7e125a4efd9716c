/*
 * Builds a Progress whose two callbacks share one ProgressState. onMaximum stores the total and
 * repaints at the bar's current value. onPosition repaints only at the last position, or once 50
 * ms have passed since the last repaint. Each repaint updates the bar and the count label, then
 * serves the current run guard so pending events are processed.
 */
#include "ProgressReporter.h"

#include "RunGuard.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace htsys::ui {

namespace {

constexpr int RepaintEveryMs = 50;

struct ProgressState
{
    QPointer<QProgressBar> bar;
    QPointer<QLabel> counts;
    QString unit;
    int maximum = 0;
    QElapsedTimer sinceRepaint;

    void show(int position)
    {
        if (bar) {
            // A total of 0 is shown as 1, so the bar never becomes Qt's busy indicator, which
            // appears when minimum and maximum are both 0.
            bar->setMaximum(qMax(maximum, 1));
            bar->setValue(qBound(0, position, qMax(maximum, 1)));
        }
        if (counts)
            counts->setText(QStringLiteral("%1 / %2 %3").arg(position).arg(maximum).arg(unit));
        RunGuard::serveCurrent();
        sinceRepaint.restart();
    }
};

} // namespace

Progress progressOn(QProgressBar *bar, QLabel *counts, const QString &unit)
{
    auto state = std::make_shared<ProgressState>();
    state->bar = bar;
    state->counts = counts;
    state->unit = unit;
    state->sinceRepaint.start();
    Progress p;
    p.onMaximum = [state](int maximum) {
        state->maximum = maximum;
        state->show(state->bar ? state->bar->value() : 0);
    };
    p.onPosition = [state](int position) {
        if (position >= state->maximum || state->sinceRepaint.elapsed() >= RepaintEveryMs)
            state->show(position);
    };
    return p;
}

} // namespace htsys::ui
