/*
 * Tests ReportScreen through TfrmReportProbe, a screen laid out like the statistics screens. The
 * probe wires its buttons to the base class's print, exit and export slots and opens the settle
 * table over a date range. The fixture creates settle with two rows dated today and one from 2000,
 * and keeps the screen in a QPointer so a test can see whether an exit deleted it. The tests cover
 * grid setup, footers and reopening a query, and the three ways a print reaches the designer. They
 * also cover the export variants with their settings files, and each exit variant against host
 * main windows that record the close events posted to them.
 */
#include "ReportScreen.h"

#include "GridServices.h"
#include "IniFile.h"
#include "Options.h"
#include "PrintServices.h"
#include "support/ModuleFixture.h"
#include "support/RecordingOs.h"
#include "support/RecordingReport.h"
#include "widgets/DataGrid.h"

#include "Idb.h"
#include "htsys/host_event.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

using namespace htsys;

// A report screen as the statistics screens are built: two date pickers, the query,
// print, export and exit buttons, a settlement grid with its footer and a second grid.
class TfrmReportProbe : public ReportScreen
{
    Q_OBJECT
public:
    explicit TfrmReportProbe(QWidget *parent = nullptr)
        : ReportScreen(parent)
    {
        setWindowTitle(QStringLiteral("结算统计"));
        setReportName(QStringLiteral("结算统计"));
        // Both pickers come from makeDatePicker. FormCreate later sets the first one to today, as
        // CreationQueryAndFooters checks despite the 2020 date set below.
        DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
        DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
        DateTimePicker1->setDate(QDate(2020, 1, 1)); // creation sets today
        BitBtn1 = new QPushButton(QStringLiteral("统计"), TopPanel);
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        BitBtn2 = new QPushButton(QStringLiteral("打印"), TopPanel);
        BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
        CheckBox1 = new QCheckBox(TopPanel);
        CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
        BitBtn3 = new QPushButton(QStringLiteral("退出"), TopPanel);
        BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
        BitBtn4 = new QPushButton(QStringLiteral("导出"), TopPanel);
        BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
        // Every top control goes into the top panel's layout in this order.
        for (QWidget *w : {static_cast<QWidget *>(DateTimePicker1),
                           static_cast<QWidget *>(DateTimePicker2), static_cast<QWidget *>(BitBtn1),
                           static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(CheckBox1),
                           static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(BitBtn4)})
            TopLayout->addWidget(w);
        ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
        DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
        ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
        DBGridEh2 = makeGrid(QStringLiteral("DBGridEh2"), ADOQuery2);

        // This variant always exports DBGridEh1, falls back to grid.ini for settings, and leaves
        // the unit name out of the title. ExportUsesTheChoiceOfTheColumnChooser shows that the
        // chooser's gridprint.ini is still read first.
        exportVariant.fixedGrid = DBGridEh1;
        exportVariant.settingsFile = QStringLiteral("grid.ini");
        exportVariant.unitNameTitle = false;
        connect(BitBtn1, &QPushButton::clicked, this, &TfrmReportProbe::BitBtn1Click);
        connect(BitBtn2, &QPushButton::clicked, this, &ReportScreen::printReport);
        connect(BitBtn3, &QPushButton::clicked, this, &ReportScreen::exitReport);
        connect(BitBtn4, &QPushButton::clicked, this, &ReportScreen::exportReport);
        // Runs after every control exists, because the override configures the grids and the menu
        // built above.
        FormCreate();
    }

    void FormCreate() override
    {
        ReportScreen::FormCreate();
        // The listed fields get a total in the footer's "合计" row. Today's rows give je 10.10 +
        // 20.25 = 30.35 and tczf 8.00 + 15.50 = 23.50.
        setupReportGrid(DBGridEh1, QStringLiteral("je,tczf"));
        setupReportGrid(DBGridEh2);
        // Gives DBGridEh1 the screen's grid menu, which has seven actions.
        useGridMenu(DBGridEh1);
    }

    void BitBtn1Click()
    {
        // dayStart and dayEnd widen the two dates to whole days, so J002 at 23:59:59 today is
        // included and J003 from 2000 is not.
        openSql(ADOQuery1,
                QStringLiteral("select jslsh, je, tczf, memo from settle where jsrq between ")
                    + db::quote(dayStart(DateTimePicker1->date())) + QStringLiteral(" and ")
                    + db::quote(dayEnd(DateTimePicker2->date()))
                    + QStringLiteral(" order by jslsh"));
    }

