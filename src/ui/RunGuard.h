// The run guard: held by every long run (uploads, downloads, reconciliations, batches over a
// grid) while it works on the user-interface thread. While any guard holds:
// - no keyboard or mouse input reaches a window, then or afterwards: input that arrives is
//   dropped, not queued. Only the stop button of a run that has one, and a dialog the run
//   itself opens, take input;
// - the screen that runs it, and every window that holds that screen, refuse to close and say
//   why;
// - the wait cursor shows;
// - serve(), called between two requests, repaints progress bars and memos.
// Runs of the layers below (the upload engine, paged downloads) are served through
// serveLongRun (foundation/LongRun.h), which reaches the guard.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace htsys::ui {

class RunGuard
{
public:
    // screen: the screen that runs it (null: none refuses to close); what: the run, for the
    // refusal ("上传数据"); stop: the run's own stop button, shown while the guard holds.
    explicit RunGuard(QWidget *screen, const QString &what = QString(),
                      QAbstractButton *stop = nullptr);
    ~RunGuard();
    RunGuard(const RunGuard &) = delete;
    RunGuard &operator=(const RunGuard &) = delete;

    // Between two requests: repaints and drops the input that arrived. True once the
    // operator pressed the stop button.
    bool serve();
    bool stopRequested() const { return stopped; }

    // Whether a run holds a guard now.
    static bool holding();
    // Serves the innermost run (a run of a lower layer; with none held, it holds a guard
    // of its own for the moment).
    static void serveCurrent();

    QWidget *screen() const { return runScreen.data(); }
    QAbstractButton *stopButton() const { return stop.data(); }
    QString what() const { return description; }

private:
    QPointer<QWidget> runScreen;
    QPointer<QAbstractButton> stop;
    QPointer<QWidget> modalAtStart;
    QString description;
    bool stopped = false;
    bool stopWasHidden = false;
    QMetaObject::Connection stopConnection;

    friend class InputGate;
};

} // namespace htsys::ui
