// A module's statement never waits on a lock without bound: a table, global read, backup or
// metadata lock that another session holds (the SQL console's, a backup's, another
// workstation's) is waited on no longer than the lesser of the server's two waits
// (innodb_lock_wait_timeout, lock_wait_timeout).
// The statement then fails and the operator is told, in plain words, that another session holds
// what it needed and that nothing was changed. The test lowers the server's bound and holds the
// global read lock, so it runs alone (tests/CMakeLists.txt).
#include "Idb.h"
#include "LockWaitWatch.h"
#include "ModuleContext.h"
#include "support/DelayedKill.h"
#include "support/ModuleFixture.h"
#include "support/OwnServer.h"
#include "support/ServerGlobals.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <optional>
#include <thread>

using namespace htsys;

namespace {

class LockWaitBoundTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run("create table bounded(n int primary key) engine=InnoDB;"
                                  "insert into bounded values(1);"));
        globals.emplace(*database,
                        QStringList{"innodb_lock_wait_timeout", "lock_wait_timeout", "sql_mode"});
        ASSERT_TRUE(database->run("set global innodb_lock_wait_timeout=2"));
    }
    void TearDown() override
    {
        globals.reset();
        ModuleTest::TearDown();
    }
    // Holds the statements' lock on a session of its own until destroyed.
    struct Holder
    {
        Holder(const QString &connectionString, const QStringList &held)
            : session(connectionString)
            , id(test::holdOn(session, held))
        {}
        db::Connection session;
        QString id;
    };
    // The module's statement run on a session opened anew (with the server's settings as they
    // are now) while the lock is held; how long it took. The holder is killed after 20 s, so a
    // statement that would wait for a day fails the test instead of hanging it.
    qint64 runBehind(const QStringList &held, const QString &statement, int &result)
    {
        Holder holder(database->connectionString(), held);
        main()->close();
        dialogs->clear();
        QElapsedTimer waited;
        const test::DelayedKill watchdog(database->connectionString(), holder.id, 20000,
                                         test::DelayedKill::UnlessDestroyedFirst);
        waited.start();
        db::Query q(main());
        result = Idb::instance().Exec(q, statement);
        return waited.elapsed();
    }
    std::optional<test::ServerGlobals> globals; // the server's, put back after the test
};

} // namespace

TEST_F(LockWaitBoundTest, AStatementWaitingOnAnotherSessionsLockEndsWithinTheBoundAndSaysSo)
{
    const struct
    {
        const char *lock;
        QStringList held;      // run on the other session
        QString statement;     // the module's, which waits on it
        const char *unchanged; // a query giving 1 while the statement has changed nothing
    } cases[] = {
        {"the global read lock",
         {"flush tables with read lock"},
         "update bounded set n=n+1",
         "select n=1 from bounded"},
        {"a table lock",
         {"lock tables bounded read"},
         "update bounded set n=n+1",
         "select n=1 from bounded"},
        {"a backup lock",
         {"backup lock bounded"},
         "alter table bounded add extra int",
         "select count(*)=1 from information_schema.columns where table_schema=database() and "
         "table_name='bounded'"},
        {"a transaction's metadata lock",
         {"start transaction", "select n from bounded"},
         "alter table bounded add extra int",
         "select count(*)=1 from information_schema.columns where table_schema=database() and "
         "table_name='bounded'"},
    };
    dialogs->acceptMessages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lock);
        int result = 0;
        const qint64 took = runBehind(c.held, c.statement, result);
        EXPECT_EQ(result, -1);
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 12000);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains("另一个会话") && said.contains("锁住了本次语句要用的数据")
                    && said.contains("本次语句没有修改任何数据"))
            << said.toStdString();
        EXPECT_FALSE(said.contains("数据执行错误")) << said.toStdString();
        EXPECT_EQ(database->scalar(c.unchanged), "1");
    }
}

// A procedure whose statement waited too long may have run others before it: the box says so
// rather than that nothing changed.
TEST_F(LockWaitBoundTest, ACallWhoseWaitEndedSaysItsEarlierStatementsMayStand)
{
    ASSERT_TRUE(database->run("create table before_wait(n int) engine=InnoDB;\n"
                              "delimiter //\n"
                              "create procedure two_steps() begin insert into before_wait "
                              "values(1); update bounded set n=n+1; end//\n"));
    dialogs->acceptMessages();
    int result = 0;
    const qint64 took = runBehind({"lock tables bounded read"}, "call two_steps()", result);
    EXPECT_EQ(result, -1);
    EXPECT_LT(took, 12000);
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("锁住了本次语句要用的数据") && said.contains("可能已经生效"))
        << said.toStdString();
    EXPECT_FALSE(said.contains("没有修改任何数据")) << said.toStdString();
    EXPECT_EQ(database->scalar("select count(*) from before_wait"), "1");
}