    // The statement of this test screen, opened as a store would open it.
    bool openSql(db::Query *query, const QString &sql)
    {
        // The lambda holds sql by reference, which is fine because openReport runs it before this
        // call returns.
        return openReport(query,
                          [&sql](db::Query &fresh) { return Idb::instance().Open(fresh, sql); });
    }

    using ReportScreen::exitVariant;
    using ReportScreen::exportVariant;
    using ReportScreen::openReport;
    using ReportScreen::setDesignAccess;

    QDateEdit *DateTimePicker1;
    QDateEdit *DateTimePicker2;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QCheckBox *CheckBox1;
    QPushButton *BitBtn3;
    QPushButton *BitBtn4;
    db::Query *ADOQuery1;
    ui::DataGrid *DBGridEh1;
    db::Query *ADOQuery2;
    ui::DataGrid *DBGridEh2;
};

// The console: a module screen whose tab sheet holds an embedded screen.
class TfrmConsoleProbe : public QWidget
{
    Q_OBJECT
public:
    TfrmConsoleProbe()
    {
        // The embedded screen of the console case is parented to this tab sheet, and a close event
        // can carry it as the container.
        TabSheet6 = new QWidget(this);
        TabSheet6->setObjectName(QStringLiteral("TabSheet6"));
    }
    QWidget *TabSheet6;
};

namespace {

// The host's main window, recording the close messages it receives.
class HostMain : public QWidget
{
public:
    explicit HostMain(const QString &name) { setObjectName(name); }
    QList<QPointer<QWidget>> closed;

protected:
    // Takes the container from each host close event and consumes the event. Any other event goes
    // to the normal handling.
    bool event(QEvent *e) override
    {
        if (e->type() == HostCloseEvent::TypeId) {
            closed << static_cast<HostCloseEvent *>(e)->container;
            return true;
        }
        return QWidget::event(e);
    }
};

// The exported workbook is a zip archive. "unzip -p" writes one entry to standard output, and the
// call waits up to 30 seconds for it.
QString unzipEntry(const QString &archive, const QString &entry)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, entry});
    unzip.waitForFinished(30000);
    return QString::fromUtf8(unzip.readAllStandardOutput());
}

} // namespace

class ReportScreenTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        if (HasFatalFailure())
            return;
        // Connects with the default module. The unit name set next is what the export variants put
        // before the title.
        connectModule();
        ctx().UserInfo.unit_name = QStringLiteral("城东诊所");
        const QString today = QDate::currentDate().toString(Qt::ISODate);
        // memo is a text column, so '1.10' and '007' stay strings. Both of today's rows fall at
        // the day's edges, 08:00:00 and 23:59:59.
        ASSERT_TRUE(database->run(
            QStringLiteral(
                "create table settle (jslsh varchar(20), je decimal(12,2), tczf decimal(12,2),"
                " memo varchar(20), jsrq datetime);"
                "insert into settle values ('J001', 10.10, 8.00, '1.10', '%1 08:00:00'),"
                "('J002', 20.25, 15.50, '007', '%1 23:59:59'),"
                "('J003', 99.00, 0, 'x', '2000-01-01 00:00:00');")
                .arg(today)));
    }
    void TearDown() override
    {
        // The screen may already have been deleted by an exit, in which case the QPointer is null
        // and delete does nothing. Pending deferred deletes run before the base teardown.
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::ModuleTest::TearDown();
    }

    TfrmReportProbe *open(QWidget *parent = nullptr)
    {
        screen = new TfrmReportProbe(parent);
        screen->resize(800, 500);
        return screen;
    }
    // Deleted screens are gone once the deferred deletes have run.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // The chooser's own steps: every column ticked, a title, confirmed.
    void chooseColumns(ui::DataGrid *grid, const QString &title)
    {
        TfrmCol chooser(grid);
        chooser.show();
        chooser.SelectAllClick();
        chooser.LabeledEdit2->setText(title);
        // Clearing the row height and font size stores empty hg$ and size$ entries, which the
        // export turns into the default row height of 18.
        chooser.Edit1->clear();
        chooser.ComboBox1->setCurrentText(QString());
        chooser.btnOk->click();
        ASSERT_EQ(chooser.result(), 1);
    }

    test::RecordingOs os;
    QPointer<TfrmReportProbe> screen;
};

