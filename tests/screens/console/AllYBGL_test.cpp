// The interface management console driven as an operator does, against the real
// database, the platform simulator and scripted dialogs.
#include "catalogue/JBMC.h"
#include "catalogue/Mtbwh.h"
#include "catalogue/Ypppjb.h"
#include "console/AllYBGL.h"
#include "htsys/host.h"
#include "maintenance/Route.h"
#include "maintenance/SqliteConsole.h"
#include "maintenance/Ybrz.h"
#include "records/Kssc.h"
#include "uploads/Sjsccx.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "IniFile.h"
#include "ModuleContext.h"
#include "SqliteStore.h"
#include "support/ModuleFixture.h"
#include "support/RecordingOs.h"

#include "PlatformSimulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <httplib.h>

#include <functional>
#include <memory>
#include <thread>

using namespace htsys;

namespace {

// The instances of a screen alive in the module.
template<typename Screen>
int instances()
{
    // Walks every widget in the application and adds one for each that casts to Screen, so a
    // screen that was deleted, or never made, counts zero.
    int count = 0;
    for (QWidget *w : QApplication::allWidgets())
        count += qobject_cast<Screen *>(w) != nullptr;
    return count;
}

} // namespace

// Each test builds a fresh console with open() over this state. SetUp starts the simulator with
// credentials that match the skey and secret columns setUnit writes, and gives the fake OS a MAC
// and an IP to report. It then connects operator "001", whose person row is inserted below.
// TearDown frees the console first, then stops the simulator, then tears down the module fixture,
// the reverse of SetUp.
class ConsoleTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // start() returns the port it listens on; zero or less means no request could ever reach
        // it, so the test stops here.
        ASSERT_GT(sim.start(), 0);
        sim.setCredentials("key1", "secret1");
        osFake.mac = "0A-1B-2C-3D-4E-5F";
        osFake.ip = "192.168.7.9";
        // Work number "001" is also tr_person's work_no below and the czgh of every row openRow
        // writes.
        connectModule("001");
        setUnit("H33010500001");
        // The operator's name "张三" is what the SQLite console test later reads back from the host.
        ASSERT_TRUE(database->run(
            "insert into tw_group values (1,'康宁');"
            "insert into tr_person (pid,work_no,pname,uid,orgid) values (1,'001','张三',1,1);"));
    }
    void TearDown() override
    {
        console.reset();
        sim.stop();
        ModuleTest::TearDown();
    }
    // Sets the same institution code in the simulator and in the only tr_unit row, whose yburl
    // points at the simulator. Clearing ctx().InstitutionCode means the next reader loads the code
    // from tr_unit again instead of keeping the old one. The payment-page test calls this between
    // passes to prove exactly that.
    void setUnit(const QString &code)
    {
        sim.setInstitution(code.toStdString());
        ctx().InstitutionCode.clear();
        ASSERT_TRUE(
            database->run(QString("delete from tr_unit; insert into tr_unit "
                                  "(uid,orgid,note,isyb,uname,tcbm,yburl,skey,secret)"
                                  " values (1,1,'%1',1,'康宁','330105','%2','key1','secret1')")
                              .arg(code, QString::fromStdString(sim.baseUrl()))));
    }
    // Assigning a new console deletes any earlier one. WA_DeleteOnClose is off so close() never
    // frees the object behind the unique_ptr.
    TfrmAllYBGL &open()
    {
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        return *console;
    }
    // Writes an open sign-in row (zzbz 0) for operator 001: ywzq holds the sign-in number and qdrq
    // the sign-in time, which the sign-out test later moves back a day.
    void openRow(const QString &signNo, const QString &qdrq)
    {
        ASSERT_TRUE(database->run(
            QString("insert into yb_qdjl_new (orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
                    " values (1,1,1,'001','%1',0,1,'%2')")
                .arg(signNo, qdrq)));
    }

    sim::PlatformSimulator sim;
    test::RecordingOs osFake;
    std::unique_ptr<TfrmAllYBGL> console;
};

