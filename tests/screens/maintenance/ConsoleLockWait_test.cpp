// "查询二" waits on another session's lock no longer than the module's own sessions do: the
// server's bound ends an ordinary wait, and the console's watch ends one whose bound the typed
// text raised. Either way the statement returns with one box saying that another session holds
// what it needed and that it was given up, and the console's session goes on. The test lowers
// the server's bound and holds the global read lock, so it runs alone (tests/CMakeLists.txt).
#include "maintenance/SqliteConsole.h"

#include "LockWaitWatch.h"
#include "Query.h"
#include "support/DelayedKill.h"
#include "support/ModuleFixture.h"
#include "support/OwnServer.h"
#include "support/ServerGlobals.h"
#include "support/TcpRelay.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace htsys;

namespace {

class ConsoleLockWaitTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run("create table waited(n int primary key) engine=InnoDB;"
                                  "insert into waited values(1);"
                                  "create table beside(n int) engine=InnoDB;\n"
                                  "delimiter //\n"
                                  "create procedure beside_then_waited() begin insert into "
                                  "beside values(1); update waited set n=n+1; end//\n"));
        globals.emplace(*database,
                        QStringList{"innodb_lock_wait_timeout", "lock_wait_timeout", "time_zone"});
        ASSERT_TRUE(database->run("set global innodb_lock_wait_timeout=2"));
        freshScreen();
        dialogs->acceptMessages();
    }
    void TearDown() override
    {
        screen.reset();
        globals.reset();
        for (const QString &user : users)
            database->run("drop user if exists '" + user + "'@'%'");
        database->run("drop role if exists htsys_console_role");
        relay.reset();
        ModuleTest::TearDown();
    }
    // A console of its own, whose first statement opens a session pinned as the module's are.
    void freshScreen()
    {
        screen = std::make_unique<Tfrm_SQLite>();
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The module, and so the console, works as a user of the test's database with the options
    // and grants given (%1 in them is the user), dropped after the test. Its sessions reach the
    // server through a relay that treats them by the rule.
    void workAs(const QString &user, const QString &options, const QString &grants,
                test::TcpRelay::Rule rule = {})
    {
        screen.reset();
        users << user;
        ASSERT_TRUE(database->run(
            QString("drop user if exists '%1'@'%';"
                    "create user '%1'@'%' identified by 'htsys' %2;"
                    "grant all on `%3`.* to '%1'@'%';")
                .arg(user, options, database->name())
            + (grants.isEmpty() ? QString() : QString(grants).replace("%1", user) + ";")
            // The hourly counts start anew for a user made anew.
            + "flush user_resources;"));
        relay = std::make_unique<test::TcpRelay>(test::testServer().port, std::move(rule));
        ASSERT_TRUE(relay->ok());
        QString connection = relay->through(database->connectionString());
        connection.replace("User ID=htsys;", "User ID=" + user + ";");
        delete ctx().MainConnection;
        ctx().MainConnection = new db::Connection(connection);
        freshScreen();
    }
    // The relay's connections that the watch made: its sessions set their zone as they open.
    QList<int> watchSessions() const
    {
        QList<int> found;
        for (int i = 0; i < relay->made(); ++i)
            if (relay->sent(i).contains("time_zone='SYSTEM'"))
                found << i;
        return found;
    }
    // The statements sent by the watch's sessions that hold the text.
    int sentByWatch(const QByteArray &text) const
    {
        int times = 0;
        for (int i : watchSessions())
            times += relay->timesSent(i, text);
        return times;
    }
    void run(const QString &statement)
    {
        screen->Memo1->setPlainText(statement);
        screen->BitBtn5Click();
    }
    QString consoleSession()
    {
        run("select connection_id()");
        return screen->UniQuery1->value(0).toString();
    }
    // Runs the typed statements while another session holds what `held` took, until it is
    // killed (after 20 s at the latest, or after `letGoMs`); how long the last of them took.
    qint64 runBehind(const QStringList &held, const QStringList &typed, int letGoMs = 0)
    {
        db::Connection other(database->connectionString());
        const QString id = test::holdOn(other, held);
        for (qsizetype i = 0; i + 1 < typed.size(); ++i)
            run(typed.at(i));
        dialogs->clear();
        QElapsedTimer waited;
        const test::DelayedKill killer(
            database->connectionString(), id, letGoMs > 0 ? letGoMs : 20000,
            letGoMs > 0 ? test::DelayedKill::Always : test::DelayedKill::UnlessDestroyedFirst);
        waited.start();
        run(typed.last());
        return waited.elapsed();
    }
    // Takes the named lock on the holder's session, waiting for a session of the previous case
    // that held it to be gone (the server ends a closed session in its own time); fails if it
    // cannot.
    static QString takeNamed(const QString &name)
    {
        return QString("begin not atomic if not get_lock('%1', 10) then signal sqlstate '45000' "
                       "set message_text='the named lock was not taken'; end if; end")
            .arg(name);
    }
    std::unique_ptr<Tfrm_SQLite> screen;
    std::optional<test::ServerGlobals> globals; // the server's, put back after the test
    QStringList users;                          // made by workAs
    std::unique_ptr<test::TcpRelay> relay;      // in front of workAs's sessions
};