TEST_F(ReportScreenTest, CreationQueryAndFooters)
{
    open();
    EXPECT_EQ(screen->ADOQuery1->connection(), main());
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate::currentDate());
    EXPECT_TRUE(screen->DBGridEh1->localSort());
    EXPECT_TRUE(screen->DBGridEh1->showRecordNumbers());
    EXPECT_FALSE(screen->DBGridEh1->isFilterRowVisible());
    ASSERT_NE(screen->GridMenu, nullptr);
    EXPECT_EQ(screen->GridMenu->actions().size(), 7);

    // Today's settlements, from the first second of the day to the last.
    screen->BitBtn1->click();
    // Only J001 and J002 fall within today. Footer row 0 counts the rows and row 1 holds the
    // totals.
    ASSERT_EQ(screen->ADOQuery1->recordCount(), 2);
    ui::DataGrid *grid = screen->DBGridEh1;
    ASSERT_EQ(grid->footerRowCount(), 2);
    EXPECT_EQ(grid->footerValue(0, 0), QStringLiteral("条数"));
    EXPECT_EQ(grid->footerValue(0, 1), QStringLiteral("2"));
    EXPECT_EQ(grid->footerValue(1, 0), QStringLiteral("合计"));
    EXPECT_EQ(grid->footerValue(1, 1), QStringLiteral("30.35"));
    EXPECT_EQ(grid->footerValue(1, 2), QStringLiteral("23.50"));
    // memo was not listed for a total, so its footer cell stays empty.
    EXPECT_EQ(grid->footerValue(1, 3), QString());

    // A statement that fails is shown, and the grid keeps what it showed.
    dialogs->acceptMessages();
    // The failed statement runs on a fresh query, so ADOQuery1 and its footers keep the two rows.
    EXPECT_FALSE(screen->openSql(screen->ADOQuery1, QStringLiteral("select * from nosuch")));
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().caption, QStringLiteral("错误"));
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 2);
    EXPECT_EQ(grid->visibleRowCount(), 2);
    EXPECT_EQ(grid->footerValue(1, 1), QStringLiteral("30.35"));

    // Opened again: the shown rows are let go before the new result's rows are read, so the
    // two results are never held at once.
    int shownWhileReading = -1;
    // The signal fires while the fresh query is being read. Seeing 0 rows in ADOQuery1 then shows
    // the old result was released first.
    EXPECT_TRUE(screen->openReport(screen->ADOQuery1, [&](db::Query &fresh) {
        QObject::connect(&fresh, &db::Query::opened,
                         [&] { shownWhileReading = screen->ADOQuery1->recordCount(); });
        return Idb::instance().Open(fresh, QStringLiteral("select jslsh, je, tczf from settle"));
    }));
    EXPECT_EQ(shownWhileReading, 0);
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 3);
    EXPECT_EQ(grid->footerValue(0, 1), QStringLiteral("3"));
}

