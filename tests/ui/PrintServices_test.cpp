/*
 * Tests the report and export services against a fixture screen, TfrmPrintTest, which holds named
 * queries and grids. The PrintServices fixture logs in as module 007 with fixed user, unit, date
 * and warning values. It routes file opening into osFake and builds a recording report library.
 * Each test then compares the recorded call lines, dialogs and opened files with expected lists.
 * The chooser tests drive TfrmSelectGrid and TfrmCol directly and read back gridprint.ini. Print
 * tests that never call useRecordingLibrary load the report library from home.
 */
#include "GridServices.h"
#include "Idb.h"
#include "IniFile.h"
#include "Options.h"
#include "PrintServices.h"
#include "os/OsServices.h"
#include "support/ModuleFixture.h"
#include "support/RecordingOs.h"
#include "support/RecordingReport.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

using namespace htsys;

namespace {} // namespace

// A screen with two queries shown in grids, one closed query and an embedded
// screen whose query is its own.
class TfrmEmbeddedTest : public QWidget
{
    Q_OBJECT
public:
    // The query's parent is this embedded widget, not the form, so the form-level collection does
    // not pick it up. ParameterLinesOfTheFormReport lists no ADOQueryInner dataset line.
    explicit TfrmEmbeddedTest(QWidget *parent)
        : QWidget(parent)
    {
        auto *q = new db::Query(nullptr, this);
        q->setObjectName(QStringLiteral("ADOQueryInner"));
        q->setRows({QStringLiteral("x")}, {{1}});
    }
};

// Its caption is the fallback template name. ADOQuery1 and ADOQuery2 get rows and are shown in
// grids. ADOQuery3 never gets rows, and no dataset line in the tests names it.
class TfrmPrintTest : public QWidget
{
    Q_OBJECT
public:
    TfrmPrintTest()
    {
        setWindowTitle(QStringLiteral("门诊收费明细"));
        ADOQuery1 = new db::Query(nullptr, this);
        ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
        // Three fields and two rows. The dataset line records the names joined by commas and the
        // row count: "ADOQuery1 xm,je,bm 2".
        ADOQuery1->setRows({QStringLiteral("xm"), QStringLiteral("je"), QStringLiteral("bm")},
                           {{QStringLiteral("张三"), 12.5, QStringLiteral("001")},
                            {QStringLiteral("李四"), 3.25, QStringLiteral("002")}});
        ADOQuery2 = new db::Query(nullptr, this);
        ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));
        // No setRows call follows for this query, which keeps it out of every expected dataset
        // list.
        closedQuery = new db::Query(nullptr, this);
        closedQuery->setObjectName(QStringLiteral("ADOQuery3"));
        ADOQuery2->setRows({QStringLiteral("code")}, {{QStringLiteral("A")}});
        DBGridEh1 = new ui::DataGrid(this);
        DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
        DBGridEh1->setQuery(ADOQuery1);
        // The "|" in this title survives into the chooser and the stored spec, while the "#" in
        // the next title is dropped ("金额元[je]"), because "#" separates the parts of a stored
        // column entry.
        DBGridEh1->column(0).title = QStringLiteral("姓名|患者");
        DBGridEh1->column(1).title = QStringLiteral("金额#元");
        // 100 pixels shows as 12 characters in the chooser (100 / 8, truncated). Columns left at
        // the default 80 pixels show 10.
        DBGridEh1->column(1).width = 100;
        DBGridEh1->column(2).title = QStringLiteral("编码");
        // Puts the edited titles and width into effect. PrintsAScreenToPdf calls it again after
        // hiding a column.
        DBGridEh1->applyColumns();
        // A second grid whose query has one row, so ExportGrids has two candidates and asks which
        // one.
        DBGridEh2 = new ui::DataGrid(this);
        DBGridEh2->setObjectName(QStringLiteral("DBGridEh2"));
        DBGridEh2->setQuery(ADOQuery2);
        new TfrmEmbeddedTest(this);
    }
    db::Query *ADOQuery1;
    db::Query *ADOQuery2;
    db::Query *closedQuery;
    ui::DataGrid *DBGridEh1;
    ui::DataGrid *DBGridEh2;
};