// Whether the message is the watch's word that it has no session of its own, or lost it.
bool saysNoSession(const QString &said)
{
    return said.contains("无法为语句建立它自己的会话") && said.contains("SET STATEMENT")
           && said.contains("GET_LOCK") && said.contains("界面不能操作");
}

} // namespace

TEST_F(ConsoleLockWaitTest, ATypedStatementWaitsOnAnotherSessionsLockWithinTheBoundAndSaysSo)
{
    const QString unchanged = "select n=1 and (select count(*) from beside)=0 from waited";
    const QString columns = "select count(*)=1 from information_schema.columns where "
                            "table_schema=database() and table_name='waited'";
    const struct
    {
        const char *name;
        QStringList held;  // by another session
        QStringList typed; // in "查询二", the last of which waits
        QString unchanged; // 1 while nothing was changed
        bool runsOthers;   // the box says what ran before may stand
        bool raised;       // the typed text raised the wait: the watch ends it, not the server
    } cases[] = {
        {"the global read lock",
         {"flush tables with read lock"},
         {"update waited set n=n+1"},
         unchanged,
         false,
         false},
        {"a table lock",
         {"lock tables waited write"},
         {"select n from waited"},
         unchanged,
         false,
         false},
        {"a backup lock",
         {"backup lock waited"},
         {"alter table waited add extra int"},
         columns,
         false,
         false},
        {"a transaction's metadata lock",
         {"start transaction", "select n from waited"},
         {"alter table waited add extra int"},
         columns,
         false,
         false},
        // The bound raised by the typed text: the console's watch ends the wait.
        {"the bound raised for the statement",
         {"flush tables with read lock"},
         {"set statement lock_wait_timeout=3600 for update waited set n=n+1"},
         unchanged,
         false,
         true},
        {"the bound raised for the session",
         {"lock tables waited read"},
         {"set session lock_wait_timeout=3600", "update waited set n=n+1"},
         unchanged,
         false,
         true},
        {"the row-lock wait raised",
         {"start transaction", "update waited set n=n where n=1"},
         {"set statement innodb_lock_wait_timeout=3600 for update waited set n=n+1"},
         unchanged,
         false,
         true},
        {"the bound raised inside a compound statement",
         {"lock tables waited read"},
         {"begin not atomic set lock_wait_timeout=3600; update waited set n=n+1; end"},
         unchanged,
         true,
         true},
        {"a call whose later statement waits",
         {"lock tables waited read"},
         {"call beside_then_waited()"},
         "select n=1 and (select count(*) from beside)=1 from waited",
         true,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from beside"));
        freshScreen(); // each case starts from a session as pinned
        const QString session = consoleSession();
        const qint64 took = runBehind(c.held, c.typed);
        EXPECT_GE(took, 1500);
        // The pin's bound (2 s) ends an ordinary wait; the watch's end comes two seconds later.
        EXPECT_LT(took, c.raised ? 12000 : 3500);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains("另一个会话") && said.contains("锁住了本次语句要用的数据")
                    && said.contains("本次语句已放弃执行"))
            << said.toStdString();
        EXPECT_EQ(said.contains("本次语句没有修改任何数据"), !c.runsOthers) << said.toStdString();
        EXPECT_EQ(said.contains("可能已经生效"), c.runsOthers) << said.toStdString();
        EXPECT_FALSE(said.contains("数据执行错误")) << said.toStdString();
        EXPECT_EQ(database->scalar(c.unchanged), "1");
        // The session goes on: nothing else was said, and the next statement runs on it.
        dialogs->clear();
        EXPECT_EQ(consoleSession(), session);
        EXPECT_TRUE(dialogs->shown().isEmpty());
    }
}

