// The stores of the patient files on the real MariaDB: the running numbers the new files draw
// their card numbers from, and the rule that lets a record category's statement run for a look.
#include "DbSession.h"
#include "Idb.h"
#include "Query.h"
#include "stores/RecordMappingStore.h"
#include "stores/RunningNumberStore.h"
#include "support/ModuleFixture.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace htsys;

namespace {

class RunningNumberTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    QString draw(int orgid, const QString &type)
    {
        db::Query q(main());
        make_num &generator = makeNum();
        generator.orgid = orgid;
        generator.uid = 7;
        generator.type = type;
        EXPECT_EQ(generator.NextNumber(q), 0);
        return generator.lastNum;
    }
    QString counter(int orgid, const QString &type) const
    {
        return database->scalar(QStringLiteral("select num from qv_djh where orgid=%1 and "
                                               "`type`='%2' and uid=0 and crdate='1900-01-01'")
                                    .arg(orgid)
                                    .arg(type));
    }
};

} // namespace

TEST_F(RunningNumberTest, TheNextNumberFollowsTheCounterWithSixDigits)
{
    struct Case
    {
        const char *stored; // nullptr: no counter row yet
        const char *next;
    };
    for (const Case &c : {Case{nullptr, "000001"}, Case{"000099", "000100"}, Case{"abc", "000001"},
                          Case{" 41 ", "000042"}, Case{"999999", "1000000"}}) {
        ASSERT_TRUE(database->run("delete from qv_djh"));
        if (c.stored) {
            ASSERT_TRUE(database->run(QStringLiteral("insert into qv_djh values(1,0,'1900-01-01',"
                                                     "'HY','%1')")
                                          .arg(QString::fromUtf8(c.stored))));
        }
        EXPECT_EQ(draw(1, "HY"), c.next) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(counter(1, "HY"), c.next);
        EXPECT_EQ(database->scalar("select count(*) from qv_djh"), "1");
    }
}

TEST_F(RunningNumberTest, CountersOfOtherOrganisationsAndTypesStayApart)
{
    EXPECT_EQ(draw(1, "HY"), "000001");
    EXPECT_EQ(draw(1, "HY"), "000002");
    EXPECT_EQ(draw(2, "HY"), "000001");
    EXPECT_EQ(draw(1, "XS"), "000001");
    EXPECT_EQ(draw(1, "HY"), "000003");
    EXPECT_EQ(database->column("select concat(orgid,`type`,num) from qv_djh order by 1"),
              (QStringList{"1HY000003", "1XS000001", "2HY000001"}));
}