class PrintServices : public test::ModuleTest
{
protected:
    // Logs in as module "007", which becomes the CZY line. The user name holds an apostrophe so
    // the tests can check that it is doubled inside the quoted value ('王''五').
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        // A fatal failure in the base setup ends SetUp early, so nothing below runs without a
        // connection.
        if (HasFatalFailure())
            return;
        connectModule(QStringLiteral("007"));
        UserInfoRecord &u = ctx().UserInfo;
        u.user_name = QStringLiteral("王'五");
        u.unit_name = QStringLiteral("和平诊所");
        u.unit_code = QStringLiteral("U01");
        u.area_code = QStringLiteral("110105");
        ctx().ReportDate = QStringLiteral("2024-01-31");
        ctx().ReportWarning = QStringLiteral("请妥善保管");
        // Files the services open land in osFake.opened instead of starting a program. TearDown
        // resets the pointer before osFake is destroyed with the fixture.
        os::setServices(&osFake);
        // The recording library is only built here. Tests that want their calls recorded must
        // still call useRecordingLibrary.
        report = std::make_unique<test::RecordingReport>(*home);
    }
    void TearDown() override
    {
        os::setServices(nullptr);
        report.reset();
        test::ModuleTest::TearDown();
    }

    // As a GoogleTest assertion inside a void helper, a failed install only leaves this helper,
    // and the calling test goes on.
    void useRecordingLibrary() { ASSERT_TRUE(report->install()); }
    // Deletes before inserting so exactly one row with id 21 exists. Clearing the option caches
    // makes the next print read the new value instead of a cached one.
    void setOption21(int value)
    {
        db::Query q(main());
        Idb::instance().Exec(q, QStringLiteral("delete from tp_flowpara where id=21"));
        Idb::instance().Exec(q, QStringLiteral("insert into tp_flowpara(id,value,orgid,isdisplay) "
                                               "values (21,%1,1,1)")
                                    .arg(value));
        clearOptionCaches();
    }
    QStringList recorded()
    {
        // take() drains the log, so each call returns only the lines since the previous one. Empty
        // lines are then dropped.
        QStringList lines = report->take();
        lines.removeAll(QString());
        return lines;
    }
    // The calls and flags recorded, without the data.
    QStringList recordedCalls()
    {
        QStringList calls;
        for (const QString &line : recorded())
            if (line.startsWith(QLatin1String("call FR_PrintRpt"))
                || line.startsWith(QLatin1String("call FR_FileReport"))
                || line.startsWith(QLatin1String("flag ")))
                calls << line;
        return calls;
    }

    test::RecordingOs osFake;
    std::unique_ptr<test::RecordingReport> report;
};

TEST_F(PrintServices, ParameterLinesOfTheFormReport)
{
    useRecordingLibrary();
    TfrmPrintTest form;
    // Mode 0 from source 9 with the recording library gives FR_PrintRpt and flag 0. The template
    // is the given name plus ".fr3".
    PrintFormReport(&form, 0, 9, QStringLiteral("日报"));
    // Parameters are recorded as "line NAME >>> value", with strings in single quotes and inner
    // quotes doubled. The RQ line has no space before its quote. ReportDate fills RQ and area_code
    // fills tcbm.
    const QStringList expected = {
        "call FR_InitAppHandle",
        "call FR_SetHost",
        "call FR_PrintRpt",
        "template 日报.fr3",
        "flag 0",
        // The temporary query first, then the form's open data sets in order;
        // the embedded screen keeps its own.
        "dataset q_temp  0",
        "dataset ADOQuery1 xm,je,bm 2",
        "dataset ADOQuery2 code 1",
        "line SPFL >>> ''",
        "line ZD >>> 0",
        "line RQ >>>'2024-01-31'",
        "line CZY >>> '007'",
        "line user >>> '王''五'",
        "line unitname >>> '和平诊所'",
        "line unitcode >>> 'U01'",
        "line parastr >>> 0",
        "line zwName >>> '王''五'",
        "line tcbm >>> '110105'",
        "call FR_FreeAppHandle",
    };
    EXPECT_EQ(recorded(), expected);
}