// The watch ends only a wait on a lock that lasts past the bound: a statement that runs past the
// bound doing its work (here sleeping), and one that then waits briefly on a lock, are left to
// finish.
TEST_F(ConsoleLockWaitTest, AStatementPastTheBoundIsLeftAloneUnlessItWaitsTooLong)
{
    run("select sleep(4) as slept");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    ASSERT_EQ(screen->UniQuery1->recordCount(), 1);
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "0");

    // Past the bound (2 s) and the watch's second, it waits about half a second on the lock.
    consoleSession();
    db::Connection other(database->connectionString());
    const QString holder = test::holdOn(other, {"lock tables waited read"});
    {
        const test::DelayedKill release(database->connectionString(), holder, 4000);
        run("begin not atomic do sleep(3.5); update waited set n=n+1; end");
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(database->scalar("select n from waited"), "2");
}

// A row lock is waited on for the server's row-lock wait, as on the module's sessions, even
// where lock_wait_timeout is the shorter: only a longer wait than that is ended by the watch.
TEST_F(ConsoleLockWaitTest, ARowLockIsWaitedOnForTheServersRowLockWait)
{
    ASSERT_TRUE(database->run("set global innodb_lock_wait_timeout=6, global lock_wait_timeout=2"));
    const qint64 took = runBehind({"start transaction", "update waited set n=n where n=1"},
                                  {"update waited set n=n+1"});
    EXPECT_GE(took, 5500);
    EXPECT_LT(took, 15000);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
        << dialogs->messages().first().toStdString();
    EXPECT_EQ(database->scalar("select n from waited"), "1");
}

// A named lock no check reaches (taken in a function or a view) is waited on no longer than any
// other lock, whatever wait GET_LOCK was given, and said as any other.
TEST_F(ConsoleLockWaitTest, ANamedLockWaitOfAFunctionOrViewEndsAsAnyOther)
{
    ASSERT_TRUE(database->run("create function wait_named() returns int "
                              "return get_lock('htsys_console_wait', 3600);"
                              "create view waits_named as select get_lock('htsys_console_wait', "
                              "3600) g;"));
    for (const char *typed : {"select wait_named()", "select * from waits_named"}) {
        SCOPED_TRACE(typed);
        const qint64 took = runBehind({takeNamed("htsys_console_wait")}, {QString(typed)});
        EXPECT_LT(took, 12000);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains("锁住了本次语句要用的数据")
                    && said.contains("本次语句没有修改任何数据"))
            << said.toStdString();
    }
}

// A server that undoes a whole transaction when a row-lock wait ends (innodb_rollback_on_timeout):
// the box says the transaction's earlier changes are gone, not that nothing changed.
TEST_F(ConsoleLockWaitTest, AWaitThatEndedTheTransactionSaysItsChangesAreGone)
{
    test::OwnServer server("--innodb-rollback-on-timeout=ON --innodb-lock-wait-timeout=2");
    ASSERT_TRUE(server.ok());
    {
        db::Connection setup(server.connectionString("mysql"));
        const QString made
            = test::holdOn(setup, {"create database undone",
                                   "create table undone.t(n int primary key) engine=InnoDB",
                                   "insert into undone.t values(1),(2)"});
        ASSERT_FALSE(made.isEmpty());
    }
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(server.connectionString("undone"));
    screen = std::make_unique<Tfrm_SQLite>();
    run("start transaction");
    run("update t set n=10 where n=1");
    db::Connection other(server.connectionString("undone"));
    test::holdOn(other, {"start transaction", "update t set n=n where n=2"});
    dialogs->clear();
    run("update t set n=20 where n=2");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("事务") && said.contains("回滚")) << said.toStdString();
    EXPECT_FALSE(said.contains("没有修改任何数据")) << said.toStdString();
    other.close();
    dialogs->clear();
    run("commit");
    run("select group_concat(n order by n) from t");
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "1,2");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    screen.reset();
}

