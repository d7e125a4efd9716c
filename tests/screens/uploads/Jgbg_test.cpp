// The provincial report screen as an operator drives it: the first page by caption, the lists
// of the days with the doctor filter, the report panel, the dialogs its double clicks open,
// and the single and full uploads over the stand-in gateway with their log.
#include "uploads/Jgbg.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Options.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "records/BingLi.h"
#include "records/JCJLWH.h"
#include "records/Jywh.h"
#include "support/ModuleFixture.h"
#include "support/StandInGateway.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimeEdit>

#ifdef __GLIBC__
#include <malloc.h>
#endif

using namespace htsys;
using test::StandInGateway;

namespace {

// Both date pickers are set to this day in open(), so the lists cover only the fixture's rows of
// that day.
const QDate ReportDay(2025, 3, 1);

class ReportScreenTest : public test::ModuleTest
{
protected:
    ReportScreenTest() { fixtures << QStringLiteral("provincial.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        // pid 1 is the licensed doctor of the filter cases. The operator name set here is what the
        // record editor later shows as DoctorName.
        connectModule("001");
        ctx().UserInfo.pid = 1;
        ctx().OperatorName = QStringLiteral("张医生");
        gateway = std::make_unique<StandInGateway>(*home);
    }
    void TearDown() override
    {
        // The screen goes first, then the provincial libraries and the gateway, the request record
        // store, and last the option caches, so the next test reads option 267 afresh.
        screen.reset();
        FreeProvincialDlls();
        gateway.reset();
        closeRequestRecordStore();
        clearOptionCaches();
        ModuleTest::TearDown();
    }
    void setOption(int value)
    {
        // The old row is deleted so that only one row with id 267 exists. The cache is cleared
        // afterwards so the next screen reads the new value instead of a cached one.
        database->run("delete from tp_flowpara where id=267");
        ASSERT_TRUE(database->run(QStringLiteral("insert into tp_flowpara(id,value,orgid,isdisplay)"
                                                 " values(267,'%1',0,1)")
                                      .arg(value)));
        clearOptionCaches();
    }
    tfrm_jgbg &open(const QString &caption)
    {
        // Assigning a new screen destroys the previous one, so open() can be called once per case.
        screen = std::make_unique<tfrm_jgbg>();
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        // The caption is set before show() because the caption picks the first page.
        screen->setWindowTitle(caption);
        screen->show();
        screen->DateTimePicker1->setDate(ReportDay);
        screen->DateTimePicker2->setDate(ReportDay);
        return *screen;
    }
    // The visits a list shows, in order.
    QStringList visits(const db::Query *list) const
    {
        QStringList values;
        const int c = list->fieldIndex(QStringLiteral("就诊流水号"));
        // A list that was never opened yields no values, which is why the "nothing is opened" case
        // expects an empty list.
        for (int r = 0; list->isOpen() && r < list->recordCount(); ++r)
            values << list->valueAt(r, c).toString();
        return values;
    }
    void logFrontPage(const QString &visit)
    {
        // A type 0 row in out_scrz, dated the report day, marks the visit's front page as
        // uploaded. Single uploads of the other pages check for it first.
        ASSERT_TRUE(database->run("create table if not exists out_scrz(jiuzhenid varchar(20),"
                                  "bah varchar(20),scrq datetime,lx int)"));
        ASSERT_TRUE(database->run(
            QStringLiteral("insert into out_scrz values('%1','BA','2025-03-01',0)").arg(visit)));
    }
    QStringList memo() const
    {
        // Empty lines are dropped, so the entries are the gateway answers and messages in the
        // order logged.
        return screen->Memo2->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<StandInGateway> gateway;
    std::unique_ptr<tfrm_jgbg> screen;
};

} // namespace

TEST_F(ReportScreenTest, TheCaptionChoosesTheFirstPageAndNothingIsReadBeforeTheSearch)
{
    const struct
    {
        const char *caption;
        int page;
    } cases[] = {{"病案首页信息上传", 0}, {"检查单上传", 1}, {"检验报告", 2}, {"", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.caption);
        tfrm_jgbg &s = open(QString::fromUtf8(c.caption));
        EXPECT_EQ(s.PageControl1->currentIndex(), c.page);
        EXPECT_FALSE(s.ADOQuery1->isOpen());
        EXPECT_FALSE(s.ADOQuery3->isOpen());
        EXPECT_FALSE(s.MemTableEh1->isOpen());
    }
    // The code lists: names shown for the stored codes.
    EXPECT_EQ(screen->ComboBox1->count(), 2);
    EXPECT_EQ(screen->ComboBox1->itemText(0), "胸部");
    EXPECT_EQ(screen->ComboBox2->itemText(1), "异常");
}

TEST_F(ReportScreenTest, TheDoctorFilter)
{
    const struct
    {
        const char *name;
        int pid, option;
        bool opened;
        QStringList visits;
    } cases[] = {
        {"a licensed doctor sees his own rows", 1, 1, true, {"MZ101"}},
        {"option 0: everyone sees every row", 1, 0, true, {"MZ101", "MZ102"}},
        {"not a doctor, option 1: nothing is opened", 7, 1, false, {}},
        {"not a doctor, another option: every row", 7, 2, true, {"MZ101", "MZ102"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Option and pid are set before open(), because each new screen reads them when it is
        // made.
        setOption(c.option);
        ctx().UserInfo.pid = c.pid;
        tfrm_jgbg &s = open("病案首页");
        s.BitBtn1->click();
        EXPECT_EQ(s.ADOQuery3->isOpen(), c.opened);
        EXPECT_EQ(visits(s.ADOQuery3), c.visits);
    }
    // The front page's upload day shows beside the record.
    setOption(0);
    ctx().UserInfo.pid = 1;
    logFrontPage("MZ101");
    tfrm_jgbg &s = open("病案首页");
    s.BitBtn1->click();
    // The upload day logged in out_scrz is shown compact, as yyyyMMdd.
    EXPECT_EQ(s.DBGridEh3->cellText(0, s.DBGridEh3->columnOfField("scrq")), "20250301");
    EXPECT_EQ(s.DBGridEh3->cellText(0, s.DBGridEh3->columnOfField("性别")), "男");
    // The other pages open on a tab change.
    s.PageControl1->setCurrentIndex(1);
    // Changing the tab opens that page's list. MZ101 appears twice on the examinations page
    // because it has two examinations.
    EXPECT_EQ(visits(s.ADOQuery1), QStringList({"MZ101", "MZ101"}));
    s.PageControl1->setCurrentIndex(2);
    EXPECT_EQ(visits(s.MemTableEh1), QStringList({"MZ101", "MZ102"}));
}

TEST_F(ReportScreenTest, TheReportPanelAndTheDialogsOfTheLists)
{
    setOption(0);
    tfrm_jgbg &s = open("检查单");
    s.BitBtn1->click();
    ASSERT_EQ(s.ADOQuery1->recordCount(), 2);
    // The panel shows the first row of the list at once.
    EXPECT_EQ(s.ComboBox1->currentText(), "胸部");
    EXPECT_EQ(s.ComboBox2->currentText(), "正常");
    EXPECT_EQ(s.Memo1->toPlainText(), "双肺纹理清晰");
    EXPECT_EQ(s.DateTimePicker3->date(), ReportDay);
    EXPECT_EQ(s.DateTimePicker4->time(), QTime(9, 10));
    EXPECT_EQ(s.DBGridEh1->cellText(0, s.DBGridEh1->columnOfField("检查部位")), "胸部");
    s.ADOQuery1->setRecNo(1);
    // Moving the record alone does not refill the panel; the cell click does. Row 1 has no report
    // text, so the memo empties.
    s.dbgrideh1cellclick();
    EXPECT_EQ(s.ComboBox1->currentText(), "腹部");
    EXPECT_EQ(s.Memo1->toPlainText(), "");

    // The examination dialog opens on the current row; its "保存" writes the report and the
    // list is read again.
    dialogs->clear();
    QStringList opened;
    // The callback runs when a dialog is shown, and its return value stands as the dialog's
    // result. Returning 0 for an unexpected type ends the dialog without touching it.
    dialogs->answerDialog([&](QObject *dialog) {
        auto *exam = qobject_cast<TfrmJCJLWH *>(dialog);
        EXPECT_NE(exam, nullptr);
        if (!exam)
            return 0;
        opened << exam->VisitNo << exam->DetailNo << exam->ComboBox1->currentText();
        exam->Memo1->setPlainText("肝胆未见异常");
        exam->ComboBox2->setCurrentIndex(exam->ComboBox2->findText("正常"));
        exam->BitBtn4->click();
        return exam->result();
    });
    s.dbgrideh1dblclick();
    EXPECT_EQ(opened, QStringList({"MZ101", "JC02", "腹部"}));
    // The table keeps codes, not names: 腹部 is stored as 02 and 正常 as 0.
    EXPECT_EQ(database->scalar("select concat_ws('|',jcbw,bgjg,ycts) from out_jcbgd where "
                               "jiuzhenid='MZ101' and mxxh='JC02'"),
              "02|肝胆未见异常|0");
    // The list was read again, so the record is positioned once more before the check.
    s.ADOQuery1->setRecNo(1);
    EXPECT_EQ(s.ADOQuery1->field("报告结果").asString(), "肝胆未见异常");

    // The laboratory dialog: the flags named in its lines' YCTS column, the report's date and
    // time, its lines; after "保存" the date chosen in it goes into the list and out_jybgd.
    s.PageControl1->setCurrentIndex(2);
    s.MemTableEh1->setRecNo(0);
    ASSERT_EQ(s.MemTableEh1->field("检查单号").asString(), "JY01");
    // This date and time differ from the report's stored 2025-03-01 09:20, so seeing them in the
    // list and in out_jybgd proves they came from the dialog.
    const QDateTime chosen(QDate(2025, 3, 5), QTime(10, 11, 12));
#ifdef __GLIBC__
    // Freed memory is overwritten at once: a read of the dialog after it was freed shows.
    mallopt(M_PERTURB, 0xA5);
#endif
    QStringList seenInLab;
    dialogs->answerDialog([&](QObject *dialog) {
        auto *lab = qobject_cast<tfrmjywh *>(dialog);
        EXPECT_NE(lab, nullptr);
        if (!lab)
            return 0;
        const int flags = lab->DBGridEh1->columnOfField("YCTS");
        seenInLab << QString::number(lab->MemTableEh1->recordCount())
                  << lab->DBGridEh1->cellText(0, flags)
                  << lab->DateTimePicker1->dateTime().date().toString(Qt::ISODate)
                  << lab->DateTimePicker2->time().toString("HH:mm:ss");
        lab->MemTableEh1->setValue(0, "jyjg", "11.2");
        lab->MemTableEh1->setValue(0, "ycts", "1");
        lab->DateTimePicker1->setDate(chosen.date());
        lab->DateTimePicker2->setTime(chosen.time());
        dialogs->answer(1).answer(1); // "确定要保存吗？", "提交成功！"
        lab->BitBtn3->click();
        return lab->result();
    });
    s.dbgrideh2dblclick();
    // The dialog shows two lines, with the first line's flag by name, and the report's stored date
    // and time.
    EXPECT_EQ(seenInLab, QStringList({"2", "正常", "2025-03-01", "09:20:00"}));
    EXPECT_EQ(dialogs->messages(), QStringList({"确定要保存吗？", "提交成功！"}));
    EXPECT_EQ(database->scalar("select concat_ws('|',jyjg,ycts) from out_jymx where "
                               "jiuzhenid='MZ101' and mxxh='JY01' and jylsh='1'"),
              "11.2|1");
    EXPECT_EQ(s.MemTableEh1->valueAt(0, s.MemTableEh1->fieldIndex("报告日期")).toDateTime(),
              chosen);
    EXPECT_EQ(database->scalar("select date_format(bgrq,'%Y-%m-%d %H:%i:%s') from out_jybgd "
                               "where jiuzhenid='MZ101' and mxxh='JY01'"),
              "2025-03-05 10:11:12");
#ifdef __GLIBC__
    // The allocator is set back so that later tests run without the overwrite.
    mallopt(M_PERTURB, 0);
#endif

    // The record editor opens on the row's visit, for the patient's card.
    dialogs->clear();
    s.PageControl1->setCurrentIndex(0);
    ASSERT_EQ(visits(s.ADOQuery3).first(), "MZ101");
    QStringList seen;
    dialogs->answerDialog([&](QObject *dialog) {
        auto *editor = qobject_cast<TFrmBingLi *>(dialog);
        if (!editor)
            return 0;
        seen << editor->VisitId << editor->PatientId << editor->DoctorName << editor->PatientName;
        EXPECT_TRUE(editor->BitBtn2->isEnabled());
        // Returning 0 closes the editor without saving.
        return 0;
    });
    s.ADOQuery3->setRecNo(0);
    s.dbgrideh3dblclick();
    EXPECT_EQ(seen, QStringList({"MZ101", "BL101", "张医生", "王小明"}));
    // After the dialog ends, no editor is left behind in the global pointer.
    EXPECT_FALSE(FrmBingLi);
}

TEST_F(ReportScreenTest, SingleUploadsNeedTheFrontPageFirst)
{
    setOption(0);
    tfrm_jgbg &s = open("检查单");
    s.BitBtn1->click();
    s.ADOQuery1->setRecNo(0);
    // Messages are answered automatically, so the upload does not block on its box.
    dialogs->acceptMessages();
    s.BitBtn2->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"请先上传病案记录！"});
    EXPECT_TRUE(gateway->calls().isEmpty());

    // The front page first, from its own tab: 3240 and 3260 go and are logged.
    gateway->answer("3240", "MZ101|BA101|");
    gateway->answer("3260", "MZ101|1|");
    s.PageControl1->setCurrentIndex(0);
    s.ADOQuery3->setRecNo(0);
    s.BitBtn2->click();
    EXPECT_EQ(gateway->calls().size(), 2);
    EXPECT_EQ(memo(), QStringList({"MZ101|BA101|", "MZ101|1|"}));

    // Once the front page is logged, the examination upload goes through and marks its row with
    // scflag 1.
    gateway->answer("3210", "MZ101|JC01|");
    s.PageControl1->setCurrentIndex(1);
    s.ADOQuery1->setRecNo(0);
    s.BitBtn2->click();
    EXPECT_EQ(gateway->calls("3210").size(), 1);
    EXPECT_EQ(database->scalar("select scflag from out_jcbgd where mxxh='JC01'"), "1");

    // A laboratory report: its row is marked at once; one without a report date is refused.
    gateway->answer("3220", "MZ101|JY01|");
    // One answer is queued for each of the report's two lines, and both are sent.
    gateway->answer("3230", "MZ101|JY01|1|");
    gateway->answer("3230", "MZ101|JY01|2|");
    s.PageControl1->setCurrentIndex(2);
    ASSERT_TRUE(s.MemTableEh1->locate("就诊流水号", "MZ101"));
    s.BitBtn2->click();
    EXPECT_EQ(s.MemTableEh1->field("主上传状态").asString(), "1");
    EXPECT_EQ(
        s.DBGridEh2->cellText(s.MemTableEh1->recNo(), s.DBGridEh2->columnOfField("主上传状态")),
        "已传");
    EXPECT_EQ(gateway->calls("3230").size(), 2);
    dialogs->clear();
    dialogs->acceptMessages();
    ASSERT_TRUE(s.MemTableEh1->locate("就诊流水号", "MZ102"));
    s.BitBtn2->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"请填写报告日期"});
    // The refusal comes before anything is sent, so 3220 is still counted once.
    EXPECT_EQ(gateway->calls("3220").size(), 1);
}