// Expected tab state for each institution code, checked on a fresh console. "H33010500001" shows
// departments, collection, exchange links and western drugs. "P33040500001" shows only chronic
// drugs, "P33010500001" only the exchange links, and no unit row shows none. In every case
// TabSheet32 and TabSheet37 stay hidden, BitBtn89 and BitBtn92 stay hidden, page 0 is current, and
// the catalogue schema is "qtk.".
TEST_F(ConsoleTest, TabsFollowTheInstitutionCode)
{
    struct Case
    {
        const char *code;
        bool departments, collection, chronicDrugs, exchangeLinks, westernDrugs;
    } cases[] = {
        {"H33010500001", true, true, false, true, true},
        {"P33040500001", false, false, true, false, false},
        {"P33010500001", false, false, false, true, false},
        {"", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // The empty case deletes the unit row instead of writing an empty code.
        if (*c.code)
            setUnit(c.code);
        else
            ASSERT_TRUE(database->run("delete from tr_unit"));
        // The empty case skips setUnit, so the context's code is cleared here too; each console
        // then reads the code itself.
        ctx().InstitutionCode.clear();
        TfrmAllYBGL &f = open();
        EXPECT_EQ(f.isSheetVisible("TabSheet6"), c.departments);
        EXPECT_EQ(f.isSheetVisible("TabSheet8"), c.collection);
        EXPECT_EQ(f.isSheetVisible("TabSheet47"), c.chronicDrugs);
        EXPECT_EQ(!f.Label68->isHidden(), c.exchangeLinks);
        EXPECT_EQ(!f.Label93->isHidden(), c.exchangeLinks);
        EXPECT_EQ(!f.BitBtn91->isHidden(), c.westernDrugs);
        EXPECT_FALSE(f.isSheetVisible("TabSheet32"));
        EXPECT_FALSE(f.isSheetVisible("TabSheet37"));
        EXPECT_TRUE(f.BitBtn89->isHidden());
        EXPECT_TRUE(f.BitBtn92->isHidden());
        EXPECT_EQ(f.PageControl1->currentIndex(), 0);
        EXPECT_EQ(ctx().CatalogueSchema, "qtk.");
    }
}

// TabSheet39 shows only when a table icd10_mtb exists: the first console opens before the table is
// created, the second after. Reaching it needs TabSheet26 of PageControl1 first, because it is a
// page of PageControl7.
TEST_F(ConsoleTest, ChronicDiseasePageNeedsItsTable)
{
    EXPECT_FALSE(open().isSheetVisible("TabSheet39"));
    ASSERT_TRUE(database->run("create table icd10_mtb (id int)"));
    TfrmAllYBGL &f = open();
    EXPECT_TRUE(f.isSheetVisible("TabSheet39"));
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet26"));
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet39"));
    EXPECT_NE(qobject_cast<Tfrm_mtbwh *>(f.embeddedScreen("TabSheet39")), nullptr);
}

// On a centralised system, entering tab 1 asks for a code. An empty or wrong answer sends the
// console back to tab 0, and Edit4 not holding config.ini's IP shows that tab 0's entry step did
// not run again. Only the third answer lets tab 1 stay; by then three prompts have been shown, the
// first captioned "密码".
TEST_F(ConsoleTest, CatalogueTabOfACentralisedSystemAsksForTheCode)
{
    ctx().UserInfo.centralised = true;
    TfrmAllYBGL &f = open();
    home->write("config.ini", "[system]\nIP=10.1.1.1\n");
    for (const char *answer : {"", "123"}) {
        dialogs->answer(QString::fromUtf8(answer));
        f.PageControl1->setCurrentIndex(1);
        EXPECT_EQ(f.PageControl1->currentIndex(), 0) << answer;
        EXPECT_NE(f.Edit4->text(), "10.1.1.1"); // tab 0 was not entered again
    }
    dialogs->answer("270958");
    f.PageControl1->setCurrentIndex(1);
    EXPECT_EQ(f.PageControl1->currentIndex(), 1);
    ASSERT_EQ(dialogs->dialogs().size(), 3);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "密码");
}

// A wrong code leaves index 14 current but embeds nothing. The console screen is made only on a
// fresh entry from tab 0 with the right code, and there are two prompts in all.
TEST_F(ConsoleTest, SqliteTabOpensOnlyWithTheLockCode)
{
    TfrmAllYBGL &f = open();
    dialogs->answer("wrong");
    f.PageControl1->setCurrentIndex(14);
    EXPECT_EQ(f.PageControl1->currentIndex(), 14);
    EXPECT_EQ(f.embeddedScreen("TabSheet48"), nullptr);
    f.PageControl1->setCurrentIndex(0);
    dialogs->answer("37460512");
    f.PageControl1->setCurrentIndex(14);
    auto *console = qobject_cast<Tfrm_SQLite *>(f.embeddedScreen("TabSheet48"));
    ASSERT_NE(console, nullptr);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[1].caption, "输入密码!");

    // The local store's console, on the local store and the host database.
    ASSERT_EQ(ExecSqliteShared("create table t(a integer)"), 0);
    // Both statements go through the shared SQLite store, where 0 means success; the console's
    // table list (BitBtn1) then finds "t".
    ASSERT_EQ(ExecSqliteShared("insert into t values(7)"), 0);
    console->BitBtn1->click();
    EXPECT_TRUE(console->MemTableEh1->locate("name", "t"));
    console->Memo1->setPlainText("select a from t");
    console->BitBtn2->click();
    // BitBtn2 runs the memo on the local store's StoreQuery and BitBtn5 on the host through
    // UniQuery1; the grid is bound to whichever query ran last.
    ASSERT_EQ(console->DBGridEh2->query(), console->StoreQuery);
    EXPECT_EQ(console->StoreQuery->value(0).toString(), "7");
    console->Memo1->setPlainText("select pname from tr_person");
    console->BitBtn5->click();
    ASSERT_EQ(console->DBGridEh2->query(), console->UniQuery1);
    EXPECT_EQ(console->UniQuery1->value(0).toString(), "张三");
    // Still two dialogs, the password prompts, so neither query raised a message.
    EXPECT_EQ(dialogs->dialogs().size(), 2);

    // The console's host session ends with the console: what it left open is rolled back, and
    // said.
    console->Memo1->setPlainText("start transaction");
    // The transaction stays open in the console's own host session. Closing the console rolls it
    // back and reports it in one message, so pname is still "张三".
    console->BitBtn5->click();
    console->Memo1->setPlainText("update tr_person set pname='李四' where pid=1");
    console->BitBtn5->click();
    dialogs->acceptMessages();
    f.close();
    EXPECT_EQ(dialogs->messages().value(0), "“查询二”中未提交的事务已回滚。");
    EXPECT_EQ(database->scalar("select pname from tr_person where pid=1"), "张三");
}