// The bound is the lesser of the server's two waits, and always one lock_wait_timeout takes:
// a server whose lock_wait_timeout is the shorter keeps it, and one whose row-lock wait is
// past lock_wait_timeout's range still opens the module's sessions, strict sql_mode or not.
TEST_F(LockWaitBoundTest, TheBoundIsTheLesserOfTheServersTwoWaitsAndEverySessionOpens)
{
    const struct
    {
        const char *name;
        const char *settings; // the server's
        const char *bound;    // the module's session's lock_wait_timeout
    } cases[] = {
        {"row-lock wait the shorter",
         "set global innodb_lock_wait_timeout=2, global lock_wait_timeout=50", "2"},
        {"lock_wait_timeout the shorter",
         "set global innodb_lock_wait_timeout=50, global lock_wait_timeout=2", "2"},
        {"row-lock wait past the range, strict",
         "set global innodb_lock_wait_timeout=100000000, global lock_wait_timeout=2, "
         "global sql_mode='STRICT_ALL_TABLES'",
         "2"},
        {"row-lock wait past the range, traditional",
         "set global innodb_lock_wait_timeout=100000000, global lock_wait_timeout=31536000, "
         "global sql_mode='TRADITIONAL'",
         "31536000"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run(c.settings));
        main()->close();
        db::Query q(main());
        ASSERT_EQ(Idb::instance().Open(q, "select @@session.lock_wait_timeout"), 0)
            << q.lastError().text.toStdString();
        EXPECT_EQ(q.value(0).toString(), QString(c.bound));
    }
    // A statement behind a lock ends within the shorter, here lock_wait_timeout.
    ASSERT_TRUE(database->run(
        "set global innodb_lock_wait_timeout=50, global lock_wait_timeout=2, global sql_mode="
        "'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION'"));
    dialogs->acceptMessages();
    int result = 0;
    const qint64 took
        = runBehind({"flush tables with read lock"}, "update bounded set n=n+1", result);
    EXPECT_EQ(result, -1);
    EXPECT_GE(took, 1500);
    EXPECT_LT(took, 12000);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("锁住了本次语句要用的数据"))
        << dialogs->messages().first().toStdString();
}

// A server that undoes the whole transaction when a wait ends (a row lock's time-out under
// innodb_rollback_on_timeout; a deadlock's loser always): the module's transaction is lost, as
// when its session drops. What its caller runs next is refused instead of committing on its own,
// its commit fails, and nothing of it stands; after its rollback work goes on.
TEST_F(LockWaitBoundTest, ATransactionTheServerUndidIsLostNotContinuedOutsideIt)
{
    test::OwnServer server("--innodb-rollback-on-timeout=ON --innodb-lock-wait-timeout=2");
    ASSERT_TRUE(server.ok());
    {
        db::Connection setup(server.connectionString("mysql"));
        ASSERT_FALSE(test::holdOn(setup, {"create database undone",
                                          "create table undone.t(n int primary key) engine=InnoDB",
                                          "create table undone.heavy(n int) engine=InnoDB"})
                         .isEmpty());
    }
    const QString undone = server.connectionString("undone");
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(undone);
    dialogs->acceptMessages();
    Idb &idb = Idb::instance();
    db::Query q(main());
    const auto stands = [&] {
        db::Connection reader(undone);
        db::Query r(&reader);
        r.setSql("select group_concat(n order by n) from t");
        EXPECT_TRUE(r.open()) << r.lastError().text.toStdString();
        return r.value(0).toString();
    };
    const struct
    {
        const char *name;
        bool deadlock; // else the other session only holds the row until the time-out
        const char *why; // the box names it
    } cases[] = {{"a row lock's time-out", false, "innodb_rollback_on_timeout"},
                 {"a deadlock", true, "死锁"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(idb.Exec(q, "delete from t"), 0);
        ASSERT_EQ(idb.Exec(q, "insert into t values(1),(2)"), 0);
        ASSERT_EQ(idb.StartTransaction(q), 0);
        ASSERT_EQ(idb.Exec(q, "update t set n=10 where n=1"), 0);
        // The other session holds row 2; in a deadlock it then asks for row 1, and loses nothing:
        // its many rows make it the heavier transaction, so the server undoes the module's.
        std::atomic<bool> holding{false};
        std::thread other([&] {
            db::Connection session(undone);
            test::holdOn(session, {"start transaction", "update t set n=n where n=2",
                                   "insert into heavy with recursive s(n) as (select 1 union all "
                                   "select n+1 from s where n<200) select n from s"});
            holding = true;
            QThread::msleep(c.deadlock ? 500 : 6000);
            if (c.deadlock)
                test::holdOn(session, {"update t set n=n where n=1"});
            test::holdOn(session, {"rollback"});
        });
        while (!holding)
            QThread::msleep(10);
        dialogs->clear();
        EXPECT_EQ(idb.Exec(q, "update t set n=20 where n=2"), -1);
        other.join();
        // Said in the operator's words: the whole transaction is undone and must be done again.
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains(c.why) && said.contains("整个事务") && said.contains("重新操作"))
            << said.toStdString();
        EXPECT_FALSE(said.contains("数据执行错误")) << said.toStdString();
        EXPECT_EQ(idb.Exec(q, "insert into t values(3)"), -1);
        EXPECT_EQ(idb.Commit(q), -1);
        EXPECT_EQ(stands(), "1,2");
        EXPECT_EQ(idb.Rollback(q), 0);
        EXPECT_EQ(idb.Exec(q, "insert into t values(4)"), 0);
        EXPECT_EQ(stands(), "1,2,4");
    }
}

