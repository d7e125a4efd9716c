// The department screen driven as an operator does: the departments listed, uploaded one by
// one and in batches of 100, changed and paused; the platform's department and practitioner
// lists asked for. Requests go to the simulator; every outcome is a memo line.
#include "records/Kssc.h"

#include "Dialogs.h"
#include "RecordServices.h"
#include "platform/PlatformFixture.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Each test gets a fresh signed-in department screen over records.sql, with the simulator
// recording every request and the dialogs recording what was shown.
class DepartmentScreenTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("records.sql");
        PlatformTest::SetUp();
        openSignIn();
        screen = std::make_unique<Tfrm_kssc>();
        // The unique_ptr owns the screen, so a close must not delete it as well.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        // Focus goes to widgets of the active window only.
        QApplication::setActiveWindow(screen.get());
    }
    void TearDown() override
    {
        screen.reset();
        PlatformTest::TearDown();
    }
    // n departments named "批量科室0001"... besides the fixture's.
    void addDepartments(int n)
    {
        // Added uids start at 1001 so they stay apart from the fixture's units and can be removed
        // with uid>1000; the name number is padded to four digits, e.g. i=7 gives 批量科室0007, and
        // the doctor count cycles 0..6.
        QStringList rows;
        for (int i = 1; i <= n; ++i)
            rows << QStringLiteral("(%1,1,'批量科室%2','A03',1,1,'联系人',%3)")
                        .arg(1000 + i)
                        .arg(i, 4, 10, QLatin1Char('0'))
                        .arg(i % 7);
        // All rows go in one insert statement, joined by commas.
        ASSERT_TRUE(database->run(
            "insert into tr_unit(uid,orgid,uname,note,state,inner_type,linkman,dr_psncnt) values"
            + rows.join(',')));
    }
    void list(const QString &filter)
    {
        // Edit3 is the name filter; BitBtn57 lists the departments matching it.
        screen->Edit3->setText(filter);
        screen->BitBtn57->click();
    }
    QStringList memoLines() const
    {
        // Skipping empty parts makes an empty memo give no lines at all.
        return screen->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    std::vector<size_t> batchSizes() const
    {
        // One entry per 3401A request, in the order sent: the number of departments in its
        // deptinfo array.
        std::vector<size_t> sizes;
        for (const auto &r : sim.requests("3401A"))
            sizes.push_back(r.input()["deptinfo"].size());
        return sizes;
    }

    sim::RecordServices records{sim};
    std::unique_ptr<Tfrm_kssc> screen;
};

} // namespace

TEST_F(DepartmentScreenTest, TheBatchUploadSendsHundredsAndTheRest)
{
    struct Case
    {
        int departments;
        std::vector<size_t> batches;
    } cases[] = {{250, {100, 100, 50}}, {100, {100}}, {1, {1}}};
    int added = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.departments);
        // The added units are removed between cases, but the simulator keeps the departments it
        // received, so its count grows across the cases.
        ASSERT_TRUE(database->run("delete from tr_unit where uid>1000"));
        addDepartments(c.departments);
        list("批量科室");
        ASSERT_EQ(screen->ADOQuery1->recordCount(), c.departments);
        // Requests and memo are cleared so each case sees only its own batches and lines.
        sim.clearRequests();
        screen->Memo1->clear();
        screen->BitBtn24->click();
        EXPECT_EQ(batchSizes(), c.batches);
        // One memo line per batch, each a success.
        EXPECT_EQ(memoLines(), QStringList(int(c.batches.size()), "上传成功"));
        added += c.departments;
    }
    // The simulator holds every department sent across the cases: 250 + 100 + 1 = 351.
    EXPECT_EQ(int(records.departments().size()), added);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(DepartmentScreenTest, AFailedBatchDoesNotStopTheRun)
{
    addDepartments(250);
    list("批量科室");
    // Only the second 3401A request is refused; answer(1) answers the dialog that shows the
    // refusal.
    records.refuseNth("3401A", 2, "科室编码重复");
    dialogs->answer(1);
    screen->BitBtn24->click();
    EXPECT_EQ(batchSizes(), (std::vector<size_t>{100, 100, 50}));
    const QStringList lines = memoLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "上传成功");
    // The refused batch's line carries the refusal, and the third batch is still sent after it.
    EXPECT_TRUE(lines[1].contains("科室编码重复")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "上传成功");
    EXPECT_EQ(dialogs->messages(), QStringList{"科室编码重复"});
}