TEST_F(ReportScreenTest, PrintAndTheWaysToTheDesigner)
{
    test::RecordingReport report(*home);
    ASSERT_TRUE(report.install());
    auto calls = [&] {
        QStringList out;
        for (const QString &line : report.take())
            if (line.startsWith(QLatin1String("call FR_PrintRpt"))
                || line.startsWith(QLatin1String("call FR_FileReport"))
                || line.startsWith(QLatin1String("template")))
                out << line;
        return out;
    };
    const QStringList printed{"call FR_PrintRpt", "template 结算统计.fr3"};
    const QStringList designed{"call FR_FileReport", "template 结算统计.fr3"};
    // sendEvent delivers the key press to the given widget directly, so no focus is needed.
    auto key = [](QWidget *to, int key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(to, &press);
    };
    open();
    db::Query q(main());
    // With option 21 at 0, a plain print from the screen records FR_PrintRpt.
    Idb::instance().Exec(q, QStringLiteral("insert into tp_flowpara(id,value,orgid,isdisplay) "
                                           "values (21,0,1,1)"));
    clearOptionCaches();

    screen->BitBtn2->click();
    EXPECT_EQ(calls(), printed);

    // The box beside "打印": ticked, printing designs.
    screen->setDesignAccess(DesignAccess::CheckBox, screen->BitBtn2, screen->CheckBox1);
    screen->CheckBox1->setChecked(true);
    screen->BitBtn2->click();
    EXPECT_EQ(calls(), designed);
    screen->CheckBox1->setChecked(false);
    screen->BitBtn2->click();
    EXPECT_EQ(calls(), printed);

    // F2 on the print button; elsewhere it does nothing.
    screen->setDesignAccess(DesignAccess::F2OnPrint, screen->BitBtn2);
    key(screen->BitBtn1, Qt::Key_F2);
    EXPECT_TRUE(calls().isEmpty());
    key(screen->BitBtn2, Qt::Key_F2);
    EXPECT_EQ(calls(), designed);

    // F1 anywhere on the screen designs (and opens no help); F1 elsewhere does not.
    screen->setDesignAccess(DesignAccess::F1Key, screen->BitBtn2);
    key(screen->BitBtn1, Qt::Key_F1);
    EXPECT_EQ(calls(), designed);
    key(screen->DBGridEh1, Qt::Key_F1);
    EXPECT_EQ(calls(), designed);
    QWidget elsewhere;
    key(&elsewhere, Qt::Key_F1);
    EXPECT_TRUE(calls().isEmpty());
    // No help window or message was opened by any of the keys.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// The chooser writes "gridprint.ini"; a screen of the "grid.ini" variant reads the
// operator's choice back from there and exports without asking again.
TEST_F(ReportScreenTest, ExportUsesTheChoiceOfTheColumnChooser)
{
    open();
    screen->BitBtn1->click();
    chooseColumns(screen->DBGridEh1, QStringLiteral("结算汇总"));
    // The chooser writes only gridprint.ini. The export below still finds the title there,
    // although this variant's settings file is grid.ini.
    EXPECT_FALSE(QFile::exists(home->file(QStringLiteral("grid.ini"))));

    const QString path = home->file(QStringLiteral("out.xlsx"));
    dialogs->answer(path);
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1); // where to save, no chooser
    EXPECT_EQ(dialogs->dialogs().first().kind, DialogRequest::SaveFile);
    ASSERT_TRUE(QFile::exists(path));
    const QString strings = unzipEntry(path, QStringLiteral("xl/sharedStrings.xml"));
    EXPECT_TRUE(strings.contains(QStringLiteral(">结算汇总<"))); // the title as stored
    // unitNameTitle is false, so the unit name is not put before the title.
    EXPECT_FALSE(strings.contains(QStringLiteral("城东诊所")));
    const QString sheet = unzipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Empty "hg$" and "size$": row height 18.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("<row r=\"3\"[^>]* ht=\"18\"")).match(sheet).hasMatch());
    // The text column "memo" keeps "1.10" as text.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("<c r=\"D3\"[^>]*t=\"s\"")).match(sheet).hasMatch());
}

TEST_F(ReportScreenTest, ExportVariants)
{
    open();
    // The fixed grid without rows: with no title the chooser refuses, with one the
    // export does nothing.
    screen->BitBtn4->click();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    home->write(QStringLiteral("gridprint.ini"),
                "[TfrmReportProbe]\nbt$DBGridEh1=汇总\nstr$DBGridEh1=金额#je#10|\n");
    screen->BitBtn4->click();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // Settings kept by hand in "grid.ini" count while the chooser has stored none.
    screen->BitBtn1->click();
    // With gridprint.ini gone, the hand-written grid.ini supplies the title "手工", and only the
    // save dialog is shown.
    QFile::remove(home->file(QStringLiteral("gridprint.ini")));
    home->write(QStringLiteral("grid.ini"),
                "[TfrmReportProbe]\nbt$DBGridEh1=手工\nstr$DBGridEh1=金额#je#10|\n");
    dialogs->answer(home->file(QStringLiteral("a.xlsx")));
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_TRUE(
        unzipEntry(home->file(QStringLiteral("a.xlsx")), QStringLiteral("xl/sharedStrings.xml"))
            .contains(QStringLiteral(">手工<")));

    // The always-ask variant shows the chooser though a title is stored; cancelled,
    // nothing is exported.
    dialogs->clear();
    screen->exportVariant.alwaysAsk = true;
    screen->exportVariant.settingsFile = QStringLiteral("gridprint.ini");
    // Stores the title "明细" in gridprint.ini, which alwaysAsk ignores: the chooser comes up
    // anyway, and the scripted 2 cancels it.
    chooseColumns(screen->DBGridEh1, QStringLiteral("明细"));
    dialogs->answer(2);
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().name, QStringLiteral("TfrmCol"));

    // All grids with the unit name before the title: one grid with rows is taken at
    // once, two ask which one.
    dialogs->clear();
    // A default-constructed variant exports from any grid with rows and prefixes the unit name, so
    // the stored title becomes "城东诊所明细".
    screen->exportVariant = GridExportVariant();
    dialogs->answer(home->file(QStringLiteral("b.xlsx")));
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_TRUE(
        unzipEntry(home->file(QStringLiteral("b.xlsx")), QStringLiteral("xl/sharedStrings.xml"))
            .contains(QStringLiteral(">城东诊所明细<")));
    // Now both grids have rows, so the export asks which grid. The scripted 0 closes that chooser.
    screen->openSql(screen->ADOQuery2, QStringLiteral("select memo from settle"));
    dialogs->clear();
    dialogs->answer(0);
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().name, QStringLiteral("TfrmSelectGrid"));
}

