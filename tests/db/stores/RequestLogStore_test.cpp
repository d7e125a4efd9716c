// The local request log: a range of days by the stored moment text, its index on stores that
// existed before it, and a clear that restarts the numbering or leaves every row, also when the
// log stays locked by another connection.
#include "stores/RequestLogStore.h"

#include "ModuleContext.h"
#include "Query.h"
#include "SqliteStore.h"
#include "support/ModuleFixture.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>

#include <sqlite3.h>

using namespace htsys;

namespace {

class RequestLogStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetModuleContext();
        home = std::make_unique<test::TempHome>();
    }
    void TearDown() override
    {
        query.reset();
        resetModuleContext();
        dialogs.reset();
        home.reset();
    }
    void load()
    {
        ensureModuleLoaded();
        ASSERT_NE(ctx().SqliteConnection, nullptr);
        query = std::make_unique<db::Query>(ctx().SqliteConnection);
    }
    void write(const char *jyh, const char *moment)
    {
        writeSqliteLogRow(jyh, "H001", "in", "out",
                          QDateTime::fromString(moment, "yyyy-MM-dd HH:mm:ss"));
    }
    QString scalar(const QString &sql)
    {
        db::Query q(ctx().SqliteConnection);
        q.setSql(sql);
        EXPECT_TRUE(q.open()) << q.lastError().text.toStdString();
        return q.isEmpty() ? QString() : q.value(0).toString();
    }
    QStringList listed()
    {
        QStringList ids;
        if (query->isOpen())
            for (query->first(); !query->eof(); query->next())
                ids << query->field("jyh").asString();
        return ids;
    }

    std::unique_ptr<test::TempHome> home;
    std::unique_ptr<test::ScriptedDialogs> dialogs = std::make_unique<test::ScriptedDialogs>();
    std::unique_ptr<db::Query> query;
};

} // namespace

TEST_F(RequestLogStoreTest, ListsWholeDaysNewestFirst)
{
    load();
    write("before", "2026-03-09 23:59:59");
    write("first", "2026-03-10 00:00:00");
    write("midday", "2026-03-10 12:30:00");
    write("last", "2026-03-11 23:59:59");
    write("after", "2026-03-12 00:00:00");
    db::RequestLogStore log(*query);

    struct Case
    {
        QDate first, last;
        QStringList ids;
    } cases[] = {
        {{2026, 3, 10}, {2026, 3, 11}, {"last", "midday", "first"}},
        {{2026, 3, 10}, {2026, 3, 10}, {"midday", "first"}},
        {{2026, 3, 12}, {2026, 3, 12}, {"after"}},
        {{2026, 3, 11}, {2026, 3, 10}, {}}, // first day after the last
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first.toString("MM-dd") + " - " + c.last.toString("MM-dd")).toStdString());
        ASSERT_EQ(log.openDays(c.first, c.last), 0);
        EXPECT_EQ(listed(), c.ids);
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(RequestLogStoreTest, TheMomentIndexIsMadeOnALogFileThatLackedIt)
{
    // A log file of an earlier version: the table, rows, no index.
    QDir().mkpath(home->file("db"));
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "older");
        d.setDatabaseName(home->file("db/ybrz.db"));
        ASSERT_TRUE(d.open());
        ASSERT_TRUE(QSqlQuery(d).exec(ybrzTableDdl()));
        ASSERT_TRUE(
            QSqlQuery(d).exec("insert into ybrz(jyh,rq) values('1101','2026-03-10 08:00:00')"));
        d.close();
    }
    QSqlDatabase::removeDatabase("older");
    load();
    EXPECT_EQ(scalar("select name from ybrz.sqlite_master where type='index' and tbl_name='ybrz'"),
              "ybrz_rq");
    db::Query plan(ctx().SqliteConnection);
    plan.setSql("explain query plan select _id from ybrz.ybrz where rq between '2026-03-10 "
                "00:00:00' and '2026-03-10 23:59:59' order by _id desc");
    ASSERT_TRUE(plan.open());
    QString details;
    for (plan.first(); !plan.eof(); plan.next())
        details += plan.field("detail").asString() + "\n";
    EXPECT_TRUE(details.contains("ybrz_rq")) << details.toStdString();
}