// A watch that cannot have a session of its own (a limit of the user's sessions) says so once,
// before the statement runs, naming the limit the server named, and which waits it then cannot
// end; such a wait lasts until the holder lets go, with nothing more said, and the watch tries
// the server again only after a pause that grows, not at every look.
TEST_F(ConsoleLockWaitTest, AWatchWithoutASessionOfItsOwnSaysSoOnceAndDoesNotHammer)
{
    for (const char *limit : {"max_user_connections", "max_connections_per_hour"}) {
        SCOPED_TRACE(limit);
        workAs("htsys_console_few", QString("with %1 1").arg(limit), "");
        // The box comes before the statement runs.
        QString besideWhenSaid;
        dialogs->whenShown([&](const test::RecordedDialog &) {
            besideWhenSaid = database->scalar("select count(*) from beside");
        });
        dialogs->clear();
        run("insert into beside values(5)");
        dialogs->whenShown({});
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        // The limit the server named, and no other.
        EXPECT_TRUE(saysNoSession(said) && said.contains(limit)) << said.toStdString();
        EXPECT_EQ(said.contains("max_user_connections"),
                  QLatin1String(limit) == QLatin1String("max_user_connections"))
            << said.toStdString();
        EXPECT_EQ(besideWhenSaid, "0");
        EXPECT_EQ(database->scalar("select count(*) from beside"), "1");
        dialogs->clear();
        run("select 2");
        EXPECT_TRUE(dialogs->shown().isEmpty());
        const qint64 took
            = runBehind({"lock tables waited read"},
                        {"set statement lock_wait_timeout=3600 for update waited set n=n+1"}, 4000);
        EXPECT_GE(took, 3500);
        EXPECT_TRUE(dialogs->shown().isEmpty());
        EXPECT_EQ(database->scalar("select n from waited"), "2");
        // The console's session, and a few tries of the watch's spread over the four seconds.
        EXPECT_LE(relay->made(), 1 + 4);
        ASSERT_TRUE(database->run("update waited set n=1; delete from beside"));
    }
}

// A user without PROCESS cannot see its own session while a routine of another account runs
// (the server lists it under the definer), nor read InnoDB's waits; one with PROCESS but neither
// SUPER nor CONNECTION ADMIN sees it but may not end it, and is asked once. Either is said once,
// before anything waits, and a named-lock wait in such a routine then lasts until the holder lets
// go. Privileges held through the user's default role count as the user's own.
TEST_F(ConsoleLockWaitTest, AWatchThatCannotSeeOrEndAnotherAccountsRoutineSaysSoOnce)
{
    ASSERT_TRUE(database->run("create function definer_waits() returns int "
                              "return get_lock('htsys_console_definer', 3600)"));
    const struct
    {
        const char *name;
        const char *grants;  // beyond the database's
        const char *why;     // the privilege named, or none said
        bool rowWaitsUnseen; // InnoDB's waits unreadable too
        int ends;            // the ends the watch sent
    } cases[] = {
        {"without PROCESS", "", "PROCESS", true, 0},
        {"PROCESS without CONNECTION ADMIN", "grant process on *.* to '%1'@'%'", "CONNECTION ADMIN",
         false, 1},
        {"both through the default role",
         "drop role if exists htsys_console_role; create role htsys_console_role;"
         "grant process, connection admin on *.* to htsys_console_role;"
         "grant htsys_console_role to '%1'@'%';"
         "set default role htsys_console_role for '%1'@'%'",
         nullptr, false, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        workAs("htsys_console_definer", "", c.grants);
        dialogs->clear();
        run("select 1");
        ASSERT_EQ(dialogs->messages().size(), c.why ? 1 : 0);
        if (c.why) {
            const QString said = dialogs->messages().first();
            EXPECT_TRUE(said.contains("SQL SECURITY DEFINER") && said.contains(c.why)
                        && said.contains("GET_LOCK"))
                << said.toStdString();
            EXPECT_EQ(said.contains("读不到行锁"), c.rowWaitsUnseen) << said.toStdString();
        }
        const qint64 took
            = runBehind({takeNamed("htsys_console_definer")}, {"select definer_waits()"}, 8000);
        if (c.why) {
            EXPECT_GE(took, 7500);
            EXPECT_TRUE(dialogs->shown().isEmpty());
        } else {
            EXPECT_LT(took, 7000);
            ASSERT_EQ(dialogs->messages().size(), 1);
            EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
                << dialogs->messages().first().toStdString();
        }
        EXPECT_EQ(sentByWatch("kill query"), c.ends);
    }
}

// A row lock's time-out on a server that keeps the transaction (no innodb_rollback_on_timeout)
// gives up the statement alone: the box says nothing changed, the transaction goes on, and its
// rollback undoes what it did before.
TEST_F(ConsoleLockWaitTest, ARowLockTimeOutKeepsTheTransactionItWasIn)
{
    ASSERT_TRUE(database->run("insert into waited values(2)"));
    consoleSession();
    run("start transaction");
    run("update waited set n=10 where n=1");
    db::Connection other(database->connectionString());
    test::holdOn(other, {"start transaction", "update waited set n=n where n=2"});
    dialogs->clear();
    run("update waited set n=20 where n=2");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("本次语句没有修改任何数据")) << said.toStdString();
    EXPECT_FALSE(said.contains("回滚")) << said.toStdString();
    dialogs->clear();
    run("select @@in_transaction, group_concat(n order by n) from waited");
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "1");
    EXPECT_EQ(screen->UniQuery1->value(1).toString(), "2,10");
    run("rollback");
    other.close();
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(database->scalar("select group_concat(n order by n) from waited"), "1,2");
}