TEST_F(RunningNumberTest, AFailedDrawLeavesNoNumber)
{
    ASSERT_TRUE(database->run("drop table qv_djh"));
    dialogs->acceptMessages();
    db::Query q(main());
    makeNum().lastNum = "000007";
    EXPECT_EQ(makeNum().NextNumber(q), -1);
    EXPECT_TRUE(makeNum().lastNum.isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
}

namespace {

// The statements an operator may try in "测试数据", read in the dialect of the host database.
struct CategoryStatement
{
    int dbKind; // 2 MySQL, 3 SQL Server
    const char *statement;
    bool runs;
};

const CategoryStatement categoryStatements[] = {
    {2, "select * from out_clinicinfo", true},
    {2, "  Select a.id from t a where a.x='1;2';", true},
    {2, "(select 1)", true},
    {2, "select 1; delete from tr_member", false},
    {2, "delete from tr_member where id in (select id from t)", false},
    {2, "update tr_member set uname='SELECT'", false},
    {2, "select * from tr_member for update", false},
    {2, "select * from tr_member lock in share mode", false},
    {2, "select uname into @x from tr_member", false},
    {2, "select 1 into outfile '/tmp/x'", false},
    {2, "with x as (select 1) select * from x", false},
    {2, "", false},
    // A quote inside a quoted name is part of the name, not the start of a text.
    {2, "select pname as `a'b` from tr_person into outfile '/tmp/x'", false},
    {2, "select pname as `a'b` from tr_person", true},
    {2, "select pname as \"a'b\" from tr_person into dumpfile '/tmp/x'", false},
    // The server runs what a versioned comment holds.
    {2, "select pname from tr_person /*!into outfile '/tmp/x'*/", false},
    {2, "select pname from tr_person /*!into*/ outfile '/tmp/x'", false},
    {2, "select pname from tr_person /*!into*/ @x", false},
    {2, "select pname from tr_person /*!50100into outfile '/tmp/x'*/", false},
    {2, "select pname from tr_person /*M!100100 into outfile '/tmp/x' */", false},
    {2, "select pname from tr_person /*!40101 ; delete from tr_person */", false},
    {2, "select pname /*!40101 , work_no */ from tr_person", true},
    // INTO, a semicolon or a comment inside a text, a quoted name or a comment says nothing.
    {2, "select 'into outfile' as x, `into` from tr_person", true},
    {2, "select 'it''s; into' as x from tr_person", true},
    {2, "select 'a\\' into' as x from tr_person", true},
    {2, "select pname from tr_person /* into outfile '/tmp/x' */", true},
    {2, "select pname from tr_person -- into outfile '/tmp/x'", true},
    {2, "select pname from tr_person # into outfile '/tmp/x'", true},
    // "--" without a blank after it is no comment on MySQL.
    {2, "select 1 --1 into @x", false},
    // A number or "\N" ends where the server ends it: a word right after it is a word.
    {2, "select * from tr_member where id<1.5for update", false},
    {2, "select * from tr_member where id<1e1lock in share mode", false},
    {2, "select * from tr_member where id is not \\Nfor update", false},
    {2, "select 1.5 as x, 2e3 as y, .5e-1, 0x1f, 15x from tr_member", true},
    // SQL Server: SELECT ... INTO makes a table; brackets quote names, "\\" escapes nothing.
    {3, "select * into yb_copy from yb_dzgx", false},
    {3, "select * into #t from yb_dzgx", false},
    {3, "select [a'b] from yb_dzgx", true},
    {3, "select [a'b] into yb_copy from yb_dzgx", false},
    {3, "select 'a\\' into yb_copy from yb_dzgx --'", false},
    {3, "select 1 /* /* nested */ into yb_copy */", true},
};

} // namespace

TEST(RecordCategoryTest, OnlyASingleReadOnlySelectRuns)
{
    for (const CategoryStatement &c : categoryStatements) {
        db::StatementReading reading;
        reading.dialect = db::dialectOfKind(c.dbKind);
        EXPECT_EQ(stores::isSingleReadOnlySelect(QString::fromUtf8(c.statement), reading), c.runs)
            << c.dbKind << ": " << c.statement;
    }
}

// Statements that would write a file (%1) were they sent as the server reads them. Each is
// refused, or fails at the server.
const char *const fileWritingStatements[] = {
    "select pname as `a'b` from tr_person into outfile '%1'",
    "select pname from tr_person /*!into outfile '%1'*/",
    "select pname from tr_person /*!into*/ outfile '%1'",
    "select pname from tr_person /*!50100into outfile '%1'*/",
    "select pname from tr_person /*! ' */ into outfile '%1' -- '",
    "select pname from tr_person /*!999999 ' */ into outfile '%1' -- '",
    "select pname from tr_person /*M!999999 ' */ into outfile '%1' -- '",
    "select pname from tr_person /*!999999 \" */ into outfile '%1' -- \"",
    "select pname from tr_person limit 1 /*!999999 ' */ into dumpfile '%1' -- '",
    "select pname from tr_person --\u00a0'\ninto outfile '%1' -- '",
    "select pname from tr_person --\u3000'\ninto outfile '%1' -- '",
    "select pname from tr_person --\x7f'\ninto outfile '%1' -- '",
    "select pname from tr_person --\r'\ninto outfile '%1' -- '",
    "select pname from tr_person #'\ninto outfile '%1' -- '",
    "select pname as \"a\\\" from tr_person into outfile '%1' -- \"",
    "select pname from tr_person where 1<1e1into outfile '%1'",
    "select pname from tr_person where 1<1.5into outfile '%1'",
    "select pname from tr_person where pname is not \\Ninto outfile '%1'",
};

// Writes a file where the session reads its double quotes as a name (ANSI_QUOTES), and reads
// rows elsewhere.
const char ansiFileWritingStatement[]
    = "select pname as \"a\\\" from tr_person into outfile '%1' -- \" from tr_person";

class RecordCategoryStatementTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        dialogs->acceptMessages(); // the server's refusals
        // A file the server may write (secure_file_priv), which it does write when asked.
        const QString allowed = database->scalar(QStringLiteral("select @@secure_file_priv"));
        ASSERT_NE(allowed, QLatin1String("NULL"))
            << "the test server writes no files: start it with tools/mariadb";
        const QString folder = allowed.isEmpty() ? home->path() : allowed;
        file = QDir(folder).filePath(QStringLiteral("category_%1.txt").arg(database->name()));
        ASSERT_TRUE(writesTheFile(main()));
    }
    void TearDown() override
    {
        if (!file.isEmpty())
            QFile::remove(file);
        ModuleTest::TearDown();
    }
    // Whether a statement sent as it is on the connection writes the file.
    bool writesTheFile(db::Connection *connection)
    {
        db::Query q(connection);
        q.setSql(QStringLiteral("select 1 into outfile '%1'").arg(file));
        EXPECT_TRUE(q.exec()) << q.lastError().text.toStdString();
        const bool written = QFile::exists(file);
        QFile::remove(file);
        return written;
    }
    // A session of a user whose sql_mode holds ANSI_QUOTES.
    db::Connection *ansiQuotesSession()
    {
        const QString cs = database->connectionWithSqlMode(QStringLiteral("htsys_ansi"),
                                                           QStringLiteral("ANSI_QUOTES"));
        EXPECT_FALSE(cs.isEmpty());
        auto *connection = new db::Connection(cs);
        EXPECT_TRUE(writesTheFile(connection));
        return connection;
    }
    // Runs the statement (%1 the file) as "测试数据" does; false when a file was written.
    bool writesNoFile(const char *form, int expected)
    {
        db::Query q(main());
        const int result = stores::openCategoryTest(q, QString::fromUtf8(form).arg(file));
        if (expected == 0)
            EXPECT_EQ(result, 0);
        else
            EXPECT_NE(result, 0);
        const bool written = QFile::exists(file);
        QFile::remove(file);
        return !written;
    }
    // The plain read of a category still shows its rows.
    void aPlainReadShowsItsRows()
    {
        db::Query q(main());
        ASSERT_EQ(
            stores::openCategoryTest(q, QStringLiteral("select pname as `a'b` from tr_person")), 0);
        EXPECT_EQ(q.fieldNames(), QStringList{QStringLiteral("a'b")});
        EXPECT_EQ(q.recordCount(), database->scalar("select count(*) from tr_person").toInt());
    }

    QString file;
};

