// The medical record screen driven as an operator does: the unit's settled visits listed
// with their upload state, their records uploaded one by one or all at once (4701) with the
// record of what was uploaded, a visit's treatment record (4301), and the record editor
// opened on a visit.
#include "records/Dzbl.h"

#include "RecordServices.h"
#include "platform/PlatformFixture.h"
#include "records/BingLi.h"
#include "widgets/DataGrid.h"
#include "widgets/RadioGroup.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Both date pickers are set to this day in SetUp; NothingHappensWithoutAList moves both two days
// earlier, to a range whose list it expects to be open but to send nothing for.
const QDate VisitDay(2025, 3, 1);

class RecordScreenTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("records.sql");
        PlatformTest::SetUp();
        openSignIn();
        // Operator 7 is the empid the first upload is expected to write: its row must start
        // "7|1|".
        ctx().UserInfo.pid = 7;
        screen = std::make_unique<Tfrm_dzbl>();
        // Without this, closing the window would let Qt delete the screen while the unique_ptr
        // still owns it, and screen.reset() would then delete it a second time.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker3->setDate(VisitDay);
        screen->DateTimePicker4->setDate(VisitDay);
    }
    void TearDown() override
    {
        // The screen is destroyed before PlatformTest::TearDown, while the database and simulator
        // it uses still exist.
        screen.reset();
        PlatformTest::TearDown();
    }
    // The list is reloaded before each locate, so this also works for a test's first choice. The
    // upload, treatment and double-click actions all work on the query's current row, which locate
    // moves.
    void choose(const QString &visit)
    {
        screen->BitBtn29->click();
        ASSERT_TRUE(screen->ADOQuery1->locate("jiuzhenid", visit));
    }
    // The upload record: "empid|status|scdate" of the visit's rows.
    QStringList uploadRecord(const char *visit) const
    {
        // Returns one string per stored row, so a size of 1 shows that a repeated upload replaced
        // its row instead of adding one.
        return database->column(
            QStringLiteral("select concat_ws('|',empid,status,scdate) from yb_dzbl_sc "
                           "where mdtrt_sn='%1'")
                .arg(visit));
    }
    QStringList listed(const char *field) const
    {
        QStringList values;
        const db::Query *q = screen->ADOQuery1;
        // Reads the rows in the query's own order, which is the order the batch is expected to
        // send them in.
        for (int r = 0; r < q->recordCount(); ++r)
            values << q->valueAt(r, q->fieldIndex(field)).toString();
        return values;
    }

    // Bound to the same simulator the tests read requests from; refuse and refuseNth make later
    // 4701 calls fail with a given message.
    sim::RecordServices records{sim};
    std::unique_ptr<Tfrm_dzbl> screen;
};

} // namespace

TEST_F(RecordScreenTest, TheListHoldsTheUnitsSettledVisitsWithTheirUploadState)
{
    ASSERT_TRUE(database->run("insert into yb_dzbl_sc(mdtrt_sn,empid,status,scdate) "
                              "values('MZ005',2,1,'2025-03-02 10:00:00')"));
    screen->BitBtn29->click();
    QStringList visits = listed("jiuzhenid");
    // Sorted because this test checks which visits are listed, not their order.
    visits.sort();
    // MZ003's first prescription is not settled; MZ004 is another unit's.
    EXPECT_EQ(visits, QStringList({"MZ001", "MZ002", "MZ005"}));
    ASSERT_TRUE(screen->ADOQuery1->locate("jiuzhenid", "MZ005"));
    EXPECT_EQ(screen->ADOQuery1->field("status").asString(), "已传");
    EXPECT_EQ(screen->ADOQuery1->field("pname").asString(), "李医生");
    ASSERT_TRUE(screen->ADOQuery1->locate("jiuzhenid", "MZ001"));
    EXPECT_EQ(screen->ADOQuery1->field("status").asString(), "未传");
    EXPECT_EQ(screen->ADOQuery1->field("sex").asString(), "男");
    EXPECT_EQ(screen->ADOQuery1->field("note").asString(), "急性上呼吸道感染");
    EXPECT_FALSE(screen->ADOQuery1->hasField("ma"));
    const int fee = screen->DBGridEh1->columnOfField("bingrenLB");
    EXPECT_EQ(screen->DBGridEh1->column(fee).valueNames.value("2"), "省医保");
    EXPECT_FALSE(screen->DBGridEh1->column(screen->DBGridEh1->columnOfField("BL")).visible);

    // A record column ma, where the host has it, comes with the list.
    ASSERT_TRUE(database->run("alter table out_patientinfo add column ma varchar(20)"));
    // Reloading after the column is added picks it up, and the count stays 3, so the added column
    // neither drops nor repeats visits.
    screen->BitBtn29->click();
    EXPECT_TRUE(screen->ADOQuery1->hasField("ma"));
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 3);
}

