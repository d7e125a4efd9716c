// The database object on the real MariaDB: routing, errors, transactions,
// options and existence checks.
#include "Gbk.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Options.h"
#include "Settings.h"
#include "stores/BoundText.h"
#include "support/ModuleFixture.h"

#include <QDate>

using namespace htsys;

class IdbTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001", 7);
        // Row 1 exists from the start; the transaction test below relies on it to cause a
        // duplicate key.
        ASSERT_TRUE(database->run("CREATE TABLE t (id INT PRIMARY KEY, updt_time VARCHAR(20));"
                                  "INSERT INTO t VALUES (1,'x');"));
    }
    void addReadConnection()
    {
        // Setting QueryConnection gives Idb a place to send reads; without it reads stay on the
        // caller's connection.
        ctx().QueryConnection = new db::Connection(database->connectionString());
    }
    QString mysqlLog() const
    {
        return gbk::decode(
            home->read("LOG/mysql_" + QDate::currentDate().toString("yyMMdd") + ".log"));
    }
};

TEST_F(IdbTest, RoutesReadsToTheReadConnectionAndEverythingElseToTheMain)
{
    addReadConnection();
    db::Connection *mainConn = ctx().MainConnection;
    db::Connection *readConn = ctx().QueryConnection;
    struct Case
    {
        const char *sql;
        bool toMain;
    } cases[] = {
        {"select * from t", false},
        {"  SELECT updt_time from t", false}, // a column named like a write stays a read
        {"show tables", false},
        {"with a as (select 1 as x) select * from a", false},
        {"select * from t for update", true}, // a locking read belongs with the writes
        {"insert into t values (2,'y')", true},
        {"update t set updt_time='z' where id=2", true},
        {"replace into t values (3,'r')", true},
        {"delete from t where id=3", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        // Every query starts on the main connection, so ending up on readConn shows the routing
        // moved it.
        db::Query q(mainConn);
        ASSERT_EQ(Idb::instance().Open(q, c.sql), 0);
        EXPECT_EQ(q.connection(), c.toMain ? mainConn : readConn);
    }
    // The update ran on main through Open and changed row 2, which the previous case inserted.
    EXPECT_EQ(database->scalar("select updt_time from t where id=2"), "z");
}

TEST_F(IdbTest, WithoutReadConnectionAReadStaysWhereTheCallerBoundIt)
{
    db::Connection other(database->connectionString());
    db::Query q(&other);
    ASSERT_EQ(Idb::instance().Open(q, "select id from t"), 0);
    // With no read connection a read is not moved, even from a connection that is neither the main
    // one nor a read connection.
    EXPECT_EQ(q.connection(), &other);
}

TEST_F(IdbTest, TransactionStatementsRunOnTheMainSessionSoRollbackUndoes)
{
    addReadConnection();
    // q starts on the read connection, yet StartTransaction, Exec and Rollback all go to the main
    // session; otherwise the rollback would miss the insert.
    db::Query q(ctx().QueryConnection);
    Idb &idb = Idb::instance();
    ASSERT_EQ(idb.StartTransaction(q), 0);
    ASSERT_EQ(idb.Exec(q, "insert into t values (10,'tx')"), 0);
    ASSERT_EQ(idb.Rollback(q), 0);
    EXPECT_EQ(database->scalar("select count(*) from t where id=10"), "0");

    ASSERT_EQ(idb.StartTransaction(q), 0);
    ASSERT_EQ(idb.Exec(q, "insert into t values (11,'tx')"), 0);
    ASSERT_EQ(idb.Commit(q), 0);
    EXPECT_EQ(database->scalar("select count(*) from t where id=11"), "1");
}

// Statements run together are kept together: all of them, or none when one fails.
TEST_F(IdbTest, InTransactionKeepsEveryStatementOrNone)
{
    db::Query q(ctx().MainConnection);
    Idb &idb = Idb::instance();
    // The callback returns true when both inserts succeed; InTransaction then commits and returns
    // 0.
    EXPECT_EQ(idb.InTransaction(q,
                                [&] {
                                    return idb.Exec(q, "insert into t values (20,'a')") == 0
                                           && idb.Exec(q, "insert into t values (21,'b')") == 0;
                                }),
              0);
    EXPECT_EQ(database->scalar("select count(*) from t where id in (20,21)"), "2");

    dialogs->answer(IDOK);
    // Inserting id 1 collides with the row from SetUp, so the callback returns false and row 30 is
    // rolled back with the rest.
    EXPECT_EQ(idb.InTransaction(q,
                                [&] {
                                    return idb.Exec(q, "insert into t values (30,'c')") == 0
                                           && idb.Exec(q, "insert into t values (1,'dup')") == 0;
                                }),
              -1);
    EXPECT_EQ(database->scalar("select count(*) from t where id=30"), "0");
    EXPECT_EQ(dialogs->dialogs().size(), 1); // the failed statement was shown
}

TEST_F(IdbTest, AFailingStatementShowsTheErrorAndLogsItInBase64)
{
    // Two answers are queued, one for each failing call.
    dialogs->answer(IDOK).answer(IDOK);
    db::Query q(ctx().MainConnection);
    const QString bad = "select nonsense from t where 名称='x'";
    EXPECT_EQ(Idb::instance().Open(q, bad), -1);
    EXPECT_EQ(Idb::instance().Exec(q, "insert into nowhere values (1)"), -1);

    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains("nonsense"));
    EXPECT_TRUE(dialogs->dialogs()[1].text.startsWith(
        "数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n"));

    const QStringList lines = mysqlLog().split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3); // date line and two statements
    // Each statement line holds the SQL after "=====>", encoded as Base64 of its UTF-8 bytes, so
    // Chinese names decode back unchanged.
    const QString encoded = lines[1].section("=====>", 1);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(encoded.toLatin1())), bad);
    // After the failures q is left closed rather than holding an earlier result.
    EXPECT_FALSE(q.isOpen());
}