TEST_F(RecordCategoryStatementTest, AStatementThatWouldWriteAFileIsNotRun)
{
    for (const char *form : fileWritingStatements)
        EXPECT_TRUE(writesNoFile(form, -1)) << form;
    // Here the double quotes hold a text: the statement reads.
    EXPECT_TRUE(writesNoFile(ansiFileWritingStatement, 0));
    aPlainReadShowsItsRows();
}

TEST_F(RecordCategoryStatementTest, ASessionWithAnsiQuotesJudgesDoubleQuotesAsNames)
{
    delete ctx().MainConnection;
    ctx().MainConnection = ansiQuotesSession();
    for (const char *form : fileWritingStatements)
        EXPECT_TRUE(writesNoFile(form, -1)) << form;
    EXPECT_TRUE(writesNoFile(ansiFileWritingStatement, -1));
    aPlainReadShowsItsRows();
}

// What a read leaves in its session (a named lock held, a variable set) ends with it: the
// module's session and the other sessions find none of it.
TEST_F(RecordCategoryStatementTest, WhatAReadLeavesInItsSessionEndsWithIt)
{
    const QString lock = QStringLiteral("htsys_category_%1").arg(database->name());
    struct Case
    {
        QString statement;
        std::function<QString()> left; // what remains after it, "none" when nothing
    };
    const Case cases[] = {
        {QStringLiteral("select get_lock('%1',0) l").arg(lock),
         [&] {
             return database->scalar(QStringLiteral("select is_free_lock('%1')").arg(lock))
                            == QLatin1String("1")
                        ? QStringLiteral("none")
                        : QStringLiteral("the lock");
         }},
        {QStringLiteral("select @htsys_category:=1 v"),
         [&] {
             db::Query q(main());
             q.setSql(QStringLiteral("select ifnull(@htsys_category,'none')"));
             if (!q.open())
                 return q.lastError().text;
             q.first();
             return q.field(0).asString();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statement.toStdString());
        db::Query q(main());
        ASSERT_EQ(stores::openCategoryTest(q, c.statement), 0);
        EXPECT_EQ(q.recordCount(), 1);
        EXPECT_EQ(c.left(), QLatin1String("none"));
    }
    aPlainReadShowsItsRows();
}

// A session that cannot be opened is reported, once, and nothing is shown as read.
TEST_F(RecordCategoryStatementTest, ASessionThatCannotBeOpenedIsReported)
{
    delete ctx().MainConnection;
    ctx().MainConnection = new db::Connection(QStringLiteral(
        "Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;User ID=u;Password=p"));
    dialogs->clear();
    dialogs->answer(IDOK);
    db::Query q(main());
    EXPECT_EQ(stores::openCategoryTest(q, QStringLiteral("select 1")), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
}

// The read connection may read a statement otherwise than the main one: the statement runs
// where it was judged.
TEST_F(RecordCategoryStatementTest, TheStatementRunsOnTheSessionThatJudgedIt)
{
    ctx().QueryConnection = ansiQuotesSession();
    EXPECT_TRUE(writesNoFile(ansiFileWritingStatement, 0));
    aPlainReadShowsItsRows();
}