TEST_F(PrintServices, ParameterLinesOfTheListReport)
{
    useRecordingLibrary();
    TfrmPrintTest form;
    // An empty name selects the fixed template "医保发票打印NEW1.fr3". Only the queries passed in become
    // datasets, with no q_temp.
    PrintListReport({form.ADOQuery2}, 0, 0, QString());
    // Compared with the form report, the list report adds other, khh, yhzh, phone and waring (the
    // ReportWarning text) before tcbm, and sends flag 1.
    const QStringList expected = {
        "call FR_InitAppHandle",
        "call FR_SetHost",
        "call FR_PrintRpt",
        "template 医保发票打印NEW1.fr3",
        "flag 1",
        "dataset ADOQuery2 code 1",
        "line SPFL >>> ''",
        "line ZD >>> 0",
        "line RQ >>>'2024-01-31'",
        "line CZY >>> '007'",
        "line user >>> '王''五'",
        "line unitname >>> '和平诊所'",
        "line unitcode >>> 'U01'",
        "line parastr >>> 0",
        "line zwName >>> '王''五'",
        "line other >>> ''",
        "line khh >>> ''",
        "line yhzh >>> ''",
        "line phone >>> ''",
        "line waring >>> '请妥善保管'",
        "line tcbm >>> '110105'",
        "call FR_FreeAppHandle",
    };
    EXPECT_EQ(recorded(), expected);
}

TEST_F(PrintServices, OutputModesOfTheFormReport)
{
    useRecordingLibrary();
    TfrmPrintTest form;
    struct Case
    {
        int mode, source, option21;
        QStringList calls;
    };
    // Mode 1 always records FR_FileReport with flag 1. With mode 0 from source 0 the option picks
    // the call: 0 gives FR_PrintRpt with flag 1, 1 gives FR_PrintRpt with flag 0, and 2 gives
    // FR_FileReport with flag 0.
    const QList<Case> cases = {
        {1, 0, 0, {"call FR_FileReport", "flag 1"}},
        {1, 9, 1, {"call FR_FileReport", "flag 1"}},
        {0, 0, 0, {"call FR_PrintRpt", "flag 1"}},
        {0, 0, 1, {"call FR_PrintRpt", "flag 0"}},
        {0, 0, 2, {"call FR_FileReport", "flag 0"}},
        {0, 9, 2, {"call FR_PrintRpt", "flag 0"}}, // source 9 prints whatever option 21 says
        {2, 3, 0, {"call FR_PrintRpt", "flag 1"}},
    };
    for (const Case &c : cases) {
        // Labels any failure inside the loop with the case that produced it.
        SCOPED_TRACE(QStringLiteral("mode %1 source %2 option %3")
                         .arg(c.mode)
                         .arg(c.source)
                         .arg(c.option21)
                         .toStdString());
        // Each case rewrites option 21 and clears the caches before printing, so no case sees the
        // previous one's value.
        setOption21(c.option21);
        PrintFormReport(&form, c.mode, c.source, QString());
        EXPECT_EQ(recordedCalls(), c.calls);
    }
    // None of the supported combinations raises a dialog.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // An output mode the library has no call for is told, not ignored.
    setOption21(5);
    dialogs->acceptMessages();
    PrintFormReport(&form, 0, 0, QString());
    // An empty log means the library was not even initialised: no FR_InitAppHandle line was
    // recorded for the unsupported mode.
    EXPECT_TRUE(recorded().isEmpty());
    ASSERT_EQ(dialogs->messages().size(), 1);
    // The message names the rejected option value in parentheses.
    EXPECT_TRUE(dialogs->messages().first().contains(QStringLiteral("打印输出方式(5)无效")));
}