TEST_F(ReportScreenTest, UploadingAllFrontPagesOfTheDays)
{
    setOption(0);
    tfrm_jgbg &s = open("病案首页");
    gateway->answer("3240", "MZ101|BA101|");
    gateway->answer("3260", "MZ101|1|");
    dialogs->acceptMessages();
    // The full upload reads the list itself without a prior search.
    s.BitBtn3->click();
    // The list was read first; MZ102 lacks its history and sends nothing.
    EXPECT_EQ(visits(s.ADOQuery3), QStringList({"MZ101", "MZ102"}));
    EXPECT_EQ(gateway->calls("3240").size(), 1);
    EXPECT_EQ(gateway->calls("3260").size(), 1);
    EXPECT_TRUE(memo().contains("警告：现病史 varchar2(500) 非空请先维护"))
        << memo().join('\n').toStdString();
    // MZ101 gets log rows with lx 0 and 1; MZ102 gets none.
    EXPECT_EQ(database->column("select concat(jiuzhenid,'/',lx) from out_scrz order by lx"),
              QStringList({"MZ101/0", "MZ101/1"}));

    // The examinations of the days: a visit without its front page ends the run.
    s.PageControl1->setCurrentIndex(1);
    // JC02 is moved to MZ102 in both tables, so the run meets a visit without a front page after
    // sending JC01.
    database->run("update out_jcd set `就诊流水号`='MZ102' where `检查单号`='JC02'");
    database->run("update out_jcbgd set jiuzhenid='MZ102' where mxxh='JC02'");
    gateway->answer("3210", "MZ101|JC01|");
    dialogs->clear();
    dialogs->acceptMessages();
    s.BitBtn3->click();
    EXPECT_EQ(gateway->calls("3210").size(), 1);
    EXPECT_EQ(dialogs->messages(), QStringList{"MZ102未上传，请先上传病案记录！"});
}

