// Sessions the server drops (KILL from a second connection, as a restart or an idle
// time-out does), servers that cannot be reached, and one statement per call.
#include "Gbk.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "support/DelayedKill.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QThread>

#include <functional>
#include <memory>

using namespace htsys;

using test::DelayedKill;

class IdbSessionTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // t is created here, and m is a MyISAM table, so rows written before a cut stay even
        // though the statement fails.
        connectModule("001", 7);
        ASSERT_TRUE(database->run("CREATE TABLE t (id INT PRIMARY KEY, note VARCHAR(20));"
                                  "CREATE TABLE m (n INT) ENGINE=MyISAM;"));
    }
    // The server's id of the session the connection holds (opening it when needed).
    static QString sessionId(db::Connection *connection)
    {
        db::Query q(connection);
        q.setSql(QStringLiteral("select connection_id()"));
        // Opening the query opens the connection when it is closed; a failure gives an empty id,
        // which killIdle rejects.
        return q.open() ? q.value(0).toString() : QString();
    }
    // Kills the session and waits until the server has let it go.
    void killIdle(const QString &id)
    {
        ASSERT_FALSE(id.isEmpty());
        ASSERT_TRUE(database->run("KILL CONNECTION " + id));
        // KILL returns before the server has removed the session, so this polls the process list
        // up to 100 times at 20 ms, about two seconds, before failing the test.
        for (int i = 0; i < 100; ++i) {
            if (database->scalar("select count(*) from information_schema.processlist where id="
                                 + id)
                == "0")
                return;
            QThread::msleep(20);
        }
        FAIL() << "session " << id.toStdString() << " still there";
    }
    QString mysqlLog() const
    {
        // The file name is LOG/mysql_ followed by today's date as yyMMdd; the tests expect the
        // file to be empty when no statement failed.
        return gbk::decode(
            home->read("LOG/mysql_" + QDate::currentDate().toString("yyMMdd") + ".log"));
    }
    QString count(const QString &table) const
    {
        return database->scalar("select count(*) from " + table);
    }
};

