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

#include <memory>
#include <optional>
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
        ModuleTest::TearDown();
    }
    // A console of its own, whose first statement opens a session pinned as the module's are.
    void freshScreen()
    {
        screen = std::make_unique<Tfrm_SQLite>();
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // The module, and so the console, works as a user of the test's database with the options
    // and grants given, dropped after the test.
    void workAs(const QString &user, const QString &options, const QString &grants)
    {
        users << user;
        ASSERT_TRUE(database->run(QString("drop user if exists '%1'@'%';"
                                          "create user '%1'@'%' identified by 'htsys' %2;"
                                          "grant all on `%3`.* to '%1'@'%'; %4")
                                      .arg(user, options, database->name(), grants)));
        QString connection = database->connectionString();
        connection.replace("User ID=htsys;", "User ID=" + user + ";");
        delete ctx().MainConnection;
        ctx().MainConnection = new db::Connection(connection);
        freshScreen();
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
    std::unique_ptr<Tfrm_SQLite> screen;
    std::optional<test::ServerGlobals> globals; // the server's, put back after the test
    QStringList users;                          // made by workAs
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

// InnoDB shows when a row-lock wait began in the server's own zone, whatever time_zone the
// server gives its sessions: the watch times the wait the same either way. Ahead of the server's
// zone, an ordinary row-lock wait is left to the server's bound (here longer than the holder
// holds); behind it, a wait the typed text raised is still ended near the bound.
TEST_F(ConsoleLockWaitTest, ARowLockWaitIsTimedTheSameWhateverZoneTheServerGivesItsSessions)
{
    const struct
    {
        const char *zone;    // the server's time_zone (its own zone is the tests')
        const char *rowWait; // the server's innodb_lock_wait_timeout
        const char *typed;   // waits on the held row
        int letGoMs;         // when the holder lets go (0: never, killed at 20 s)
        bool ended;          // given up, with the box
    } cases[] = {
        {"+08:00", "10", "update waited set n=n+1", 4000, false},
        {"-12:00", "2", "set statement innodb_lock_wait_timeout=3600 for update waited set n=n+1",
         0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        ASSERT_TRUE(database->run(QString("update waited set n=1; set global time_zone='%1', "
                                          "global innodb_lock_wait_timeout=%2")
                                      .arg(c.zone, c.rowWait)));
        freshScreen();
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

// A watch that cannot have a session of its own (the user's sessions are limited) says so once,
// before the operator waits on anything, and which waits it then cannot end; such a wait lasts
// until the holder lets go, with nothing more said, and the watch does not try the server again
// and again meanwhile.
TEST_F(ConsoleLockWaitTest, AWatchWithoutASessionOfItsOwnSaysSoOnceAndDoesNotHammer)
{
    workAs("htsys_console_few", "with max_user_connections 1", "");
    // The server counts the sessions it refused.
    const auto aborted = [&] {
        return database
            ->scalar("select variable_value from information_schema.global_status where "
                     "variable_name='ABORTED_CONNECTS'")
            .toInt();
    };
    const int before = aborted();
    run("select 1");
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("max_user_connections") && said.contains("SET STATEMENT")
                && said.contains("GET_LOCK") && said.contains("界面不能操作"))
        << said.toStdString();
    dialogs->clear();
    run("select 2");
    EXPECT_TRUE(dialogs->shown().isEmpty());
    const qint64 took
        = runBehind({"lock tables waited read"},
                    {"set statement lock_wait_timeout=3600 for update waited set n=n+1"}, 4000);
    EXPECT_GE(took, 3500);
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(database->scalar("select n from waited"), "2");
    // One try of the watch's session a statement, none while one waits.
    EXPECT_LE(aborted() - before, 3);
}

// A user without PROCESS cannot see its own session while a routine of another account runs
// (the server lists it under the definer), nor read InnoDB's waits; one with PROCESS but neither
// SUPER nor CONNECTION ADMIN sees it but may not end it. Either is said once, before anything
// waits, and a named-lock wait in such a routine then lasts until the holder lets go.
TEST_F(ConsoleLockWaitTest, AWatchThatCannotSeeOrEndAnotherAccountsRoutineSaysSoOnce)
{
    ASSERT_TRUE(database->run("create function definer_waits() returns int "
                              "return get_lock('htsys_console_definer', 3600)"));
    const struct
    {
        const char *name;
        const char *grants;  // beyond the database's
        const char *why;     // the privilege named
        bool rowWaitsUnseen; // InnoDB's waits unreadable too
    } cases[] = {
        {"without PROCESS", "", "PROCESS", true},
        {"PROCESS without CONNECTION ADMIN", "grant process on *.* to 'htsys_console_definer'@'%'",
         "CONNECTION ADMIN", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        workAs("htsys_console_definer", "", c.grants);
        dialogs->clear();
        run("select 1");
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains("SQL SECURITY DEFINER") && said.contains(c.why)
                    && said.contains("GET_LOCK"))
            << said.toStdString();
        EXPECT_EQ(said.contains("读不到行锁"), c.rowWaitsUnseen) << said.toStdString();
        dialogs->clear();
        const qint64 took = runBehind({"select get_lock('htsys_console_definer', 0)"},
                                      {"select definer_waits()"}, 4000);
        EXPECT_GE(took, 3500);
        EXPECT_TRUE(dialogs->shown().isEmpty());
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