// A server at max_connections refuses the watch's session to a user without SUPER or CONNECTION
// ADMIN (only those may take one more): said once, as the user's own limit is.
TEST_F(ConsoleLockWaitTest, AWatchRefusedByTheServersConnectionLimitSaysSo)
{
    test::OwnServer server("--max-connections=10"); // the least the server takes
    ASSERT_TRUE(server.ok());
    {
        db::Connection setup(server.connectionString("mysql"));
        ASSERT_FALSE(test::holdOn(setup, {"create database limited",
                                          "create user 'htsys_plain'@'%' identified by 'htsys'",
                                          "grant all on limited.* to 'htsys_plain'@'%'"})
                         .isEmpty());
    }
    // Nine sessions of others: the console's is the server's last.
    std::vector<std::unique_ptr<db::Connection>> others;
    for (int i = 0; i < 9; ++i) {
        others.push_back(std::make_unique<db::Connection>(server.connectionString("mysql")));
        ASSERT_FALSE(test::holdOn(*others.back(), {}).isEmpty());
    }
    QString plain = server.connectionString("limited");
    plain.replace("User ID=htsys;", "User ID=htsys_plain;");
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(plain);
    freshScreen();
    dialogs->clear();
    run("select 1");
    run("select 2");
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("max_connections"))
        << dialogs->messages().first().toStdString();
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "2");
    screen.reset();
}

// The watch keeps the session it opened with the console's first statement: typed statements
// cost no connection of their own.
TEST_F(ConsoleLockWaitTest, TypedStatementsShareTheWatchsOneSession)
{
    workAs("htsys_console_many", "", "grant process, connection admin on *.* to '%1'@'%'");
    for (int i = 0; i < 20; ++i)
        run(QString("select %1 + n from waited").arg(i));
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "20");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    // The console's own session, and one of the watch's.
    EXPECT_EQ(relay->made(), 2);
    EXPECT_EQ(watchSessions(), QList<int>{1});
}

