// The report screens (statistics, fee tables, lists): one way of setting up their
// grids and footers, running their statement, printing and designing their report
// template, exporting a grid and leaving. A screen derives from ReportScreen, builds
// its filters, buttons, queries and grids in its constructor (through the helpers
// below), chooses its variants and connects its buttons to printReport(),
// designReport(), exportReport() and exitReport().
#pragma once

#include "BaseForms.h"
#include "PrintServices.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QCheckBox;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QMenu;

namespace htsys {

namespace db {
class Query;
}
namespace ui {
class DataGrid;
}

// How the exit button of an embedded screen tells the host that the screen is gone.
struct ScreenExit
{
    enum Handle {
        // The host's container the screen was embedded into.
        ParentWindow,
        // The console's tab sheet holding the screen, else the host's container.
        ParentControl,
        // The host's container when "TfrmMain" was found, else as ParentControl.
        ByClass,
    };
    Handle handle = ParentControl;
    // The host's main window, by these names in this order (whatever their case).
    QStringList mainWindows{QStringLiteral("TfrmMain"), QStringLiteral("TMain")};
    // Whether the screen closes when no main window was found.
    bool closeWithoutMainWindow = false;

    // The variants the screens use.
    static ScreenExit parentWindowClosingAlways(); // "TMain", then "TFrmMain"
    static ScreenExit parentWindow();              // "TfrmMain", then "TMain"
    static ScreenExit parentControl();             // "TfrmMain", then "TMain"
    static ScreenExit parentControlFrmMainOnly();  // "TfrmMain" only
    static ScreenExit byClass();                   // "TfrmMain", then "TMain"
};

// The exit of a screen: one with a border (a child window of the host) closes. An
// embedded one posts the close message to the host's main window with the handle its
// variant names and closes; without a main window it stays open (unless its variant
// closes anyway) and nothing is sent.
void ExitScreen(QWidget *screen, const ScreenExit &variant);

// How the operator reaches the template designer of a report screen.
enum class DesignAccess {
    Button,    // a "设计" button connected to designReport()
    F1Key,     // F1 anywhere on the screen (its query button included)
    F2OnPrint, // F2 while the print button has the focus
    CheckBox,  // a caption-less box beside "打印": ticked, printing designs instead
};

class ReportScreen : public Tf_base
{
    Q_OBJECT
public:
    explicit ReportScreen(QWidget *parent = nullptr);

    // The report printed and designed: its template is reportName() + ".fr3". A
    // screen whose name depends on its filters overrides it.
    virtual QString reportName() const { return report; }
    void setReportName(const QString &name) { report = name; }

    // The statement's range of days: "yyyy-MM-dd 00:00:00" and "yyyy-MM-dd 23:59:59".
    static QString dayStart(const QDate &date);
    static QString dayEnd(const QDate &date);
    // The count of a ranking ("排名") as the operator typed it: notANumber for a text that is
    // no whole number, 0 for a negative one (a limit below 0 would fail the statement).
    static int rankingCount(const QString &text, int notANumber);
    // The period a printed report names (its parameter "RQ"): "yyyy-MM-dd 至 yyyy-MM-dd".
    static void setReportPeriod(const QDate &from, const QDate &to);

    // The top panel that holds the filters and the buttons.
    QWidget *TopPanel = nullptr;
    QHBoxLayout *TopLayout = nullptr;
    // The seven-item grid menu (useGridMenu), made once per screen.
    QMenu *GridMenu = nullptr;

public slots:
    // Binds the queries to the main connection and sets the date pickers to today.
    void FormCreate() override;
    // Prints the report (designs it instead while the design box is ticked).
    void printReport();
    void designReport();
    // The export with the screen's variant (exportVariant).
    void exportReport();
    // The exit with the screen's variant (exitVariant).
    void exitReport();

protected:
    // A query of the screen, bound to the main connection.
    db::Query *makeQuery(const QString &name);
    // A read-only grid with whole-row selection over the query, added below the panel.
    ui::DataGrid *makeGrid(const QString &name, db::Query *query);
    // A date picker ("yyyy-MM-dd", calendar drop-down) set to today at creation.
    QDateEdit *makeDatePicker(const QString &name);
    // The standard look (no filter row, title buttons, local sorting) and, for the
    // comma-separated fields given, the footer: mode 3 a count row "条数" and a sum
    // row "合计", mode 2 the sum row only.
    void setupReportGrid(ui::DataGrid *grid, const QString &footerFields = QString(),
                         int footerMode = 3);
    // The grid menu as the grid's context menu.
    void useGridMenu(ui::DataGrid *grid);

    // Opens a store's statement: open runs it on the query it is given. On a failure
    // (shown by the store) the query keeps the rows it showed; false then.
    bool openReport(db::Query *query, const std::function<int(db::Query &)> &open);

    void setDesignAccess(DesignAccess access, QAbstractButton *printButton,
                         QCheckBox *designBox = nullptr);

    GridExportVariant exportVariant;
    ScreenExit exitVariant;
    // The source handed to PrintFormReport: 1, the output follows display option 21.
    int printSource = 1;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString report;
    QList<QPointer<db::Query>> queries;
    QList<QPointer<QDateEdit>> datePickers;
    QPointer<ui::DataGrid> menuGrid;
    DesignAccess designAccess = DesignAccess::Button;
    QPointer<QAbstractButton> printButton;
    QPointer<QCheckBox> designBox;
};

} // namespace htsys
