// The physiotherapy register driven as an operator does: the settled physiotherapy lines of
// the period, one sign-in per patient and day, the sign-out before 20 minutes confirmed, a
// second sign-out refused, and the register shown afterwards for that patient only.
#include "patients/LLXX.h"

#include "ModuleContext.h"
#include "Query.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

// Each test starts from the patients fixture and a new register screen. Both of its date pickers
// hold the database's current date, so the period starts as that one day.
class PhysiotherapyTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("patients.sql");
        ModuleTest::SetUp();
        connectModule();
        screen = std::make_unique<Tfrm_LLXX>();
        // The fixture's unique_ptr owns the screen. Closing the screen must not delete it, or the
        // reset in TearDown would delete it a second time.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        // The days as the database counts them.
        today = QDate::fromString(database->scalar("select curdate()"), Qt::ISODate);
        screen->DateTimePicker1->setDate(today);
        screen->DateTimePicker2->setDate(today);
    }
    void TearDown() override
    {
        // The screen is released before the base teardown runs, while the module it was built on
        // is still in place.
        screen.reset();
        ModuleTest::TearDown();
    }
    // Reads one field of every row, in row order. A query that is not open yields an empty list.
    static QStringList column(const db::Query &q, const char *field)
    {
        QStringList values;
        for (int r = 0; q.isOpen() && r < q.recordCount(); ++r)
            values << q.valueAt(r, q.fieldIndex(field)).toString();
        return values;
    }
    // locate makes the first row with that case number current. A failed ASSERT inside this helper
    // ends only the helper, so the test goes on from the row that was current before.
    void onLineOf(const char *caseNo)
    {
        ASSERT_TRUE(screen->ADOQuery1->locate("binglihao", caseNo)) << caseNo;
    }
    void onRegisterRowOf(const char *caseNo)
    {
        ASSERT_TRUE(screen->ADOQuery2->locate("binglihao", caseNo)) << caseNo;
    }
    // Reads the sign-out time of today's register row for the case number, or "none" while it is
    // null. The arg call replaces only %1, so the date_format markers reach the database
    // unchanged.
    QString signOutOf(const char *caseNo) const
    {
        return database->scalar(
            QStringLiteral("select ifnull(qtsj,'none') from yb_ka03_qd where "
                           "binglihao='%1' and rq=date_format(now(),'%Y-%m-%d')")
                .arg(QString::fromLatin1(caseNo)));
    }

    std::unique_ptr<Tfrm_LLXX> screen;
    QDate today;
};

} // namespace

// The period and the name filter act together. The name 钱二 leaves only case 123, and a period from
// three days back to yesterday leaves no line.
TEST_F(PhysiotherapyTest, ListsTheSettledPhysiotherapyLinesOfThePeriod)
{
    screen->BitBtn1->click();
    // Both columns come from the same two rows, in the same order.
    EXPECT_EQ(column(*screen->ADOQuery1, "yaoming"), (QStringList{"中频治疗", "红外线"}));
    EXPECT_EQ(column(*screen->ADOQuery1, "aka091"), (QStringList{"中频脉冲电治疗", "红外线治疗"}));
    EXPECT_EQ(screen->DBGridEh1->column(0).title, "处方日期");
    EXPECT_EQ(screen->DBGridEh1->column(12).width, 82);
    screen->Edit1->setText("钱二");
    screen->BitBtn1->click();
    EXPECT_EQ(column(*screen->ADOQuery1, "binglihao"), QStringList{"123"});
    screen->DateTimePicker1->setDate(today.addDays(-3));
    screen->DateTimePicker2->setDate(today.addDays(-1));
    screen->Edit1->clear();
    screen->BitBtn1->click();
    EXPECT_TRUE(screen->ADOQuery1->isEmpty());
}