TEST_F(RequestLogStoreTest, ClearRestartsTheLogsNumberingEvenBesideASequenceOfTheMainFile)
{
    load();
    // The main store file has numbered rows of its own: its sequence table comes first for
    // an unqualified name.
    ASSERT_EQ(ExecSqliteShared("create table notes(_id integer primary key autoincrement, t text)"),
              0);
    ASSERT_EQ(ExecSqliteShared("insert into notes(t) values('x')"), 0);
    write("a", "2026-03-10 08:00:00");
    write("b", "2026-03-10 08:00:01");
    db::RequestLogStore log(*query);
    ASSERT_EQ(log.clear(), 0);
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "0");
    write("c", "2026-03-10 09:00:00");
    EXPECT_EQ(scalar("select _id from ybrz.ybrz where jyh='c'"), "1");
    EXPECT_EQ(scalar("select seq from main.sqlite_sequence where name='notes'"), "1");
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(RequestLogStoreTest, AClearThatFailsSaysSoAndLeavesEveryRow)
{
    load();
    write("a", "2026-03-10 08:00:00");
    write("b", "2026-03-10 08:00:01");
    ASSERT_EQ(ExecSqliteShared("create trigger ybrz.keep before delete on ybrz begin "
                               "select raise(abort, 'kept'); end"),
              0);
    dialogs->acceptMessages();
    db::RequestLogStore log(*query);
    EXPECT_EQ(log.clear(), -1);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("kept"));
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "2");
    // The transaction is over: the next statement runs normally.
    write("c", "2026-03-10 09:00:00");
    EXPECT_EQ(scalar("select _id from ybrz.ybrz where jyh='c'"), "3");
}

// Another connection (another instance of the module on the workstation) holds the log's write
// lock past the store's time-out, and lets it go just then: a store reopened inside the clear's
// transaction would lose the transaction (and the attached log with it) and run the delete
// outside it.
TEST_F(RequestLogStoreTest, AClearThatFindsTheLogLockedRemovesNothingAndSaysSo)
{
    load();
    write("a", "2026-03-10 08:00:00");
    write("b", "2026-03-10 08:00:01");
    sqlite3 *other = nullptr;
    ASSERT_EQ(sqlite3_open(home->file("db/ybrz.db").toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "begin immediate", nullptr, nullptr, nullptr), SQLITE_OK);
    struct Lock
    {
        sqlite3 *holder;
        int waits = 0;
    } lock{other};
    const QVariant handle = ctx().SqliteConnection->database().driver()->handle();
    ASSERT_STREQ(handle.typeName(), "sqlite3*");
    sqlite3 *store = *static_cast<sqlite3 *const *>(handle.constData());
    // The time-out runs out at the first wait; the holder commits at that moment.
    sqlite3_busy_handler(
        store,
        [](void *held, int) {
            auto *l = static_cast<Lock *>(held);
            ++l->waits;
            sqlite3_exec(l->holder, "commit", nullptr, nullptr, nullptr);
            return 0;
        },
        &lock);
    dialogs->acceptMessages();
    db::RequestLogStore log(*query);
    const int result = log.clear();
    sqlite3_close(other);
    EXPECT_EQ(lock.waits, 1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "2"); // what -1 says: nothing removed
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().first().contains("locked"));
    // The clear's transaction is over and the store still works: the log takes its next row
    // and a second clear empties it.
    write("c", "2026-03-10 09:00:00");
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "3");
    ASSERT_EQ(log.clear(), 0);
    EXPECT_EQ(scalar("select count(*) from ybrz.ybrz"), "0");
}
