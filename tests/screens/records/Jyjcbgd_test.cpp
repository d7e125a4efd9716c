// The report screen driven as an operator does: the visits with examinations or laboratory
// tests listed, and a visit's report built from the host's tables and sent to the simulator.
#include "records/Jyjcbgd.h"

#include "RecordServices.h"
#include "platform/PlatformFixture.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

const QDate VisitDay(2025, 3, 1);

// Each test gets a fresh signed-in screen over records.sql, and a RecordServices simulator bound
// to sim that keeps every request under its interface number so a test can read back what a button
// sent.
class ReportScreenTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        // The fixture is added before PlatformTest::SetUp, so it is among the files that setup
        // loads.
        fixtures << QStringLiteral("records.sql");
        PlatformTest::SetUp();
        openSignIn();
        screen = std::make_unique<Tfrm_jyjcbgd>();
        // The unique_ptr owns the screen; if a close also deleted it, the reset in TearDown would
        // delete it a second time.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        // Both tabs' from and to pickers are set to the one day, so each list covers only
        // VisitDay; a test moves a tab's pair to list another day.
        for (QDateEdit *picker : {screen->DateTimePicker1, screen->DateTimePicker2,
                                  screen->DateTimePicker3, screen->DateTimePicker4})
            picker->setDate(VisitDay);
    }
    void TearDown() override
    {
        // The screen goes first, while the database and dialogs of the fixture still exist.
        screen.reset();
        PlatformTest::TearDown();
    }
    // Lists a tab's visits and makes the visit current.
    void choose(bool examinations, const QString &visit)
    {
        (examinations ? screen->BitBtn1 : screen->BitBtn3)->click();
        // ADOQuery1 is the examination tab's list (filled by BitBtn1) and ADOQuery2 the laboratory
        // tab's list (BitBtn3).
        db::Query *list = examinations ? screen->ADOQuery1 : screen->ADOQuery2;
        // A failed ASSERT here only returns from choose; the calling test goes on, so its later
        // checks then fail on their own.
        ASSERT_TRUE(list->locate("jiuzhenid", visit));
        // After locate, the same record number is set again so the row is made current through
        // setRecNo, as the screen's own moves are.
        list->setRecNo(list->recNo());
    }
    ordered_json sent(const char *infno) const
    {
        const auto requests = sim.requests(infno);
        // With no request under infno this gives a null json, whose dump is "null", so a
        // comparison fails instead of indexing an empty vector.
        return requests.empty() ? ordered_json() : requests.back().input();
    }

    sim::RecordServices records{sim};
    std::unique_ptr<Tfrm_jyjcbgd> screen;
};

// The sample date of both reports is the day of the run, not the visit day, so the expected JSON
// is built with it.
std::string today()
{
    return QDate::currentDate().toString("yyyy-MM-dd").toStdString();
}

// Reads the field from every record of the query as text, in record order, without moving the
// current record.
QStringList column(const db::Query *q, const char *field)
{
    QStringList values;
    for (int r = 0; r < q->recordCount(); ++r)
        values << q->valueAt(r, q->fieldIndex(field)).toString();
    return values;
}

} // namespace

// sl is the number of lines a visit has on that tab: MZ001 has two examination lines, and on the
// laboratory tab MZ001 and MZ002 have one each.
TEST_F(ReportScreenTest, EachTabListsItsVisitsOnceWithTheirLines)
{
    screen->BitBtn1->click();
    EXPECT_EQ(column(screen->ADOQuery1, "jiuzhenid"), QStringList{"MZ001"});
    EXPECT_EQ(column(screen->ADOQuery1, "sl"), QStringList{"2"});
    screen->BitBtn3->click();
    EXPECT_EQ(column(screen->ADOQuery2, "jiuzhenid"), QStringList({"MZ001", "MZ002"}));
    EXPECT_EQ(column(screen->ADOQuery2, "sl"), QStringList({"1", "1"}));
    EXPECT_EQ(screen->DBGridEh2->column(0).title, "就诊ID");
    EXPECT_EQ(screen->DBGridEh2->column(2).title, "检查数量");

    // Another day lists nothing.
    screen->DateTimePicker1->setDate(VisitDay.addDays(1));
    // Both examination pickers move a day on, so the range holds only a day with no visits.
    screen->DateTimePicker2->setDate(VisitDay.addDays(1));
    screen->BitBtn1->click();
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 0);
}

// The row-to-object rule: members named as the columns, empty ones left out, dates as the
// settlement's day, charges with two decimals in the examination lines and six elsewhere.
TEST_F(ReportScreenTest, TheExaminationReportOfASettledVisit)
{
    // ordered_json keeps members in insertion order, so comparing dump() output checks the order
    // the screen builds them in as well as the values.
    choose(true, "MZ001");
    screen->BitBtn2->click();
    EXPECT_EQ(
        sent("4501").dump(),
        R"({"examinfo":{"mdtrt_sn":"MZ001","mdtrt_id":"ZX0001","psn_no":"P0001","appy_no":"MZ001","appy_doc_name":"数字摄影","rpotc_no":"MZ001","exam_date":"2025-03-01","rpt_date":"2025-03-01","cma_date":"2025-03-01","sapl_date":"2025-03-01","appy_org_name":"城东诊所","appy_dept_code":"A03","exam_dept_code":"A03","bilg_dr_codg":"D330105000002","bilg_dr_name":"李医生","vali_flag":"1"},)"
        R"("iteminfo":[{"appy_no":"MZ001","rpotc_no":"MZ001","exam_item_code":"002301000010000","exam_item_name":"胸部正位片","inhosp_exam_item_code":"JC001","inhosp_exam_item_name":"胸部正位片","exam_charge":"120.00"},)"
        R"({"appy_no":"MZ001","rpotc_no":"MZ001","exam_item_code":"003101000010000","exam_item_name":"常规心电图","inhosp_exam_item_code":"JC002","inhosp_exam_item_name":"常规心电图","exam_charge":"25.50"}],)"
        R"("sampleinfo":[{"rpotc_no":"MZ001","appy_no":"MZ001","sapl_date":")"
            + today()
            + R"(","spcm_no":"MZ001","spcm_name":"数字化摄影"}],)"
              R"("imageinfo":[{"rpotc_no":"MZ001","study_uid":"MZ001","image_count":"0"}]})");
    // A success adds one line to Memo1; the simulator's answer is not written here.
    EXPECT_EQ(screen->Memo1->toPlainText(), "上传成功");

    // Pressed again: sent again, a second line.
    screen->BitBtn2->click();
    // Nothing stops a second upload of the same visit: the same report goes out again.
    EXPECT_EQ(sim.requests("4501").size(), 2u);
    EXPECT_EQ(screen->Memo1->toPlainText(), "上传成功\n上传成功");
}

