// The console's service-query tab driven as an operator does: the person comes from the
// card dialog (answered by the script after the person query has run), every button sends
// its transaction to the simulator and shows the answer.
#include "console/AllYBGL.h"
#include "console/ServiceQueryTab.h"

#include "Dialogs.h"
#include "PersonFixtures.h"
#include "platform/PlatformFixture.h"
#include "transactions/InsuredPerson.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <functional>
#include <memory>

using namespace htsys;
using Persons = sim::PersonFixtures;

namespace {

class ServiceTabTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        // Two rows per category. ComboBox8 gets the two med_type codes with "11" first, ComboBox9
        // the two biz_appy_type codes with "01" first, and the insutype codes are what a chosen
        // ComboBox16 entry sends (index 1 gives "390").
        ASSERT_TRUE(database->run(
            "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values"
            "('insutype','310','职工基本医疗保险',1),('insutype','390','城乡居民基本医疗保险',1),"
            "('med_type','11','普通门诊',1),('med_type','14','门诊慢特病',1),"
            "('biz_appy_type','01','门诊慢特病定点',1),('biz_appy_type','02','普通门诊定点',1)"));
        openSignIn();
        console = std::make_unique<TfrmAllYBGL>();
        // With delete-on-close off, closing the window never deletes what the unique_ptr owns, so
        // TearDown's reset stays the only deletion.
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        // Not owned: the pointer is valid only while console lives.
        tab = console->serviceQueries;
        // Selecting TabSheet10 on PageControl1 is what enters the service-query tab; the last test
        // shows that entering it again resets the inner page and moves the memo back.
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet10"));
    }
    void TearDown() override
    {
        // The console goes before the base tear-down, so its widgets are destroyed while the
        // platform they use still exists.
        console.reset();
        PlatformTest::TearDown();
    }
    // The person the card dialog reads, and the dialog confirmed.
    void cardRead(const Persons::Person &p)
    {
        // The person query runs directly with the person's ecToken, so the person is in place
        // before the tab's card dialog is answered.
        ASSERT_EQ(Tx1101QueryPsnInfo(work, "001", "01", QString::fromStdString(p.ecToken), "", "",
                                     "", "", ""),
                  0);
        // Clearing here keeps 1101 out of the record, so requests().empty() and sentData's
        // one-request rule see only the tab's own transactions.
        sim.clearRequests();
        // Queues answer 1 (confirm) for the next dialog, the card dialog the clicked button opens;
        // answer 2 cancels it instead.
        dialogs->answer(1);
    }
    void enterPage(const char *name)
    {
        // Switching PageControl4 runs the page's preparation, as EnteringThePagesPreparesThem
        // checks.
        console->PageControl4->setCurrentWidget(console->sheet(name));
    }
    nlohmann::ordered_json sentData(const char *infno) const
    {
        const auto sent = sim.requests(infno);
        // A null node unless exactly one request of infno was sent, so a duplicate request makes
        // every field comparison fail.
        return sent.size() == 1 ? sent[0].input()["data"] : nlohmann::ordered_json();
    }
    QString answerOf(const char *infno) const
    {
        const auto sent = sim.requests(infno);
        // Takes the last answer, so after two requests of one infno the newer one counts.
        return sent.empty() ? QString() : QString::fromStdString(sent.back().answer);
    }
    // The memo ends with the platform's answer to the last request of infno; there must be
    // one (an empty answer would match any memo).
    ::testing::AssertionResult endsWithAnswer(const QPlainTextEdit *memo, const char *infno) const
    {
        const QString answer = answerOf(infno);
        if (answer.isEmpty())
            return ::testing::AssertionFailure() << "no answer of " << infno;
        // Only the end is checked because Memo2 keeps earlier answers: the 5202 answer follows the
        // 5201 one.
        if (!memo->toPlainText().endsWith(answer))
            return ::testing::AssertionFailure()
                   << "the memo is \"" << memo->toPlainText().toStdString() << '"';
        return ::testing::AssertionSuccess();
    }

    // The work query for the direct 1101 call in cardRead, built with a null connection.
    db::Query work{nullptr};
    // Bound to sim; refuse makes the simulator refuse the named transaction from then on.
    sim::PersonFixtures persons{sim};
    std::unique_ptr<TfrmAllYBGL> console;
    ServiceQueryTab *tab = nullptr;
};

QString today(const char *format)
{
    // The current date in the given format; "yyyy-MM-dd 00:00:00" keeps the time literal, giving
    // the day's start.
    return QDate::currentDate().toString(QString::fromLatin1(format));
}

} // namespace

