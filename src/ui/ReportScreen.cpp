/*
 * Implements the report screen base and the exit of embedded screens. ExitScreen works out whether
 * the screen sits in a console tab sheet or in a host container, and looks up the host's main
 * window by name. It then closes the screen and posts a HostCloseEvent carrying the handle its
 * variant picks. ReportScreen's make helpers record queries and date pickers so FormCreate can
 * bind and date them. Its print, design, export and exit slots hand over to PrintServices and
 * ExitScreen. The event filter turns F1 or F2 into designing, depending on the design access
 * chosen.
 */
#include "ReportScreen.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include "htsys/host_event.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QVBoxLayout>

namespace htsys {

namespace {

// The host's main window: the first of the names that a top-level widget carries.
QWidget *findMainWindow(const QStringList &names, QString *found)
{
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    // The names form the outer loop, so their order decides which window wins, not the order of
    // the top-level widgets. For example, with both "TMain" and "TfrmMain" open, parentWindow()
    // picks "TfrmMain".
    for (const QString &name : names)
        for (QWidget *w : windows)
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                *found = name;
                return w;
            }
    return nullptr;
}

// The console's tab sheet that holds the screen: a parent inside another screen.
QWidget *parentControlOf(QWidget *screen)
{
    QWidget *parent = screen->isWindow() ? nullptr : screen->parentWidget();
    // The walk starts at the direct parent. If any ancestor's class is a form class, the screen is
    // nested in another screen, and the direct parent (the tab sheet) is returned rather than the
    // ancestor found.
    for (QWidget *w = parent; w; w = w->parentWidget())
        if (isFormClassName(plainClassName(w)))
            return parent;
    return nullptr;
}

// The host's container that the screen was embedded into.
QWidget *parentWindowOf(QWidget *screen)
{
    QWidget *parent = screen->isWindow() ? nullptr : screen->parentWidget();
    // A parent counts as a host container only when it is not an MDI sub-window and the screen is
    // not nested in another screen.
    if (!parent || qobject_cast<QMdiSubWindow *>(parent) || parentControlOf(screen))
        return nullptr;
    return parent;
}

} // namespace

ScreenExit ScreenExit::parentWindowClosingAlways()
{
    return {ParentWindow, {QStringLiteral("TMain"), QStringLiteral("TFrmMain")}, true};
}

ScreenExit ScreenExit::parentWindow()
{
    return {ParentWindow, {QStringLiteral("TfrmMain"), QStringLiteral("TMain")}, false};
}

ScreenExit ScreenExit::parentControl()
{
    return {ParentControl, {QStringLiteral("TfrmMain"), QStringLiteral("TMain")}, false};
}

ScreenExit ScreenExit::parentControlFrmMainOnly()
{
    return {ParentControl, {QStringLiteral("TfrmMain")}, false};
}

ScreenExit ScreenExit::byClass()
{
    return {ByClass, {QStringLiteral("TfrmMain"), QStringLiteral("TMain")}, false};
}

void ExitScreen(QWidget *screen, const ScreenExit &variant)
{
    if (!screen)
        return;
    QWidget *control = parentControlOf(screen);
    QWidget *window = parentWindowOf(screen);
    // With neither a tab sheet nor a container, the screen is a top-level window or sits in an MDI
    // sub-window.
    if (!control && !window) {
        // A child window of the host: its sub-window goes with it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(screen->parentWidget()))
            sub->close();
        else
            screen->close();
        return;
    }
    QString found;
    QWidget *main = findMainWindow(variant.mainWindows, &found);
    if (!main) {
        if (variant.closeWithoutMainWindow)
            screen->close();
        return;
    }
    QWidget *handle = nullptr;
    switch (variant.handle) {
    case ScreenExit::ParentWindow:
        handle = window;
        break;
    case ScreenExit::ParentControl:
        handle = control ? control : window;
        break;
    case ScreenExit::ByClass:
        // The name that matched is compared, without regard to case, so a main window found as
        // "TMain" gives the tab sheet when there is one.
        if (found.compare(QLatin1String("TfrmMain"), Qt::CaseInsensitive) == 0)
            handle = window;
        else
            handle = control ? control : window;
        break;
    }
    // The guard is checked after close(), so a main window deleted while the screen closes gets no
    // event. Nothing is posted when close() was refused.
    const QPointer<QWidget> target = main;
    if (screen->close() && target)
        QCoreApplication::postEvent(target, new HostCloseEvent(handle));
}

ReportScreen::ReportScreen(QWidget *parent)
    : Tf_base(parent)
{
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopLayout = new QHBoxLayout(TopPanel);
    TopLayout->setContentsMargins(4, 4, 4, 4);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
}

QString ReportScreen::dayStart(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
}

QString ReportScreen::dayEnd(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
}

int ReportScreen::rankingCount(const QString &text, int notANumber)
{
    bool ok = false;
    const int count = text.trimmed().toInt(&ok);
    // For example, " 10 " gives 10, "-3" gives 0, and "abc" or an empty text gives notANumber.
    return ok ? qMax(0, count) : notANumber;
}

