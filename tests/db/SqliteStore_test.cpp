/*
 * Tests the module's SQLite store against a temporary base folder. Loading opens his.db as the
 * main database and attaches ybrz.db, plus base.db and by.db when they exist. The tests then drive
 * WriteSqliteLog, ExecSqlite, ExecSqliteShared and ExecSqliteBulk through the connection held in
 * ctx(). Each test starts from a reset module context and a fresh TempHome. ScriptedDialogs
 * records every message box, so an empty record means no error was shown.
 */
#include "SqliteStore.h"

#include "AppPaths.h"
#include "ModuleContext.h"
#include "Query.h"
#include "support/ModuleFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <functional>

using namespace htsys;

namespace {

// The store needs no host database: only the base folder and the module's load hooks.
class SqliteStoreTest : public ::testing::Test
{
protected:
    // The context is reset before the new TempHome exists, so each test loads the store anew
    // against its own base folder.
    void SetUp() override
    {
        resetModuleContext();
        home = std::make_unique<test::TempHome>();
    }
    // The context is reset while the folder still exists, so the store's files are closed before
    // TempHome removes them.
    void TearDown() override
    {
        resetModuleContext();
        dialogs.reset();
        home.reset();
    }
    // An ASSERT inside a void helper only leaves the helper, so a test calling load() goes on even
    // when the connection is null.
    void load()
    {
        ensureModuleLoaded();
        ASSERT_NE(ctx().SqliteConnection, nullptr);
    }
    // Returns the first column of the first row, or a null QString when there are no rows; a
    // failing open is recorded as a test failure but still returns.
    QString scalar(const QString &sql)
    {
        db::Query q(ctx().SqliteConnection);
        q.setSql(sql);
        EXPECT_TRUE(q.open()) << q.lastError().text.toStdString();
        return q.isEmpty() ? QString() : q.value(0).toString();
    }

    std::unique_ptr<test::TempHome> home;
    // Built with the fixture so a test can script answers before anything shows a box.
    std::unique_ptr<test::ScriptedDialogs> dialogs = std::make_unique<test::ScriptedDialogs>();
};

} // namespace

// On a first start only his.db and ybrz.db are made; base.db stays absent because it is optional.
TEST_F(SqliteStoreTest, FirstStartCreatesTheFilesAndTheLogTable)
{
    ASSERT_FALSE(QFileInfo::exists(home->file("db")));
    load();
    EXPECT_TRUE(QFileInfo::exists(home->file("db/his.db")));
    EXPECT_TRUE(QFileInfo::exists(home->file("db/ybrz.db")));
    EXPECT_FALSE(QFileInfo::exists(home->file("db/base.db")));
    EXPECT_EQ(QFileInfo(ctx().SqliteConnection->databaseName()).fileName(),
              QStringLiteral("his.db"));
    // Compares the exact CREATE text kept by SQLite, so any change to the log table's columns
    // fails here.
    EXPECT_EQ(scalar("select sql from ybrz.sqlite_master where name='ybrz'"),
              QStringLiteral("CREATE TABLE ybrz(_id INTEGER PRIMARY KEY AUTOINCREMENT, hoscode "
                             "varchar(20),rq datetime,jyh varchar(10),instr text,outstr text,bz "
                             "int)"));
    // Both the main and the attached database must be in WAL mode, and synchronous must be 0
    // (OFF).
    EXPECT_EQ(scalar("pragma journal_mode").toLower(), QStringLiteral("wal"));
    EXPECT_EQ(scalar("pragma ybrz.journal_mode").toLower(), QStringLiteral("wal"));
    EXPECT_EQ(scalar("pragma synchronous"), QStringLiteral("0"));
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SqliteStoreTest, AttachesExistingFilesAndRepairsALogFileWithoutItsTable)
{
    // A log file left without its table, and the two optional files.
    for (const char *name : {"db/ybrz.db", "db/base.db", "db/by.db"}) {
        // Each file gets a table named marker through a throwaway connection named "prep", so the
        // store later finds it non-empty.
        QDir().mkpath(home->file("db"));
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "prep");
        d.setDatabaseName(home->file(name));
        ASSERT_TRUE(d.open());
        QSqlQuery(d).exec("create table marker(x int)");
        d.close();
        // The handle is dropped before removeDatabase, because Qt warns about removing a
        // connection that is still in use.
        d = QSqlDatabase();
        QSqlDatabase::removeDatabase("prep");
    }
    load();
    // The table is created inside the existing ybrz.db, and the optional files are attached under
    // their own names, so base.marker and by.marker read back with zero rows.
    EXPECT_EQ(scalar("select count(*) from ybrz.sqlite_master where name='ybrz'"), "1");
    EXPECT_EQ(scalar("select count(*) from base.marker"), "0");
    EXPECT_EQ(scalar("select count(*) from by.marker"), "0");
}