TEST_F(ServiceTabTest, TheVisitQueryListsTheVisitsAndThePersonsInsuranceTypes)
{
    // The visit page is the inner page shown on entering the tab.
    EXPECT_EQ(console->PageControl4->currentWidget(), console->sheet("TabSheet11"));
    EXPECT_EQ(tab->ComboBox8->count(), 2);
    EXPECT_EQ(ui::currentCode(tab->ComboBox8), "11");
    // The treatment check stays disabled until a visit query has run (enabled below).
    EXPECT_FALSE(tab->BitBtn68->isEnabled());

    cardRead(Persons::first());
    // With nothing chosen, 5201 is asked for today's bounds and the first med_type, without
    // mdtrt_id.
    tab->BitBtn38->click();
    const auto data = sentData("5201");
    EXPECT_EQ(data["psn_no"], Persons::first().psnNo);
    EXPECT_EQ(data["begntime"], today("yyyy-MM-dd 00:00:00").toStdString());
    EXPECT_EQ(data["endtime"], today("yyyy-MM-dd 23:59:59").toStdString());
    EXPECT_EQ(data["med_type"], "11");
    EXPECT_FALSE(data.contains("mdtrt_id"));
    EXPECT_TRUE(endsWithAnswer(tab->Memo2, "5201"));
    // Memo2 was empty, so it holds exactly this one answer.
    EXPECT_EQ(tab->Memo2->toPlainText(), answerOf("5201"));
    EXPECT_TRUE(tab->BitBtn68->isEnabled());

    // Two visits; every member of a visit fills its column, a missing one gives "".
    ui::MemTable *visits = tab->memJZXX;
    ASSERT_NE(visits, nullptr);
    // The simulator's first person has two visits; the second has no setl_id.
    ASSERT_EQ(visits->recordCount(), 2);
    EXPECT_EQ(visits->valueAt(0, visits->fieldIndex("setl_id")).toString(), "ST20250301000001");
    EXPECT_EQ(visits->valueAt(1, visits->fieldIndex("setl_id")).toString(), "");
    EXPECT_EQ(visits->valueAt(1, visits->fieldIndex("dise_name")).toString(), "高血压");
    EXPECT_EQ(visits->valueAt(0, visits->fieldIndex("psn_no")).toString().toStdString(),
              Persons::first().psnNo);
    EXPECT_EQ(tab->GridJZXX->query(), visits);

    // Two insurance types: both listed, none chosen.
    ASSERT_EQ(tab->ComboBox16->count(), 2);
    // No type is preselected, so BitBtn68 refuses until one is chosen.
    EXPECT_EQ(tab->ComboBox16->currentIndex(), -1);
    EXPECT_EQ(tab->ComboBox16->itemText(0),
              "职工基本医疗保险,1234.56,330102,0,杭州康宁贸易有限公司");

    // A second query adds its visits; the types are the second person's (none).
    cardRead(Persons::second());
    tab->BitBtn38->click();
    // Visits accumulate: 2 + 2 = 4 rows, the table is not emptied between queries.
    EXPECT_EQ(visits->recordCount(), 4);
    // The type list is rebuilt, not appended, so the second person's none leaves it empty.
    EXPECT_EQ(tab->ComboBox16->count(), 0);
}

TEST_F(ServiceTabTest, DiagnosesAndSettlementAreAskedForTheCurrentVisit)
{
    // Nothing to ask while there is no visit list.
    tab->BitBtn39->click();
    tab->BitBtn40->click();
    // Without a visit list, neither button sends anything.
    EXPECT_TRUE(sim.requests().empty());

    cardRead(Persons::first());
    tab->BitBtn38->click();
    // Row 1 is the visit whose setl_id is empty; 5203 must take its mdtrt_id.
    tab->memJZXX->setRecNo(1); // the visit without a settlement
    tab->BitBtn40->click();
    auto data = sentData("5203");
    // ordered_json keeps insertion order, so comparing the dump also checks psn_no comes before
    // mdtrt_id.
    EXPECT_EQ(data.dump(),
              R"({"psn_no":")" + Persons::first().psnNo + R"(","mdtrt_id":"MD20250315000002"})");
    EXPECT_EQ(console->PageControl4->currentWidget(), console->sheet("TabSheet13"));
    // The memo is moved onto whichever page the button switches to.
    EXPECT_EQ(tab->Memo2->parentWidget(), console->sheet("TabSheet13"));
    EXPECT_TRUE(endsWithAnswer(tab->Memo2, "5203"));

    tab->memJZXX->setRecNo(0);
    tab->BitBtn39->click();
    data = sentData("5202");
    EXPECT_EQ(data["mdtrt_id"], "MD20250301000001");
    EXPECT_EQ(console->PageControl4->currentWidget(), console->sheet("TabSheet12"));
    ASSERT_FALSE(answerOf("5201").isEmpty());
    // Memo2 keeps the 5201 answer and appends the 5202 one after it.
    EXPECT_TRUE(tab->Memo2->toPlainText().contains(answerOf("5201")));
    EXPECT_TRUE(endsWithAnswer(tab->Memo2, "5202"));
}