TEST_F(ConsoleTest, TheLogAndRoutingSheetsHoldTheirTools)
{
    // The day's requests in the local log, and a hosts file of the base folder.
    const QDate today = QDate::currentDate();
    // Two rows of today's local log, one second apart; the log screen lists both, and record 1 is
    // the 9001 row whose request and answer land in Memo1 and Memo2.
    writeSqliteLogRow("9001", "H33010500001", "{\"in\":1}", "{\"out\":1}",
                      QDateTime(today, QTime(0, 0, 1)));
    writeSqliteLogRow("1101", "H33010500001", "{\"in\":2}", "{\"out\":2}",
                      QDateTime(today, QTime(0, 0, 2)));
    home->write("hosts", "127.0.0.1 localhost\n10.85.0.9 ybj.example\n");
    // The [route] hosts key points the routing tool at the hosts file in the base folder; Edit1
    // shows that path, and Memo1 its contents.
    home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8() + "\n");
    TfrmAllYBGL &f = open();

    // A sheet's screen is made when the sheet is entered; embeddedScreen returns null before that.
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet42"));
    auto *log = qobject_cast<Tfrm_ybrz *>(f.embeddedScreen("TabSheet42"));
    ASSERT_NE(log, nullptr);
    log->BitBtn1->click();
    ASSERT_EQ(log->UniQuery1->recordCount(), 2);
    log->UniQuery1->setRecNo(1);
    log->DBGridEh1CellClick();
    EXPECT_EQ(log->Memo1->toPlainText(), "{\"in\":1}");
    EXPECT_EQ(log->Memo2->toPlainText(), "{\"out\":1}");

    // The routing tool reads the hosts file when it shows.
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet43"));
    auto *route = qobject_cast<Tfrm_route *>(f.embeddedScreen("TabSheet43"));
    ASSERT_NE(route, nullptr);
    EXPECT_TRUE(route->isVisible());
    EXPECT_EQ(route->Edit1->text(), home->file("hosts"));
    EXPECT_TRUE(route->Memo1->toPlainText().contains("10.85.0.9 ybj.example"));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// An embedded screen is parented to its sheet, is not a window, fills the sheet's layout, and is
// the same instance after leaving and re-entering. It is deleted with the console, and a new
// console makes none until the sheet is entered.
TEST_F(ConsoleTest, EmbeddedScreensAreMadeOnceAndFreedWithTheConsole)
{
    TfrmAllYBGL &f = open();
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet42"));
    QWidget *screen = f.embeddedScreen("TabSheet42");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->parentWidget(), f.sheet("TabSheet42"));
    EXPECT_FALSE(screen->isWindow()); // borderless, inside its sheet
    EXPECT_TRUE(screen->isVisible());
    f.sheet("TabSheet42")->layout()->activate();
    EXPECT_EQ(screen->size(), f.sheet("TabSheet42")->size()); // it fills the sheet
    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet42"));
    EXPECT_EQ(f.embeddedScreen("TabSheet42"), screen);
    EXPECT_EQ(instances<Tfrm_ybrz>(), 1);

    console.reset();
    EXPECT_EQ(instances<Tfrm_ybrz>(), 0);
    TfrmAllYBGL &g = open();
    EXPECT_EQ(instances<Tfrm_ybrz>(), 0); // made on entering, not before
    g.PageControl1->setCurrentWidget(g.sheet("TabSheet42"));
    EXPECT_NE(qobject_cast<Tfrm_ybrz *>(g.embeddedScreen("TabSheet42")), nullptr);
    EXPECT_EQ(instances<Tfrm_ybrz>(), 1);
}

// When the embedded screen deletes itself, the console's handle to it reads null, and the next
// entry into the sheet makes a new one, so only one Tfrm_route exists.
TEST_F(ConsoleTest, AnEmbeddedScreenThatClosesItselfIsMadeAgain)
{
    TfrmAllYBGL &f = open();
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet43"));
    QPointer<QWidget> first = f.embeddedScreen("TabSheet43");
    ASSERT_TRUE(first);
    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet43"));
    EXPECT_EQ(f.embeddedScreen("TabSheet43"), first.data()); // the same instance again
    // With delete-on-close set, close() posts a deferred delete; sendPostedEvents runs it now so
    // the checks see the screen gone.
    first->setAttribute(Qt::WA_DeleteOnClose);
    first->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    EXPECT_EQ(f.embeddedScreen("TabSheet43"), nullptr);
    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet43"));
    EXPECT_NE(qobject_cast<Tfrm_route *>(f.embeddedScreen("TabSheet43")), nullptr);
    EXPECT_EQ(instances<Tfrm_route>(), 1);
}

// Each sheet holds the named screen class. TabSheet46, TabSheet33 and TabSheet36 are pages of
// PageControl7, reached after TabSheet26 of PageControl1.
TEST_F(ConsoleTest, TheSheetsEmbedTheRealScreens)
{
    TfrmAllYBGL &f = open();
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet6"));
    EXPECT_NE(qobject_cast<Tfrm_kssc *>(f.embeddedScreen("TabSheet6")), nullptr);
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet26"));
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet46"));
    EXPECT_NE(qobject_cast<Tfrm_sjsccx *>(f.embeddedScreen("TabSheet46")), nullptr);
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet33"));
    EXPECT_NE(qobject_cast<tfrmypppjb *>(f.embeddedScreen("TabSheet33")), nullptr);
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet36"));
    EXPECT_NE(qobject_cast<TfrmJBMC *>(f.embeddedScreen("TabSheet36")), nullptr);
}