// A patient is signed in once a day; afterwards the register shows that patient's rows only,
// while a click on a line keeps matching the case numbers that begin with the patient's.
TEST_F(PhysiotherapyTest, OneSignInPerDayAndTheRegisterOfThatPatient)
{
    screen->BitBtn1->click();
    // Case 12 belongs to 钱一, and answer 1 confirms the sign-in.
    onLineOf("12");
    dialogs->answer(1);
    screen->BitBtn3->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"确定要给：【钱一】签到吗？"});
    // After the sign-in, the register holds only the patient just signed in.
    EXPECT_EQ(column(*screen->ADOQuery2, "binglihao"), QStringList{"12"});
    EXPECT_EQ(database->scalar("select concat_ws('|',sfzh,uname) from yb_ka03_qd "
                               "where binglihao='12'"),
              "330102196401010012|钱一");

    // A second sign-in on the same day is turned down with a warning that starts with today's
    // date, and no second row is written.
    dialogs->clear();
    onLineOf("12");
    dialogs->acceptMessages();
    screen->BitBtn3->click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].startsWith("已经签过到了，签到时间："
                                                  + today.toString("yyyy-MM-dd")))
        << dialogs->messages()[0].toStdString();
    EXPECT_EQ(dialogs->dialogs()[0].icon, "wring");
    EXPECT_EQ(database->scalar("select count(*) from yb_ka03_qd where binglihao='12'"), "1");

    onLineOf("12");
    screen->DBGridEh1CellClick();
    EXPECT_EQ(column(*screen->ADOQuery2, "binglihao"), (QStringList{"12", "123"}));
    screen->BitBtn5Click(); // every patient from the period's first day
    EXPECT_EQ(column(*screen->ADOQuery2, "binglihao"), (QStringList{"12", "123"}));
    // With the start moved back to yesterday, case 7, who signed in yesterday, joins the list.
    screen->DateTimePicker1->setDate(today.addDays(-1));
    screen->BitBtn5Click();
    EXPECT_EQ(column(*screen->ADOQuery2, "binglihao"), (QStringList{"7", "12", "123"}));
}

TEST_F(PhysiotherapyTest, ASignOutBeforeTwentyMinutesIsConfirmedAndOnlyOnce)
{
    // The register has to reach back to yesterday for case 7's row to be selectable.
    screen->DateTimePicker1->setDate(today.addDays(-1));
    screen->BitBtn5Click();
    onRegisterRowOf("7"); // signed in yesterday, not today
    dialogs->acceptMessages();
    screen->BitBtn4->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"未签到，不能签到退"});

    // At 19 minutes the screen asks before signing out. Answer 2 declines, so qtsj stays null.
    ASSERT_TRUE(database->run("update yb_ka03_qd set qdsj=now() - interval 19 minute "
                              "where binglihao='123'"));
    dialogs->clear();
    dialogs->acceptMessages(false);
    dialogs->answer(2);
    onRegisterRowOf("123");
    screen->BitBtn4->click();
    EXPECT_EQ(dialogs->messages(),
              QStringList{"签到时间不足20分钟，实际时间：19分,是否强制签退？"});
    EXPECT_EQ(signOutOf("123"), "none");

    // At exactly 20 minutes no question is asked, and the sign-out time is stored.
    ASSERT_TRUE(database->run("update yb_ka03_qd set qdsj=now() - interval 20 minute "
                              "where binglihao='123'"));
    dialogs->clear();
    onRegisterRowOf("123");
    screen->BitBtn4->click();
    EXPECT_TRUE(dialogs->messages().isEmpty());
    const QString signedOut = signOutOf("123");
    EXPECT_NE(signedOut, "none");
    // The register shows the patient signed out, and no other.
    EXPECT_EQ(column(*screen->ADOQuery2, "binglihao"), QStringList{"123"});

    // A second sign-out quotes the time already stored and leaves it unchanged.
    dialogs->acceptMessages();
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(dialogs->messages()[0], "已经做过签退，签退时间：" + signedOut);
    EXPECT_EQ(signOutOf("123"), signedOut);
}