TEST_F(PrintServices, OutputModesOfTheListReport)
{
    useRecordingLibrary();
    TfrmPrintTest form;
    // Each case is mode, output value and expected calls. Here the output value is a parameter,
    // not option 21, and the same three values map to the same calls as in the form report.
    const QList<std::tuple<int, int, QStringList>> cases = {
        {1, 0, {"call FR_FileReport", "flag 1"}},
        {0, 0, {"call FR_PrintRpt", "flag 1"}},
        {0, 1, {"call FR_PrintRpt", "flag 0"}},
        {0, 2, {"call FR_FileReport", "flag 0"}},
    };
    for (const auto &[mode, output, calls] : cases) {
        PrintListReport({form.ADOQuery1}, mode, output, QStringLiteral("发票"));
        EXPECT_EQ(recordedCalls(), calls) << mode << " " << output;
    }
    dialogs->acceptMessages();
    // Output value 3 is outside the supported set: nothing is recorded and one message is shown.
    PrintListReport({form.ADOQuery1}, 0, 3, QStringLiteral("发票"));
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST_F(PrintServices, EmptyReportNameTakesTheCaption)
{
    useRecordingLibrary();
    setOption21(0);
    TfrmPrintTest form;
    PrintFormReport(&form, 0, 0, QString());
    // The empty name falls back to the window title, "门诊收费明细", and the template becomes
    // "门诊收费明细.fr3".
    EXPECT_TRUE(recorded().contains(QStringLiteral("template 门诊收费明细.fr3")));
}

TEST_F(PrintServices, MissingReportLibrary)
{
    // Writes a file that cannot be loaded under the library's name, and useRecordingLibrary is
    // never called, so loading must fail.
    home->write(QStringLiteral("libfolioprint.so"), "not a library");
    TfrmPrintTest form;
    dialogs->acceptMessages();
    EXPECT_FALSE(CallReportPrint(QStringLiteral("a.fr3"), {form.ADOQuery1}, {}, true));
    PrintFormReport(&form, 0, 9, QStringLiteral("日报"));
    // One dialog from CallReportPrint and one from PrintFormReport; each failed load reports once.
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    for (const test::RecordedDialog &d : dialogs->dialogs()) {
        EXPECT_EQ(d.kind, DialogRequest::ApiMessage);
        EXPECT_EQ(d.text, QStringLiteral("加载DLL文件失败！"));
        EXPECT_EQ(d.caption, QStringLiteral("系统提示"));
        // Masking with 0xF0 keeps only the icon bits of the button flags.
        EXPECT_EQ(d.buttons & 0xF0, int(MB_ICONERROR));
    }
}

TEST_F(PrintServices, ChoosingTheGrid)
{
    TfrmPrintTest form;
    const QList<ui::DataGrid *> grids{form.DBGridEh1, form.DBGridEh2};
    struct Case
    {
        int row; // -1: none selected
        bool ok; // which button
        int result;
    };
    // An OK press returns the chosen row plus one: row 1 gives 2. Cancel gives -1. OK with no row
    // selected leaves the result at 0.
    for (const Case &c : QList<Case>{{1, true, 2}, {0, false, -1}, {-1, true, 0}}) {
        TfrmSelectGrid dialog({QStringLiteral("DBGridEh1"), QStringLiteral("DBGridEh2")});
        EXPECT_EQ(dialog.ListBox1->count(), 2);
        if (c.row >= 0)
            dialog.ListBox1->setCurrentRow(c.row);
        (c.ok ? dialog.BitBtn1 : dialog.BitBtn2)->click();
        // "确定" with no line selected leaves the chooser open.
        EXPECT_EQ(dialog.result(), c.result);
    }
    // Scripts the modal result of the next dialog. ChoosePrintGrid passes that 2 on as its answer.
    dialogs->answer(2);
    EXPECT_EQ(ChoosePrintGrid(grids), 2);
    EXPECT_EQ(dialogs->dialogs().last().name, QStringLiteral("TfrmSelectGrid"));
}

TEST_F(PrintServices, ColumnChooserKeepsTheStoredListParseable)
{
    TfrmPrintTest form;
    TfrmCol dialog(form.DBGridEh1);
    dialog.show();
    ASSERT_EQ(dialog.CLB->count(), 3);
    // A two-level title keeps its "|"; the stored entry quotes it.
    EXPECT_EQ(dialog.CLB->item(0)->text(), QStringLiteral("姓名|患者[xm]"));
    EXPECT_EQ(dialog.CLB->item(1)->text(), QStringLiteral("金额元[je]"));
    EXPECT_EQ(dialog.LabeledEdit1->text(), QStringLiteral("10")); // 80 pixels / 8

    // The operator types separators into a caption, and blanks another.
    dialog.CLB->setCurrentRow(1);
    EXPECT_EQ(dialog.LabeledEdit1->text(), QStringLiteral("12")); // 100 / 8
    // Types a bar, a "#" and quotes into the caption. Only the bar is kept, and the stored caption
    // becomes "金额|合计".
    dialog.EdtFieldTitle->setText(QStringLiteral("金额|#'合计'"));
    dialog.LabeledEdit1->setText(QStringLiteral("15"));
    dialog.CLB->setCurrentRow(2);
    // Row 2's caption is blanked. The stored entry then uses the field name as its caption
    // ("bm#bm#10").
    dialog.EdtFieldTitle->setText(QString());
    dialog.SelectAllClick();
    dialog.LabeledEdit2->setText(QStringLiteral("收费明细"));
    // Index 1 is stored under fx$, the row height under hg$ and the font size under size$.
    dialog.RadioGroup1->setItemIndex(1);
    dialog.Edit1->setText(QStringLiteral("20"));
    dialog.ComboBox1->setCurrentText(QStringLiteral("12"));
    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), 1);

    const IniFile ini(home->file(QStringLiteral("gridprint.ini")));
    const QString section = QStringLiteral("TfrmPrintTest");
    const QString spec = ini.readString(section, QStringLiteral("str$DBGridEh1"));
    // Each column is stored as caption#field#width followed by "|". A caption that contains "|" is
    // wrapped in double quotes so the outer bars still split the entries. Widths are the
    // characters typed (15) or the pixel width / 8 (10).
    EXPECT_EQ(spec, QStringLiteral("\"姓名|患者\"#xm#10|\"金额|合计\"#je#15|bm#bm#10|"));
    // Parsing the stored spec round-trips: the quoted captions come back with their bar and
    // without the quotes.
    const QList<ExportColumn> columns = parseExportColumnSpec(spec);
    ASSERT_EQ(columns.size(), 3);
    EXPECT_EQ(columns[0].caption, QStringLiteral("姓名|患者"));
    EXPECT_EQ(columns[1].caption, QStringLiteral("金额|合计"));
    EXPECT_EQ(columns[1].fieldName, QStringLiteral("je"));
    EXPECT_EQ(columns[2].fieldName, QStringLiteral("bm"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("bt$DBGridEh1")), QStringLiteral("收费明细"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("grid$DBGridEh1")),
              QStringLiteral("DBGridEh1"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("fx$DBGridEh1")), QStringLiteral("1"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("hg$DBGridEh1")), QStringLiteral("20"));
    EXPECT_EQ(ini.readString(section, QStringLiteral("size$DBGridEh1")), QStringLiteral("12"));

    // Opened again, it shows what was stored.
    TfrmCol again(form.DBGridEh1);
    again.show();
    EXPECT_EQ(again.CLB->item(0)->text(), QStringLiteral("姓名|患者[xm]"));
    EXPECT_EQ(again.CLB->item(1)->text(), QStringLiteral("金额|合计[je]"));
    EXPECT_EQ(again.CLB->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(again.LabeledEdit2->text(), QStringLiteral("收费明细"));
    EXPECT_EQ(again.RadioGroup1->itemIndex(), 1);
    EXPECT_EQ(again.Edit1->text(), QStringLiteral("20"));
    EXPECT_EQ(again.ComboBox1->currentText(), QStringLiteral("12"));
    again.CancelClick();
    // CancelClick ends the dialog with result 2, while OK gives 1.
    EXPECT_EQ(again.result(), 2);
}