// A server whose new connections hang (a name lookup, a device on the way that holds them)
// costs the screen's thread one connect time-out of the watch's, at its first statement, said
// once; not one a statement.
TEST_F(ConsoleLockWaitTest, AServerWhoseNewConnectionsHangCostsOneTimeOutAScreen)
{
    workAs("htsys_console_hung", "", "grant process, connection admin on *.* to '%1'@'%'",
           [](int index) {
               return index == 0 ? test::TcpRelay::Treat::Pass : test::TcpRelay::Treat::Hang;
           });
    QElapsedTimer took;
    took.start();
    for (int i = 0; i < 20; ++i)
        run(QString("select %1 + n from waited").arg(i));
    EXPECT_LT(took.elapsed(), db::LockWaitWatch::ConnectSeconds * 1000 + 2000);
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "20");
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(saysNoSession(dialogs->messages().first()))
        << dialogs->messages().first().toStdString();
}

// The watch's session killed, and killed again once it was had again, within one wait the typed
// text raised: each time it is opened again, and the wait still ends near its bound.
TEST_F(ConsoleLockWaitTest, AWatchsSessionKilledTwiceUnderAWaitIsHadAgain)
{
    workAs("htsys_console_killed", "", "grant process, connection admin on *.* to '%1'@'%'");
    const QString console = consoleSession();
    std::atomic<int> killed{0};
    std::thread killer([&] {
        db::Connection admin(database->connectionString());
        db::Query q(&admin);
        QString last;
        QElapsedTimer since;
        since.start();
        QThread::msleep(1300);
        while (killed < 2 && since.elapsed() < 6000) {
            q.setSql("select max(id) from information_schema.processlist where "
                     "user='htsys_console_killed' and id<>"
                     + console);
            const QString watch = q.open() ? q.value(0).toString() : QString();
            if (!watch.isEmpty() && watch != last) {
                q.setSql("kill connection " + watch);
                if (q.exec())
                    ++killed;
                last = watch;
            }
            QThread::msleep(50);
        }
    });
    const qint64 took
        = runBehind({"lock tables waited read"},
                    {"set statement lock_wait_timeout=3600 for update waited set n=n+1"});
    killer.join();
    EXPECT_EQ(killed, 2);
    EXPECT_LT(took, 12000);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
        << dialogs->messages().first().toStdString();
    EXPECT_EQ(database->scalar("select n from waited"), "1");
    EXPECT_EQ(watchSessions().size(), 3);
}

// The watch's end reaches the server but its answer does not come back (the way back stalls):
// the statement, ended, returns at once, and the screen waits on the end's answer no more than a
// moment, not the watch's read time-out; the wait is said to be ended as any other, and the
// watch has a session again for the next statement.
TEST_F(ConsoleLockWaitTest, AnEndWhoseAnswerIsLostHoldsTheScreenAMomentAndIsSaid)
{
    workAs("htsys_console_endlost", "", "grant process, connection admin on *.* to '%1'@'%'");
    consoleSession();
    ASSERT_EQ(watchSessions(), QList<int>{1});
    relay->holdAnswerWhenSent(1, "kill query");
    const qint64 took
        = runBehind({"lock tables waited read"},
                    {"set statement lock_wait_timeout=3600 for update waited set n=n+1"});
    EXPECT_EQ(relay->timesSent(1, "kill query"), 1);
    EXPECT_LT(took, 6500);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
        << dialogs->messages().first().toStdString();
    EXPECT_EQ(database->scalar("select n from waited"), "1");
    dialogs->clear();
    run("select sleep(1.5)");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(watchSessions().size(), 2);
}

// The server sends the watch's kept session something between statements and then stalls (a
// notice, and a way back that holds the rest): the watch's look at its session, before the next
// statement, does not hold that statement's return while it waits on the server.
TEST_F(ConsoleLockWaitTest, AWatchsSessionThatStallsAtItsLookHoldsNoStatement)
{
    workAs("htsys_console_notice", "", "grant process, connection admin on *.* to '%1'@'%'");
    consoleSession();
    ASSERT_EQ(watchSessions(), QList<int>{1});
    // A packet's header whose body never comes; the answer to the watch's ping is held too.
    relay->holdAnswerWhenSent(1, QByteArray("\x01\x00\x00\x00\x0e", 5));
    relay->sendToClient(1, QByteArray("\x07\x00\x00\x01", 4));
    QElapsedTimer took;
    took.start();
    run("select 2");
    EXPECT_LT(took.elapsed(), 2500);
    EXPECT_EQ(screen->UniQuery1->value(0).toString(), "2");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// The watch's session stops answering under a wait the typed text raised (the server holds a
// look's read): where the holder lets go past the bound while the look still waits, the
// statement says when it returns that its wait went unwatched, and why.
TEST_F(ConsoleLockWaitTest, AWatchsSessionThatStopsAnsweringUnderAWaitIsSaid)
{
    workAs("htsys_console_mute", "", "grant process, connection admin on *.* to '%1'@'%'");
    consoleSession();
    ASSERT_EQ(watchSessions(), QList<int>{1});
    relay->holdWhenSent(1, "processlist");
    const qint64 took
        = runBehind({"lock tables waited read"},
                    {"set statement lock_wait_timeout=3600 for update waited set n=n+1"}, 4500);
    EXPECT_GE(took, 4000);
    EXPECT_EQ(database->scalar("select n from waited"), "2");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("失去了它自己的会话") && said.contains("没有及时答复"))
        << said.toStdString();
}