void ReportScreen::setReportPeriod(const QDate &from, const QDate &to)
{
    // Written into the module context, so the period is shared with whatever prints next rather
    // than kept per screen.
    ctx().ReportDateText = from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 至 ")
                           + to.toString(QStringLiteral("yyyy-MM-dd"));
}

db::Query *ReportScreen::makeQuery(const QString &name)
{
    auto *query = new db::Query(ctx().MainConnection, this);
    query->setObjectName(name);
    // Kept as a guarded pointer so FormCreate can rebind it later; a query deleted in between is
    // skipped.
    queries << query;
    return query;
}

ui::DataGrid *ReportScreen::makeGrid(const QString &name, db::Query *query)
{
    auto *grid = new ui::DataGrid(this);
    grid->setObjectName(name);
    grid->setQuery(query);
    // Grids stack below TopPanel in the order they are made.
    layout()->addWidget(grid);
    return grid;
}

QDateEdit *ReportScreen::makeDatePicker(const QString &name)
{
    QDateEdit *picker = ui::makeDatePicker(TopPanel, name);
    datePickers << picker;
    return picker;
}

void ReportScreen::setupReportGrid(ui::DataGrid *grid, const QString &footerFields, int footerMode)
{
    SetupGrid(grid, false, true, true);
    if (!footerFields.isEmpty())
        SetGridFooter(grid, footerFields, footerMode, 1);
}

void ReportScreen::useGridMenu(ui::DataGrid *grid)
{
    // One menu serves every grid of the screen. menuGrid records which grid asked for it, so a
    // command acts on the grid last right-clicked.
    if (!GridMenu)
        GridMenu = CreateGridPopupMenu(
            this, [this](QAction *item) { DoGridPopupCommand(item, menuGrid); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this, grid](const QPoint &at) {
        menuGrid = grid;
        GridMenu->popup(grid->viewport()->mapToGlobal(at));
    });
}

void ReportScreen::FormCreate()
{
    Tf_base::FormCreate();
    // Queries and pickers made in a derived constructor are bound and dated here, after
    // Tf_base::FormCreate has run.
    for (const QPointer<db::Query> &query : std::as_const(queries))
        if (query)
            query->setConnection(ctx().MainConnection);
    for (const QPointer<QDateEdit> &picker : std::as_const(datePickers))
        if (picker)
            picker->setDate(QDate::currentDate());
}

bool ReportScreen::openReport(db::Query *query, const std::function<int(db::Query &)> &open)
{
    if (!query)
        return false;
    // Opened beside the shown rows, which stay when the statement fails; once it succeeded they
    // go before the new rows are read, so the two results are never held at once.
    db::Query fresh(query->connection());
    connect(&fresh, &db::Query::executed, query, &db::Query::close);
    // open reports success with 0; any other value leaves the shown query untouched.
    if (open(fresh) != 0)
        return false;
    query->takeResult(fresh);
    return true;
}

void ReportScreen::setDesignAccess(DesignAccess access, QAbstractButton *print, QCheckBox *box)
{
    // The filter comes off the previous print button first, so changing the access does not leave
    // F2 active on the old button.
    if (printButton)
        printButton->removeEventFilter(this);
    designAccess = access;
    printButton = print;
    designBox = box;
    // F1 designs on such a screen instead of opening its help; the screen sees the key
    // before the control that has the focus (key preview).
    helpAction->setEnabled(access != DesignAccess::F1Key);
    // F1Key needs the application-wide filter to see the key before the focused control does. Any
    // other access removes that filter again.
    if (access == DesignAccess::F1Key)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
    if (access == DesignAccess::F2OnPrint && print)
        print->installEventFilter(this);
}

void ReportScreen::printReport()
{
    // The check box counts only with CheckBox access; a ticked box is ignored under any other
    // access.
    if (designAccess == DesignAccess::CheckBox && designBox && designBox->isChecked()) {
        designReport();
        return;
    }
    PrintFormReport(this, 0, printSource, reportName());
}

void ReportScreen::designReport()
{
    PrintFormReport(this, 1, printSource, reportName());
}

void ReportScreen::exportReport()
{
    exportGrids(this, exportVariant);
}

void ReportScreen::exitReport()
{
    ExitScreen(this, exitVariant);
}

bool ReportScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return Tf_base::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    auto *widget = qobject_cast<QWidget *>(watched);
    // The application-wide filter sees keys for every window, so F1 pressed outside this screen
    // falls through to Tf_base.
    const bool onScreen = widget && (widget == this || isAncestorOf(widget));
    if ((designAccess == DesignAccess::F1Key && key == Qt::Key_F1 && onScreen)
        || (designAccess == DesignAccess::F2OnPrint && key == Qt::Key_F2
            && watched == printButton)) {
        designReport();
        // Returning true consumes the key, so F1 opens no help and F2 does not reach the button.
        return true;
    }
    return Tf_base::eventFilter(watched, event);
}

} // namespace htsys