TEST_F(ServiceTabTest, TheTreatmentCheckNeedsAnInsuranceTypeChosen)
{
    cardRead(Persons::first());
    tab->BitBtn38->click();
    // Earlier messages are dropped so only this click's message is compared.
    dialogs->clear();
    dialogs->answer(1);
    tab->BitBtn68->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"请选择险种！"});
    // With ComboBox16 at -1 only the message appears; no 2001 is sent.
    EXPECT_TRUE(sim.requests("2001").empty());

    tab->ComboBox16->setCurrentIndex(1);
    tab->BitBtn68->click();
    const auto data = sentData("2001");
    EXPECT_EQ(data["psn_no"], Persons::first().psnNo);
    EXPECT_EQ(data["insutype"], "390");
    EXPECT_EQ(data["fixmedins_code"], "H33010000001");
    EXPECT_EQ(data["med_type"], "医疗类别填  11"); // the design text, as typed
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromStdString(data["begntime"].get<std::string>()))
                    .hasMatch());
    // The check sends only a start time, as a full timestamp.
    EXPECT_FALSE(data.contains("endtime"));
    EXPECT_TRUE(endsWithAnswer(tab->Memo2, "2001"));
    // A successful check leaves one row in yb_trtinfo.
    EXPECT_EQ(database->scalar("select count(*) from yb_trtinfo"), "1");

    // A refused check still shows what the platform said.
    persons.refuse("2001", "待遇检查失败");
    dialogs->answer(1);
    tab->BitBtn68->click();
    EXPECT_TRUE(endsWithAnswer(tab->Memo2, "2001"));
}

TEST_F(ServiceTabTest, EachPersonQuerySendsItsTransactionAndAddsTheAnswer)
{
    struct Case
    {
        const char *page, *infno;
        // Member pointers let one loop click each case's button and read its memo.
        QPushButton *ServiceQueryTab::*button;
        std::function<void(ServiceQueryTab &)> prepare;
        const char *input; // the data node, the person's number written as {psn}
        QPlainTextEdit *ServiceQueryTab::*memo;
    };
    const QString psn = QString::fromStdString(Persons::first().psnNo);
    const QString thisMonth = today("yyyyMM");
    // The 5206 cases differ only in CheckBox1: checked adds cum_ym as this month, unchecked leaves
    // psn_no alone. The 5304 case stays on TabSheet19 and keeps DateTimePicker8 at the 5303 case's
    // date, which its begntime expects.
    const Case cases[] = {
        {"TabSheet15", "5205", &ServiceQueryTab::BitBtn70,
         [](ServiceQueryTab &t) {
             // Picked dates are sent as the start of the first day and the end of the last.
             t.DateTimePicker12->setDate(QDate(2025, 1, 1));
             t.DateTimePicker13->setDate(QDate(2025, 3, 31));
         },
         R"({"psn_no":"{psn}","begntime":"2025-01-01 00:00:00","endtime":"2025-03-31 23:59:59"})",
         &ServiceQueryTab::Memo4},
        {"TabSheet16", "5206", &ServiceQueryTab::BitBtn42, [](ServiceQueryTab &) {},
         R"({"psn_no":"{psn}","cum_ym":"{month}"})", &ServiceQueryTab::Memo2},
        {"TabSheet16", "5206", &ServiceQueryTab::BitBtn42,
         [](ServiceQueryTab &t) { t.CheckBox1->setChecked(false); }, R"({"psn_no":"{psn}"})",
         &ServiceQueryTab::Memo2},
        {"TabSheet17", "5301", &ServiceQueryTab::BitBtn41, [](ServiceQueryTab &) {},
         R"({"psn_no":"{psn}"})", &ServiceQueryTab::Memo2},
        {"TabSheet18", "5302", &ServiceQueryTab::BitBtn43,
         [](ServiceQueryTab &t) { t.ComboBox9->setCurrentIndex(1); },
         R"({"psn_no":"{psn}","biz_appy_type":"02"})", &ServiceQueryTab::Memo2},
        {"TabSheet19", "5303", &ServiceQueryTab::BitBtn44,
         [](ServiceQueryTab &t) {
             t.DateTimePicker8->setDate(QDate(2025, 1, 10));
             t.DateTimePicker9->setDate(QDate(2025, 1, 10));
         },
         R"({"psn_no":"{psn}","begntime":"2025-01-10 00:00:00","endtime":"2025-01-10 23:59:59"})",
         &ServiceQueryTab::Memo2},
        {"TabSheet19", "5304", &ServiceQueryTab::BitBtn45,
         [](ServiceQueryTab &t) { t.DateTimePicker9->setDate(QDate(2025, 2, 1)); },
         R"({"psn_no":"{psn}","begntime":"2025-01-10 00:00:00","endtime":"2025-02-01 23:59:59"})",
         &ServiceQueryTab::Memo2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.infno);
        enterPage(c.page);
        // Choices are made before the card is read, as the operator would.
        c.prepare(*tab);
        cardRead(Persons::first());
        (tab->*c.button)->click();
        const QString expected
            = QString::fromLatin1(c.input).replace("{psn}", psn).replace("{month}", thisMonth);
        EXPECT_EQ(QString::fromStdString(sentData(c.infno).dump()), expected);
        // 5205 writes to Memo4; all other cases to Memo2.
        EXPECT_TRUE(endsWithAnswer(tab->*c.memo, c.infno));
        // Memo2 sits on the case's page even when that case writes to Memo4.
        EXPECT_EQ(tab->Memo2->parentWidget(), console->sheet(c.page));
        // Every queued answer was used: the click opened exactly the card dialog.
        EXPECT_EQ(dialogs->pending(), 0);
    }
}