// Where the screen sits, which main windows the host has, and what the exit does.
TEST_F(ReportScreenTest, ExitVariants)
{
    enum Place { Bordered, MdiChild, HostContainer, ConsoleTab };
    enum Posted { Nothing, Container, Tab, Null };
    struct Case
    {
        const char *name;
        ScreenExit variant;
        Place place;
        QStringList mains; // the host's main windows (object names)
        Posted posted;
        bool closes;
    };
    // "name in any case" shows that main windows are matched by name without regard to case. The
    // FrmMainOnly variant ignores a "TMain" window. parentWindow in a tab posts a null container.
    // byClass posts null when "TfrmMain" exists and the tab sheet when only "TMain" does.
    const QList<Case> cases = {
        {"bordered closes", ScreenExit::parentControl(), Bordered, {"TfrmMain"}, Nothing, true},
        {"MDI child", ScreenExit::parentControl(), MdiChild, {"TfrmMain"}, Nothing, true},
        {"container", ScreenExit::parentControl(), HostContainer, {"TfrmMain"}, Container, true},
        {"tab sheet", ScreenExit::parentControl(), ConsoleTab, {"TfrmMain"}, Tab, true},
        {"no main window", ScreenExit::parentControl(), HostContainer, {}, Nothing, false},
        {"name in any case",
         ScreenExit::parentControl(),
         HostContainer,
         {"TFRMMAIN"},
         Container,
         true},
        {"TfrmMain only",
         ScreenExit::parentControlFrmMainOnly(),
         HostContainer,
         {"TMain"},
         Nothing,
         false},
        {"parent window", ScreenExit::parentWindow(), HostContainer, {"TMain"}, Container, true},
        {"parent window in a tab",
         ScreenExit::parentWindow(),
         ConsoleTab,
         {"TfrmMain"},
         Null,
         true},
        {"closes always",
         ScreenExit::parentWindowClosingAlways(),
         HostContainer,
         {},
         Nothing,
         true},
        {"by class, TfrmMain",
         ScreenExit::byClass(),
         ConsoleTab,
         {"TfrmMain", "TMain"},
         Null,
         true},
        {"by class, TMain", ScreenExit::byClass(), ConsoleTab, {"TMain"}, Tab, true},
        {"by class, TMain, container",
         ScreenExit::byClass(),
         HostContainer,
         {"TMain"},
         Container,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh main windows for each case. They are found by object name, so a case's list
        // decides which ones exist.
        std::vector<std::unique_ptr<HostMain>> mains;
        for (const QString &name : c.mains)
            mains.push_back(std::make_unique<HostMain>(name));
        QWidget container;
        TfrmConsoleProbe console;
        // The screen's parent is the plain container, the console's tab sheet, or none for the
        // bordered and MDI cases.
        QWidget *parent = c.place == HostContainer ? &container
                          : c.place == ConsoleTab  ? console.TabSheet6
                                                   : nullptr;
        open(parent);
        QMdiArea area;
        QPointer<QMdiSubWindow> sub;
        if (c.place == MdiChild) {
            sub = area.addSubWindow(screen);
            // With delete-on-close the sub-window is deleted once the screen's exit closes it.
            sub->setAttribute(Qt::WA_DeleteOnClose);
        }
        screen->exitVariant = c.variant;
        screen->BitBtn3->click();
        // Close events are posted, so they are delivered before the HostMain windows are read.
        // settle then runs the deferred deletes.
        QCoreApplication::sendPostedEvents(nullptr, HostCloseEvent::TypeId);
        settle();
        EXPECT_EQ(screen.isNull(), c.closes);
        // Outside the MDI case sub is never set, so this check passes there trivially.
        EXPECT_TRUE(sub.isNull()); // an MDI child's sub-window goes with it
        QList<QPointer<QWidget>> posted;
        for (const auto &m : mains)
            posted << m->closed;
        if (c.posted == Nothing) {
            EXPECT_TRUE(posted.isEmpty());
        } else {
            ASSERT_EQ(posted.size(), 1);
            // Null expects one close event carrying no container.
            QWidget *expected = c.posted == Container ? &container
                                : c.posted == Tab     ? console.TabSheet6
                                                      : nullptr;
            EXPECT_EQ(posted.first().data(), expected);
        }
        // Deletes a screen that stayed open; for a closed one the QPointer is already null.
        delete screen;
    }
}

#include "ReportScreen_test.moc"