// The payment tables, statistics and reconciliation view take the operator's work number and
// the institution code each time their page is chosen, the code loaded when it is not yet.
TEST_F(ConsoleTest, ThePaymentPagesAreGivenTheWorkNumberAndTheInstitutionCode)
{
    // Six pages of PageControl5, each checked for work number "001" and the current code. Because
    // setUnit clears the context's code before the second pass, that pass shows the code is
    // fetched from tr_unit again on entry, not kept from the first.
    TfrmAllYBGL &f = open();
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet20"));
    const char *pages[]
        = {"TabSheet31", "TabSheet40", "TabSheet44", "TabSheet45", "TabSheet49", "TabSheet50"};
    for (const char *code : {"H33010500001", "H33010500002"}) {
        setUnit(code); // the context forgets the code
        for (const char *sheet : pages) {
            SCOPED_TRACE(std::string(code) + " " + sheet);
            f.PageControl5->setCurrentWidget(f.sheet(sheet));
            QWidget *screen = f.embeddedScreen(sheet);
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(screen->property("WorkNo").toString(), "001");
            EXPECT_EQ(screen->property("InstitutionCode").toString(), code);
        }
    }
}

// Entering the sheet in console b moves the one log screen from a's sheet into b's. Deleting b
// deletes that screen, and a makes a fresh one on re-entry, so the count stays at one.
TEST_F(ConsoleTest, TwoConsolesShareOneInstanceOfAScreen)
{
    TfrmAllYBGL &a = open();
    auto b = std::make_unique<TfrmAllYBGL>();
    b->setAttribute(Qt::WA_DeleteOnClose, false);
    b->show();
    a.PageControl1->setCurrentWidget(a.sheet("TabSheet42"));
    QPointer<QWidget> screen = a.embeddedScreen("TabSheet42");
    b->PageControl1->setCurrentWidget(b->sheet("TabSheet42"));
    EXPECT_EQ(b->embeddedScreen("TabSheet42"), screen.data());
    EXPECT_EQ(screen->parentWidget(), b->sheet("TabSheet42"));
    EXPECT_EQ(instances<Tfrm_ybrz>(), 1);
    b.reset();
    EXPECT_TRUE(screen.isNull());
    a.PageControl1->setCurrentIndex(0);
    a.PageControl1->setCurrentWidget(a.sheet("TabSheet42"));
    EXPECT_NE(qobject_cast<Tfrm_ybrz *>(a.embeddedScreen("TabSheet42")), nullptr);
    EXPECT_EQ(instances<Tfrm_ybrz>(), 1);
}

TEST_F(ConsoleTest, ScreensAndButtonsNotBuiltYetSaySo)
{
    TfrmAllYBGL &f = open();
    // Returns the text of a visible lblNotProvided label on the sheet, else an empty string; an
    // empty result means the page holds real content.
    auto notice = [&f](const char *sheet) {
        auto *label = f.sheet(sheet)->findChild<QLabel *>("lblNotProvided");
        return label && !label->isHidden() ? label->text() : QString();
    };
    // Screens of other subsystems, reached by a page of a tab and by a page of the
    // reconciliation tab; the clearing tab and the first page of the information tab hold
    // theirs.
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet7"));
    EXPECT_TRUE(notice("TabSheet7").isEmpty());
    EXPECT_EQ(plainClassName(f.embeddedScreen("TabSheet7")), "Tfrm_cls_service");
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet8"));
    // TabSheet8 is the tab entered, but its screen sits on TabSheet9, a page inside it.
    EXPECT_EQ(plainClassName(f.embeddedScreen("TabSheet9")), "Tfrm_clr_service");
    f.PageControl3->setCurrentWidget(f.sheet("TabSheet38"));
    EXPECT_TRUE(notice("TabSheet38").isEmpty());
    EXPECT_NE(f.embeddedScreen("TabSheet38"), nullptr);
    // Every page of the reconciliation tab holds its content: the cross-region page and the
    // payment tables and statistics it embeds.
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet20"));
    const std::pair<const char *, const char *> embedded[]
        = {{"TabSheet31", "TfrmBFB"},       {"TabSheet40", "TfrmBFB2"},
           {"TabSheet44", "TFrmBFB3"},      {"TabSheet45", "Tfrm_query_dz"},
           {"TabSheet49", "Tfrm_xz_query"}, {"TabSheet50", "Tfrm_jj_query"}};
    for (const auto &[sheet, screen] : embedded) {
        f.PageControl5->setCurrentWidget(f.sheet(sheet));
        EXPECT_TRUE(notice(sheet).isEmpty()) << sheet;
        EXPECT_EQ(plainClassName(f.embeddedScreen(sheet)), screen);
    }
    f.PageControl5->setCurrentWidget(f.sheet("TabSheet25"));
    EXPECT_TRUE(notice("TabSheet25").isEmpty());
    // The matching pages are built.
    for (const char *sheet : {"TabSheet4", "TabSheet5"})
        EXPECT_TRUE(notice(sheet).isEmpty()) << sheet;
    // TabSheet27 has no screen and no notice, so notice() is empty there as well.
    EXPECT_TRUE(notice("TabSheet27").isEmpty()); // the empty page stays empty
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // "连接测试服务器" opens the test-environment dialog.
    dialogs->clear();
    // BitBtn92 is hidden, as the institution test shows, but click() still runs its handler. The
    // scripted answers close the messages and the dialog it opens.
    dialogs->acceptMessages().answer(0);
    f.BitBtn92->click();
    ASSERT_FALSE(dialogs->dialogs().isEmpty());
    EXPECT_EQ(dialogs->dialogs().last().name, "Tfrm_settled");
}

