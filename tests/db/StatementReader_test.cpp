// The statement reader reads a statement as the session that runs it does: on the test server,
// whether a session runs the INTO of a statement is asked of the session itself, and the
// reader, given that session's reading, must find the INTO exactly then. Readings of other
// servers and modes, and what a server refuses or cuts, are read without a server.
#include "Connection.h"
#include "Query.h"
#include "StatementReader.h"
#include "support/ModuleFixture.h"

#include <QThread>

using namespace htsys;

using namespace std::string_view_literals;

namespace {

// A statement written as UTF-8, NULs in it included.
QString text(std::string_view utf8)
{
    return QString::fromUtf8(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
}

// A statement that sets @htsys_probe when its session runs its INTO, and whether the plain
// session and one whose sql_mode holds ANSI_QUOTES do.
struct Probe
{
    std::string_view statement;
    bool plainRuns;
    bool ansiRuns;
};

const Probe probes[] = {
    // Versioned comments: run when the version is the server's or older, MariaDB's own
    // ("/*M!") at any version, MySQL's of 5.7 and later never; 5 digits, 6 when a sixth
    // follows, none at all when fewer than 5 (the digits are then run).
    {"select 1 /*!999999 into @htsys_probe */", false, false},
    {"select 1 /*M!999999 into @htsys_probe */", false, false},
    {"select 1 /*!50700 into @htsys_probe */", false, false},
    {"select 1 /*!99999 into @htsys_probe */", false, false},
    {"select 1 /*!9999999 into @htsys_probe */", false, false},
    {"select 1 /*M!50700 into @htsys_probe */", true, true},
    {"select 1 /*!40000 into @htsys_probe */", true, true},
    {"select 1 /*M!100000 into @htsys_probe */", true, true},
    {"select /*!1234 into @htsys_probe */", true, true},
    // A comment not run ends at its first "*/" but one nested in it; quotes in it are none.
    {"select 1 /*!999999 /* nested */ into @htsys_probe */", false, false},
    {"select 1 /*!999999 ' */ into @htsys_probe -- '", true, true},
    {"select 1 /*!999999 \" */ into @htsys_probe -- \"", true, true},
    {"select 1 /*M!999999 ' */ into @htsys_probe -- '", true, true},
    // A comment inside a run one.
    {"select 1 /*! /* inner */ into @htsys_probe */", true, true},
    // "--" before DEL is a comment; before U+00A0 or U+3000 it is not: those are part of a
    // name, and the quote after them opens a text.
    {"select 1 --\x7f'\ninto @htsys_probe -- '", true, true},
    {"select 1 --\u00a0'\ninto @htsys_probe -- '", false, false},
    {"select 1 --\u3000'\ninto @htsys_probe -- '", false, false},
    // A double quote opens a text, or a name under ANSI_QUOTES (no backslash escape in it).
    {"select 1 as \"a\\\" into @htsys_probe -- \"", false, true},
    // A NUL in a text is a character of it; the reader refuses any NUL.
    {"select 'a\0b' into @htsys_probe"sv, true, true},
    // A number ends after its digits, its fraction and its exponent, and "\N" (null) after its
    // N: a word written right after either is a word of its own. A name may begin with digits.
    {"select 1e1into @htsys_probe", true, true},
    {"select 1e+1into @htsys_probe", true, true},
    {"select 1.5into @htsys_probe", true, true},
    {"select .5into @htsys_probe", true, true},
    {"select 1.e1into @htsys_probe", true, true},
    {"select 2.5E-1into @htsys_probe", true, true},
    {"select 1, \\Ninto @htsys_probe, @htsys_other", true, true},
    {"select 15into @htsys_probe", false, false},
    {"select 0x1into @htsys_probe", false, false},
};

enum class Session { Plain, AnsiQuotes };

class StatementReadingTest : public test::ModuleTest, public ::testing::WithParamInterface<Session>
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        if (GetParam() == Session::AnsiQuotes) {
            const QString cs = database->connectionWithSqlMode(QStringLiteral("htsys_ansi"),
                                                               QStringLiteral("ANSI_QUOTES"));
            ASSERT_FALSE(cs.isEmpty());
            delete ctx().MainConnection;
            ctx().MainConnection = new db::Connection(cs);
        }
        query.setConnection(main());
    }
    // Whether the session sets @htsys_probe running the statement (which may fail).
    bool sessionRunsInto(const QString &statement)
    {
        query.setSql(QStringLiteral("set @htsys_probe = null"));
        EXPECT_TRUE(query.exec()) << query.lastError().text.toStdString();
        query.setSql(statement);
        query.exec();
        query.setSql(QStringLiteral("select @htsys_probe is not null"));
        EXPECT_TRUE(query.open()) << query.lastError().text.toStdString();
        return query.value(0).toInt() == 1;
    }