TEST_F(ReportScreenTest, LaboratoryReportsWithAndWithoutSettlementDoctorAndDepartment)
{
    // MZ001 is settled and has a doctor and department; MZ002 has neither, so its labinfo is
    // shorter. The line charges show the six-decimal form: 18.000000 and 12.125000.
    const struct
    {
        const char *visit;
        const char *input;
    } cases[] = {
        {"MZ001",
         R"({"labinfo":{"mdtrt_sn":"MZ001","mdtrt_id":"ZX0001","psn_no":"P0001","appy_no":"MZ001","appy_org_code":"H33010000001","appy_org_name":"城东诊所","bilg_dr_codg":"D330105000002","bilg_dr_name":"李医生","exam_org_code":"H33010000001","exam_org_name":"城东诊所","appy_dept_code":"A03","exam_dept_code":"A03","rpotc_no":"MZ001","rpt_date":"2025-03-01","rpot_doc":"李医生","exam_charge":"0","vali_flag":"1"},)"
         R"("iteminfo":[{"appy_no":"MZ001","rpotc_no":"MZ001","exam_item_code":"002501010010000","exam_item_name":"血常规","inhosp_exam_item_code":"JY001","inhosp_exam_item_name":"血常规","exam_charge":"18.000000"}],)"},
        // No settlement: no visit, person or date members; no doctor or department either.
        {"MZ002",
         R"({"labinfo":{"mdtrt_sn":"MZ002","appy_no":"MZ002","appy_org_code":"H33010000001","appy_org_name":"城东诊所","exam_org_code":"H33010000001","exam_org_name":"城东诊所","rpotc_no":"MZ002","exam_charge":"0","vali_flag":"1"},)"
         R"("iteminfo":[{"appy_no":"MZ002","rpotc_no":"MZ002","exam_item_code":"002501020010000","exam_item_name":"尿常规","inhosp_exam_item_code":"JY002","inhosp_exam_item_name":"尿常规","exam_charge":"12.125000"}],)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visit);
        choose(false, c.visit);
        screen->BitBtn4->click();
        // The sample part is the same in both cases apart from the visit and today's date: number
        // "1", name 尿液.
        EXPECT_EQ(sent("4502").dump(), c.input + std::string(R"("sampleinfo":[{"rpotc_no":")")
                                           + c.visit + R"(","appy_no":")" + c.visit
                                           + R"(","sapl_date":")" + today()
                                           + R"(","spcm_no":"1","spcm_name":"尿液"}]})");
    }
    // Memo2 collects one success line per laboratory upload, one for each case.
    EXPECT_EQ(screen->Memo2->toPlainText(), "上传成功\n上传成功");
}

TEST_F(ReportScreenTest, NothingIsSentWithoutAListAVisitsSaleOrAfterAFailedStatement)
{
    // No list yet, and an empty one.
    screen->BitBtn2->click();
    // Pickers 3 and 4 are the laboratory tab's range; the day before VisitDay lists no visit, so
    // BitBtn4 has no current visit to send.
    screen->DateTimePicker3->setDate(VisitDay.addDays(-1));
    screen->DateTimePicker4->setDate(VisitDay.addDays(-1));
    screen->BitBtn3->click();
    screen->BitBtn4->click();
    // requests() without an interface number covers every request of every kind.
    EXPECT_TRUE(sim.requests().empty());

    // A visit without a sale has nothing to report from.
    EXPECT_EQ(screen->UploadExamReport("MZ003"), -1);
    EXPECT_TRUE(screen->Memo1->toPlainText().startsWith("MZ003"));

    // A statement that fails is shown and nothing goes out.
    choose(true, "MZ001");
    // Dropping the table the report is read from makes the statement fail; answer(1) answers the
    // error dialog the screen then shows.
    ASSERT_TRUE(database->run("drop table out_recipedetail"));
    dialogs->answer(1);
    screen->BitBtn2->click();
    // The failure is shown once, and the send is never reached.
    EXPECT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ReportScreenTest, ARefusalIsShownAndItsAnswerGoesToTheMemo)
{
    // The simulator answers 4501 with this refusal; its text is shown in a dialog, and Memo1 holds
    // the simulator's whole answer instead of "上传成功".
    records.refuse("4501", "检查报告单号重复");
    choose(true, "MZ001");
    dialogs->answer(1);
    screen->BitBtn2->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"检查报告单号重复"});
    EXPECT_EQ(screen->Memo1->toPlainText().toStdString(), sim.requests("4501")[0].answer);
}
