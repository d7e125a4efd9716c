// The console's maintenance tools driven as a maintainer does: the routing tool (commands
// recorded by a fake of the operating system, never run), the request log viewer, the SQLite
// console and the temporary test environment against a second simulator.
#include "maintenance/Route.h"
#include "maintenance/Settled.h"
#include "maintenance/SqliteConsole.h"
#include "maintenance/Ybrz.h"

#include "AccessCodes.h"
#include "AppPaths.h"
#include "Idb.h"
#include "MakerServer.h"
#include "Query.h"
#include "SqliteStore.h"
#include "TestEnvironment.h"
#include "platform/PlatformFixture.h"
#include "stores/SignInStore.h"
#include "support/DelayedKill.h"
#include "support/PeakMemory.h"
#include "support/RecordingOs.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QThread>

#include <sqlite3.h>

#include <malloc.h>
#include <time.h>

using namespace htsys;
using namespace std::string_view_literals;

namespace {

// The request log's rows as another connection reads them from the file: what the module's
// handle has committed.
int logRowsInFile()
{
    const QByteArray file = QDir(AppPaths::file("db")).filePath("ybrz.db").toUtf8();
    sqlite3 *reader = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.constData(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *count = nullptr;
    sqlite3_prepare_v2(reader, "select count(*) from ybrz", -1, &count, nullptr);
    const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(reader);
    return rows;
}

QString queryText(const QString &sql)
{
    db::Query q(ctx().SqliteConnection);
    q.setSql(sql);
    EXPECT_TRUE(q.open());
    return q.isEmpty() ? QString() : q.value(0).toString();
}

class MaintenanceTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ensureModuleLoaded();
        ASSERT_NE(ctx().SqliteConnection, nullptr);
    }
    test::RecordingOs os;
};

} // namespace

TEST(UrlEncodeForm, KeepsTheFormCharactersAndEscapesEveryOtherByte)
{
    struct Case
    {
        const char *text, *encoded;
    } cases[] = {
        {"hosts", "hosts"},     {"a b", "a+b"},         {"~", "%7E"},
        {"a@b!c_d", "a@b!c_d"}, {"$'()*-.", "$'()*-."}, {"/%&=", "%2F%25%26%3D"},
        {"医", "%E5%8C%BB"},    {"\t", "%09"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(UrlEncodeForm(QString::fromUtf8(c.text)), QString::fromLatin1(c.encoded))
            << c.text;
}

TEST_F(MaintenanceTest, RouteButtonsRunCheckedArgumentVectorsAndNothingForInvalidInput)
{
    Tfrm_route screen;
    screen.Memo2->setPlainText("10.85.0.0\n\n  10.85.159.1  \n");
    dialogs->acceptMessages();

    // Without a gateway: the Part's box and nothing run.
    screen.BitBtn4Click();
    screen.BitBtn9Click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"请输入网关", "请输入网关"}));
    EXPECT_EQ(dialogs->shown().first().caption, "Qvora软件");
    EXPECT_TRUE(os.commands.isEmpty());

    screen.Edit2->setText("192.168.1.1");
    screen.BitBtn4Click();
    EXPECT_EQ(os.commands,
              (QList<QStringList>{{"ip", "route", "add", "10.85.0.0/16", "via", "192.168.1.1"},
                                  {"systemctl", "enable", "htsys-route-10.85.0.0-16.service"},
                                  {"ip", "route", "add", "10.85.159.1/32", "via", "192.168.1.1"},
                                  {"systemctl", "enable", "htsys-route-10.85.159.1-32.service"}}));
    EXPECT_EQ(os.commandTimeouts.first(), Tfrm_route::CommandTimeoutMs);
    os.commands.clear();
    screen.BitBtn7Click();
    EXPECT_EQ(os.commands,
              (QList<QStringList>{{"systemctl", "disable", "htsys-route-10.85.0.0-16.service"},
                                  {"ip", "route", "del", "10.85.0.0/16"},
                                  {"systemctl", "disable", "htsys-route-10.85.159.1-32.service"},
                                  {"ip", "route", "del", "10.85.159.1/32"}}));

    // One invalid destination (a mask no route can express; a command pasted in): nothing runs.
    for (const char *bad : {"10.85.0.0\n10.0.5.0", "10.85.0.0\n10.85.0.0;reboot"}) {
        os.commands.clear();
        dialogs->clear();
        dialogs->acceptMessages();
        screen.Memo2->setPlainText(bad);
        screen.BitBtn4Click();
        EXPECT_TRUE(os.commands.isEmpty()) << bad;
        EXPECT_EQ(dialogs->messages().size(), 1) << bad;
    }
    os.commands.clear();
    dialogs->clear();
    dialogs->acceptMessages();
    screen.Memo2->setPlainText("10.85.0.0");
    screen.Edit2->setText("192.168.1.1 && reboot");
    screen.BitBtn4Click();
    EXPECT_TRUE(os.commands.isEmpty());
}

TEST_F(MaintenanceTest, ACommandThatFailsSaysWhichAndWhyAndStopsTheRest)
{
    Tfrm_route screen;
    screen.Memo2->setPlainText("10.85.0.0\n10.86.0.0");
    screen.Edit2->setText("192.168.1.1");
    dialogs->acceptMessages();
    os.commandResults.push_back({true, true, 2, "RTNETLINK answers: Operation not permitted"});
    screen.BitBtn7Click();
    EXPECT_EQ(os.commands.size(), 1);
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("ip route del 10.85.0.0/16")) << said.toStdString();
    EXPECT_TRUE(said.contains("Operation not permitted")) << said.toStdString();
    EXPECT_TRUE(said.contains("管理员")) << said.toStdString();

    // A program that never ends is stopped and said so; one that is missing, too.
    os.commands.clear();
    dialogs->clear();
    dialogs->acceptMessages();
    os.commandResults.push_back({true, false, -1, QString()});
    screen.BitBtn7Click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("未结束"));
}

