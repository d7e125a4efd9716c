// Sign-in, sign-out and the sign-in gate against the simulator and the real database.
#include "transactions/SignIn.h"

#include "Dialogs.h"
#include "InsuranceConfig.h"
#include "os/OsServices.h"
#include "platform/PlatformFixture.h"
#include "support/RecordingOs.h"

#include <QDate>
#include <QFile>

using namespace htsys;

// Each test starts with the insurance configuration of work number "001" loaded. While the fixture
// is alive, clock stands in for the operating system's clock: it records each requested clock
// value in clockRequests, and clockAllowed decides whether a request succeeds.
class SignInTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    }
    // A row counts as open while zzbz is 0. A sign-in writes 0 and a successful sign-out clears
    // the row from this count. The count comes back as text, so tests compare it with "0" or "1".
    QString openRows() const
    {
        return database->scalar("select count(*) from yb_qdjl_new where czgh='001' and zzbz=0");
    }
    test::RecordingOs clock;
    // The query is built over nullptr and handed as is to every transaction call in these tests.
    db::Query query{nullptr};
};

TEST_F(SignInTest, SignInStoresTheRowAndTheNextGatedRequestCarriesIt)
{
    ASSERT_EQ(Tx9001SignIn(query, "001", "AA-BB-CC-DD-EE-FF", "10.0.0.5"), 0);
    const auto signIns = sim.requests("9001");
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_EQ(signIns[0].input()["signin"]["mac"], "AA-BB-CC-DD-EE-FF");
    // The sign-in request itself carries an empty sign_no, because no sign number exists before
    // the answer arrives.
    EXPECT_EQ(signIns[0].json["sign_no"], "");
    const QString signNo = ctx().SignInNo;
    ASSERT_FALSE(signNo.isEmpty());
    // yylsh is the request's message id, zxlsh the platform's reference id of the answer.
    const std::string msgid = signIns[0].json["msgid"];
    const std::string refMsgId = nlohmann::ordered_json::parse(signIns[0].answer)["inf_refmsgid"];
    // The two ids must differ, otherwise the check below could not tell whether yylsh and zxlsh
    // were stored the other way round.
    ASSERT_NE(refMsgId, msgid);
    EXPECT_EQ(database->scalar("select concat(ywzq,'|',zzbz,'|',yblb,'|',yylsh,'|',zxlsh) from "
                               "yb_qdjl_new"),
              signNo + "|0|1|" + QString::fromStdString(msgid) + "|"
                  + QString::fromStdString(refMsgId));
    EXPECT_EQ(ctx().SignInTime.date(), QDate::currentDate());
    // A single clock request proves the clock was set from the answer's respond_time.
    ASSERT_EQ(clock.clockRequests.size(), 1); // the clock follows the platform's respond_time

    // After the gate passes, any later platform call (5201 here) must carry the stored sign number
    // in its sign_no field.
    ASSERT_EQ(CheckSignIn(query, "001"), 0);
    QString answer;
    ASSERT_EQ(CallPlatform("5201", "001", nlohmann::ordered_json::object(), answer), 0);
    EXPECT_EQ(sim.requests("5201").at(0).json["sign_no"], signNo.toStdString());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(SignInTest, AClockThatCannotBeSetIsLoggedNotFailed)
{
    // clockAllowed keeps its initial value here, so setting the clock fails, yet the sign-in still
    // returns 0 and the failure shows only in the day log.
    ASSERT_EQ(Tx9001SignIn(query, "001", "AA", "10.0.0.5"), 0);
    EXPECT_TRUE(dayLog().contains("本机时间未能与中心同步"));
    // Once allowed, setting the clock directly succeeds, which shows the earlier failure came from
    // the refusal.
    clock.clockAllowed = true;
    EXPECT_EQ(SetLocalClock(QDateTime::currentDateTime()), 0);
}

// Sign-in sets this computer's clock only from a platform time that can be read and lies
// within a day of the local clock, and only while "new_yb.ini" [new_yb] synctime is not 0.
// Anything else is written to the day log and not applied.
TEST_F(SignInTest, TheClockFollowsOnlyAReadablePlatformTimeWithinADay)
{
    clock.clockAllowed = true;
    const QDateTime now = QDateTime::currentDateTime();
    const QString compact = QStringLiteral("yyyyMMddHHmmsszzz");
    // In the table, "20240101120000000" is readable but lies more than a day from now, so it is
    // logged and not applied. "20241301990000000" has month 13 and is unreadable. The dashed time
    // one hour back is applied, and synctime=1 allows it. With synctime=0 nothing is applied and
    // nothing is logged.
    struct Case
    {
        QString respondTime;
        QByteArray setting; // new_yb.ini
        bool applied;
        QString logged; // part of the day-log line, empty: none
    } cases[] = {
        {now.toString(compact), "", true, ""},
        {now.addSecs(-3600).toString("yyyy-MM-dd HH:mm:ss"), "[new_yb]\r\nsynctime=1\r\n", true,
         ""},
        {"20240101120000000", "", false, "相差超过一天"},
        {now.addDays(2).toString(compact), "", false, "相差超过一天"},
        {now.addDays(-2).toString(compact), "", false, "相差超过一天"},
        {"20241301990000000", "", false, "无法识别"},
        {"garbage", "", false, "无法识别"},
        {"", "", false, "无法识别"},
        {now.toString(compact), "[new_yb]\r\nsynctime=0\r\n", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.respondTime + " " + c.setting).toStdString());
        // Stored rows are removed first, because an open row would be reused without sending any
        // request (see the test below), and the handler would never run.
        ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
        // Deleting today's platform log makes dayLog() show only what this case wrote.
        QFile::remove(platformLogPath(QDate::currentDate()));
        home->write("new_yb.ini", c.setting);
        clock.clockRequests.clear();
        const std::string respondTime = c.respondTime.toStdString();
        // The lambda captures respondTime by value because the handler is kept by the simulator
        // after this iteration's variables are gone.
        sim.setHandler("9001", [respondTime](const sim::Request &) {
            return nlohmann::ordered_json{
                {"respond_time", respondTime},
                {"output",
                 {{"signinoutb", {{"sign_no", "S1"}, {"sign_time", "2025-03-01 08:00:00"}}}}}};
        });
        ASSERT_EQ(Tx9001SignIn(query, "001", "AA", "10.0.0.5"), 0);
        if (c.applied) {
            ASSERT_EQ(clock.clockRequests.size(), 1);
            // The expected value passes through ParsePlatformTime as well, so the compact and
            // dashed formats are both compared as parsed times.
            EXPECT_EQ(clock.clockRequests[0], ParsePlatformTime(c.respondTime));
        } else {
            EXPECT_TRUE(clock.clockRequests.isEmpty());
        }
        // Both log messages share the prefix checked here, so a case with nothing logged must
        // leave no clock line at all.
        if (c.logged.isEmpty())
            EXPECT_FALSE(dayLog().contains("本机时间")) << dayLog().toStdString();
        else
            EXPECT_TRUE(dayLog().contains(c.logged)) << dayLog().toStdString();
    }
}

