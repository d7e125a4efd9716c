/*
 * Every guard registers with one InputGate, which keeps the active guards in order. The first
 * enter installs an application-wide event filter and the wait cursor, and the last leave removes
 * them. The filter drops input unless it goes to an enabled stop button of a held guard, or into a
 * modal dialog that was not already active when a guard started. It also refuses close events for
 * any window holding a guard's screen. serve processes pending events and reports the stop click;
 * serveCurrent serves the innermost guard and is installed as the long-run service.
 */
#include "RunGuard.h"

#include "Dialogs.h"
#include "LongRun.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QList>
#include <QWidget>

namespace htsys::ui {

namespace {

bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Whether holder is widget or holds it, across windows (an owned dialog is held by its owner).
bool holds(const QWidget *holder, const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (w == holder)
            return true;
    return false;
}

} // namespace

// The application-wide filter while a guard holds.
class InputGate : public QObject
{
public:
    static InputGate &instance()
    {
        static InputGate *gate = new InputGate; // lives as long as the library
        return *gate;
    }

    void enter(RunGuard *guard)
    {
        if (guards.isEmpty()) {
            qApp->installEventFilter(this);
            // Nested guards share one filter and one override cursor. Only the change between no
            // guard and some guard touches them, so each setOverrideCursor stays paired with one
            // restoreOverrideCursor.
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
        guards.append(guard);
    }
    void leave(RunGuard *guard)
    {
        guards.removeOne(guard);
        if (guards.isEmpty()) {
            qApp->removeEventFilter(this);
            QApplication::restoreOverrideCursor();
        }
    }
    RunGuard *innermost() const { return guards.isEmpty() ? nullptr : guards.last(); }
    bool holding() const { return !guards.isEmpty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && watched->isWidgetType())
            return refuseClose(static_cast<QWidget *>(watched), event);
        if (!isInput(event->type()))
            return false;
        // Events reach a window's widgets after the window itself: they are judged there.
        if (!watched->isWidgetType())
            return event->type() == QEvent::Shortcut;
        return !takesInput(static_cast<QWidget *>(watched));
    }

private:
    bool takesInput(QWidget *widget) const
    {
        for (const RunGuard *g : guards)
            if (g->stop && g->stop->isEnabled() && holds(g->stop, widget))
                return true;
        // A dialog the run opened (a question, a message) is answered as usual.
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && holds(modal, widget)) {
            for (const RunGuard *g : guards)
                if (g->modalAtStart == modal)
                    return false;
            return true;
        }
        return false;
    }

    bool refuseClose(QWidget *widget, QEvent *event)
    {
        for (const RunGuard *g : guards) {
            if (!g->runScreen || !holds(widget, g->runScreen))
                continue;
            // Ignoring the event and returning true keeps the window open. The message comes from
            // the first guard whose screen the widget holds.
            event->ignore();
            ShowApiMessageBox(
                (g->description.isEmpty() ? QStringLiteral("数据处理") : g->description)
                    + (g->stop ? QStringLiteral("正在进行，请等待完成或停止后再退出")
                               : QStringLiteral("正在进行，请等待完成后再退出")),
                messageCaption(), MB_ICONWARNING);
            return true;
        }
        return false;
    }

    QList<RunGuard *> guards;
};

RunGuard::RunGuard(QWidget *screen, const QString &what, QAbstractButton *stopButton)
    : runScreen(screen)
    , stop(stopButton)
    , modalAtStart(QApplication::activeModalWidget())
    , description(what)
{
    if (stop) {
        stopWasHidden = stop->isHidden();
        stop->setEnabled(true);
        stop->show();
        stopConnection
            = QObject::connect(stop, &QAbstractButton::clicked, stop, [this] { stopped = true; });
    }
    InputGate::instance().enter(this);
}

RunGuard::~RunGuard()
{
    // Input that arrived during the last request goes now, not after the run.
    QCoreApplication::processEvents();
    if (stop) {
        QObject::disconnect(stopConnection);
        stop->setHidden(stopWasHidden);
    }
    InputGate::instance().leave(this);
}

bool RunGuard::serve()
{
    QCoreApplication::processEvents();
    return stopped;
}

bool RunGuard::holding()
{
    return InputGate::instance().holding();
}

void RunGuard::serveCurrent()
{
    if (RunGuard *g = InputGate::instance().innermost()) {
        g->serve();
        return;
    }
    // With no guard held, a temporary guard with no screen installs the filter and the wait cursor
    // for this one call. Its destructor processes events again and removes them.
    RunGuard passing(nullptr);
    passing.serve();
}

namespace {

// Runs during static initialization; the boolean only exists to make the lambda run.
const bool registered = [] {
    longRunServices().serve = &RunGuard::serveCurrent;
    return true;
}();

} // namespace

} // namespace htsys::ui