// An open row from three days ago is reused as it stands: the message gives its number, and no
// request reaches the simulator.
TEST_F(ConsoleTest, SignInReusesAnOpenRowWithoutAskingThePlatform)
{
    openRow("SN-OLD", QDate::currentDate().addDays(-3).toString("yyyy-MM-dd") + " 08:00:00");
    dialogs->answer(IDOK);
    open().BitBtn2Click();
    EXPECT_EQ(dialogs->messages(), QStringList{"签到成功，签到号为：SN-OLD"});
    EXPECT_TRUE(sim.requests().empty());
}

// The IP and MAC in config.ini's [system] are the ones sent in the 9001 input, not the fake OS's.
// The row then stored for operator 001 with zzbz 0 supplies the sign-in number held in the context
// and shown in the message.
TEST_F(ConsoleTest, SignInSendsTheAddressesAndStoresTheRow)
{
    home->write("config.ini", "[system]\nIP=10.2.2.2\nMAC=AA-BB-CC-DD-EE-FF\n");
    TfrmAllYBGL &f = open();
    dialogs->answer(IDOK);
    f.BitBtn2Click();
    const auto requests = sim.requests("9001");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].input()["signin"]["ip"], "10.2.2.2");
    EXPECT_EQ(requests[0].input()["signin"]["mac"], "AA-BB-CC-DD-EE-FF");
    const QString signNo
        = database->scalar("select ywzq from yb_qdjl_new where czgh='001' and zzbz=0");
    EXPECT_FALSE(signNo.isEmpty());
    EXPECT_EQ(ctx().SignInNo, signNo);
    EXPECT_EQ(dialogs->messages(), QStringList{"签到成功，签到号为：" + signNo});
}

// With neither address set, sign-in stops with one warning and sends nothing. It switches to
// TabSheet26 and TabSheet28 and shows Panel3, and TabSheet29 stays visible. Re-entering TabSheet26
// from tab 0 hides TabSheet29 and selects TabSheet27 instead.
TEST_F(ConsoleTest, MissingAddressesLeadToTheTransmissionSettings)
{
    TfrmAllYBGL &f = open();
    EXPECT_TRUE(f.isSheetVisible("TabSheet29")); // the settings tab was never entered
    dialogs->answer(1);
    f.BitBtn2Click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_TRUE(dialogs->dialogs()[0].text.startsWith("未设置本机mac地址 和 ip地址"));
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(f.PageControl1->currentWidget(), f.sheet("TabSheet26"));
    EXPECT_EQ(f.PageControl7->currentWidget(), f.sheet("TabSheet28"));
    EXPECT_TRUE(f.isSheetVisible("TabSheet29"));
    EXPECT_FALSE(f.Panel3->isHidden());

    f.PageControl1->setCurrentIndex(0);
    f.PageControl1->setCurrentWidget(f.sheet("TabSheet26"));
    EXPECT_FALSE(f.isSheetVisible("TabSheet29"));
    EXPECT_EQ(f.PageControl7->currentWidget(), f.sheet("TabSheet27"));
}

// A row signed in today makes sign-out ask "是否要签退？" with No as the default, and answering No sends
// nothing. Once the row is dated yesterday, sign-out goes ahead without asking: one 9002 request,
// zzbz 1, a success line in Memo3, and the context's number cleared.
TEST_F(ConsoleTest, SignOutAsksOnlyOnTheDayOfTheSignIn)
{
    // The simulator is given an open sign-in for operator 001, so the later 9002 names a number it
    // knows.
    const std::string today = sim.openSignIn("001");
    openRow(QString::fromStdString(today),
            QDate::currentDate().toString("yyyy-MM-dd") + " 08:00:00");
    TfrmAllYBGL &f = open();
    dialogs->answer(IDNO);
    f.BitBtn3Click();
    EXPECT_TRUE(sim.requests("9002").empty());
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "是否要签退？");
    EXPECT_EQ(dialogs->dialogs()[0].defaultButton, IDNO); // Enter keeps the operator signed in

    // Moves qdrq back one day with date_sub, so the sign-in is no longer today's.
    ASSERT_TRUE(database->run("update yb_qdjl_new set qdrq=date_sub(qdrq, interval 1 day)"));
    ctx().SignInNo.clear();
    f.BitBtn3Click(); // yesterday's sign-in: no question
    EXPECT_EQ(sim.requests("9002").size(), 1u);
    EXPECT_EQ(database->scalar("select zzbz from yb_qdjl_new"), "1");
    EXPECT_TRUE(f.Memo3->toPlainText().contains("^_^签退成功"));
    EXPECT_TRUE(ctx().SignInNo.isEmpty());
}

// Forced sign-out closes the open row locally (zzbz 1) and contacts the platform not at all. With
// no open row left, the second try shows one warning and ends Memo3 with "无签到记录".
TEST_F(ConsoleTest, ForcedSignOutClosesTheRowLocally)
{
    openRow("SN-F", "2026-01-01 08:00:00");
    TfrmAllYBGL &f = open();
    // Two IDOK answers, one for the confirmation and one for the success message.
    dialogs->answer(IDOK).answer(IDOK);
    f.BitBtn4Click();
    EXPECT_EQ(database->scalar("select zzbz from yb_qdjl_new where ywzq='SN-F'"), "1");
    EXPECT_EQ(dialogs->messages().last(), "强制签退成功！");
    EXPECT_TRUE(sim.requests().empty());

    dialogs->clear();
    dialogs->answer(1); // the gate's warning: no sign-in
    f.BitBtn4Click();
    EXPECT_TRUE(f.Memo3->toPlainText().endsWith("无签到记录"));
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "无签到记录，请先签到？");
}