// A row lock's time-out on a server that keeps the transaction (no innodb_rollback_on_timeout)
// gives up the statement alone: the box says nothing changed, the module's transaction goes on,
// and its rollback reaches the server and undoes what it did before.
TEST_F(LockWaitBoundTest, ARowLockTimeOutKeepsTheModulesTransactionAndItsRollbackUndoesIt)
{
    ASSERT_TRUE(database->run("insert into bounded values(2)"));
    dialogs->acceptMessages();
    Idb &idb = Idb::instance();
    db::Query q(main());
    ASSERT_EQ(idb.StartTransaction(q), 0);
    ASSERT_EQ(idb.Exec(q, "update bounded set n=10 where n=1"), 0);
    {
        Holder holder(database->connectionString(),
                      {"start transaction", "update bounded set n=n where n=2"});
        dialogs->clear();
        EXPECT_EQ(idb.Exec(q, "update bounded set n=20 where n=2"), -1);
    }
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("本次语句没有修改任何数据")) << said.toStdString();
    EXPECT_FALSE(said.contains("回滚")) << said.toStdString();
    EXPECT_EQ(idb.Exec(q, "insert into bounded values(3)"), 0);
    EXPECT_EQ(idb.Rollback(q), 0);
    EXPECT_EQ(database->scalar("select group_concat(n order by n) from bounded"), "1,2");
    // Nothing of it is committed by the next transaction either.
    ASSERT_EQ(idb.StartTransaction(q), 0);
    EXPECT_EQ(idb.Commit(q), 0);
    EXPECT_EQ(database->scalar("select group_concat(n order by n) from bounded"), "1,2");
}

// A server without InnoDB has no row-lock wait: its sessions wait on a lock no longer than the
// row-lock wait's default would have them, nor than its own lock_wait_timeout.
TEST_F(LockWaitBoundTest, WithoutInnoDbTheBoundIsTheRowLockWaitsDefault)
{
    test::OwnServer server(
        "--skip-innodb --default-storage-engine=Aria --default-tmp-storage-engine=Aria");
    ASSERT_TRUE(server.ok());
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(server.connectionString("mysql"));
    for (const auto &[setting, bound] : {std::pair{"set global lock_wait_timeout=86400", "50"},
                                         std::pair{"set global lock_wait_timeout=7", "7"}}) {
        SCOPED_TRACE(setting);
        db::Query q(main());
        ASSERT_EQ(Idb::instance().Exec(q, setting), 0);
        main()->close();
        ASSERT_EQ(Idb::instance().Open(q, "select @@session.lock_wait_timeout"), 0)
            << q.lastError().text.toStdString();
        EXPECT_EQ(q.value(0).toString(), QString(bound));
    }
}

// The server's states of a session that waits on a lock the watch ends (those lock_wait_timeout
// bounds, and a named lock), against those of a statement at work or waiting on something else.
TEST(LockWaitStateTest, TheWatchTakesForALockWaitWhatTheServerListsAsOne)
{
    const struct
    {
        const char *state;
        bool lockWait;
    } cases[] = {
        {"Waiting for table metadata lock", true},
        {"Waiting for global read lock", true},
        {"Waiting for backup lock", true},
        {"Waiting for table level lock", true},
        {"Waiting for commit lock", true},
        {"Waiting for table flush", true},
        {"User lock", true},
        {"User sleep", false},
        {"Sending data", false},
        {"Sending to client", false},
        {"Waiting for someone to free space", false},
        {"Waiting on empty queue", false},
        {"Waiting for the scheduler to stop", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::waitsOnLock(c.state), c.lockWait) << c.state;
}

// The lines of SHOW GRANTS (the user's own, and those of the roles it has enabled) that give the
// watch the right to end another account's statement, against those that do not.
TEST(LockWaitGrantsTest, TheWatchEndsOthersOnlyWithAGlobalRightToDoSo)
{
    const struct
    {
        const char *grant;
        bool endsOthers;
    } cases[] = {
        {"GRANT ALL PRIVILEGES ON *.* TO `htsys`@`%` WITH GRANT OPTION", true},
        {"GRANT SUPER ON *.* TO `u2`@`%` IDENTIFIED BY PASSWORD '*B6'", true},
        {"GRANT PROCESS, CONNECTION ADMIN ON *.* TO `r_proc`", true},
        {"GRANT CONNECTION_ADMIN ON *.* TO `u`@`localhost`", true},
        {"GRANT SELECT, PROCESS ON *.* TO `u`@`%`", false},
        {"GRANT ALL PRIVILEGES ON `clinic`.* TO `u`@`%`", false},
        {"GRANT SELECT (`super`) ON `clinic`.`t` TO `u`@`%`", false},
        {"GRANT `r_adm` TO `r_proc`", false},
        {"SET DEFAULT ROLE `r_proc` FOR `u1`@`%`", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::grantEndsOthers(c.grant), c.endsOthers) << c.grant;
}