// The server's message reaches the box as the text it is, Chinese included: a trigger's own
// refusal, and the server naming a table or column written in Chinese.
TEST_F(IdbTest, ChineseTextInTheServersMessageShowsIntact)
{
    // The trigger refuses id 99 with its own message, which has to reach the box unchanged.
    ASSERT_TRUE(database->run("DELIMITER //\n"
                              "CREATE TRIGGER t_refused BEFORE INSERT ON t FOR EACH ROW "
                              "IF NEW.id = 99 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                              "'库存不足'; END IF//\n"
                              "DELIMITER ;\n"));
    struct Case
    {
        const char *sql;
        bool open;
        const char *shown;
    } cases[] = {
        {"insert into t values (99,'x')", false, "库存不足"},
        {"select * from 不存在的表", true, "不存在的表"},
        {"select 名称 from t", true, "名称"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        dialogs->clear();
        dialogs->answer(IDOK);
        db::Query q(ctx().MainConnection);
        // The insert goes through Exec and the two selects through Open; each one fails with
        // exactly one box.
        EXPECT_EQ(c.open ? Idb::instance().Open(q, c.sql) : Idb::instance().Exec(q, c.sql), -1);
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
        EXPECT_TRUE(dialogs->dialogs()[0].text.contains(QString::fromUtf8(c.shown)))
            << dialogs->dialogs()[0].text.toStdString();
    }
}

// Rows the driver cannot hand over (a bound text longer than one character in the select
// list of a prepared statement) are a failure that is shown, never an empty result.
TEST_F(IdbTest, RowsThatCannotBeFetchedAreAFailureNotAnEmptyResult)
{
    dialogs->acceptMessages();
    db::Query q(ctx().MainConnection);
    // The bound tag sits in the select list; the driver either returns it as the tagged value or
    // the call fails with one box, and a 0 without that value fails the test.
    const int result = Idb::instance().Open(q, "select id, :tag tag from t",
                                            {{":tag", stores::boundText("tagged")}});
    if (result == 0)
        EXPECT_EQ(q.field("tag").asString(), "tagged");
    else
        EXPECT_EQ(dialogs->dialogs().size(), 1);
}

TEST_F(IdbTest, DebugSwitchLogsEveryStatementAndFailuresTwice)
{
    ctx().DebugSqlLog = true;
    dialogs->answer(IDOK);
    db::Query q(ctx().MainConnection);
    Idb::instance().Open(q, "select 1");
    Idb::instance().Open(q, "select nonsense");
    // One date line, one line for select 1 and two for the failing select give 1 + 3.
    EXPECT_EQ(mysqlLog().split("\r\n", Qt::SkipEmptyParts).size(), 1 + 3);
}

TEST_F(IdbTest, ReconnectingVariantsReportOtherFailuresWithoutDialogs)
{
    db::Query q(ctx().MainConnection);
    // The reconnecting variants return -1 for errors other than a lost session without showing a
    // box, and still run the next statement.
    EXPECT_EQ(ExecSqlReconnect(q, "insert into nowhere values (1)"), -1);
    EXPECT_EQ(OpenQueryReconnect(q, "select nonsense"), -1);
    EXPECT_EQ(ExecSqlReconnect(q, "insert into t values (20,'a')"), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(IdbTest, OptionsAreReadOnceAndEachReaderKeepsItsOwnRows)
{
    // Rows 225 and 21 belong to organisation 7, row 30 is shared with orgid 0 and row 31 belongs
    // to organisation 8; isdisplay decides which rows ReadDisplayOption may return.
    ASSERT_TRUE(database->run("insert into tp_flowpara (id,value,orgid,isdisplay) values"
                              " (225,1,7,0),(21,2,7,1),(30,5,0,1),(31,6,8,1)"));
    EXPECT_EQ(ReadOption(225), 1);
    EXPECT_EQ(ReadOption(21), 2);
    EXPECT_EQ(ReadOption(30), 0); // shared rows are not the organisation's
    EXPECT_EQ(ReadOption(999), 0);
    EXPECT_EQ(ReadDisplayOption(225), 0); // not displayed
    EXPECT_EQ(ReadDisplayOption(30), 5);  // shared and displayed
    EXPECT_EQ(ReadDisplayOption(31), 0);  // another organisation's

    // Changing the stored values after the first reads shows that both readers answer from what
    // they read the first time.
    ASSERT_TRUE(database->run("update tp_flowpara set value=9 where id in (225,30)"));
    EXPECT_EQ(ReadOption(225), 1); // cached
    EXPECT_EQ(ReadDisplayOption(30), 5);
}

TEST_F(IdbTest, ExistenceChecksQuoteTheNames)
{
    EXPECT_TRUE(TableExists("t"));
    // The lookup ignores case here, so T finds t.
    EXPECT_TRUE(TableExists("T"));
    EXPECT_FALSE(TableExists("nothere"));
    // Names shaped like quoted SQL are looked up as plain names and find nothing.
    EXPECT_FALSE(TableExists("x' or '1'='1"));
    EXPECT_TRUE(UserTableExists("tp_flowpara"));
    EXPECT_FALSE(UserTableExists("t\\' or 1=1 -- "));
    EXPECT_TRUE(ColumnExists("t", "updt_time"));
    EXPECT_FALSE(ColumnExists("t", "nope"));
    EXPECT_FALSE(ColumnExists("t", "id' or '1'='1"));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // With DbKind 0 neither check runs a statement and both report false.
    ctx().DbKind = 0; // a kind without statements
    EXPECT_FALSE(TableExists("t"));
    EXPECT_FALSE(UserTableExists("t"));
}