TEST_F(PrintServices, ConfirmingWithoutAColumnIsRefused)
{
    TfrmPrintTest form;
    TfrmCol dialog(form.DBGridEh1);
    dialog.show();
    dialog.SelectAllClick();
    dialog.SelectNoneClick();
    dialogs->acceptMessages();
    dialog.btnOk->click();
    // The refused OK leaves the dialog open with result 0, and the missing gridprint.ini shows
    // nothing was written.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("请至少勾选一列！")});
    EXPECT_FALSE(QFile::exists(home->file(QStringLiteral("gridprint.ini"))));
}

TEST_F(PrintServices, ExportAsksForColumnsOnceAndThenUsesThem)
{
    TfrmPrintTest form;
    form.ADOQuery2->setRows({QStringLiteral("code")}, {}); // one grid with rows left

    // First export: the column chooser comes up; cancelled, nothing is exported.
    dialogs->answer(2);
    ExportGrids(&form);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().name, QStringLiteral("TfrmCol"));
    EXPECT_TRUE(osFake.opened.isEmpty());

    // The chooser's settings are the ones the export reads.
    TfrmCol chooser(form.DBGridEh1);
    chooser.show();
    chooser.CLB->item(0)->setCheckState(Qt::Checked);
    chooser.CLB->item(1)->setCheckState(Qt::Checked);
    chooser.LabeledEdit2->setText(QStringLiteral("收费明细"));
    chooser.btnOk->click();
    ASSERT_EQ(chooser.result(), 1);

    dialogs->clear();
    const QString path = home->file(QStringLiteral("out.xlsx"));
    // The scripted answer to the save-file dialog is the target path.
    dialogs->answer(path);
    ExportGrids(&form);
    ASSERT_EQ(dialogs->dialogs().size(), 1); // only where to save: no chooser
    EXPECT_EQ(dialogs->dialogs().first().kind, DialogRequest::SaveFile);
    EXPECT_TRUE(QFile::exists(path));
    // The written workbook is opened once through the OS services.
    EXPECT_EQ(osFake.opened.size(), 1);
}