TEST_F(DepartmentScreenTest, TheListAndTheDepartmentObject)
{
    // The name filter is a part of the name, taken literally; closed units and stores are
    // no departments.
    const struct
    {
        const char *filter;
        int count;
    } filters[] = {{"", 5}, {"内", 2}, {"科", 5}, {"%", 0}, {"外", 0}};
    for (const auto &f : filters) {
        list(QString::fromUtf8(f.filter));
        EXPECT_EQ(screen->ADOQuery1->recordCount(), f.count) << f.filter;
    }
    list("");
    EXPECT_EQ(screen->gridDZSC->column(0).title, "科室编码");
    // Column index 14 is the fifteenth and last column checked here.
    EXPECT_EQ(screen->gridDZSC->column(14).title, "技师人数");

    // 中医科 (second): no contact person; every member a text, numbers as the database gives
    // them, the pooling area added.
    screen->ADOQuery1->setRecNo(1);
    screen->BitBtn1->click();
    const auto sent = sim.requests("3401");
    ASSERT_EQ(sent.size(), 1u);
    ordered_json dept = sent[0].input()["deptinfo"];
    ASSERT_TRUE(dept["begntime"].is_string());
    // begntime is only checked for its form and then removed, since its value is not fixed by the
    // fixture.
    EXPECT_EQ(dept["begntime"].get<std::string>().size(), 19u); // "yyyy-MM-dd HH:mm:ss"
    dept.erase("begntime");
    // The missing contact person becomes empty strings, every count is a string, and poolarea_no
    // is a member the row does not hold.
    EXPECT_EQ(
        dept.dump(),
        R"({"hosp_dept_codg":"102","caty":"A50","hosp_dept_name":"中医科","itro":"中医科","dept_resper_name":"","dept_resper_tel":"","dept_med_serv_scp":"中医科","dept_estbdat":"2016-09-15 08:30:00","aprv_bed_cnt":"0","hi_crtf_bed_cnt":"0","dr_psncnt":"2","phar_psncnt":"1","nurs_psncnt":"1","tecn_psncnt":"0","poolarea_no":"330100"})");
    EXPECT_EQ(memoLines(), QStringList{"上传成功"});
}

TEST_F(DepartmentScreenTest, SingleChangesPausesAndTheRunOverAll)
{
    list("内");
    // Of the two departments the 内 filter lists, record 1 is 内分泌科, code 105; BitBtn58 sends its
    // change under 3402.
    screen->ADOQuery1->setRecNo(1); // 内分泌科
    screen->BitBtn58->click();
    ASSERT_EQ(sim.requests("3402").size(), 1u);
    EXPECT_EQ(sim.requests("3402")[0].input()["deptinfo"]["hosp_dept_codg"], "105");

    // BitBtn26 pauses the same current department under 3403, with its code, name and today's
    // date.
    screen->BitBtn26->click();
    ASSERT_EQ(sim.requests("3403").size(), 1u);
    EXPECT_EQ(sim.requests("3403")[0].input().dump(),
              R"({"data":{"hosp_dept_codg":"105","hosp_dept_name":"内分泌科","begntime":")"
                  + QDate::currentDate().toString("yyyy-MM-dd").toStdString() + "\"}}");
    EXPECT_EQ(memoLines(), QStringList({"更新成功", "撤消成功！"}));

    // Every listed department changed, one request each; a refusal does not stop the run.
    list("");
    screen->Memo1->clear();
    sim.clearRequests();
    // Only the second 3402 of the run is refused.
    records.refuseNth("3402", 2, "科室不存在");
    dialogs->answer(1);
    // BitBtn25 sends one 3402 per listed department, in list order, whatever the current record
    // is.
    screen->BitBtn25->click();
    QStringList codes;
    for (const auto &r : sim.requests("3402"))
        codes << QString::fromStdString(sim::text(r.input()["deptinfo"]["hosp_dept_codg"]));
    EXPECT_EQ(codes, QStringList({"101", "102", "103", "104", "105"}));
    const QStringList lines = memoLines();
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[1].contains("科室不存在"));
    // The refusal is the second line; the other four are successes.
    EXPECT_EQ(lines.count("更新成功"), 4);
}

TEST_F(DepartmentScreenTest, ActionsOnTheListDoNothingWhileItIsClosedOrEmpty)
{
    // Every button that acts on the list: batch upload, single upload, change, change all and
    // pause.
    auto clickAll = [this] {
        for (QPushButton *b : {screen->BitBtn24, screen->BitBtn1, screen->BitBtn58,
                               screen->BitBtn25, screen->BitBtn26})
            b->click();
    };
    // First with the list never opened, then with it open and empty after a filter that matches
    // nothing.
    clickAll();
    list("没有这个科室");
    ASSERT_TRUE(screen->ADOQuery1->isOpen());
    clickAll();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_TRUE(screen->Memo1->toPlainText().isEmpty());
}

TEST_F(DepartmentScreenTest, ThePlatformsDepartmentsAndPractitioners)
{
    // BitBtn2 asks 5101 and puts the simulator's whole answer into Memo1.
    screen->BitBtn2->click();
    ASSERT_EQ(sim.requests("5101").size(), 1u);
    EXPECT_EQ(screen->Memo1->toPlainText().toStdString(), sim.requests("5101")[0].answer);

    // No category chosen: said, the focus on the list, nothing sent.
    screen->PageControl1->setCurrentIndex(1);
    dialogs->answer(1);
    screen->BitBtn3->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "请选择医执人员分类");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(dialogs->dialogs()[0].icon, "wring");
    EXPECT_TRUE(screen->ComboBox1->hasFocus());
    EXPECT_TRUE(sim.requests("5102").empty());

    // "护师" is category 2; the typed name is not sent.
    screen->ComboBox1->setCurrentIndex(2);
    screen->Edit1->setText("张三");
    screen->BitBtn3->click();
    ASSERT_EQ(sim.requests("5102").size(), 1u);
    EXPECT_EQ(sim.requests("5102")[0].input().dump(), R"({"data":{"prac_psn_type":"2"}})");
    EXPECT_EQ(screen->Memo2->toPlainText().toStdString(), sim.requests("5102")[0].answer);
}