TEST_F(MaintenanceTest, ACommandFileIsRunAndRemovedOnlyAfterItsCommandsEnded)
{
    Tfrm_route screen;
    screen.Memo2->setPlainText("10.85.0.0");
    screen.Edit2->setText("192.168.1.1");
    EXPECT_FALSE(screen.BitBtn6->isEnabled());
    screen.BitBtn5Click();
    EXPECT_TRUE(screen.BitBtn6->isEnabled());
    ASSERT_TRUE(QFile::exists(Tfrm_route::addCommandFile()));
    EXPECT_TRUE(os.commands.isEmpty());

    // The fake sees the file still there while its command runs.
    bool fileWhileRunning = false;
    struct Probe : test::RecordingOs
    {
        bool *seen = nullptr;
        os::CommandResult runCommand(const QString &p, const QStringList &a, int t) override
        {
            *seen = QFile::exists(Tfrm_route::addCommandFile());
            return RecordingOs::runCommand(p, a, t);
        }
    };
    {
        Probe probe;
        probe.seen = &fileWhileRunning;
        screen.BitBtn6Click();
        EXPECT_EQ(
            probe.commands,
            (QList<QStringList>{{"ip", "route", "add", "10.85.0.0/16", "via", "192.168.1.1"},
                                {"systemctl", "enable", "htsys-route-10.85.0.0-16.service"}}));
        EXPECT_TRUE(QFile::exists(probe.unitFolder.filePath("htsys-route-10.85.0.0-16.service")));
    }
    test::RecordingOs again;
    EXPECT_TRUE(fileWhileRunning);
    EXPECT_FALSE(QFile::exists(Tfrm_route::addCommandFile()));
    screen.BitBtn6Click(); // the file is gone: nothing
    EXPECT_TRUE(again.commands.isEmpty());

    // A line edited into the file after it was written is checked again.
    screen.BitBtn5Click();
    QFile f(Tfrm_route::addCommandFile());
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("ip route add 10.0.0.0/8 via 1.1.1.1; reboot\r\n");
    f.close();
    dialogs->acceptMessages();
    screen.BitBtn6Click();
    EXPECT_TRUE(again.commands.isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
}

// A route the tool adds comes back after a restart: a unit of the service manager sets it again
// at every start. Deleting the route forgets it first, even when it is gone from the table.
TEST_F(MaintenanceTest, AnAddedRouteIsKeptForTheNextStartAndADeletedOneForgotten)
{
    Tfrm_route screen;
    screen.Memo2->setPlainText("10.85.0.0");
    screen.Edit2->setText("192.168.1.1");
    screen.BitBtn4Click();
    EXPECT_EQ(os.commands,
              (QList<QStringList>{{"ip", "route", "add", "10.85.0.0/16", "via", "192.168.1.1"},
                                  {"systemctl", "enable", "htsys-route-10.85.0.0-16.service"}}));
    const QDir units(os.unitFolder.path());
    ASSERT_EQ(units.entryList(QDir::Files), QStringList{"htsys-route-10.85.0.0-16.service"});
    QFile unit(units.filePath("htsys-route-10.85.0.0-16.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(unit.readAll()).split('\n');
    for (const char *line : {"[Service]", "Type=oneshot", "RemainAfterExit=yes",
                             "ExecStart=ip route replace 10.85.0.0/16 via 192.168.1.1",
                             "After=network-online.target", "WantedBy=multi-user.target"})
        EXPECT_TRUE(lines.contains(line)) << line;
    EXPECT_TRUE(dialogs->shown().isEmpty());

    // A route already gone from the table is still forgotten before its deletion fails.
    os.commands.clear();
    dialogs->acceptMessages();
    os.commandResults
        = {{true, true, 0, QString()}, {true, true, 2, "RTNETLINK answers: No such process"}};
    screen.BitBtn7Click();
    EXPECT_EQ(os.commands,
              (QList<QStringList>{{"systemctl", "disable", "htsys-route-10.85.0.0-16.service"},
                                  {"ip", "route", "del", "10.85.0.0/16"}}));
    EXPECT_TRUE(units.entryList(QDir::Files).isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
    // A route that was never kept is deleted alone.
    os.commands.clear();
    screen.BitBtn7Click();
    EXPECT_EQ(os.commands, (QList<QStringList>{{"ip", "route", "del", "10.85.0.0/16"}}));
}

namespace {

// The heading of the part of a message that names a route: the last line before it that ends
// in "：".
QString headingOf(const QString &message, const QString &route)
{
    const qsizetype at = message.indexOf(route);
    if (at < 0)
        return QStringLiteral("(not named)");
    const QStringList before = message.left(at).split(QLatin1Char('\n'));
    for (auto line = before.crbegin(); line != before.crend(); ++line)
        if (line->endsWith(QStringLiteral("：")))
            return *line;
    return QString();
}

} // namespace

// Every destination is added, whatever became of the others. Where a route cannot be kept for
// the next start (no privileges, no service manager), it lasts until then; where it cannot be
// added, it is not. One message at the end names which were added and kept, added only, and
// not added, each with its reason.
TEST_F(MaintenanceTest, EveryRouteIsAddedAndOneMessageSaysWhichWereKeptAndWhichNot)
{
    const QString add85 = "ip route add 10.85.0.0/16 via 192.168.1.1",
                  add86 = "ip route add 10.86.0.0/16 via 192.168.1.1",
                  add87 = "ip route add 10.87.0.0/16 via 192.168.1.1";
    const QStringList route85{"ip", "route", "add", "10.85.0.0/16", "via", "192.168.1.1"},
        route86{"ip", "route", "add", "10.86.0.0/16", "via", "192.168.1.1"},
        route87{"ip", "route", "add", "10.87.0.0/16", "via", "192.168.1.1"},
        enable85{"systemctl", "enable", "htsys-route-10.85.0.0-16.service"},
        enable86{"systemctl", "enable", "htsys-route-10.86.0.0-16.service"},
        enable87{"systemctl", "enable", "htsys-route-10.87.0.0-16.service"};
    const os::CommandResult ok{true, true, 0, QString()},
        accessDenied{true, true, 1, "Failed to enable unit: Access denied"},
        noSystemctl{false, false, -1, "找不到程序 systemctl"},
        exists{true, true, 2, "RTNETLINK answers: File exists"},
        notPermitted{true, true, 2, "RTNETLINK answers: Operation not permitted"};
    struct Case
    {
        const char *name;
        bool fromFile;   // "执行添加命令" of the generated file, else "添加路由"
        bool folderGone; // the unit folder cannot be written
        std::deque<os::CommandResult> results; // then every command succeeds
        QList<QStringList> commands;
        QStringList kept, notKept, notAdded;
        QStringList reasons;
    } cases[] = {
        {"enabling refused for one",
         false,
         false,
         {ok, accessDenied},
         {route85, enable85, route86, enable86, route87, enable87},
         {add86, add87},
         {add85},
         {},
         {"Failed to enable unit: Access denied", "管理员"}},
        {"no service manager",
         false,
         false,
         {ok, noSystemctl, ok, noSystemctl, ok, noSystemctl},
         {route85, enable85, route86, enable86, route87, enable87},
         {},
         {add85, add86, add87},
         {},
         {"找不到程序 systemctl"}},
        {"the unit folder cannot be written",
         false,
         true,
         {},
         {route85, route86, route87},
         {},
         {add85, add86, add87},
         {},
         {"无法写入"}},
        {"adding refused for one",
         false,
         false,
         {ok, ok, exists},
         {route85, enable85, route86, route87, enable87},
         {add85, add87},
         {},
         {add86},
         {"File exists"}},
        {"adding refused for one, keeping for another",
         false,
         false,
         {ok, accessDenied, notPermitted},
         {route85, enable85, route86, route87, enable87},
         {add87},
         {add85},
         {add86},
         {"Access denied", "Operation not permitted"}},
        {"the command file, enabling refused for one",
         true,
         false,
         {ok, ok, ok, accessDenied},
         {route85, enable85, route86, enable86, route87, enable87},
         {add85, add87},
         {add86},
         {},
         {"Access denied"}},
    };
    const QString keptHeading = "已添加，开机后自动添加：",
                  notKeptHeading = "已添加，但未能设为开机自动添加，重启后失效：",
                  notAddedHeading = "未添加：";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::RecordingOs fake;
        if (c.folderGone) {
            ASSERT_TRUE(fake.unitFolder.remove());
        }
        Tfrm_route screen;
        screen.Memo2->setPlainText("10.85.0.0\n10.86.0.0\n10.87.0.0");
        screen.Edit2->setText("192.168.1.1");
        dialogs->clear();
        dialogs->acceptMessages();
        fake.commandResults = c.results;
        if (c.fromFile) {
            screen.BitBtn5Click();
            screen.BitBtn6Click();
        } else {
            screen.BitBtn4Click();
        }
        EXPECT_EQ(fake.commands, c.commands);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(
            said.startsWith(QStringLiteral("%1：已添加%2条（其中%3条开机后自动添加），未添加%4条。")
                                .arg(c.fromFile ? "执行添加命令" : "添加路由")
                                .arg(c.kept.size() + c.notKept.size())
                                .arg(c.kept.size())
                                .arg(c.notAdded.size())))
            << said.toStdString();
        for (const QString &route : c.kept)
            EXPECT_EQ(headingOf(said, route), keptHeading) << route.toStdString();
        for (const QString &route : c.notKept)
            EXPECT_EQ(headingOf(said, route), notKeptHeading) << route.toStdString();
        for (const QString &route : c.notAdded)
            EXPECT_EQ(headingOf(said, route), notAddedHeading) << route.toStdString();
        for (const QString &reason : c.reasons)
            EXPECT_TRUE(said.contains(reason)) << reason.toStdString() << "\n"
                                               << said.toStdString();
        EXPECT_EQ(dialogs->shown().first().caption, "Qvora软件");
    }
}

TEST_F(MaintenanceTest, PortForwardingRunsItsUnitCommandsAndRefusesBadPorts)
{
    Tfrm_route screen;
    EXPECT_EQ(screen.ComboBox27->currentText(), "v4tov4");
    screen.Edit26->setText("192.168.1.100");
    screen.Edit27->setText("8080");
    screen.Edit28->setText("10.85.159.1");
    screen.Edit29->setText("80");
    screen.BitBtn96Click();
    screen.BitBtn98Click();
    ASSERT_EQ(os.commands.size(), 2);
    EXPECT_EQ(os.commands[0].first(), "systemd-run");
    EXPECT_EQ(os.commands[0].last(), "10.85.159.1:80");
    EXPECT_EQ(os.commands[1],
              (QStringList{"systemctl", "stop", "htsys-portproxy-192.168.1.100-8080.socket",
                           "htsys-portproxy-192.168.1.100-8080.service"}));
    os.commands.clear();
    dialogs->acceptMessages();
    screen.Edit29->setText("70000");
    screen.BitBtn96Click();
    EXPECT_TRUE(os.commands.isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST_F(MaintenanceTest, TheHostsTabLoadsMergesAndSavesTheFileTheSettingsName)
{
    home->write("hosts", "127.0.0.1 localhost\n");
    home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8()
                                  + "\n[maker]\nweb=http://www.maker.example\nip=10.1.2.3\n");
    Tfrm_route screen;
    EXPECT_EQ(screen.Edit1->text(), home->file("hosts"));
    EXPECT_FALSE(screen.BitBtn3->isEnabled());
    screen.FormShow();
    EXPECT_TRUE(screen.BitBtn3->isEnabled());
    EXPECT_EQ(screen.Memo1->toPlainText(), "127.0.0.1 localhost\n");
    screen.BitBtn2Click();
    screen.BitBtn2Click(); // twice: each line once
    screen.BitBtn3Click();
    EXPECT_EQ(home->read("hosts"),
              "127.0.0.1 localhost\n10.1.2.3 www.maker.example\n10.1.2.3 maker.example\n");
    EXPECT_EQ(home->read("hosts.bak"), "127.0.0.1 localhost\n");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// A hosts file is read and saved in its own encoding: a comment in GBK, as Chinese systems keep
// them, stays the bytes it was.
TEST_F(MaintenanceTest, TheHostsFileIsReadAndSavedInItsOwnEncoding)
{
    const QString text = QStringLiteral("# 本机医保平台域名，勿删\n127.0.0.1 localhost\n");
    const QString added = QStringLiteral("10.1.2.3 www.maker.example\n10.1.2.3 maker.example\n");
    struct Case
    {
        const char *name;
        gbk::FileEncoding encoding;
    } cases[] = {
        {"GBK", {false, false}},
        {"UTF-8", {true, false}},
        {"UTF-8 with a byte-order mark", {true, true}},
    };
    home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8()
                                  + "\n[maker]\nweb=http://www.maker.example\nip=10.1.2.3\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home->write("hosts", gbk::encodeFile(text, c.encoding));
        Tfrm_route screen;
        screen.FormShow();
        EXPECT_EQ(screen.Memo1->toPlainText(), text);
        screen.BitBtn2Click();
        screen.BitBtn3Click();
        EXPECT_EQ(home->read("hosts"), gbk::encodeFile(text + added, c.encoding));
        EXPECT_TRUE(dialogs->shown().isEmpty());
    }
    // What a GBK file cannot hold is not saved into it: the file stays as it was.
    home->write("hosts", gbk::encode(text));
    Tfrm_route screen;
    screen.FormShow();
    screen.Memo1->setPlainText(text + QStringLiteral("# 😀\n"));
    dialogs->acceptMessages();
    screen.BitBtn3Click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("GBK"))
        << dialogs->messages().first().toStdString();
    EXPECT_EQ(home->read("hosts"), gbk::encode(text));
}

// "2、添加Qvora域名" writes a line only for a real host name and the address the deployment
// gives it; otherwise it says what is missing and writes nothing.
TEST_F(MaintenanceTest, TheMakersNameIsMappedOnlyWithARealNameAndAKnownAddress)
{
    struct Case
    {
        const char *name;
        const char *maker; // the [maker] section
        const char *said;
    } cases[] = {
        {"an address, not a name (the default)", "", "不是域名"},
        {"an address as the web server", "web=http://10.1.2.3\nip=10.1.2.3\n", "不是域名"},
        {"a name without an address", "web=http://www.maker.example\n",
         "未设置Qvora服务器的IP地址"},
        {"a name with an address that is none", "web=http://www.maker.example\nip=10.1.2\n",
         "IP地址无效"},
    };
    home->write("hosts", "127.0.0.1 localhost\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8() + "\n[maker]\n"
                                      + QByteArray(c.maker));
        Tfrm_route screen;
        screen.FormShow();
        dialogs->clear();
        dialogs->acceptMessages();
        screen.BitBtn2Click();
        EXPECT_EQ(screen.Memo1->toPlainText(), "127.0.0.1 localhost\n");
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains(QString::fromUtf8(c.said)))
            << dialogs->messages().first().toStdString();
    }
}

// "从Qvora获取hosts" merges only lines in the form of an address and host names, never moves a
// name the file maps already, and says what it left out; a web page merges nothing.
TEST_F(MaintenanceTest, OnlyTheListsEntriesAreMergedAndWhatIsLeftOutIsSaid)
{
    sim::MakerServer maker;
    ASSERT_TRUE(maker.start());
    home->write("hosts", "127.0.0.1 localhost\n");
    home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8() + "\n[maker]\nweb="
                                  + QByteArray::fromStdString(maker.webUrl()) + "\n");
    struct Case
    {
        const char *name;
        std::string list; // UTF-8, served as GBK
        sim::MakerServer::FileFailure failure;
        const char *memo; // what the hosts text becomes
        QStringList said; // parts of the message; none: no message
    } cases[] = {
        {"a list with lines of other forms",
         "# 医保平台\r\n10.85.159.1 ybj.platform.example\r\n<html>\r\n\r\n"
         "10.85.159.2 mbs.platform.example bad_name\r\n10.6.6.6 localhost\r\n",
         sim::MakerServer::FileFailure::None,
         "127.0.0.1 localhost\n10.85.159.1 ybj.platform.example\n",
         {"添加1行", "以下2行不是“IP地址 域名”的格式", "第3行：<html>",
          "第5行：10.85.159.2 mbs.platform.example bad_name",
          "以下1行的域名在hosts中已对应其他地址", "第6行：10.6.6.6 localhost"}},
        {"a clean list",
         "10.85.159.1 ybj.platform.example\r\n",
         sim::MakerServer::FileFailure::None,
         "127.0.0.1 localhost\n10.85.159.1 ybj.platform.example\n",
         {}},
        {"a web page",
         "",
         sim::MakerServer::FileFailure::HtmlPage,
         "127.0.0.1 localhost\n",
         {"添加0行", "第1行：<!DOCTYPE html>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        maker.setFile("hosts", c.list);
        maker.failFile("hosts", c.failure);
        Tfrm_route screen;
        screen.FormShow();
        dialogs->clear();
        dialogs->acceptMessages();
        screen.BitBtn13Click();
        EXPECT_EQ(screen.Memo1->toPlainText(), QString::fromUtf8(c.memo));
        ASSERT_EQ(dialogs->messages().size(), c.said.isEmpty() ? 0 : 1);
        for (const QString &part : c.said)
            EXPECT_TRUE(dialogs->messages().first().contains(part))
                << part.toStdString() << "\n"
                << dialogs->messages().first().toStdString();
    }
    EXPECT_EQ(maker.requests().back().server, "web");
    EXPECT_EQ(maker.requests().back().path, "/upload/hosts");
}

// The maker's list may be as long as an answer's bound allows (16 MB, some 600,000 entries):
// each line is judged against the text as it stands in constant time, so the merge takes
// seconds (8,000 entries took 20.8 s when each line was compared with every other), and its
// result is the same: the order, what is left out, the file's comments and encoding.
TEST_F(MaintenanceTest, AListOfSixHundredThousandEntriesIsMergedWithinSeconds)
{
    sim::MakerServer maker;
    ASSERT_TRUE(maker.start());
    const QString file = QStringLiteral("# 本机医保平台域名，勿删\n127.0.0.1 localhost\n"
                                        "10.0.0.1 keep.example\n");
    home->write("hosts", gbk::encode(file));
    home->write("config.ini", "[route]\nhosts=" + home->file("hosts").toUtf8() + "\n[maker]\nweb="
                                  + QByteArray::fromStdString(maker.webUrl()) + "\n");
    const auto entry = [](int i) {
        return QStringLiteral("10.%1.%2.%3 h%4.ex")
            .arg((i >> 16) & 255)
            .arg((i >> 8) & 255)
            .arg(i & 255)
            .arg(i);
    };
    constexpr int Lines = 600000;
    std::string list = "10.9.9.9 keep.example\r\n"; // maps the file's name elsewhere
    QString merged = file;
    int added = 0, notEntries = 0, conflicting = 1;
    for (int i = 0; i < Lines; ++i) {
        QString line = entry(i);
        switch (i % 1000) {
        case 996:
            line = QStringLiteral("<html>");
            ++notEntries;
            break;
        case 997:
            line = QStringLiteral("# 注释");
            break;
        case 998: // an earlier name elsewhere
            line = QStringLiteral("10.255.255.255 h%1.ex").arg(i - 100);
            ++conflicting;
            break;
        case 999: // an earlier entry again
            line = entry(i - 500);
            break;
        default:
            merged += line + QLatin1Char('\n');
            ++added;
        }
        list += line.toStdString() + "\r\n";
    }
    ASSERT_LT(list.size(), 16u << 20);
    maker.setFile("hosts", list);
    Tfrm_route screen;
    screen.FormShow();
    dialogs->acceptMessages();
    // The screen's thread's time: what the operator waits for, however busy the machine.
    const auto cpuMs = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const qint64 start = cpuMs();
    screen.BitBtn13Click();
    EXPECT_LT(cpuMs() - start, 10000 * test::SanitizerFactor);
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    for (const QString &part :
         {QStringLiteral("添加%1行").arg(added),
          QStringLiteral("以下%1行不是“IP地址 域名”的格式").arg(notEntries),
          QStringLiteral("第998行：<html>"),
          QStringLiteral("以下%1行的域名在hosts中已对应其他地址").arg(conflicting),
          QStringLiteral("第1行：10.9.9.9 keep.example"),
          QStringLiteral("第1000行：10.255.255.255 h898.ex")})
        EXPECT_TRUE(said.contains(part)) << part.toStdString() << "\n" << said.toStdString();
    EXPECT_TRUE(screen.Memo1->toPlainText() == merged);
    screen.BitBtn3Click();
    EXPECT_TRUE(home->read("hosts") == gbk::encode(merged));
}

// ---- the request log viewer ---------------------------------------------------------------

TEST_F(MaintenanceTest, TheLogViewerListsADayShowsARecordAndExportsThePartsFormat)
{
    const QDate day(2026, 3, 10);
    writeSqliteLogRow("9001", "H1", "{\"in\":1}", "{\"out\":1}", QDateTime(day, QTime(8, 0, 0)));
    writeSqliteLogRow("1101", "H1", "{\"in\":2}", "{\"out\":2}", QDateTime(day, QTime(23, 59, 59)));
    writeSqliteLogRow("2201", "H1", "x", "y", QDateTime(day.addDays(1), QTime(0, 0, 0)));
    Tfrm_ybrz screen;
    EXPECT_EQ(screen.DateTimePicker1->date(), QDate::currentDate());
    screen.DateTimePicker1->setDate(day);
    screen.DateTimePicker2->setDate(day);
    screen.BitBtn1Click();
    ASSERT_EQ(screen.UniQuery1->recordCount(), 2);
    screen.UniQuery1->setRecNo(1);
    screen.DBGridEh1CellClick();
    EXPECT_EQ(screen.Memo1->toPlainText(), "{\"in\":1}");
    EXPECT_EQ(screen.Memo2->toPlainText(), "{\"out\":1}");

    const QString path = home->file("log.txt");
    dialogs->answer(path);
    screen.BitBtn3Click();
    const QStringList lines = QString::fromUtf8(home->read("log.txt")).split("\r\n");
    EXPECT_EQ(lines,
              (QStringList{"==========================1101  开始  2026-03-10 23:59:59============",
                           "入参：", "{\"in\":2}", "出参：", "{\"out\":2}",
                           "==========================1101  结束  ============",
                           "==========================9001  开始  2026-03-10 08:00:00============",
                           "入参：", "{\"in\":1}", "出参：", "{\"out\":1}",
                           "==========================9001  结束  ============", ""}));
}

// A day's records are read once and held as they are stored (not as a second copy of every
// text); the cells show the beginnings of the texts, the memos the whole.
TEST_F(MaintenanceTest, TheLogViewerHoldsADayOnceAtItsStoredSize)
{
    const QDate day(2026, 3, 10);
    const QByteArray request(300, 'i'), reply(2000, 'o');
    const auto pause = sqliteLogPause();
    setSqliteLogPause(std::chrono::milliseconds(0));
    for (int i = 0; i < 400; ++i)
        writeSqliteLogRow("9001", "H1", request, reply, QDateTime(day, QTime(8, 0).addSecs(i)));
    setSqliteLogPause(pause);
    Tfrm_ybrz screen;
    screen.DateTimePicker1->setDate(day);
    screen.DateTimePicker2->setDate(day);
    screen.BitBtn1Click();
    screen.UniQuery1->close();
    // Rows of 200 KB hold every block a closed result leaves for reuse, so that the list
    // measured takes memory of its own.
    db::Query holder(screen.UniQuery1->connection());
    holder.setStatement("with recursive seq(n) as (select 1 union all select n + 1 from seq"
                        " where n < 80) select zeroblob(200000) from seq",
                        {});
    ASSERT_TRUE(holder.open());
    malloc_trim(0);
    const size_t empty = mallinfo2().uordblks + mallinfo2().hblkhd;
    screen.BitBtn1Click();
    malloc_trim(0);
    const size_t shown = mallinfo2().uordblks + mallinfo2().hblkhd;
    ASSERT_EQ(screen.UniQuery1->recordCount(), 400);
    const double stored = request.size() + reply.size() + 40; // the texts, moment, codes
    EXPECT_LT(double(shown - empty) / 400, 1.25 * stored);
    const int replyColumn = screen.DBGridEh1->columnOfField("outstr");
    ASSERT_GE(replyColumn, 0);
    EXPECT_EQ(screen.DBGridEh1->cellText(0, replyColumn), QString(64, u'o') + QChar(0x2026));
    screen.DBGridEh1CellClick();
    EXPECT_EQ(screen.Memo2->toPlainText(), QString::fromLatin1(reply));
}

TEST_F(MaintenanceTest, TheMaintainersStatementRunsOnlyBehindTheExactCodeOneAtATime)
{
    writeSqliteLogRow("9001", "H1", "a", "b", QDateTime::currentDateTime());
    Tfrm_ybrz screen;
    screen.Memo2->setPlainText("update ybrz.ybrz set bz=7");
    dialogs->answer(QString(access::SqliteConsoleCode) + " "); // a trailing blank
    screen.BitBtn4Click();
    EXPECT_EQ(queryText("select ifnull(bz,'') from ybrz.ybrz"), "");
    EXPECT_EQ(dialogs->dialogs().size(), 1); // the input box only

    dialogs->clear();
    dialogs->answer(QString(access::SqliteConsoleCode)).acceptMessages();
    screen.BitBtn4Click();
    EXPECT_EQ(queryText("select bz from ybrz.ybrz"), "7");

    // Two statements: refused, and neither runs.
    dialogs->clear();
    dialogs->answer(QString(access::SqliteConsoleCode)).acceptMessages();
    screen.Memo2->setPlainText("update ybrz.ybrz set bz=8; delete from ybrz.ybrz");
    screen.BitBtn4Click();
    EXPECT_EQ(queryText("select bz from ybrz.ybrz"), "7");
    EXPECT_TRUE(dialogs->messages().last().contains("一条"));
    // A failure is shown.
    dialogs->clear();
    dialogs->answer(QString(access::SqliteConsoleCode)).acceptMessages();
    screen.Memo2->setPlainText("update ybrz.nothing set bz=1");
    screen.BitBtn4Click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("nothing"));

    // The statement runs on a session of its own: what it sets never reaches the module's
    // handle, which goes on logging for any reader of the file.
    for (const char *text : {"pragma query_only=1", "begin"}) {
        SCOPED_TRACE(text);
        dialogs->clear();
        dialogs->answer(QString(access::SqliteConsoleCode)).acceptMessages();
        screen.Memo2->setPlainText(text);
        screen.BitBtn4Click();
        const int rows = logRowsInFile();
        WriteSqliteLog("3505", "H1", "x", "y");
        EXPECT_EQ(logRowsInFile(), rows + 1);
    }
    EXPECT_EQ(queryText("pragma query_only"), "0");

    EXPECT_FALSE(holdsSeveralStatements("update t set a=';' ; "));
    EXPECT_FALSE(holdsSeveralStatements("select 1 -- ; drop table t"));
    EXPECT_TRUE(holdsSeveralStatements("select 1; select 2"));
}

TEST_F(MaintenanceTest, ClearingTheLogEmptiesItAndRestartsTheNumbering)
{
    writeSqliteLogRow("9001", "H1", "a", "b", QDateTime::currentDateTime());
    writeSqliteLogRow("9001", "H1", "a", "b", QDateTime::currentDateTime());
    Tfrm_ybrz screen;
    screen.BitBtn1Click();
    EXPECT_EQ(screen.UniQuery1->recordCount(), 2);
    screen.BitBtn2Click();
    EXPECT_TRUE(screen.UniQuery1->isEmpty());
    writeSqliteLogRow("9001", "H1", "a", "b", QDateTime::currentDateTime());
    EXPECT_EQ(queryText("select max(_id) from ybrz.ybrz"), "1");
}

// ---- the SQLite console -----------------------------------------------------------------

TEST_F(MaintenanceTest, TheSqliteConsoleRunsTheSelectionWhenThereIsOneElseTheWholeText)
{
    ASSERT_EQ(ExecSqliteShared("create table t(a integer, b text)"), 0);
    ASSERT_EQ(ExecSqliteShared("insert into t values(1,'x'),(2,'y')"), 0);
    Tfrm_SQLite screen;
    screen.BitBtn1Click();
    EXPECT_TRUE(screen.MemTableEh1->locate("name", "t"));

    // A statement alone: the affected rows on the message page.
    screen.Memo1->setPlainText("update t set b='z' where a=1");
    screen.BitBtn2Click();
    EXPECT_EQ(screen.Memo2->toPlainText(), "受影响行数：1");
    EXPECT_EQ(screen.PageControl1->currentIndex(), 1);

    // A SELECT and an UPDATE with only the UPDATE selected: the update runs (down the query
    // path: no affected-row line), the select does not.
    const QString text = "select * from t;\nupdate t set b='w' where a=2";
    screen.Memo1->setPlainText(text);
    QTextCursor cursor = screen.Memo1->textCursor();
    cursor.setPosition(int(text.indexOf("update")));
    cursor.setPosition(int(text.size()), QTextCursor::KeepAnchor);
    screen.Memo1->setTextCursor(cursor);
    EXPECT_EQ(screen.statementText(), "update t set b='w' where a=2");
    screen.BitBtn2Click();
    EXPECT_EQ(queryText("select b from t where a=2"), "w");
    EXPECT_EQ(screen.Memo2->toPlainText(), "受影响行数：1");

    // No selection: the whole text.
    screen.Memo1->setPlainText("select a, b from t order by a");
    screen.BitBtn2Click();
    EXPECT_EQ(screen.PageControl1->currentIndex(), 0);
    ASSERT_EQ(screen.DBGridEh2->query(), screen.StoreQuery);
    EXPECT_EQ(screen.StoreQuery->recordCount(), 2);

    // An empty editor does nothing.
    screen.Memo1->setPlainText("   ");
    screen.BitBtn2Click();
    EXPECT_EQ(screen.StoreQuery->recordCount(), 2);

    // "查询二" reads the host database.
    screen.Memo1->setPlainText("select work_no from tr_person");
    screen.BitBtn5Click();
    ASSERT_EQ(screen.DBGridEh2->query(), screen.UniQuery1);
    EXPECT_EQ(screen.UniQuery1->value(0).toString(), "001");
    EXPECT_TRUE(dialogs->shown().isEmpty());

    EXPECT_EQ(sqliteConsoleColumnWidth(QMetaType::Int, 0), 30);
    EXPECT_EQ(sqliteConsoleColumnWidth(QMetaType::QString, 151), 150);
    EXPECT_EQ(sqliteConsoleColumnWidth(QMetaType::QDate, 0), 80);
}

TEST_F(MaintenanceTest, TheSqliteConsoleRefusesATextOfSeveralStatementsWhole)
{
    ASSERT_EQ(ExecSqliteShared("create table t(a integer, b text)"), 0);
    Tfrm_SQLite screen;
    dialogs->acceptMessages();
    // The text, the rows of 1 and 2 it leaves, and the message list after it.
    struct Case
    {
        const char *text;
        const char *rows;
        const char *messages;
    } cases[] = {
        {"delete from t where a=1; delete from t where a=2; vacuum", "1,2", ""},
        {"select * from t; delete from t", "1,2", ""}, // the query path
        {"delete from t where a=1; -- and no more", "2", "受影响行数：1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ExecSqliteShared("delete from t"), 0);
        ASSERT_EQ(ExecSqliteShared("insert into t values(1,'x'),(2,'y')"), 0);
        screen.Memo2->clear();
        dialogs->clear();
        screen.Memo1->setPlainText(QString::fromUtf8(c.text));
        screen.BitBtn2Click();
        EXPECT_EQ(queryText("select group_concat(a) from (select a from t order by a)"), c.rows);
        EXPECT_EQ(screen.Memo2->toPlainText(), c.messages);
        // A refusal is said in a box; a statement run says its rows.
        const QStringList shown = dialogs->messages();
        EXPECT_EQ(shown.size(), *c.messages ? 0 : 1);
        if (!*c.messages && !shown.isEmpty()) {
            EXPECT_TRUE(shown.first().contains("一次只能执行一条语句"));
        }
    }
}

// SQLite applies most pragmas while it prepares them: a text refused for holding two statements
// prepares neither, so the console's session stays as it was.
TEST_F(MaintenanceTest, ARefusedTextChangesNothingOfTheStoreNotEvenItsPragmas)
{
    Tfrm_SQLite screen;
    dialogs->acceptMessages();
    // A pragma's value as the console's own session has it.
    const auto consoleValue = [&](const QString &pragma) {
        screen.Memo1->setPlainText("pragma " + pragma);
        screen.BitBtn2Click();
        return screen.StoreQuery->isEmpty() ? QString() : screen.StoreQuery->value(0).toString();
    };
    const auto logRows = [] {
        return queryText("select count(*) from ybrz").toInt();
    };
    const struct
    {
        const char *pragma;
        const char *set;
    } cases[] = {
        {"query_only", "1"},      {"foreign_keys", "1"}, {"ignore_check_constraints", "1"},
        {"writable_schema", "1"}, {"busy_timeout", "7"}, {"locking_mode", "exclusive"},
        {"cache_size", "7"},      {"synchronous", "0"},
    };
    for (const auto &c : cases) {
        for (const bool first : {false, true}) {
            const QString set = QString("pragma %1=%2").arg(c.pragma, c.set);
            const QString text = first ? set + ";\nselect 1" : "select 1; " + set;
            SCOPED_TRACE(text.toStdString());
            const QString before = consoleValue(c.pragma);
            dialogs->clear();
            screen.Memo1->setPlainText(text);
            screen.BitBtn2Click();
            // Refused for its second statement, or for the lock it would keep.
            ASSERT_EQ(dialogs->messages().size(), 1);
            EXPECT_TRUE(dialogs->messages().first().contains("未执行"));
            EXPECT_EQ(consoleValue(c.pragma), before);
            const int rows = logRows();
            WriteSqliteLog("3505", "H33010000001", "x", "y");
            EXPECT_EQ(logRows(), rows + 1);
        }
    }
    // One pragma alone is the maintainer's to run, on the console's session.
    screen.Memo1->setPlainText("pragma cache_size=7");
    screen.BitBtn2Click();
    EXPECT_EQ(consoleValue("cache_size"), "7");
}

namespace {

// The values of the first row a read gives on a connection.
QStringList firstRow(db::Connection *connection, const char *sql)
{
    db::Query q(connection);
    q.setSql(QString::fromUtf8(sql));
    EXPECT_TRUE(q.open()) << q.lastError().text.toStdString();
    QStringList values;
    for (int c = 0; c < q.fieldCount(); ++c)
        values << q.value(c).toString();
    return values;
}

// The session values every statement of the module is written for.
QStringList sessionValues(db::Connection *connection)
{
    return firstRow(connection, "select @@character_set_client, @@character_set_connection, "
                                "@@character_set_results, @@collation_connection, @@sql_mode");
}

} // namespace

TEST_F(MaintenanceTest, AfterTheConsolesStatementTheHostSessionIsAsTheModuleSetItUp)
{
    db::Query query(ctx().MainConnection);
    ASSERT_EQ(db::SignInStore(query).add({1, 1, "002", "S002", "M1", "R1", "2025-03-01 08:00:00"}),
              0);
    const QStringList pinned = sessionValues(ctx().MainConnection);
    ASSERT_EQ(pinned.value(0), "utf8mb4");
    // The header lines of a dump, and a switch after a comment line.
    const char *statements[] = {
        "/*!40101 SET NAMES gbk */",
        "/*!40101 SET NAMES gbk */;",
        "-- the dump's header\nSET NAMES gbk",
        "/* a note */ set character_set_client = gbk",
        "/*!40101 SET collation_connection = gbk_chinese_ci */",
        "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_BACKSLASH_ESCAPES' */",
        "-- and on\n/*!40101 SET SQL_MODE='ANSI_QUOTES' */",
        "prepare s from 'set names gbk'",
    };
    Tfrm_SQLite screen;
    for (const char *statement : statements) {
        SCOPED_TRACE(statement);
        screen.Memo1->setPlainText(QString::fromUtf8(statement));
        screen.BitBtn5Click();
        EXPECT_EQ(sessionValues(ctx().MainConnection), pinned);
        // The operator's text stays one value: it finds no other operator's sign-in.
        db::OpenSignIn open;
        ASSERT_EQ(db::SignInStore(query).findOpen("丁' or 1=1 -- ", open), 0);
        EXPECT_TRUE(open.signNo.isEmpty()) << open.signNo.toStdString();
        ASSERT_EQ(db::SignInStore(query).findOpen("002", open), 0);
        EXPECT_EQ(open.signNo, "S002");
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

namespace {

// What the module's session is set up with, as its statements find it.
QStringList moduleSessionState()
{
    return firstRow(ctx().MainConnection,
                    "select @@session.time_zone, @@session.autocommit, @@session.sql_select_limit, "
                    "@@session.tx_read_only, @@session.max_statement_time, "
                    "@@session.foreign_key_checks, database()");
}

} // namespace

TEST_F(MaintenanceTest, WhatTheConsolesHostStatementsLeaveNeverReachesTheModulesStatements)
{
    ASSERT_TRUE(database->run("create table console_probe(n int) engine=InnoDB;"
                              "create table console_rows(n int) engine=InnoDB;"
                              "insert into console_rows values(1),(2),(3);"));
    const QStringList setUp = moduleSessionState();
    const char *statements[] = {
        "/*!40103 SET TIME_ZONE='+00:00' */",
        "SET autocommit=0",
        "create temporary table console_probe(n int)", // named like a table of the host's
        "SET sql_select_limit=1",
        "SET SESSION TRANSACTION READ ONLY",
        "SET max_statement_time=30",
        "SET FOREIGN_KEY_CHECKS=0",
        "USE information_schema",
    };
    int written = 0;
    for (const char *statement : statements) {
        SCOPED_TRACE(statement);
        {
            Tfrm_SQLite screen;
            screen.Memo1->setPlainText(QString::fromUtf8(statement));
            screen.BitBtn5Click();
            // The module's read and write on its own connection, in the session it set up.
            EXPECT_EQ(moduleSessionState(), setUp);
            db::Query read(ctx().MainConnection);
            EXPECT_EQ(Idb::instance().Open(read, "select n from console_rows"), 0);
            EXPECT_EQ(read.recordCount(), 3);
            db::Query write(ctx().MainConnection);
            ++written;
            EXPECT_EQ(Idb::instance().Exec(write, "insert into console_probe(n) values(:n)",
                                           {{":n", written}}),
                      0);
            // Written for good: another session finds the row.
            EXPECT_EQ(database->scalar(
                          QString("select count(*) from console_probe where n=%1").arg(written)),
                      "1");
            EXPECT_TRUE(dialogs->shown().isEmpty());
        }
        // Each statement meets the module's session as it was set up.
        ctx().MainConnection->close();
    }
}

// The console's host statements share one session of the screen's own, as in any SQL client:
// a rollback undoes what its transaction did, whether it was started or autocommit was turned
// off, and the module's statements meanwhile read and write on their own sessions. The screen's
// close ends the session, rolling back what is still open, and says so.
TEST_F(MaintenanceTest, TheConsolesHostStatementsShareOneSessionThatEndsWithTheScreen)
{
    ASSERT_TRUE(database->run("create table console_probe(n int primary key) engine=InnoDB;"
                              "insert into console_probe values(1);"
                              "create table console_module(n int) engine=InnoDB;"));
    const auto rows = [&] {
        return database->scalar("select ifnull(group_concat(n order by n),'') from console_probe");
    };
    auto screen = std::make_unique<Tfrm_SQLite>();
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    const auto run = [&](const char *statement) {
        screen->Memo1->setPlainText(QString::fromUtf8(statement));
        screen->BitBtn5Click();
    };
    int written = 0;
    const auto moduleReadsAndWrites = [&] {
        db::Query read(ctx().MainConnection);
        EXPECT_EQ(Idb::instance().Open(read, "select n from console_probe"), 0);
        db::Query write(ctx().MainConnection);
        EXPECT_EQ(Idb::instance().Exec(write, "insert into console_module(n) values(:n)",
                                       {{":n", ++written}}),
                  0);
        EXPECT_EQ(database->scalar("select count(*) from console_module"),
                  QString::number(written));
    };
    // A failure is shown by the database object, as for every host statement.
    dialogs->acceptMessages();
    run("update no_such_table set n=1");
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().caption, "错误");
    dialogs->clear();

    const struct
    {
        const char *name;
        std::vector<const char *> statements;
        const char *rows;
    } sequences[] = {
        {"a transaction rolled back",
         {"start transaction", "update console_probe set n=2 where n=1", "rollback"},
         "1"},
        {"autocommit off, rolled back",
         {"set autocommit=0", "delete from console_probe", "rollback", "set autocommit=1"},
         "1"},
        {"a transaction committed",
         {"start transaction", "insert into console_probe values(5)", "commit"},
         "1,5"},
    };
    for (const auto &sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        for (const char *statement : sequence.statements)
            run(statement);
        EXPECT_EQ(rows(), sequence.rows);
        moduleReadsAndWrites();
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());

    // A session the server dropped took what it held with it: the statement typed next is not
    // run on a new session, where a commit would report the lost work saved, and a delete
    // would commit at once although autocommit was turned off.
    const auto dropSession = [&] {
        run("select connection_id()");
        const QString id = screen->UniQuery1->value(0).toString();
        ASSERT_TRUE(database->run("kill " + id));
        for (int waited = 0;
             waited < 100
             && database->scalar("select count(*) from information_schema.processlist where id="
                                 + id)
                    != "0";
             ++waited)
            QThread::msleep(20);
    };
    const struct
    {
        const char *name;
        std::vector<const char *> before; // run before the session is dropped
        const char *then;                 // typed after
    } drops[] = {
        {"inside a transaction", {"set autocommit=0", "delete from console_probe"}, "commit"},
        {"with autocommit off", {"set autocommit=0"}, "delete from console_probe"},
    };
    for (const auto &drop : drops) {
        SCOPED_TRACE(drop.name);
        for (const char *statement : drop.before)
            run(statement);
        dropSession();
        const QString affected = screen->Memo2->toPlainText();
        run(drop.then);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains("本次语句未执行"));
        EXPECT_EQ(screen->Memo2->toPlainText(), affected);
        EXPECT_EQ(rows(), "1,5");
        dialogs->clear();
    }

    // Open when the screen closes: rolled back, and said.
    run("start transaction");
    run("update console_probe set n=9 where n=1");
    run("select n from console_probe order by n");
    EXPECT_EQ(screen->UniQuery1->recordCount(), 2);
    EXPECT_EQ(rows(), "1,5") << "not committed";
    moduleReadsAndWrites();
    EXPECT_TRUE(dialogs->shown().isEmpty());
    screen->close();
    EXPECT_EQ(dialogs->messages(), QStringList{"“查询二”中未提交的事务已回滚。"});
    EXPECT_EQ(rows(), "1,5");
    // A read's rows stay shown after its session ended.
    EXPECT_EQ(screen->UniQuery1->recordCount(), 2);
    moduleReadsAndWrites();
    // Nothing open, nothing said.
    dialogs->clear();
    screen = std::make_unique<Tfrm_SQLite>();
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    run("select 1");
    screen->close();
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

namespace {

// A console screen kept after it closes, and what its "查询二" leaves on the host database.
class HostConsole
{
public:
    explicit HostConsole(test::TestDatabase &database)
        : database(database)
    {
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The statement as UTF-8, NULs in it included.
    void run(std::string_view statement)
    {
        screen->Memo1->setPlainText(
            QString::fromUtf8(QByteArrayView(statement.data(), qsizetype(statement.size()))));
        screen->BitBtn5Click();
    }
    // The server's id of the screen's session.
    QString sessionId()
    {
        run("select connection_id()");
        return screen->UniQuery1->value(0).toString();
    }
    // Runs a statement that takes about two seconds while the screen's session is killed.
    void runKilled(const char *statement)
    {
        const QString id = sessionId();
        test::DelayedKill kill(database.connectionString(), id, 500);
        run(statement);
    }
    std::unique_ptr<Tfrm_SQLite> screen = std::make_unique<Tfrm_SQLite>();

private:
    test::TestDatabase &database;
};

} // namespace

// The console's session is never replaced unseen: whatever statement the server ends it under,
// read or write, the screen says at once that the session and what it held have ended, and the
// next statement runs on a new session only after that was said.
TEST_F(MaintenanceTest, TheConsolesHostSessionThatTheServerEndsIsSaidAtOnce)
{
    ASSERT_TRUE(database->run("create table console_probe(n int primary key) engine=InnoDB;"
                              "insert into console_probe values(1),(2);"));
    const auto rows = [&] {
        return database->scalar("select ifnull(group_concat(n order by n),'') from console_probe");
    };
    dialogs->acceptMessages();
    const struct
    {
        const char *name;
        const char *cut; // the statement the session is killed under
    } cases[] = {
        {"a read", "select sleep(2)"},
        {"a write", "update console_probe set n=n+sleep(2)*0 where n=2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HostConsole console(*database);
        console.run("set autocommit=0");
        console.run("delete from console_probe where n=1");
        EXPECT_EQ(console.screen->Memo2->toPlainText().split('\n').last(), "受影响行数：1");
        const QString before = console.screen->Memo2->toPlainText();
        console.runKilled(c.cut);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains("在本次语句执行中被数据库结束"))
            << dialogs->messages().first().toStdString();
        EXPECT_EQ(console.screen->Memo2->toPlainText(), before);
        // The delete went with its session: a commit typed now commits nothing of it.
        dialogs->clear();
        console.run("commit");
        EXPECT_EQ(rows(), "1,2");
        EXPECT_TRUE(dialogs->shown().isEmpty());
        console.screen->close();
        EXPECT_TRUE(dialogs->shown().isEmpty());
    }

    // A transaction whose session the server ended before the screen closed was not rolled
    // back by the screen: it ended with its session, and the screen says so.
    HostConsole console(*database);
    console.run("start transaction");
    console.run("delete from console_probe where n=1");
    const QString id = console.sessionId();
    ASSERT_TRUE(database->run("kill " + id));
    for (int waited = 0;
         waited < 100
         && database->scalar("select count(*) from information_schema.processlist where id=" + id)
                != "0";
         ++waited)
        QThread::msleep(20);
    console.screen->close();
    EXPECT_EQ(dialogs->messages(),
              QStringList{"“查询二”中未提交的事务未能回滚，已随会话结束，由数据库撤销。"});
    EXPECT_EQ(rows(), "1,2");
}

// A statement whose lock would outlast it is refused before it is sent: the module's statements
// on the same thread would wait on it (LOCK TABLES for a day), with no way left to type UNLOCK.
// A procedure found to have taken one ends the session. Either way the module's read of the
// table returns at once.
TEST_F(MaintenanceTest, ALockTheModuleWouldWaitOnIsNeverLeftInTheConsolesSession)
{
    ASSERT_TRUE(database->run(
        "create table console_locked(n int) engine=InnoDB;"
        "insert into console_locked values(1);\n"
        "delimiter //\n"
        "create procedure console_ftwrl() begin flush tables with read lock; end//\n"
        "create procedure console_lock() begin prepare s from 'lock tables console_locked write';"
        " execute s; end//\n"
        "create procedure console_named() begin do get_lock('htsys.Dict_BingLi_Mu', 0); end//\n"
        "create procedure console_xa() begin xa start 'console'; end//\n"
        "create procedure console_rows() begin select n from console_locked; end//\n"
        // The counts the watch compares, set back to where they were.
        "create procedure console_ftwrl_reset() begin flush tables with read lock;"
        " flush status; end//\n"
        "create procedure console_backup() begin prepare s from 'backup lock console_locked';"
        " execute s; end//\n"));
    // A module statement that waits on a lock fails within seconds instead of hanging the test.
    db::Query module(ctx().MainConnection);
    ASSERT_EQ(Idb::instance().Exec(module, "set session lock_wait_timeout=3"), 0);
    const auto moduleReadsAtOnce = [&] {
        QElapsedTimer timer;
        timer.start();
        db::Query read(ctx().MainConnection);
        EXPECT_EQ(Idb::instance().Open(read, "select n from console_locked"), 0);
        db::Query write(ctx().MainConnection);
        EXPECT_EQ(Idb::instance().Exec(write, "update console_locked set n=n"), 0);
        // A backup lock holds back only a change of the table's definition.
        db::Query ddl(ctx().MainConnection);
        EXPECT_EQ(Idb::instance().Exec(ddl, "alter table console_locked comment='m'"), 0);
        // Well under the 3 s a statement waiting on a lock would take, on a busy machine too.
        EXPECT_LT(timer.elapsed(), 2500);
        EXPECT_EQ(database->scalar("select is_used_lock('htsys.Dict_BingLi_Mu') is null"), "1");
    };
    dialogs->acceptMessages();
    const char *const refused = "本次语句未执行"; // before it was sent
    const char *const ended = "会话已结束";       // a procedure's lock found after its call
    const struct
    {
        std::string_view statement;
        const char *said;
    } cases[] = {
        {"lock tables console_locked write", refused},
        {"LOCK TABLE console_locked READ", refused},
        {"/*!40000 lock tables console_locked write */", refused},
        {"-- a note\nLock Tables console_locked Write", refused},
        {"flush tables with read lock", refused},
        {"flush tables console_locked with read lock", refused},
        {"flush tables console_locked for export", refused},
        {"backup stage start", refused},
        {"xa start 'console'", refused},
        {"select get_lock('htsys.Dict_BingLi_Mu', 0)", refused},
        {"SELECT GET_LOCK /* c */ ('htsys.Dict_BingLi_Mu', 0)", refused},
        {"prepare s from 'lock tables console_locked write'", refused},
        {"prepare s from 'flush tables ' 'with read lock'", refused},
        {"prepare s from 'select get_lock(\\'htsys.Dict_BingLi_Mu\\', 0)'", refused},
        {"execute immediate 'flush tables with read lock'", refused},
        {"prepare s from @text", refused},
        {"execute immediate concat('lock tables ', 'console_locked write')", refused},
        // The server reads on past a NUL in a comment.
        {"/*\0*/lock tables console_locked write"sv, refused},
        {"call console_ftwrl()", ended},
        {"call console_lock()", ended},
        {"call console_named()", ended},
        {"call console_xa()", ended},
        {"execute immediate 'call console_ftwrl()'", ended},
        // The statement behind SET STATEMENT ... FOR is judged as its own.
        {"set statement max_statement_time=100 for flush tables with read lock", refused},
        {"set statement max_statement_time=100 for lock tables console_locked write", refused},
        {"set statement max_statement_time=100 for xa start 'console'", refused},
        // A compound statement is watched as a call is.
        {"begin not atomic flush tables with read lock; end", ended},
        {"if 1=1 then flush tables with read lock; end if", ended},
        {"begin not atomic prepare s from 'lock tables console_locked write'; execute s; end",
         ended},
        // A reset of the counts is a lock taken; a backup lock is counted.
        {"call console_ftwrl_reset()", ended},
        {"call console_backup()", ended},
        // An explained derived table is filled, its named lock taken.
        {"describe select * from (select get_lock('htsys.Dict_BingLi_Mu', 0) g) d", ended},
        // An event's schedule is run as the event is made.
        {"create event console_event on schedule at now() + interval "
         "get_lock('htsys.Dict_BingLi_Mu', 0) day do select 1",
         refused},
    };
    HostConsole console(*database);
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.statement));
        const QString id = console.sessionId();
        dialogs->clear();
        console.run(c.statement);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains(c.said))
            << dialogs->messages().first().toStdString();
        moduleReadsAtOnce();
        // Refused before anything was sent: the session is the one it was.
        if (c.said == refused) {
            EXPECT_EQ(console.sessionId(), id);
        }
    }
    // Other statements run as in any SQL client, procedures included; a stored program whose
    // body names a lock is made (its call is watched), and a select naming one explained.
    dialogs->clear();
    const QString last = console.sessionId();
    console.run("create procedure console_later() begin do get_lock('htsys.Dict_BingLi_Mu', 0);"
                " flush tables with read lock; end");
    console.run("create definer=htsys@127.0.0.1 procedure console_host() begin do "
                "get_lock('htsys.Dict_BingLi_Mu', 0); end");
    console.run(
        "create definer=htsys@localhost.localdomain event console_later on schedule "
        "every 1 day starts now() + interval 1 day do do get_lock('htsys.Dict_BingLi_Mu', 0)");
    console.run("explain select get_lock('htsys.Dict_BingLi_Mu', 0)");
    moduleReadsAtOnce();
    console.run("call console_rows()");
    console.run("flush tables");
    console.run("start transaction");
    console.run("select n from console_locked for update");
    EXPECT_EQ(console.screen->UniQuery1->recordCount(), 1);
    console.run("rollback");
    EXPECT_EQ(console.sessionId(), last);
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// "查询一" runs on a handle of the screen's own: whatever it runs, refuses or fails to prepare
// leaves the module's handle as it was (its pragmas, attachments, transaction) and takes none of
// the module's rows. What the module writes meanwhile is in the file for any other reader.
TEST_F(MaintenanceTest, WhatTheStoreConsoleRunsRefusesOrFailsLeavesTheModulesHandleAsItWas)
{
    const auto moduleState = [] {
        return QStringList{queryText("pragma query_only"), queryText("pragma foreign_keys"),
                           queryText("pragma locking_mode"), queryText("pragma cache_size"),
                           queryText("select group_concat(name) from pragma_database_list")};
    };
    const auto moduleLogsAndAnyReaderSeesIt = [] {
        const int before = logRowsInFile();
        WriteSqliteLog("3505", "H33010000001", "x", "y");
        EXPECT_EQ(logRowsInFile(), before + 1);
    };
    const QStringList setUp = moduleState();
    dialogs->acceptMessages();
    auto screen = std::make_unique<Tfrm_SQLite>();
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    const auto run = [&](const QString &text) {
        screen->Memo1->setPlainText(text);
        screen->BitBtn2Click();
    };
    const struct
    {
        QString text;
        const char *said; // in the one box shown
    } refused[] = {
        {"pragma query_only=1\nselect 1", "PRAGMA"},
        {"pragma foreign_keys=1 x", "PRAGMA"},
        {QString("pragma query_only=1") + QChar(0) + "; select 1", "空字符"},
        {"begin", "BEGIN"},
        {"/* a note */ BEGIN IMMEDIATE TRANSACTION", "BEGIN"},
        {"savepoint a", "SAVEPOINT"},
        {"pragma main.locking_mode = 'EXCLUSIVE'", "locking_mode"},
        {"explain pragma locking_mode=exclusive", "locking_mode"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.text.toStdString());
        dialogs->clear();
        run(c.text);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains(c.said))
            << dialogs->messages().first().toStdString();
        EXPECT_EQ(moduleState(), setUp);
        moduleLogsAndAnyReaderSeesIt();
    }

    // A transaction typed there takes none of the module's rows: not rolled back with it, and
    // not left uncommitted when the screen closes after it.
    dialogs->clear();
    run("begin");
    moduleLogsAndAnyReaderSeesIt();
    run("rollback");
    moduleLogsAndAnyReaderSeesIt();
    run("begin");
    screen->close();
    moduleLogsAndAnyReaderSeesIt();

    // What runs there stays on the screen's own handle.
    screen = std::make_unique<Tfrm_SQLite>();
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    dialogs->clear();
    for (const char *text :
         {"pragma cache_size=7", "pragma query_only=1", "pragma foreign_keys=1", "detach ybrz"})
        run(text);
    EXPECT_TRUE(dialogs->shown().isEmpty());
    run("pragma cache_size");
    EXPECT_EQ(screen->StoreQuery->value(0).toString(), "7");
    EXPECT_EQ(moduleState(), setUp);
    moduleLogsAndAnyReaderSeesIt();
    // The same files, attached as the module attaches them.
    screen = std::make_unique<Tfrm_SQLite>();
    run("select count(*) from ybrz");
    EXPECT_EQ(screen->StoreQuery->value(0).toInt(), logRowsInFile());
}