TEST_F(RecordScreenTest, AnUploadIsRecordedOnceAndAFailedOneChangesNothing)
{
    choose("MZ001");
    screen->BitBtn30->click();
    ASSERT_EQ(sim.requests("4701").size(), 1u);
    EXPECT_EQ(sim.requests("4701")[0].input()["adminfo"]["mdtrt_sn"], "MZ001");
    const QStringList first = uploadRecord("MZ001");
    ASSERT_EQ(first.size(), 1);
    // Only the date prefix is compared, because scdate carries the time of the run.
    EXPECT_TRUE(first[0].startsWith("7|1|" + QDate::currentDate().toString("yyyy-MM-dd")));
    EXPECT_EQ(screen->Memo1->toPlainText(), "MZ001:王小明上传成功");

    // Uploaded again by another operator: the one row is theirs, with the new time.
    ASSERT_TRUE(database->run("update yb_dzbl_sc set scdate='2025-01-01 08:00:00'"));
    // A second operator uploads the same visit. The single row now carries pid 8 and a fresh time,
    // where before it had pid 7 and the time backdated just above.
    ctx().UserInfo.pid = 8;
    screen->BitBtn30->click();
    const QStringList second = uploadRecord("MZ001");
    ASSERT_EQ(second.size(), 1);
    EXPECT_TRUE(second[0].startsWith("8|1|" + QDate::currentDate().toString("yyyy-MM-dd")));

    // Refused: the memo says why, the record stays as it was.
    ASSERT_TRUE(database->run("update yb_dzbl_sc set scdate='2025-01-01 08:00:00'"));
    ctx().UserInfo.pid = 9;
    records.refuse("4701", "病历内容不完整");
    // Cleared so the memo holds only this attempt's line.
    screen->Memo1->clear();
    screen->BitBtn30->click();
    EXPECT_EQ(screen->Memo1->toPlainText(), "MZ001:王小明上传错误：病历内容不完整");
    // The failed call leaves pid 8 and the backdated time in place, rather than writing pid 9 or
    // today.
    EXPECT_EQ(uploadRecord("MZ001"), QStringList{"8|1|2025-01-01 08:00:00"});
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordScreenTest, TheBatchUploadsEveryListedVisitPastAFailure)
{
    screen->BitBtn29->click();
    // Only the second 4701 request fails.
    records.refuseNth("4701", 2, "就诊信息不存在");
    screen->BitBtn31->click();
    QStringList sent;
    for (const auto &r : sim.requests("4701"))
        sent << QString::fromStdString(sim::text(r.input()["adminfo"]["mdtrt_sn"]));
    // Every listed visit is sent once, in list order, including those after the failure.
    EXPECT_EQ(sent, listed("jiuzhenid"));
    // Three visits are listed and one is refused, so two upload rows remain.
    EXPECT_EQ(database->column("select mdtrt_sn from yb_dzbl_sc order by mdtrt_sn").size(), 2);
    EXPECT_EQ(screen->Memo1->toPlainText().count("上传错误：就诊信息不存在"), 1);
    EXPECT_TRUE(screen->BitBtn31->isEnabled());
}