TEST_F(SqliteStoreTest, BaseFolderWithAQuoteInItsName)
{
    // The TempHome is dropped so that this test's folder, whose name holds a quote, becomes the
    // only base folder.
    home.reset();
    QTemporaryDir parent;
    const QString odd = parent.filePath("o'neil clinic");
    QDir().mkpath(odd);
    AppPaths::setBaseDir(odd);
    load();
    EXPECT_EQ(scalar("select count(*) from ybrz.sqlite_master where name='ybrz'"), "1");
    EXPECT_TRUE(QFileInfo::exists(odd + "/db/ybrz.db"));
    // The store is closed and the base folder cleared before the QTemporaryDir removes the folder
    // at scope end.
    resetModuleContext();
    AppPaths::setBaseDir(QString());
}

TEST_F(SqliteStoreTest, LogRowsKeepTheirTextsIntact)
{
    load();
    // The request holds single quotes, non-ASCII text and a backslash, and each must come back
    // unchanged from the log.
    const QString request = QStringLiteral(R"({"psn_name":"O'Brien 张三","memo":"a\\b"})");
    const QString reply = QStringLiteral("{\"err_msg\":\"it's 'quoted'\"}");
    WriteSqliteLog("3505", "H33010000001", request, reply);
    // An empty reply is a valid row too.
    WriteSqliteLog("4101A", "H33010000001", "x", QString());
    db::Query q(ctx().SqliteConnection);
    q.setSql("select hoscode,jyh,instr,outstr,rq,bz from ybrz.ybrz order by _id");
    ASSERT_TRUE(q.open());
    ASSERT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field("hoscode").asString(), "H33010000001");
    EXPECT_EQ(q.field("jyh").asString(), "3505");
    EXPECT_EQ(q.field("instr").asString(), request);
    EXPECT_EQ(q.field("outstr").asString(), reply);
    // WriteSqliteLog leaves bz unset, so it reads back as NULL.
    EXPECT_TRUE(q.field("bz").isNull());
    // rq is stored as local "yyyy-MM-dd HH:mm:ss" text and must be within 5 seconds of now.
    const QDateTime rq = QDateTime::fromString(q.field("rq").asString(), "yyyy-MM-dd HH:mm:ss");
    ASSERT_TRUE(rq.isValid()) << q.field("rq").asString().toStdString();
    EXPECT_LE(qAbs(rq.secsTo(QDateTime::currentDateTime())), 5);
    q.next();
    EXPECT_EQ(q.field("jyh").asString(), "4101A");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SqliteStoreTest, ThePauseAfterALogRowIsServedByTheWriterOrByTheOneItWasHandedTo)
{
    load();
    const auto pause = std::chrono::milliseconds(200);
    // With a 200 ms pause, every timing below is compared against 200 ms.
    setSqliteLogPause(pause);
    using Clock = std::chrono::steady_clock;
    const auto write = [] {
        WriteSqliteLog("3505", "H33010000001", "x", "y");
    };
    // Without a handover the writer sleeps it out.
    auto start = Clock::now();
    write();
    EXPECT_GE(Clock::now() - start, pause);
    {
        // Handed over: the writer returns at once; the pause is still served before the next
        // row, by serveOwedLogPause, and when the handover ends.
        const LogPauseHandover handover;
        start = Clock::now();
        // Inside the handover the first write returns at once. The second write serves the owed
        // pause first, so the total from start reaches 200 ms.
        write();
        EXPECT_LT(Clock::now() - start, pause);
        write();
        EXPECT_GE(Clock::now() - start, pause);
        start = Clock::now();
        write();
        serveOwedLogPause();
        EXPECT_GE(Clock::now() - start, pause);
        start = Clock::now();
        // The preceding call already paid the pause, so this one returns at once.
        serveOwedLogPause(); // nothing owed any more
        EXPECT_LT(Clock::now() - start, pause);
        start = Clock::now();
        write();
    }
    // The last write's pause was still owed, and ending the handover at the closing brace served
    // it.
    EXPECT_GE(Clock::now() - start, pause);
    setSqliteLogPause(std::chrono::milliseconds(10));
    db::Query q(ctx().SqliteConnection);
    q.setSql("select count(*) from ybrz.ybrz");
    ASSERT_TRUE(q.open());
    // Five rows in all, one from each call to write().
    EXPECT_EQ(q.field(0).asInteger(), 5);
}