// An open row already in the table supplies both the sign number and the sign-in time, taken from
// its qdrq, and the gate then passes with no platform request.
TEST_F(SignInTest, AnOpenRowOfAnEarlierDayIsReusedWithoutARequest)
{
    ASSERT_TRUE(database->run("insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
                              " values(1,1,1,'001','OLD-1',0,1,'2026-12-01 08:30:00')"));
    EXPECT_EQ(Tx9001SignIn(query, "001", "AA", "10.0.0.5"), 0);
    EXPECT_EQ(ctx().SignInNo, "OLD-1");
    EXPECT_EQ(ctx().SignInTime, QDateTime(QDate(2026, 12, 1), QTime(8, 30)));
    EXPECT_EQ(CheckSignIn(query, "001"), 0);
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(SignInTest, MissingAddressesRefuseTheSignIn)
{
    struct Case
    {
        const char *mac, *ip, *file;
    } cases[] = {{"", "10.0.0.5", ""}, {"AA", "", ""}, {"", "", "[system]\nmac=AA\n"}};
    for (const Case &c : cases) {
        home->write("httpservice.ini", c.file);
        // A dialog answer is queued before each call, because every refusal shows one dialog.
        dialogs->answer(1);
        EXPECT_EQ(Tx9001SignIn(query, "001", c.mac, c.ip), 9999);
    }
    EXPECT_TRUE(sim.requests().empty());
    ASSERT_EQ(dialogs->dialogs().size(), 3);
    EXPECT_TRUE(dialogs->dialogs()[0].text.startsWith("未设置本机mac地址 和 ip地址"));

    // A blank ip or mac argument falls back to the [system] values of httpservice.ini, as the
    // request's ip shows.
    home->write("httpservice.ini", "[system]\nmac=AA-01\nip=10.9.9.9\n");
    EXPECT_EQ(Tx9001SignIn(query, "001", "", " "), 0);
    EXPECT_EQ(sim.requests("9001").at(0).input()["signin"]["ip"], "10.9.9.9");
}

TEST_F(SignInTest, RefusedOrUnreadableSignInsFail)
{
    struct Case
    {
        sim::PlatformSimulator::Failure failure;
        int result;
    } cases[] = {{sim::PlatformSimulator::Failure::Refuse, -1},
                 {sim::PlatformSimulator::Failure::NotJsonHtml, -1},
                 {sim::PlatformSimulator::Failure::NotJsonEmpty, -1}};
    for (const Case &c : cases) {
        // Requests are cleared per case, so the count of one shows that each failure is tried once
        // and not retried.
        sim.clearRequests();
        sim.failNext(c.failure);
        EXPECT_EQ(Tx9001SignIn(query, "001", "AA", "10.0.0.5"), c.result);
        EXPECT_TRUE(ctx().SignInNo.isEmpty());
        EXPECT_EQ(sim.requests().size(), 1u);
    }
    // An accepted answer without a sign number is no sign-in either.
    sim.setHandler("9001", [](const sim::Request &) {
        return nlohmann::ordered_json{{"output", nlohmann::ordered_json::object()}};
    });
    // The answer is accepted but has no sign number, so it returns -1 and stores no row.
    EXPECT_EQ(Tx9001SignIn(query, "001", "AA", "10.0.0.5"), -1);
    EXPECT_EQ(openRows(), "0");
}

TEST_F(SignInTest, SignOutClosesTheRow)
{
    const QString signNo = openSignIn();
    // Sign-out sends the stored sign number, closes it at the simulator, sets qtrq, closes the row
    // and clears SignInNo.
    ASSERT_EQ(Tx9002SignOut(query, "001"), 0);
    EXPECT_EQ(sim.requests("9002").at(0).input()["signout"]["sign_no"], signNo.toStdString());
    EXPECT_EQ(sim.signInState(signNo.toStdString()), sim::PlatformSimulator::SignInState::Closed);
    EXPECT_EQ(openRows(), "0");
    EXPECT_FALSE(database->scalar("select qtrq from yb_qdjl_new").isEmpty());
    EXPECT_TRUE(ctx().SignInNo.isEmpty());

    dialogs->answer(1);
    // With no open row left, a second sign-out fails locally with a message.
    EXPECT_EQ(Tx9002SignOut(query, "001"), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"未签到，不需要签退！"});
}