// ---- the temporary test environment --------------------------------------------------------

TEST_F(MaintenanceTest, TheTestEnvironmentSignsInAtTheTestPlatformAndSwitchingBackRestoresAll)
{
    sim::PlatformSimulator testSim;
    testSim.setInstitution(InstitutionCode);
    testSim.setCredentials(InstitutionCode, "test-secret");
    ASSERT_GT(testSim.start(), 0);
    home->write("config.ini", "[ZHYB]\ntest_url_city=" + QByteArray(testSim.baseUrl().c_str())
                                  + "\nsecret_temp=test-secret\n");
    // The operator's open sign-in at the organisation's platform.
    const QString productionSign = "PROD-SIGN-1";
    ASSERT_TRUE(database->run("insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
                              " values(1,1,1,'001','PROD-SIGN-1',0,1,now())"));
    ModuleContext &c = ctx();
    c.InsuredPerson.insutype = "310";

    Tfrm_settled dialog;
    dialog.FormShow();
    ASSERT_EQ(dialog.ComboBox1->currentIndex(), 1); // the pooling area "330100": the city
    EXPECT_EQ(dialog.Edit1->text(), InstitutionCode);
    EXPECT_EQ(dialog.Edit2->text(), "test-secret");
    const QString url = c.PlatformUrl, key = c.PlatformAppKey, keyJson = c.PlatformKeyJson,
                  secret = c.TestPlatformSecret, signNo = c.SignInNo;
    const QDateTime signTime = c.SignInTime;
    sim.clearRequests();

    dialogs->acceptMessages();
    dialog.BitBtn1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(inTestEnvironment());
    EXPECT_EQ(c.PlatformUrl, QString::fromStdString(testSim.baseUrl()));
    EXPECT_EQ(c.PlatformKeyJson,
              QString("{\"key\":\"%1\",\"secret\":\"test-secret\"}").arg(InstitutionCode));
    EXPECT_EQ(testSim.requests("9001").size(), 1u);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_FALSE(c.SignInNo.isEmpty());
    EXPECT_NE(c.SignInNo, productionSign);
    EXPECT_EQ(testSim.signInState(c.SignInNo.toStdString()),
              sim::PlatformSimulator::SignInState::Open);
    EXPECT_EQ(c.InsuredPerson.insutype, "310");
    EXPECT_EQ(
        database
            ->scalar(QString("select zzbz from yb_qdjl_new where ywzq='%1'").arg(productionSign))
            .toInt(),
        1);
    const QString testSign = c.SignInNo;

    // Back: every value as it was, the production sign-in open again, the test one closed.
    Tfrm_settled back;
    back.FormShow();
    EXPECT_TRUE(back.BitBtn3->isVisibleTo(&back));
    back.BitBtn3Click();
    EXPECT_FALSE(inTestEnvironment());
    EXPECT_EQ(c.PlatformUrl, url);
    EXPECT_EQ(c.PlatformAppKey, key);
    EXPECT_EQ(c.PlatformKeyJson, keyJson);
    EXPECT_EQ(c.TestPlatformSecret, secret);
    EXPECT_EQ(c.SignInNo, signNo);
    EXPECT_EQ(c.SignInTime, signTime);
    EXPECT_EQ(
        database
            ->scalar(QString("select zzbz from yb_qdjl_new where ywzq='%1'").arg(productionSign))
            .toInt(),
        0);
    EXPECT_EQ(
        database->scalar(QString("select zzbz from yb_qdjl_new where ywzq='%1'").arg(testSign))
            .toInt(),
        1);
    testSim.stop();
}