TEST_F(PrintServices, TwoGridsAskWhichOne)
{
    TfrmPrintTest form;
    // Closed with the window button: nothing is exported.
    dialogs->answer(0);
    ExportGrids(&form);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().name, QStringLiteral("TfrmSelectGrid"));

    // The second grid chosen: its column chooser comes up.
    dialogs->clear();
    // The answers are used in order: 2 picks the second grid in the grid chooser, then 2 cancels
    // its column chooser.
    dialogs->answer(2).answer(2);
    ExportGrids(&form);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs().at(1).name, QStringLiteral("TfrmCol"));

    // An empty grid is no candidate; a form without rows exports nothing.
    form.ADOQuery1->setRows({QStringLiteral("xm")}, {});
    form.ADOQuery2->setRows({QStringLiteral("code")}, {});
    dialogs->clear();
    ExportGrids(&form);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // ShowColumnPrintDialog returns 0 without opening anything for a grid without rows or for a
    // null grid.
    EXPECT_EQ(ShowColumnPrintDialog(form.DBGridEh1), 0);
    EXPECT_EQ(ShowColumnPrintDialog(nullptr), 0);
}

// The real report library: the default layout of a screen as a PDF, a template
// with a total, and the designer's default template.
TEST_F(PrintServices, PrintsAScreenToPdf)
{
    // With option value 2 a mode 0 print from source 0 goes to FR_FileReport. Here the loaded
    // library writes a PDF under "pdf/" named after the report, and osFake receives its path.
    setOption21(2);
    TfrmPrintTest form;
    // The hidden bm column is applied before printing, so the default layout prints only the
    // visible columns.
    form.DBGridEh1->column(2).visible = false;
    form.DBGridEh1->applyColumns();
    PrintFormReport(&form, 0, 0, QStringLiteral("门诊收费明细"));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    ASSERT_EQ(osFake.opened.size(), 1);
    const QString pdf = osFake.opened.first();
    EXPECT_TRUE(pdf.startsWith(home->file(QStringLiteral("pdf/门诊收费明细_"))));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    EXPECT_GT(bytes.size(), 2000);
}

