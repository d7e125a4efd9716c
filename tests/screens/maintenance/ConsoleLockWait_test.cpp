// "查询二" waits on another session's lock no longer than the module's own sessions do: the
// server's bound ends an ordinary wait, and the console's watch ends one whose bound the typed
// text raised. Either way the statement returns with one box saying that another session holds
// what it needed and that it was given up, and the console's session goes on. The test lowers
// the server's bound and holds the global read lock, so it runs alone (tests/CMakeLists.txt).
#include "maintenance/SqliteConsole.h"

#include "Query.h"
#include "support/DelayedKill.h"
#include "support/ModuleFixture.h"
#include "support/OwnServer.h"
#include "support/ServerGlobals.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>

#include <optional>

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
        globals.emplace(*database, QStringList{"innodb_lock_wait_timeout", "lock_wait_timeout"});
        ASSERT_TRUE(database->run("set global innodb_lock_wait_timeout=2"));
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        dialogs->acceptMessages();
    }
    void TearDown() override
    {
        screen.reset();
        globals.reset();
        ModuleTest::TearDown();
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
    // Runs the typed statements while another session holds what `held` took (killed after 20 s
    // at the latest); how long the last of them took.
    qint64 runBehind(const QStringList &held, const QStringList &typed)
    {
        db::Connection other(database->connectionString());
        const QString id = test::holdOn(other, held);
        for (qsizetype i = 0; i + 1 < typed.size(); ++i)
            run(typed.at(i));
        dialogs->clear();
        QElapsedTimer waited;
        const test::DelayedKill killer(database->connectionString(), id, 20000,
                                       test::DelayedKill::UnlessDestroyedFirst);
        waited.start();
        run(typed.last());
        return waited.elapsed();
    }
    std::unique_ptr<Tfrm_SQLite> screen = std::make_unique<Tfrm_SQLite>();
    std::optional<test::ServerGlobals> globals; // the server's, put back after the test
};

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
    } cases[] = {
        {"the global read lock",
         {"flush tables with read lock"},
         {"update waited set n=n+1"},
         unchanged,
         false},
        {"a table lock", {"lock tables waited write"}, {"select n from waited"}, unchanged, false},
        {"a backup lock",
         {"backup lock waited"},
         {"alter table waited add extra int"},
         columns,
         false},
        {"a transaction's metadata lock",
         {"start transaction", "select n from waited"},
         {"alter table waited add extra int"},
         columns,
         false},
        // The bound raised by the typed text: the console's watch ends the wait.
        {"the bound raised for the statement",
         {"flush tables with read lock"},
         {"set statement lock_wait_timeout=3600 for update waited set n=n+1"},
         unchanged,
         false},
        {"the bound raised for the session",
         {"lock tables waited read"},
         {"set session lock_wait_timeout=3600", "update waited set n=n+1"},
         unchanged,
         false},
        {"the row-lock wait raised",
         {"start transaction", "update waited set n=n where n=1"},
         {"set statement innodb_lock_wait_timeout=3600 for update waited set n=n+1"},
         unchanged,
         false},
        {"the bound raised inside a compound statement",
         {"lock tables waited read"},
         {"begin not atomic set lock_wait_timeout=3600; update waited set n=n+1; end"},
         unchanged,
         true},
        {"a call whose later statement waits",
         {"lock tables waited read"},
         {"call beside_then_waited()"},
         "select n=1 and (select count(*) from beside)=1 from waited",
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from beside"));
        const QString session = consoleSession();
        const qint64 took = runBehind(c.held, c.typed);
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 12000);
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
        run("set session lock_wait_timeout=default");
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
        const qint64 took
            = runBehind({"select get_lock('htsys_console_wait', 0)"}, {QString(typed)});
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