// With the table dropped, the local update fails. The second dialog is captioned "错误", the context
// keeps "SN-X", and Memo3 records the failure.
TEST_F(ConsoleTest, ForcedSignOutThatCannotWriteSaysSo)
{
    TfrmAllYBGL &f = open();
    ctx().SignInNo = "SN-X";
    ASSERT_TRUE(database->run("drop table yb_qdjl_new"));
    dialogs->answer(IDOK).answer(IDOK);
    f.BitBtn4Click();
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[1].caption, "错误");
    EXPECT_EQ(ctx().SignInNo, "SN-X");
    EXPECT_TRUE(f.Memo3->toPlainText().contains("强制签退失败"));
}

TEST_F(ConsoleTest, InterfaceSettingsRoundTripThroughTheFile)
{
    // Three certificate types, codes 01 to 03, fill ComboBox11; index 1, "身份证", is saved as
    // dkfs=02.
    ASSERT_TRUE(
        database->run("insert into yb_dmzd_new (dmlb,dmsb,dmmc,state) values"
                      " ('mdtrt_cert_type','01','电子凭证',1),('mdtrt_cert_type','02','身份证',1),"
                      " ('mdtrt_cert_type','03','社保卡',1)"));
    // Each case is an ini file and the settings page state it must produce. xthj=7 matches no item
    // and gives index -1, while a missing key gives 0. dkfs=99 is not in the dictionary and leaves
    // "电子凭证". isface holds one character per CheckListBox item: "1" ticks item 0 and shows
    // ComboBox37, "0000" does neither.
    struct Case
    {
        QByteArray ini;
        int xthj, zdqd, unicode;
        QString cert, reader, invoice;
        bool faceShown;
        QString firstTick;
    } cases[] = {
        {"[new_yb]\nxthj=1\nzdqd=1\nunicode=1\nisface=1\ndkfs=03\nFaPiaoFS=直\n[readcard]"
         "\nreadtype=HZSMK\n",
         1, 1, 1, "社保卡", "杭州市民卡专用", "直", true, "1"},
        {"[new_yb]\nxthj=7\nisface=0000\ndkfs=99\n", -1, 0, 0, "电子凭证", "", "", false, "0"},
        {"", 0, 0, 0, "电子凭证", "", "", false, "0"},
    };
    for (const Case &c : cases) {
        home->write("new_yb.ini", c.ini);
        TfrmAllYBGL &f = open();
        f.PageControl7->setCurrentWidget(f.sheet("TabSheet29"));
        f.PageControl7->setCurrentWidget(f.sheet("TabSheet27"));
        // Entering the page a second time must not add items again, so ComboBox29 still has 10.
        f.PageControl7->setCurrentWidget(f.sheet("TabSheet29")); // twice: nothing doubles
        EXPECT_EQ(f.ComboBox18->currentIndex(), c.xthj);
        EXPECT_EQ(f.ComboBox21->currentIndex(), c.zdqd);
        EXPECT_EQ(f.ComboBox26->currentIndex(), c.unicode);
        EXPECT_EQ(f.ComboBox11->currentText(), c.cert);
        EXPECT_EQ(f.ComboBox29->currentText(), c.reader);
        EXPECT_EQ(f.ComboBox29->count(), 10);
        EXPECT_EQ(f.ComboBox40->currentText(), c.invoice);
        EXPECT_EQ(!f.ComboBox37->isHidden(), c.faceShown);
        EXPECT_EQ(f.CheckListBox1->item(0)->checkState() == Qt::Checked ? "1" : "0", c.firstTick);
    }

    TfrmAllYBGL &f = open();
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet29"));
    // With no reader chosen, saving stops at the message "请选择读卡器类型！".
    f.ComboBox29->setCurrentIndex(-1);
    dialogs->answer(IDOK);
    f.BitBtn49Click();
    EXPECT_EQ(dialogs->messages().last(), "请选择读卡器类型！");
    f.ComboBox29->setCurrentIndex(1);
    f.ComboBox26->setCurrentIndex(1);
    // Ticking item 2 alone is saved as isface=0010. Reader index 1 is saved as
    // readtype=ZJ_HZ_310000, and the context's UnicodeMode follows the saved unicode value.
    f.CheckListBox1->item(2)->setCheckState(Qt::Checked);
    f.ComboBox11->setCurrentIndex(1);
    dialogs->answer(1);
    f.BitBtn49Click();
    const QString saved = QString::fromUtf8(home->read("new_yb.ini"));
    EXPECT_TRUE(saved.contains("readtype=ZJ_HZ_310000"));
    EXPECT_TRUE(saved.contains("unicode=1"));
    EXPECT_TRUE(saved.contains("isface=0010"));
    EXPECT_TRUE(saved.contains("dkfs=02"));
    EXPECT_EQ(ctx().UnicodeMode, 1);
}