TEST_F(IdbSessionTest, TheNextStatementAfterTheServerDroppedTheSessionConnectsAgain)
{
    // A separate read connection lets the second case check that reads sent to it also recover
    // after a kill.
    ctx().QueryConnection = new db::Connection(database->connectionString());
    Idb &idb = Idb::instance();
    // Each write takes the next id from 100 upward, so inserts into t never clash on the primary
    // key.
    int next = 100;
    struct Case
    {
        const char *what;
        bool onReadConnection;
        std::function<int(db::Query &, int)> run; // returns the result; writes row n
        bool writes;
    } cases[] = {
        {"Idb.Open of a read", false,
         [&](db::Query &q, int) { return idb.Open(q, "select * from t"); }, false},
        {"Idb.Open of a read on the read connection", true,
         [&](db::Query &q, int) { return idb.Open(q, "select * from t"); }, false},
        {"Idb.Exec of a write", false,
         [&](db::Query &q, int n) {
             return idb.Exec(q, QString("insert into t values (%1,'w')").arg(n));
         },
         true},
        {"Idb.Open of a write", false,
         [&](db::Query &q, int n) {
             return idb.Open(q, QString("insert into t values (%1,'o')").arg(n));
         },
         true},
        {"OpenQueryReconnect", false,
         [&](db::Query &q, int) { return OpenQueryReconnect(q, "select * from t"); }, false},
        {"ExecSqlReconnect", false,
         [&](db::Query &q, int n) {
             return ExecSqlReconnect(q, QString("insert into t values (%1,'r')").arg(n));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Connection *conn = c.onReadConnection ? ctx().QueryConnection : ctx().MainConnection;
        const QString before = sessionId(conn);
        // The session is dropped before the call, so the statement itself meets the lost session.
        killIdle(before);
        db::Query q(conn);
        const int n = next++;
        // A result of 0 with no box means the dropped session was replaced without a message and
        // the statement ran once on the new session.
        EXPECT_EQ(c.run(q, n), 0);
        EXPECT_TRUE(dialogs->dialogs().isEmpty());
        if (c.writes) {
            EXPECT_EQ(database->scalar(QString("select count(*) from t where id=%1").arg(n)), "1");
        }
        const QString after = sessionId(conn);
        EXPECT_FALSE(after.isEmpty());
        // A different connection_id() shows that a new session was opened and the old one was not
        // reused.
        EXPECT_NE(after, before);
    }
    // Reconnecting in any of these cases writes nothing to the SQL log.
    EXPECT_TRUE(mysqlLog().isEmpty());
}

TEST_F(IdbSessionTest, AReadCutMidStatementIsRetriedOnceAWriteIsNeverRepeated)
{
    db::Connection *conn = ctx().MainConnection;
    db::Query q(conn);
    {
        // DelayedKill gets the session and 300 ms, a point inside the one-second sleep; Open still
        // returns 0 with one row, so the cut read was run again.
        DelayedKill kill(database->connectionString(), sessionId(conn), 300);
        EXPECT_EQ(Idb::instance().Open(q, "select sleep(1) as s"), 0);
    }
    EXPECT_EQ(q.recordCount(), 1);

    struct Case
    {
        const char *what;
        std::function<int(db::Query &, const QString &)> exec;
    } cases[] = {
        {"Idb.Exec",
         [](db::Query &q, const QString &sql) {
             return Idb::instance().Exec(q, sql);
         }},
        {"ExecSqlReconnect",
         [](db::Query &q, const QString &sql) {
             return ExecSqlReconnect(q, sql);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // m is emptied for each case so the counts below are exact.
        ASSERT_TRUE(database->run("delete from m"));
        // The first row is stored (the table keeps no transaction) before the cut.
        {
            DelayedKill kill(database->connectionString(), sessionId(conn), 300);
            // The cut insert returns -1 and is not repeated: a repeat on the new session would
            // store row 1 again and leave at least two rows before the next insert.
            EXPECT_EQ(c.exec(q, "insert into m values (1),(sleep(2))"), -1);
        }
        EXPECT_EQ(count("m"), "1");
        // The session comes back for the next statement.
        EXPECT_EQ(c.exec(q, "insert into m values (2)"), 0);
        EXPECT_EQ(count("m"), "2");
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_TRUE(mysqlLog().isEmpty());
}

TEST_F(IdbSessionTest, AFailureThatRemainsAfterReconnectingIsShown)
{
    // Sessions on a database of their own, dropped with their database: connecting again fails.
    const QString scratch = database->name() + "_x";
    ASSERT_TRUE(database->run("create database `" + scratch + "`"));
    QString cs = database->connectionString();
    cs.replace("Database=" + database->name() + ";", "Database=" + scratch + ";");
    db::Connection reading(cs), writing(cs);
    const QString readId = sessionId(&reading), writeId = sessionId(&writing);
    // Both sessions are opened before the drop, so each id is known for the kills that follow.
    ASSERT_TRUE(database->run("drop database `" + scratch + "`"));
    killIdle(readId);
    killIdle(writeId);

    // Two answers are queued: one for the failed read's box, one for the failed write's box.
    dialogs->answer(IDOK).answer(IDOK);
    db::Query read(&reading), write(&writing);
    EXPECT_EQ(Idb::instance().Open(read, "select 1"), -1);
    EXPECT_EQ(Idb::instance().Exec(write, "insert into t values (1,'a')"), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains(scratch))
        << dialogs->dialogs()[0].text.toStdString();
    // Only the write's box starts with the data-execution prefix; both texts contain the scratch
    // database name.
    EXPECT_TRUE(dialogs->dialogs()[1].text.startsWith(
        "数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n"));
    EXPECT_TRUE(dialogs->dialogs()[1].text.contains(scratch));
    // The insert never reached a session, so t in the test database stays empty.
    EXPECT_EQ(count("t"), "0");
}

TEST_F(IdbSessionTest, ATransactionCutByALostSessionIsNotContinuedOnANewOne)
{
    Idb &idb = Idb::instance();
    struct Case
    {
        const char *end;
        int result;
        int boxes; // the statement after the cut, and the end when it fails
    } cases[] = {
        {"commit", -1, 2},
        {"rollback", 0, 1},
    };
    int n = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.end);
        dialogs->clear();
        for (int i = 0; i < c.boxes; ++i)
            dialogs->answer(IDOK);
        db::Query q(ctx().MainConnection);
        ASSERT_EQ(idb.StartTransaction(q), 0);
        const int first = n++, second = n++, after = n++;
        ASSERT_EQ(idb.Exec(q, QString("insert into t values (%1,'a')").arg(first)), 0);
        // Killing the session mid-transaction loses the first insert, which was never committed.
        killIdle(sessionId(ctx().MainConnection));
        // The second insert fails; it is not run on a fresh session in autocommit, which would
        // have stored it outside the transaction.
        EXPECT_EQ(idb.Exec(q, QString("insert into t values (%1,'b')").arg(second)), -1);
        const int end = QString(c.end) == "commit" ? idb.Commit(q) : idb.Rollback(q);
        EXPECT_EQ(end, c.result);
        EXPECT_EQ(dialogs->dialogs().size(), c.boxes);
        // Neither row exists: the first went with the lost session and the second never ran.
        EXPECT_EQ(database->scalar(
                      QString("select count(*) from t where id in (%1,%2)").arg(first).arg(second)),
                  "0");
        // Work after the end of the lost transaction goes on in a new session.
        EXPECT_EQ(idb.Exec(q, QString("insert into t values (%1,'c')").arg(after)), 0);
        EXPECT_EQ(database->scalar(QString("select count(*) from t where id=%1").arg(after)), "1");
    }
    // A new transaction after a lost one, not ended by its caller, starts on a new session.
    dialogs->clear();
    db::Query q(ctx().MainConnection);
    ASSERT_EQ(idb.StartTransaction(q), 0);
    ASSERT_EQ(idb.Exec(q, "insert into t values (50,'lost')"), 0);
    killIdle(sessionId(ctx().MainConnection));
    // StartTransaction after the lost transaction opens a new session, so row 51 commits on its
    // own and row 50 is gone with the old session.
    ASSERT_EQ(idb.StartTransaction(q), 0);
    ASSERT_EQ(idb.Exec(q, "insert into t values (51,'kept')"), 0);
    ASSERT_EQ(idb.Commit(q), 0);
    EXPECT_EQ(database->column("select id from t where id>=50"), QStringList({"51"}));
    // No box at all: a lost transaction that its caller never ended is not reported when a new
    // transaction starts.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(IdbSessionTest, AServerThatCannotBeReachedIsReportedOnceForTheStatementsThatFollow)
{
    // A loopback port on which nothing listens.
    const QString closed = QStringLiteral(
        "Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=p");
    struct Case
    {
        const char *what;
        std::function<int(db::Query &)> run;
        const char *prefix;
    } cases[] = {
        {"Idb.Open", [](db::Query &q) { return Idb::instance().Open(q, "select 1"); }, ""},
        {"Idb.Exec",
         [](db::Query &q) { return Idb::instance().Exec(q, "insert into t values (1,'a')"); },
         "数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->clear();
        dialogs->answer(IDOK);
        db::Connection gone(closed);
        db::Query q(&gone);
        EXPECT_EQ(c.run(q), -1);
        EXPECT_EQ(c.run(q), -1); // right after the box: the same failure, not shown again
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        // The caption is the same for Open and Exec; only Exec's text carries the data-execution
        // prefix.
        EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
        EXPECT_TRUE(dialogs->dialogs()[0].text.startsWith(c.prefix));
        EXPECT_TRUE(dialogs->dialogs()[0].text.contains("connect", Qt::CaseInsensitive));
    }
    // One date line plus one line for each failed call: two cases of two calls each give 4, so a
    // call whose box is not shown still logs its statement.
    EXPECT_EQ(mysqlLog().split("\r\n", Qt::SkipEmptyParts).size(), 1 + 4);

    // A moment later the server is tried, and the failure shown, again.
    dialogs->clear();
    dialogs->answer(IDOK).answer(IDOK);
    db::Connection gone(closed);
    db::Query q(&gone);
    EXPECT_EQ(Idb::instance().Open(q, "select 1"), -1);
    // Waiting past ConnectHoldMs lets the next call try the server again, so its failure is shown
    // in a second box.
    QThread::msleep(db::Connection::ConnectHoldMs + 100);
    EXPECT_EQ(Idb::instance().Open(q, "select 1"), -1);
    EXPECT_EQ(dialogs->dialogs().size(), 2);
}

TEST_F(IdbSessionTest, OneCallRunsOneStatementAndABatchRunsStatementByStatement)
{
    Idb &idb = Idb::instance();
    db::Query q(ctx().MainConnection);
    dialogs->answer(IDOK);
    // Exec sends one statement, so two statements joined by a semicolon fail as a whole and
    // neither row is stored.
    EXPECT_EQ(idb.Exec(q, "insert into t values (1,'a'); insert into t values (2,'b')"), -1);
    EXPECT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(count("t"), "0");

    // ExecBatch splits only on semicolons outside quotes and comments, so 'a;b', the doubled and
    // escaped quotes, and "c;" each stay one value; the space after the last semicolon yields no
    // statement.
    EXPECT_EQ(idb.ExecBatch(q, "insert into t values (1,'a;b');\r\n"
                               "insert into t values (2,'it''s; \\'x\\'') ;\n"
                               "-- a comment; not a statement\n"
                               "insert into t values (3,\"c;\"); "),
              0);
    EXPECT_EQ(database->column("select note from t order by id"),
              QStringList({"a;b", "it's; 'x'", "c;"}));

    // A batch that fails part way stops there and undoes the transaction it started.
    dialogs->answer(IDOK);
    // Row 4 is stored inside the batch's own transaction, the insert into nowhere fails, row 5 and
    // the commit never run, and the rollback removes row 4, so the count stays 3.
    EXPECT_EQ(
        idb.ExecBatch(q, "start transaction; insert into t values (4,'d'); "
                         "insert into nowhere values (1); insert into t values (5,'e'); commit;"),
        -1);
    // The second box is this batch's failure; the first came from the joined Exec above.
    EXPECT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(count("t"), "3");
    // The session is not left inside that transaction.
    EXPECT_EQ(idb.Exec(q, "insert into t values (6,'f')"), 0);
    // Row 6 is visible through the test's own connection, so it was committed and not held in an
    // open transaction.
    EXPECT_EQ(database->scalar("select count(*) from t where id=6"), "1");
}

// Reads that hand values on through session variables run on one session: with a read
// connection beside the main one, and when the server drops the session part way (the batch
// runs again from its first statement; the values never come back empty).
TEST_F(IdbSessionTest, AReadWithSessionVariablesRunsStatementByStatementOnOneSession)
{
    ctx().QueryConnection = new db::Connection(database->connectionString());
    Idb &idb = Idb::instance();
    // :s and :n are bound into the first statement; 41 + 1 gives the 42 expected below.
    const db::Bindings values{{":s", QString("2024-03-01 00:00:00")}, {":n", 41}};
    // arg fills only %1 and %2; %Y, %m and %d are not followed by digits, so they stay in place
    // for date_format.
    const QString read = "select cast(:s as datetime), :n into @d, @n; "
                         "select sleep(%1) into @pause; "
                         "select date_format(@d, '%Y-%m-%d') as d, @n + 1 as n, sleep(%2) as z";
    auto rowOf = [](const db::Query &q) {
        return q.isOpen() && q.recordCount() == 1
                   ? q.value("d").toString() + "|" + q.value("n").toString()
                   : QString("no row");
    };
    struct Case
    {
        const char *what;
        double pauseInBetween, pauseAtEnd; // seconds
        int killAfterMs;                   // 0: no kill
    } cases[] = {
        {"no session dropped", 0, 0, 0},
        {"dropped while a variable is set", 1, 0, 300},
        {"dropped while the last read runs", 0, 1, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        db::Query q(ctx().QueryConnection);
        {
            std::unique_ptr<DelayedKill> kill;
            // The kill targets the main connection's session because the batch runs there, even
            // though q starts on the read connection.
            if (c.killAfterMs > 0)
                kill = std::make_unique<DelayedKill>(
                    database->connectionString(), sessionId(ctx().MainConnection), c.killAfterMs);
            // When the kill lands during a pause, the batch starts over from its first statement,
            // so @d and @n are set again on the new session before the last select.
            EXPECT_EQ(idb.OpenBatch(q, read.arg(c.pauseInBetween).arg(c.pauseAtEnd), values), 0);
        }
        EXPECT_EQ(rowOf(q), "2024-03-01|42");
        // q ends on the main connection: the whole batch moves there so the variables and the
        // final read share one session.
        EXPECT_EQ(q.connection(), ctx().MainConnection);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // A statement that fails stops the batch with one box.
    db::Query q(ctx().MainConnection);
    dialogs->answer(IDOK);
    EXPECT_EQ(idb.OpenBatch(q, "select 1 into @a; select * from nowhere; select @a as a"), -1);
    EXPECT_EQ(dialogs->dialogs().size(), 1);
    // After the failing middle statement the final select does not run and q is left closed.
    EXPECT_FALSE(q.isOpen());
}