TEST_F(ServiceTabTest, ACancelledOrPersonlessReadSendsNothing)
{
    enterPage("TabSheet17");
    // Answer 2 cancels the card dialog: nothing is sent and no message follows.
    dialogs->answer(2);
    tab->BitBtn41->click();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(dialogs->messages(), QStringList());

    // The card-less confirmation leaves no person behind: refused with a message.
    ctx().InsuredPerson = TYBGRXX();
    // Two confirmations, one for each dialog this path opens before the refusal message.
    dialogs->answer(1).answer(1);
    tab->BitBtn41->click();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(dialogs->messages(), QStringList{"没有读取到参保人员，请先读卡！"});
}

TEST_F(ServiceTabTest, TheDesignationQueryNeedsItsTypeBeforeTheCardIsRead)
{
    // Without designation types ComboBox9 is empty on entry.
    ASSERT_TRUE(database->run("delete from yb_dmzd_new where dmlb='biz_appy_type'"));
    enterPage("TabSheet18");
    EXPECT_EQ(tab->ComboBox9->count(), 0);
    dialogs->answer(1);
    tab->BitBtn43->click();
    // Only the message box appears, so the card dialog is never opened without a type.
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "请选择业务申请类型！");
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(ServiceTabTest, EnteringThePagesPreparesThem)
{
    enterPage("TabSheet16");
    EXPECT_TRUE(tab->CheckBox1->isChecked());
    // The month picker is shown only while CheckBox1 is checked.
    EXPECT_TRUE(tab->DateTimePicker7->isVisibleTo(tab));
    tab->CheckBox1->setChecked(false);
    EXPECT_FALSE(tab->DateTimePicker7->isVisibleTo(tab));
    tab->DateTimePicker7->setDate(QDate(2020, 5, 1));
    enterPage("TabSheet17");
    // Leaving and entering again resets the check box and the month.
    enterPage("TabSheet16");
    // Whatever was chosen before: this month, asked for.
    EXPECT_TRUE(tab->CheckBox1->isChecked());
    EXPECT_EQ(tab->DateTimePicker7->date(), QDate::currentDate());

    tab->DateTimePicker8->setDate(QDate(2020, 5, 1));
    enterPage("TabSheet18");
    // Entering TabSheet18 also resets DateTimePicker8 to today.
    EXPECT_EQ(tab->DateTimePicker8->date(), QDate::currentDate());
    EXPECT_EQ(tab->ComboBox9->count(), 2);
    EXPECT_EQ(ui::currentCode(tab->ComboBox9), "01");

    // Entering the console's tab again starts on the visit page, memo included.
    console->PageControl1->setCurrentWidget(console->sheet("TabSheet1"));
    // Leaving the console's tab and coming back returns to the visit page and moves Memo2 there.
    console->PageControl1->setCurrentWidget(console->sheet("TabSheet10"));
    EXPECT_EQ(console->PageControl4->currentWidget(), console->sheet("TabSheet11"));
    EXPECT_EQ(tab->Memo2->parentWidget(), console->sheet("TabSheet11"));
}