// The watch's session lost under a wait and refused since: the watch tries again after pauses
// that grow, not at every look, and when the statement returns (here once the holder let go)
// says that it went unwatched and why.
TEST_F(ConsoleLockWaitTest, AWatchsSessionLostAndNotHadAgainIsSaidWhenTheStatementReturns)
{
    workAs("htsys_console_lost", "", "grant process, connection admin on *.* to '%1'@'%'",
           [](int index) {
               return index < 2 ? test::TcpRelay::Treat::Pass : test::TcpRelay::Treat::Refuse;
           });
    consoleSession();
    ASSERT_EQ(watchSessions(), QList<int>{1});
    std::thread cutter([&] {
        QThread::msleep(1300);
        relay->cut(1);
    });
    const qint64 took
        = runBehind({"lock tables waited read"},
                    {"set statement lock_wait_timeout=3600 for update waited set n=n+1"}, 7000);
    cutter.join();
    EXPECT_GE(took, 6500);
    EXPECT_EQ(database->scalar("select n from waited"), "2");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("失去了它自己的会话") && said.contains("SET STATEMENT"))
        << said.toStdString();
    // Tries at about 1.5, 2.5 and 4.5 s into the statement, none at 0.25 s steps.
    EXPECT_LE(relay->made(), 2 + 4);
    EXPECT_GE(relay->made(), 2 + 1);
}

// The console closed while its watch waits on a server that stalls (a look's read under way,
// which the client library would wait on for its read time-out): the close does not wait for it.
TEST_F(ConsoleLockWaitTest, AConsoleClosesAtOnceWhileItsWatchWaitsOnAStalledServer)
{
    workAs("htsys_console_stall", "", "grant process, connection admin on *.* to '%1'@'%'");
    consoleSession();
    relay->holdWhenSent(1, "processlist");
    run("select sleep(2)");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    ASSERT_EQ(relay->timesSent(1, "processlist"), 1);
    QElapsedTimer closing;
    closing.start();
    screen.reset();
    EXPECT_LT(closing.elapsed(), 1000);
}

// A read of what the user may do that fails (its session lost on the way, or the read refused
// for a passing reason while the session goes on) is no fact about the server: it is read again
// on a session had anew, and a row-lock wait the typed text raised is ended as any other.
TEST_F(ConsoleLockWaitTest, APrivilegeReadThatFailsIsReadAgain)
{
    for (const bool lost : {true, false}) {
        SCOPED_TRACE(lost ? "its session lost" : "refused");
        ASSERT_TRUE(database->run("update waited set n=1"));
        workAs("htsys_console_reread", "", "grant process, connection admin on *.* to '%1'@'%'");
        if (lost)
            relay->cutWhenSent(1, "innodb_trx");
        else
            relay->failWhenSent(1, "innodb_trx", 1969,
                                "Query execution was interrupted (max_statement_time exceeded)");
        consoleSession();
        const qint64 took = runBehind(
            {"start transaction", "update waited set n=n where n=1"},
            {"set statement innodb_lock_wait_timeout=3600 for update waited set n=n+1"});
        EXPECT_LT(took, 12000);
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
            << dialogs->messages().first().toStdString();
        EXPECT_EQ(database->scalar("select n from waited"), "1");
        EXPECT_EQ(watchSessions().size(), 2);
    }
}