// Entering TabSheet28 reads httpservice.ini: Edit4 shows its IP and ComboBox43 its infver_rx.
// BitBtn63 and BitBtn64 then replace them with the fake OS's MAC and the third of its three
// addresses, which BitBtn35 saves and then hides Panel3.
TEST_F(ConsoleTest, TransmissionSettingsAndAddresses)
{
    home->write("httpservice.ini", "[system]\nIP=1.2.3.4\nMAC=\ninfver_rx=V2.0\n");
    // The host name resolves to loopback; the adapter's address is the one to send.
    osFake.addresses = {{"127.0.1.1", true, false, true},
                        {"10.0.0.2", false, false, false},
                        {"192.168.7.9", true, false, false}};
    TfrmAllYBGL &f = open();
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet28"));
    EXPECT_EQ(f.Edit4->text(), "1.2.3.4");
    EXPECT_EQ(f.ComboBox43->currentText(), "V2.0");
    f.BitBtn63Click();
    f.BitBtn64Click();
    EXPECT_EQ(f.Edit5->text(), "0A-1B-2C-3D-4E-5F");
    EXPECT_EQ(f.Edit4->text(), "192.168.7.9");
    dialogs->answer(IDOK);
    f.BitBtn35Click();
    const QString saved = QString::fromUtf8(home->read("httpservice.ini"));
    EXPECT_TRUE(saved.contains("MAC=0A-1B-2C-3D-4E-5F"));
    EXPECT_TRUE(saved.contains("IP=192.168.7.9"));
    EXPECT_TRUE(f.Panel3->isHidden());

    // A save that cannot be written says so and keeps the page open.
    ASSERT_TRUE(QFile::remove(home->file("httpservice.ini")));
    // A directory with the ini file's name makes the write fail. The save reports "保存失败" with an
    // error icon and keeps Panel3 shown.
    ASSERT_TRUE(QDir(home->path()).mkdir("httpservice.ini"));
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet27"));
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet28"));
    dialogs->answer(1);
    f.BitBtn35Click();
    EXPECT_TRUE(dialogs->messages().last().startsWith("保存失败"))
        << dialogs->messages().last().toStdString();
    EXPECT_EQ(dialogs->dialogs().last().icon, "error");
    EXPECT_FALSE(f.Panel3->isHidden());
}

// Label83, Edit25 and SpeedButton3 show exactly when ComboBox30 reads "是". The third choice proves
// they come back after being hidden.
TEST_F(ConsoleTest, ProvincialAddressRowFollowsTheProvincialSwitch)
{
    TfrmAllYBGL &f = open();
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet29"));
    for (const char *choice : {"是", "否", "是"}) {
        SCOPED_TRACE(choice);
        f.ComboBox30->setCurrentText(QString::fromUtf8(choice));
        const bool on = QString::fromUtf8(choice) == "是";
        EXPECT_EQ(!f.Label83->isHidden(), on);
        EXPECT_EQ(!f.Edit25->isHidden(), on);
        EXPECT_EQ(!f.SpeedButton3->isHidden(), on);
    }
}