TEST_F(PrintServices, TemplateAndDesigner)
{
    TfrmPrintTest form;
    // Placeholders in brackets take the values of the parameter lines with the same name. The band
    // lists ADOQuery1's columns and sums je.
    home->write(QStringLiteral("收费汇总.fr3"), R"(<?xml version="1.0" encoding="UTF-8"?>
<report title="[unitname]收费汇总" orientation="landscape">
  <text align="right">日期：[RQ]</text>
  <band dataset="ADOQuery1">
    <column field="xm" title="姓名"/>
    <column field="je" title="金额" total="sum"/>
  </band>
  <text>制表人：[user]</text>
</report>)");
    CallReportFile(QStringLiteral("收费汇总.fr3"), {form.ADOQuery1}, reportParameterLines(false),
                   false);
    ASSERT_EQ(osFake.opened.size(), 1);
    EXPECT_TRUE(osFake.opened.first().endsWith(QStringLiteral(".pdf")));

    // A template that is not one is reported.
    home->write(QStringLiteral("坏模板.fr3"), "<report><oops/></report>");
    dialogs->acceptMessages();
    EXPECT_FALSE(CallReportPrint(QStringLiteral("坏模板.fr3"), {form.ADOQuery1}, {}, false));
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().startsWith(QStringLiteral("报表模板无法读取")));

    // Design mode writes the default template where none exists and opens it.
    osFake.opened.clear();
    // Mode 1 with no "新报表.fr3" writes a default template from the form's grids and hands that file
    // to osFake instead of printing.
    PrintFormReport(&form, 1, 0, QStringLiteral("新报表"));
    const QString designed = home->file(QStringLiteral("新报表.fr3"));
    ASSERT_EQ(osFake.opened, QStringList{designed});
    QFile file(designed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString xml = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("<band dataset=\"ADOQuery1\"")));
    // The default template takes its column titles from the grid, bar included.
    EXPECT_TRUE(xml.contains(QStringLiteral("field=\"xm\" title=\"姓名|患者\"")));
}

TEST_F(PrintServices, PreviewShowsAndCloses)
{
    TfrmPrintTest form;
    bool shown = false;
    // The preview runs a modal loop, so the timer fires inside it and closes the active modal
    // widget. Without it CallReportPrint would not return, and if no modal widget is open, shown
    // stays false.
    QTimer::singleShot(200, [&] {
        if (QWidget *w = QApplication::activeModalWidget()) {
            shown = true;
            w->close();
        }
    });
    EXPECT_TRUE(CallReportPrint(QStringLiteral("预览.fr3"), {form.ADOQuery1},
                                reportParameterLines(false), true));
    EXPECT_TRUE(shown);
}

#include "PrintServices_test.moc"