    db::Query query;
};

} // namespace

TEST_P(StatementReadingTest, TheReaderFindsTheIntoTheSessionRuns)
{
    ASSERT_TRUE(sessionRunsInto(QStringLiteral("select 1 into @htsys_probe")));
    const db::StatementReading reading = main()->reading();
    EXPECT_EQ(reading.ansiQuotes, GetParam() == Session::AnsiQuotes);
    for (const Probe &p : probes) {
        const QString statement = text(p.statement);
        const bool runs = GetParam() == Session::AnsiQuotes ? p.ansiRuns : p.plainRuns;
        EXPECT_EQ(sessionRunsInto(statement), runs) << p.statement;
        EXPECT_EQ(db::isPlainRead(statement, main()->reading()), !runs) << p.statement;
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, StatementReadingTest,
                         ::testing::Values(Session::Plain, Session::AnsiQuotes));

namespace {

db::StatementReading unknownServer()
{
    return {};
}

db::StatementReading mySql80()
{
    db::StatementReading r;
    r.serverVersion = 80036;
    r.mariaDb = false;
    return r;
}

db::StatementReading mariaDb1011()
{
    db::StatementReading r;
    r.serverVersion = 101119;
    return r;
}

db::StatementReading withoutBackslashEscapes()
{
    db::StatementReading r = mariaDb1011();
    r.noBackslashEscapes = true;
    return r;
}

struct Reading
{
    db::StatementReading (*reading)();
    std::string_view statement;
    bool plainRead;
};

const Reading readings[] = {
    // MySQL: "/*M!" is a plain comment, a version of 5.7 and later runs when it is the
    // server's or older, and every digit makes the version.
    {mySql80, "select 1 /*M!50700 into @x */", true},
    {mySql80, "select 1 /*!50700 into @x */", false},
    {mySql80, "select 1 /*!90000 into @x */", true},
    {mySql80, "select 1 /*!800001 into @x */", true},
    // Without the server's version every versioned comment's content is taken as run.
    {unknownServer, "select 1 /*!999999 into @x */", false},
    {unknownServer, "select 1 /*M!999999 , 2 */", true},
    // A backslash is a plain character without backslash escapes.
    {mariaDb1011, "select 'a\\' into @x -- '", true},
    {withoutBackslashEscapes, "select 'a\\' into @x -- '", false},
    // What the server refuses, or cuts where the reader would not: a NUL, a comment or a
    // versioned comment left open, a versioned comment inside a run one.
    {mariaDb1011, "select 1 -- x\0\n"sv, false},
    {mariaDb1011, "select 1 # x\0\n"sv, false},
    {mariaDb1011, "select 1 /* \0 */"sv, false},
    {mariaDb1011, "select 1 /*!999999 \0 */"sv, false},
    {mariaDb1011, "select `a\0b`"sv, false},
    {mariaDb1011, "select 1 \0"sv, false},
    {mariaDb1011, "select 1 /* open", false},
    {mariaDb1011, "select 1 /*!40000 , 2", false},
    {mariaDb1011, "select 1 /*!40000 /*!40000 , 2 */ */", false},
    {mariaDb1011, "select 1 /*!40000 , 2 /* inner */ */", true},
};

} // namespace

TEST(StatementReaderTest, ReadingsOfOtherServersAndModes)
{
    for (const Reading &r : readings) {
        EXPECT_EQ(db::isPlainRead(text(r.statement), r.reading()), r.plainRead) << r.statement;
    }
}

// A statement is judged by what it runs, not by the words it names: a lock word inside a text,
// a name, a comment or the body of a stored program keeps nothing locked. What runs other
// statements (a call, an EXECUTE, a compound statement) is watched; so is an EXPLAIN naming
// GET_LOCK, whose derived tables are filled while it is explained.
TEST(StatementReaderTest, ALockKeptPastItsStatementIsFoundByWhatTheStatementRuns)
{
    db::StatementReading mySql;
    db::StatementReading noVersioned; // MySQL 8's "/*!80000" is not run by MariaDB
    noVersioned.serverVersion = 101119;
    db::StatementReading sqlite;
    sqlite.dialect = db::Dialect::Sqlite;
    db::StatementReading oracle; // sql_mode ORACLE
    oracle.oracle = true;
    const struct
    {
        std::string_view statement;
        const db::StatementReading &reading;
        bool kept;
        bool watched;
    } cases[] = {
        {"lock tables t write", mySql, true, false},
        {"(lock tables t write)", mySql, true, false},
        {"/*\0*/lock tables t write"sv, mySql, true, false}, // the server reads on past the NUL
        {"/*!80000 lock tables t write */ select 1", noVersioned, false, false},
        {"select 'lock tables t write'", mySql, false, false},
        {"select `lock` from t", mySql, false, false},
        {"update t set `get_lock`=1", mySql, false, false},
        {"select get_lock from t", mySql, false, false},
        {"select `get_lock`('a', 0)", mySql, true, false},
        {"flush status", mySql, false, false},
        {"flush tables t", mySql, false, false},
        {"flush tables `lock`", mySql, false, false},
        {"xa recover", mySql, false, false},
        {"execute s", mySql, false, true},
        {"prepare s from 'select 1'", mySql, false, false},
        {"prepare s from 'select \\'lock tables t write\\''", mySql, false, false},
        {"prepare s from 'lo' 'ck tables t write'", mySql, true, false},
        {"prepare s from 'lock\\ttables t write'", mySql, true, false},
        {"prepare s from \"flush tables with read lock\"", mySql, true, false},
        {"prepare s from _utf8'select 1'", mySql, true, false},
        {"execute immediate 'select ?' using get_lock('a', 0)", mySql, true, false},
        {"execute immediate 'select ?' using 1", mySql, false, true},
        {"begin", sqlite, true, false},
        {"-- x\n;; Savepoint a", sqlite, true, false},
        {"begin", mySql, false, false},
        {"pragma locking_mode", sqlite, false, false},
        {"pragma locking_mode=normal", sqlite, false, false},
        {"pragma ybrz.locking_mode(exclusive)", sqlite, true, false},
        {"explain pragma locking_mode=exclusive", sqlite, true, false},
        {"explain query plan pragma locking_mode=exclusive", sqlite, true, false},
        {"pragma \"locking_mode\" = \"exclusive\"", sqlite, true, false},
        {"select 'begin'", sqlite, false, false},
        {"create trigger g after insert on t begin delete from t; end", sqlite, false, false},
        // The statement behind SET STATEMENT ... FOR is judged as its own.
        {"set statement max_statement_time=100 for flush tables with read lock", mySql, true,
         false},
        {"SET STATEMENT a=1, b=(select 1) FOR /* x */ lock tables t write", mySql, true, false},
        {"set statement max_statement_time=100 for xa start 'w'", mySql, true, false},
        {"set statement a=get_lock('x', 0) for select 1", mySql, true, false},
        {"set statement a='for' for select 1", mySql, false, false},
        // A FOR inside the value's parentheses is not the one that ends the list.
        {"set statement max_statement_time=if(1,100,(select 1 for update)) for lock tables t "
         "write",
         mySql, true, false},
        {"set statement a=1 for call p()", mySql, false, true},
        {"prepare s from 'set statement a=1 for lock tables t write'", mySql, true, false},
        {"set @a = 1", mySql, false, false},
        // Compound statements run whatever they hold.
        {"begin not atomic flush tables with read lock; end", mySql, false, true},
        {"BEGIN NOT ATOMIC prepare s from 'lock tables t write'; execute s; END", mySql, false,
         true},
        {"if 1=1 then flush tables with read lock; end if", mySql, false, true},
        {"case when 1 then do 1; end case", mySql, false, true},
        {"for i in 1..2 do flush tables with read lock; end for", mySql, false, true},
        {"l: loop leave l; end loop l", mySql, false, true},
        {"`l`: while 0 do do 1; end while", mySql, false, true},
        {"repeat do 1; until 1 end repeat", mySql, false, true},
        {"begin not atomic select get_lock('x', 0); end", mySql, true, false},
        {"call p()", mySql, false, true},
        {"execute immediate 'call p()'", mySql, false, true},
        {"begin work", mySql, false, false},
        // Under sql_mode ORACLE a bare BEGIN, and DECLARE, start a compound statement.
        {"begin flush tables with read lock; end", oracle, false, true},
        {"declare x int; begin flush tables with read lock; end", oracle, false, true},
        {"begin flush tables with read lock; end", mySql, false, false},
        // A stored program's body runs when it is called, not when it is made.
        {"create procedure p() begin do get_lock('x', 0); flush tables with read lock; end", mySql,
         false, false},
        {"create definer='u'@'%' function f() returns int return get_lock('x', 0)", mySql, false,
         false},
        {"CREATE OR REPLACE DEFINER=root@localhost SQL SECURITY INVOKER PROCEDURE p() "
         "select get_lock('x', 0)",
         mySql, false, false},
        {"create trigger g before insert on t for each row set @a = get_lock('x', 0)", mySql, false,
         false},
        // An unquoted host runs on over '.', as the server reads it.
        {"create definer=root@127.0.0.1 procedure p() do get_lock('x', 0)", mySql, false, false},
        {"create definer=root@localhost.localdomain function f() returns int "
         "return get_lock('x', 0)",
         mySql, false, false},
        {"create definer=root@h.event procedure p() do get_lock('x', 0)", mySql, false, false},
        {"create definer=root@localhost view v as select get_lock('x', 0)", mySql, true, false},
        {"create event e on schedule every 1 day do select get_lock('x', 0)", mySql, false, false},
        {"alter event e do select get_lock('x', 0)", mySql, false, false},
        // An event's schedule is run as the event is made; only its body waits.
        {"create event e on schedule at now() + interval get_lock('x', 0) day do select 1", mySql,
         true, false},
        {"create definer=root@127.0.0.1 event e on schedule every 1 hour starts "
         "(select now() + interval get_lock('x', 0) hour) do select 1",
         mySql, true, false},
        {"alter event e on schedule every get_lock('x', 0) day do select 1", mySql, true, false},
        // An event's name may be any word, DO too.
        {"create event do on schedule at now() + interval get_lock('x', 0) day do select 1", mySql,
         true, false},
        {"create event if not exists s.do on schedule every get_lock('x', 0) day do select 1",
         mySql, true, false},
        {"alter event e rename to do do select get_lock('x', 0)", mySql, false, false},
        // A word right after '@' is a variable's name, not DO or TO.
        {"create event e on schedule at now() + interval @do + get_lock('x', 0) day do select 1",
         mySql, true, false},
        {"create event e on schedule every 1 day ends @to do select get_lock('x', 0)", mySql, false,
         false},
        {"alter event e on schedule every 1 day ends now() + interval 1 day "
         "comment 'get_lock(x)' do select get_lock('x', 0)",
         mySql, false, false},
        {"create table c as select get_lock('x', 0)", mySql, true, false},
        {"create view v as select get_lock('x', 0)", mySql, true, false},
        // An EXPLAIN runs no statement, but may fill a derived table.
        {"explain select get_lock('x', 0)", mySql, false, true},
        {"describe select * from (select get_lock('x', 0)) d", mySql, false, true},
        {"explain select 1", mySql, false, false},
    };
    for (const auto &c : cases) {
        const db::LockJudgment judgment = db::judgeLocks(text(c.statement), c.reading);
        EXPECT_EQ(!judgment.kept.isEmpty(), c.kept) << c.statement;
        EXPECT_EQ(judgment.watched, c.watched) << c.statement;
    }
}

namespace {

class OracleSessionTest : public test::ModuleTest
{
};

} // namespace

// Under sql_mode ORACLE the server runs a bare BEGIN ... END as a compound statement: a console
// session in that mode watches it as one, and ends when it took a lock.
TEST_F(OracleSessionTest, ABareBeginIsWatchedAsTheCompoundStatementTheSessionRuns)
{
    connectModule();
    ASSERT_TRUE(database->run("create table held(n int) engine=InnoDB"));
    const QString cs
        = database->connectionWithSqlMode(QStringLiteral("htsys_oracle"), QStringLiteral("ORACLE"));
    ASSERT_FALSE(cs.isEmpty());
    db::Connection console(cs, db::SessionKind::Console);
    db::Query q(&console);
    dialogs->acceptMessages(); // the user's watch cannot see other accounts' routines: said once
    q.setSql("select 1");
    ASSERT_TRUE(q.open()) << q.lastError().text.toStdString();
    EXPECT_TRUE(console.reading().oracle);
    q.setSql("begin prepare s from 'lock tables held write'; execute s; end");
    EXPECT_FALSE(q.exec());
    EXPECT_TRUE(q.lastError().sessionEnded) << q.lastError().text.toStdString();
    // Its lock went with it.
    const QString locked
        = "select count(*) from information_schema.processlist where user='htsys_oracle'";
    for (int i = 0; i < 100 && database->scalar(locked) != "0"; ++i)
        QThread::msleep(50);
    EXPECT_EQ(database->scalar(locked), "0");
}