TEST_F(ConsoleTest, DemoBaseDataKeepsTheStoredCertificateType)
{
    QFile demo(QStringLiteral(HTSYS_SOURCE_DIR "/tools/demo-data.sql"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    // The demo script replaces the group, person and unit rows, its @PLATFORM_URL@ placeholder
    // pointed at the simulator. Saving must keep dkfs=02 from the ini file.
    ASSERT_TRUE(
        database->run("delete from tw_group; delete from tr_person; delete from tr_unit;"
                      + QString::fromUtf8(demo.readAll())
                            .replace("@PLATFORM_URL@", QString::fromStdString(sim.baseUrl()))));
    home->write("new_yb.ini", "[new_yb]\ndkfs=02\n[readcard]\nreadtype=HZSMK\n");
    TfrmAllYBGL &f = open();
    f.PageControl7->setCurrentWidget(f.sheet("TabSheet29"));
    dialogs->answer(1);
    f.BitBtn49Click();
    EXPECT_EQ(dialogs->messages().last(), "保存成功");
    EXPECT_TRUE(QString::fromUtf8(home->read("new_yb.ini")).contains("dkfs=02"))
        << home->read("new_yb.ini").toStdString();
}

TEST_F(ConsoleTest, LogListAndUploadToTheMakersServer)
{
    // Stands in for the maker's upload endpoint and captures the multipart fields hoscode and file
    // from the one upload.
    httplib::Server server;
    std::string hoscode, fileName, fileContent;
    server.Post("/yibao/index.php", [&](const httplib::Request &req, httplib::Response &res) {
        hoscode = req.get_file_value("hoscode").content;
        fileName = req.get_file_value("file").filename;
        fileContent = req.get_file_value("file").content;
        res.set_content("ok", "text/plain");
    });
    // Binding to any free loopback port gives the port written into [maker] web. The server
    // listens on its own thread because the upload blocks the test thread.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    home->write("config.ini", QString("[maker]\nweb=http://127.0.0.1:%1\n").arg(port).toUtf8());
    home->write("LOG/new_261201.log", "line one\r\n");
    home->write("LOG/new_261202.log", "line two\r\n");
    ctx().UserInfo.unit_code = "H33010500001";

    TfrmAllYBGL &f = open();
    dialogs->answer(1);
    // Opening a log before any list is loaded says "没有获取日志文件"; BitBtn65 then lists the two files
    // in LOG.
    f.BitBtn66Click();
    EXPECT_EQ(dialogs->messages().last(), "没有获取日志文件");
    f.BitBtn65Click();
    ASSERT_EQ(f.ListBox1->count(), 2);
    dialogs->answer(1);
    f.BitBtn103Click();
    EXPECT_EQ(dialogs->messages().last(), "选中右边的日志文件才能打开");
    f.ListBox1->setCurrentRow(1);
    f.ListBox1->item(1)->setSelected(true);
    const QString chosen = f.ListBox1->item(1)->text();
    f.BitBtn103Click();
    // Stopping and joining before the checks means the captured strings are read only after the
    // server thread is done with them.
    server.stop();
    thread.join();
    EXPECT_EQ(hoscode, "H33010500001");
    EXPECT_EQ(QString::fromStdString(fileName), QFileInfo(chosen).fileName());
    EXPECT_EQ(QByteArray::fromStdString(fileContent),
              home->read("LOG/" + QFileInfo(chosen).fileName()));

    // BitBtn79 deletes the chosen file from disk and from the list, leaving one entry.
    dialogs->answer(1);
    f.BitBtn79Click();
    EXPECT_EQ(f.ListBox1->count(), 1);
    EXPECT_FALSE(QFileInfo::exists(chosen));
}

TEST_F(ConsoleTest, PortalLinksRunOnlyAnExistingBrowserProgram)
{
    // The browser setting is started only when it names an existing program. Here it holds extra
    // text after a name, so nothing is started and the address goes to the desktop's handler
    // instead.
    home->write("config.ini", "[portal]\nLabel92=http://portal.example/\n"
                              "[浏览器设置]\n默认浏览器=firefox; rm -rf /\n");
    TfrmAllYBGL &f = open();
    f.Label92->address = "http://portal.example/";
    // A command line that is not a program opens the address with the desktop's handler.
    osFake.opened.clear();
    // A left-button release on the label alone opens its link.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.Label92, &click);
    EXPECT_TRUE(osFake.started.isEmpty());
    EXPECT_EQ(osFake.opened, QStringList{"http://portal.example/"});

    // An existing program is started with the address appended after a space.
    home->write("config.ini", "[浏览器设置]\n默认浏览器=/bin/true\n");
    QCoreApplication::sendEvent(f.Label92, &click);
    EXPECT_EQ(osFake.started, QStringList{"/bin/true http://portal.example/"});

    // Choosing a browser: a cancelled box writes nothing; an emptied one empties the setting.
    dialogs->answer(QString());
    f.BitBtn94Click();
    EXPECT_TRUE(QString::fromUtf8(home->read("config.ini")).contains("默认浏览器=/bin/true"));
    EXPECT_EQ(dialogs->dialogs().last().caption, "输入默认需要使用的浏览器");
    dialogs->answer(QString(""));
    f.BitBtn94Click();
    const IniFile emptied(home->file("config.ini"));
    EXPECT_TRUE(emptied.hasKey("浏览器设置", "默认浏览器"));
    EXPECT_EQ(emptied.readString("浏览器设置", "默认浏览器"), "");
    ASSERT_TRUE(QFile::remove(home->file("config.ini")));
    dialogs->answer(QString());
    f.Label93Click();
    EXPECT_FALSE(QFileInfo::exists(home->file("config.ini")));
}

// openSucceeds false makes every open through the fake OS fail. Each of the four actions must then
// show exactly one error dialog naming its target in native separators.
TEST_F(ConsoleTest, OpeningThatFailsSaysSo)
{
    home->write("LOG/new_261201.log", "line\r\n");
    TfrmAllYBGL &f = open();
    f.Label92->address = "http://portal.example/";
    osFake.openSucceeds = false;
    f.BitBtn65Click();
    f.ListBox1->setCurrentRow(0);
    f.ListBox1->item(0)->setSelected(true);
    struct Case
    {
        const char *what;
        std::function<void()> act;
        QString target;
    } cases[] = {
        {"log", [&] { f.BitBtn66Click(); }, f.ListBox1->item(0)->text()},
        {"log by double click", [&] { f.ListBox1DblClick(); }, f.ListBox1->item(0)->text()},
        {"program folder", [&] { f.BitBtn81Click(); }, home->path()},
        {"portal link",
         [&] {
             QMouseEvent click(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(f.Label92, &click);
         },
         "http://portal.example/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->clear();
        dialogs->answer(1);
        c.act();
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        EXPECT_TRUE(dialogs->dialogs()[0].text.contains(QDir::toNativeSeparators(c.target)))
            << dialogs->dialogs()[0].text.toStdString();
        EXPECT_EQ(dialogs->dialogs()[0].icon, "error");
    }
}

// The console is opened the way the host does, through exp_htsys, into a main window named
// "TfrmMain" with an MDI area. Its BitBtn1 must remove the sub-window and delete the form once
// posted deletes and events have run.
TEST_F(ConsoleTest, ExitClosesTheConsoleInsideTheHost)
{
    QMainWindow host;
    host.setObjectName("TfrmMain");
    auto *area = new QMdiArea(&host);
    host.setCentralWidget(area);
    host.show();
    const QByteArray conn = database->connectionString().toUtf8();
    // Connection and user info are zeroed apart from the work number, uid and orgid, which match
    // the person and unit rows.
    TConnectStr ci{};
    TUserInfo ui{};
    ui.work_no = "001";
    ui.uid = 1;
    ui.orgid = 1;
    exp_htsys(nullptr, nullptr, "全国医保接口管理", "frmAllYBGL", ci, conn.constData(), nullptr, ui,
              0, "", nullptr, 0);
    ASSERT_EQ(area->subWindowList().size(), 1);
    QPointer<QWidget> form = area->subWindowList().first()->widget();
    ASSERT_TRUE(form);
    form->findChild<QPushButton *>("BitBtn1")->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_TRUE(form.isNull());
}