TEST_F(RecordScreenTest, TheTreatmentRecordOfAVisit)
{
    // Each request is compared with the exact dump text, so key order and value types both count.
    // In MZ001, caseinfo's vali_flag is the number 1, while the other flags are the string "1".
    const struct
    {
        const char *visit;
        const char *input;
    } cases[] = {
        {"MZ001",
         R"({"rgstinfo":{"mdtrt_sn":"MZ001","mdtrt_id":"","psn_no":"","begntime":"2025-03-01 09:10:00","vali_flag":"1"},)"
         R"("caseinfo":[{"mdtrt_date":"2025-03-01","vali_flag":1}],"diseinfo":[],)"
         R"("rxinfo":[{"rx_detl_name":"胸部正位片","vali_flag":"1"},{"rx_detl_name":"常规心电图","vali_flag":"1"},)"
         R"({"rx_detl_name":"血常规","vali_flag":"1"},{"rx_detl_name":"阿莫西林胶囊","vali_flag":"1"}]})"},
        // No case records: an empty list.
        {"MZ005",
         R"({"rgstinfo":{"mdtrt_sn":"MZ005","mdtrt_id":"","psn_no":"","begntime":"2025-03-01 15:45:00","vali_flag":"1"},)"
         R"("caseinfo":[],"diseinfo":[],"rxinfo":[{"rx_detl_name":"西吡氯铵含漱液","vali_flag":"1"}]})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.visit);
        choose(c.visit);
        screen->BitBtn1->click();
        // Asserted first, so back() is never called on an empty list.
        ASSERT_FALSE(sim.requests("4301").empty());
        EXPECT_EQ(sim.requests("4301").back().input().dump(), c.input);
    }
    // Nothing on the screen or in the upload record.
    EXPECT_TRUE(screen->Memo1->toPlainText().isEmpty());
    // The scalar comes back as text, hence "0" rather than 0.
    EXPECT_EQ(database->scalar("select count(*) from yb_dzbl_sc"), "0");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordScreenTest, NothingHappensWithoutAList)
{
    // These are clicked before any list has been opened. The same actions are repeated below on an
    // open but empty list.
    screen->BitBtn30->click();
    screen->BitBtn31->click();
    screen->BitBtn1->click();
    screen->DBGridEh1DblClick();
    screen->DateTimePicker3->setDate(VisitDay.addDays(-2));
    screen->DateTimePicker4->setDate(VisitDay.addDays(-2));
    screen->BitBtn29->click();
    ASSERT_TRUE(screen->ADOQuery1->isOpen());
    screen->BitBtn30->click();
    screen->BitBtn31->click();
    screen->BitBtn1->click();
    screen->DBGridEh1DblClick();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(RecordScreenTest, ADoubleClickOpensTheVisitsRecordInTheEditor)
{
    choose("MZ001");
    QStringList seen;
    // The callback runs in place of the editor's modal loop. It records what the editor was opened
    // with and returns 0 as the dialog's result.
    dialogs->answerDialog([&](QObject *dialog) {
        auto *editor = qobject_cast<TFrmBingLi *>(dialog);
        EXPECT_EQ(editor, FrmBingLi.data());
        // Stops here on a wrong type, so the reads below never go through a null pointer.
        if (!editor)
            return 0;
        seen << editor->VisitId << editor->PatientId << editor->DoctorName << editor->PatientName
             << editor->Edit3->text() << editor->Memo1->toPlainText() << editor->windowTitle();
        EXPECT_EQ(editor->VisitKind, 1);
        EXPECT_EQ(editor->RadioGroup7->itemIndex(), 0);
        EXPECT_TRUE(editor->RecordUid.isEmpty());
        EXPECT_TRUE(editor->BitBtn2->isEnabled());
        return 0;
    });
    screen->DBGridEh1DblClick();
    // The values are in the order pushed into seen: visit, patient id, doctor, patient name,
    // Edit3, Memo1 and window title.
    EXPECT_EQ(seen, QStringList({"MZ001", "BL001", "李医生", "王小明", "13800000001", "发热伴咳嗽",
                                 "病历维护〖病历号：MZ001 就诊卡号：BL001〗"}));
    // Freed when closed; the list stays as it was.
    EXPECT_FALSE(FrmBingLi);
    EXPECT_EQ(screen->ADOQuery1->field("jiuzhenid").asString(), "MZ001");
    // The editor is the only dialog shown by the double click.
    EXPECT_EQ(dialogs->dialogs().size(), 1);
}