// A second "全部上传" of the examinations sends nothing the gateway took at the first.
TEST_F(ReportScreenTest, UploadingAllExaminationsTwiceSendsEachReportOnce)
{
    setOption(0);
    logFrontPage("MZ101");
    // JC02 is given a finished report so that both examinations qualify for upload.
    ASSERT_TRUE(
        database->run("update out_jcbgd set bgjg='肝胆未见异常',ycts='0' where mxxh='JC02'"));
    tfrm_jgbg &s = open("检查单");
    // Four answers leave spare ones for the second run. The count staying at 2 therefore shows
    // nothing was resent, rather than that answers ran out.
    for (int i = 0; i < 4; ++i)
        gateway->answer("3210", "OK");
    s.BitBtn3->click();
    EXPECT_EQ(gateway->calls("3210").size(), 2);
    EXPECT_EQ(database->scalar("select count(*) from out_jcbgd where scflag=1"), "2");
    EXPECT_TRUE(memo().contains("检查报告已上传2条，共2条")) << memo().join('\n').toStdString();

    s.BitBtn3->click();
    EXPECT_EQ(gateway->calls("3210").size(), 2);
    EXPECT_TRUE(memo().contains("检查报告有2条此前已上传，本次未再上传"))
        << memo().join('\n').toStdString();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