// A row-lock wait is timed the same whatever the server's zone or clock. InnoDB shows when a wait
// began in the server's own zone, whatever time_zone the server gives its sessions; and the clock
// may be turned back or forward while a row lock is waited on (here the user's sessions read a
// clock an hour off, as a zone's change to or from summer time makes it). The watch times the wait
// on its own clock: ahead or forward, an ordinary wait is left to the server's bound (here longer
// than the holder holds); behind or back, a wait the typed text raised still ends near its bound.
TEST_F(ConsoleLockWaitTest, ARowLockWaitIsTimedTheSameWhateverTheServersZoneOrClock)
{
    globals.reset();
    globals.emplace(*database, QStringList{"innodb_lock_wait_timeout", "lock_wait_timeout",
                                           "time_zone", "init_connect"});
    const char *const raised
        = "set statement innodb_lock_wait_timeout=3600 for update waited set n=n+1";
    const struct
    {
        const char *name;
        const char *zone;    // the server's time_zone (its own zone is the tests')
        int shift;           // seconds the clock read by the user's sessions is moved
        const char *rowWait; // the server's innodb_lock_wait_timeout
        const char *typed;   // waits on the held row
        int letGoMs;         // when the holder lets go (0: never, killed at 20 s)
        bool ended;          // given up, with the box
    } cases[] = {
        {"a zone ahead", "+08:00", 0, "10", "update waited set n=n+1", 4000, false},
        {"a zone behind", "-12:00", 0, "2", raised, 0, true},
        {"the clock turned back", "SYSTEM", -3600, "2", raised, 0, true},
        {"the clock turned forward", "SYSTEM", 3600, "10", "update waited set n=n+1", 4000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Only a user without SUPER or CONNECTION ADMIN runs the server's start-up statement.
        const QString clock
            = c.shift ? QString("set @@timestamp=unix_timestamp()+(%1)").arg(c.shift) : QString();
        ASSERT_TRUE(database->run(QString("update waited set n=1; set global time_zone='%1', "
                                          "global innodb_lock_wait_timeout=%2, "
                                          "global init_connect='%3'")
                                      .arg(c.zone, c.rowWait, clock)));
        workAs("htsys_console_clock", "", "grant process on *.* to '%1'@'%'");
        consoleSession();
        const qint64 took = runBehind({"start transaction", "update waited set n=n where n=1"},
                                      {c.typed}, c.letGoMs);
        EXPECT_EQ(dialogs->messages().size(), c.ended ? 1 : 0)
            << dialogs->messages().join("\n").toStdString();
        EXPECT_EQ(database->scalar("select n from waited"), c.ended ? "1" : "2");
        if (c.ended)
            EXPECT_LT(took, 12000);
        else
            EXPECT_GE(took, 3500);
    }
}

// On a server without InnoDB the watch bounds a raised wait by the server's lock_wait_timeout as
// the session has it, not by the row-lock wait's default.
TEST_F(ConsoleLockWaitTest, WithoutInnoDbARaisedWaitEndsAtTheServersLockWait)
{
    test::OwnServer server("--skip-innodb --default-storage-engine=Aria "
                           "--default-tmp-storage-engine=Aria --lock-wait-timeout=2");
    ASSERT_TRUE(server.ok());
    {
        db::Connection setup(server.connectionString("mysql"));
        ASSERT_FALSE(test::holdOn(setup, {"create database plain", "create table plain.t(n int)",
                                          "insert into plain.t values(1)"})
                         .isEmpty());
    }
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(server.connectionString("plain"));
    freshScreen();
    run("select 1");
    db::Connection other(server.connectionString("plain"));
    const QString holder = test::holdOn(other, {"lock tables t write"});
    dialogs->clear();
    QElapsedTimer took;
    {
        const test::DelayedKill killer(server.connectionString("plain"), holder, 20000,
                                       test::DelayedKill::UnlessDestroyedFirst);
        took.start();
        run("set statement lock_wait_timeout=3600 for select n from t");
    }
    EXPECT_LT(took.elapsed(), 12000);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
        << dialogs->messages().first().toStdString();
    screen.reset();
}