TEST_F(SqliteStoreTest, StatementsKeepRowsOnlyWhenTheyProduceThem)
{
    load();
    db::Query q(ctx().SqliteConnection);
    struct Case
    {
        const char *sql;
        bool open;
    } cases[] = {
        {"create table t(name text)", false},
        {"insert into t values('SELECT me')", false}, // SELECT inside a value
        {"  select name from t", true},
        {"with x as (select 1 as n) select n from x", true}, // no leading SELECT
        {"update t set name='selected'", false},
        {"pragma table_info(t)", true},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(ExecSqlite(q, QString::fromUtf8(c.sql)), 0) << c.sql;
        EXPECT_EQ(q.isOpen(), c.open) << c.sql;
    }
    ASSERT_EQ(ExecSqlite(q, "select name from t"), 0);
    // The earlier update set every name to 'selected'.
    EXPECT_EQ(q.field("name").asString(), "selected");
    // ExecSqliteShared needs no query from the caller.
    EXPECT_EQ(ExecSqliteShared("delete from t"), 0);
    EXPECT_EQ(scalar("select count(*) from t"), "0");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SqliteStoreTest, AFailingStatementShowsItsErrorAndTheStatement)
{
    load();
    db::Query q(ctx().SqliteConnection);
    // One answer is scripted per failing call, because each failure shows a box.
    dialogs->answer(IDOK).answer(IDOK);
    EXPECT_EQ(ExecSqlite(q, "select * from no_such_table"), -1);
    EXPECT_EQ(ExecSqliteShared("insert into no_such_table values(1)"), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    // A copy: dialogs() returns a new list, and first() on it would point into a temporary.
    const test::RecordedDialog box = dialogs->dialogs().first();
    EXPECT_EQ(box.caption, "error");
    EXPECT_TRUE(box.text.contains("select * from no_such_table"));
    EXPECT_TRUE(box.text.contains("no such table")) << box.text.toStdString();
    EXPECT_TRUE(dialogs->dialogs().last().text.contains("insert into no_such_table"));
}

TEST_F(SqliteStoreTest, ALockedTableReopensTheStoreAndRunsTheStatementAgain)
{
    load();
    // Two rows are inserted so the reader below still has a row left after its first step.
    ASSERT_EQ(ExecSqliteShared("create table t(n int)"), 0);
    ASSERT_EQ(ExecSqliteShared("insert into t values(1),(2)"), 0);
    // A read still in progress on the same connection locks the table against a drop.
    QSqlQuery reader(ctx().SqliteConnection->database());
    // A forward-only query stepped once keeps its statement active, which makes the drop fail as
    // locked.
    reader.setForwardOnly(true);
    ASSERT_TRUE(reader.exec("select n from t"));
    ASSERT_TRUE(reader.next());
    db::Query q(ctx().SqliteConnection);
    // The drop returns 0 because the locked statement is retried after the store is reopened.
    EXPECT_EQ(ExecSqlite(q, "drop table t"), 0);
    EXPECT_EQ(scalar("select count(*) from sqlite_master where name='t'"), "0");
    // The reopened store still has its log attached.
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "0");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(SqliteStoreTest, ATextOfMoreThanOneStatementIsRefusedWholeOnEveryWayIn)
{
    load();
    ASSERT_EQ(ExecSqliteShared("create table t(n int)"), 0);
    // Each text: whether it runs, and the rows it leaves of 1, 2 and 3.
    struct Case
    {
        const char *sql;
        bool runs;
        const char *rows;
    } cases[] = {
        {"delete from t where n=1; delete from t where n=2", false, "1,2,3"},
        {"delete from t where n=1; vacuum", false, "1,2,3"},
        {"select n from t; delete from t", false, "1,2,3"},
        {"delete from t where n=1;\n  not a statement", false, "1,2,3"},
        {"delete from t where n=1; insert into no_such_table values(1)", false, "1,2,3"},
        // What SQLite reads as no statement after the first: blanks, comments, semicolons.
        {"delete from t where n=1;", true, "2,3"},
        {"delete from t where n=1; -- and nothing more; delete from t", true, "2,3"},
        {"delete from t where n=1 ;;\n/* the end; */ ;\n", true, "2,3"},
        {"select n from t /* ; delete from t */ ;", true, "1,2,3"},
    };
    const std::pair<const char *, std::function<int(const QString &)>> ways[] = {
        {"ExecSqlite",
         [](const QString &sql) {
             db::Query q(ctx().SqliteConnection);
             return ExecSqlite(q, sql);
         }},
        {"ExecSqliteShared",
         [](const QString &sql) {
             return ExecSqliteShared(sql);
         }},
    };
    // Every refusal shows one message; acceptMessages answers each one so the loop never blocks.
    dialogs->acceptMessages();
    for (const auto &[way, run] : ways) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(way) + ": " + c.sql);
            // Rows are reset to 1,2,3 and dialogs cleared before each case, so each case's counts
            // are its own. For example, "delete from t where n=1;" leaves "2,3".
            ASSERT_EQ(ExecSqliteShared("delete from t"), 0);
            ASSERT_EQ(ExecSqliteShared("insert into t values(1),(2),(3)"), 0);
            dialogs->clear();
            EXPECT_EQ(run(QString::fromUtf8(c.sql)), c.runs ? 0 : -1);
            EXPECT_EQ(scalar("select group_concat(n) from (select n from t order by n)"), c.rows);
            const QStringList shown = dialogs->messages();
            EXPECT_EQ(shown.size(), c.runs ? 0 : 1);
            if (!c.runs && !shown.isEmpty()) {
                EXPECT_TRUE(shown.first().contains("一次只能执行一条语句"))
                    << shown.first().toStdString();
            }
        }
    }

    // A batch of rows: its statement is judged the same way before any row is written.
    db::BulkRows rows(1);
    rows.addText(u"7");
    rows.addText(u"8");
    dialogs->clear();
    EXPECT_EQ(ExecSqliteBulk("insert into t values(?); delete from t", rows), -1);
    EXPECT_EQ(scalar("select group_concat(n) from (select n from t order by n)"), "1,2,3");
    EXPECT_EQ(dialogs->messages().size(), 1);
    dialogs->clear();
    EXPECT_EQ(ExecSqliteBulk("insert into t values(?); -- each row", rows), 0);
    EXPECT_EQ(scalar("select group_concat(n) from (select n from t order by n)"), "1,2,3,7,8");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}