TEST_F(SignInTest, SignOutWithoutATimeUsesNowAndFailuresKeepTheRowOpen)
{
    openSignIn();
    sim.failNext(sim::PlatformSimulator::Failure::NotJsonHtml);
    dialogs->answer(1);
    // The failed sign-out leaves the row open and sends exactly one request.
    EXPECT_NE(Tx9002SignOut(query, "001"), 0);
    EXPECT_EQ(openRows(), "1");
    EXPECT_EQ(sim.requests("9002").size(), 1u);

    sim.setHandler("9002", [](const sim::Request &) {
        // This answer gives no sign-out time, so qtrq is expected within five seconds of the local
        // clock.
        return nlohmann::ordered_json{{"infcode", 0}};
    });
    ASSERT_EQ(Tx9002SignOut(query, "001"), 0);
    const QDateTime closed = QDateTime::fromString(database->scalar("select qtrq from yb_qdjl_new"),
                                                   "yyyy-MM-dd HH:mm:ss");
    EXPECT_LE(qAbs(closed.secsTo(QDateTime::currentDateTime())), 5);
}

TEST_F(SignInTest, TheGateWithAndWithoutAutomaticSignIn)
{
    // With no open row, the gate shows a message and returns -1. The third argument true
    // suppresses the dialog.
    dialogs->answer(1);
    EXPECT_EQ(CheckSignIn(query, "001"), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"无签到记录，请先签到？"});
    EXPECT_EQ(CheckSignIn(query, "001", true), -1); // silent: nothing shown
    EXPECT_EQ(dialogs->dialogs().size(), 1);

    // zdqd=1 makes the gate sign in by itself. Without addresses it stops at the address warning
    // before any request. Once the addresses are present, it sends one 9001 request and leaves one
    // open row.
    home->write("new_yb.ini", "[new_yb]\nzdqd=1\n");
    dialogs->answer(1); // automatic sign-in without addresses: the address warning
    EXPECT_EQ(CheckSignIn(query, "001"), -1);
    EXPECT_TRUE(sim.requests().empty());

    home->write("httpservice.ini", "[system]\nmac=AA\nip=10.0.0.5\n");
    EXPECT_EQ(CheckSignIn(query, "001"), 0);
    EXPECT_EQ(sim.requests("9001").size(), 1u);
    EXPECT_EQ(openRows(), "1");
}

TEST_F(SignInTest, PlatformTimes)
{
    struct Case
    {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"20261212083015123", QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15, 123))},
        {"2026-12-12 08:30:15", QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15))},
        {"2026-12-12", QDateTime(QDate(2026, 12, 12), QTime(0, 0))},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ParsePlatformTime(c.text), c.expected) << c.text;
    // Unreadable text, including a compact time one digit short, yields the current time, checked
    // within two seconds.
    for (const char *garbage : {"", "yesterday", "2026121208301512"}) {
        const QDateTime t = ParsePlatformTime(garbage);
        EXPECT_LE(qAbs(t.secsTo(QDateTime::currentDateTime())), 2) << garbage;
    }
}

TEST_F(SignInTest, OpenSignInNumberOfAWorkNumber)
{
    QString signNo = "kept";
    // With no open row, GetOpenSignInNo leaves its argument untouched.
    GetOpenSignInNo("001", signNo);
    EXPECT_EQ(signNo, "kept");
    const QString open = openSignIn();
    GetOpenSignInNo("001", signNo);
    EXPECT_EQ(signNo, open);
}

// A test that installs no fake still cannot set the machine's clock (asked for the
// present moment, so a missing guard costs the machine nothing).
TEST(TestServices, NoTestSetsTheMachineClock)
{
    EXPECT_FALSE(os::services().setSystemClock(QDateTime::currentDateTime()));
}
