// Bound values on the real MariaDB: every kind of value arrives as it was bound, whatever
// quotes, backslashes or placeholder-like text it holds, and a statement whose text looks
// like a placeholder inside quotes or comments is left alone.
#include "Idb.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <QDateTime>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace htsys;

class BoundValuesTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run("create table b (id int primary key, t varchar(100), "
                                  "n decimal(12,4), d datetime, x double, raw varbinary(10))"));
    }
};

TEST_F(BoundValuesTest, ValuesArriveAsBound)
{
    struct Case
    {
        int id;
        QVariant text, number, moment, real, raw;
        const char *stored; // t|n|d|x|hex(raw)
    } cases[] = {
        {1, "O'Brien \\ 阿莫西林 :id", 2.5, QDateTime(QDate(2024, 6, 1), QTime(9, 30, 0)), 0.1,
         QByteArray("\x00\x01'", 3),
         "O'Brien \\ 阿莫西林 :id|2.5000|2024-06-01 09:30:00|0.1|000127"},
        {2, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), "null|null|null|null|null"},
        {3, "-- not a comment */ # '", qlonglong(-12), QDate(2024, 1, 2), -1e20, QByteArray(),
         "-- not a comment */ # '|-12.0000|2024-01-02 00:00:00|-1e20|"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        db::Query q(main());
        ASSERT_EQ(Idb::instance().Exec(q, "insert into b values (:id, :t, :n, :d, :x, :raw)",
                                       {{":id", c.id},
                                        {":t", c.text},
                                        {":n", c.number},
                                        {":d", c.moment},
                                        {":x", c.real},
                                        {":raw", c.raw}}),
                  0);
        ASSERT_EQ(Idb::instance().Open(q, QString("select concat_ws('|', ifnull(t,'null'), "
                                                  "ifnull(n,'null'), ifnull(d,'null'), "
                                                  "ifnull(x,'null'), ifnull(hex(raw),'null')) v "
                                                  "from b where id=%1")
                                              .arg(c.id)),
                  0);
        EXPECT_EQ(q.field("v").asString(), QString(c.stored));
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(BoundValuesTest, AmountsAreReadInExactHundredths)
{
    db::Query q(main());
    ASSERT_EQ(Idb::instance().Open(q, "select cast(12.345 as decimal(12,4)) a, "
                                      "cast(-0.005 as decimal(12,4)) b, 1.5e2 c, 0.1e0 + 0.2e0 d, "
                                      "'  7.2 ' e, null f"),
              0);
    const struct
    {
        const char *name;
        qint64 cents;
    } cases[] = {{"a", 1235}, {"b", -1}, {"c", 15000}, {"d", 30}, {"e", 720}, {"f", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(q.field(c.name).asCents(), c.cents) << c.name;
}

TEST_F(BoundValuesTest, OnlyPlaceholdersOutsideQuotesAndCommentsAreReplaced)
{
    db::Query q(main());
    ASSERT_EQ(Idb::instance().Exec(q, "insert into b (id, t) values (7, 'seven')"), 0);
    ASSERT_EQ(Idb::instance().Open(q,
                                   "select concat(':id', \":id\", t, `id`) v /* :id */ "
                                   "from b where id=:id -- :id\n and t<>:id and id=:id",
                                   {{":id", 7}}),
              0);
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.field("v").asString(), ":id:idseven7");
    // Operators that could begin a comment stay as they are, next to placeholders.
    ASSERT_EQ(
        Idb::instance().Open(q, "select 10-:id-1 d,42/:id/2 q,-:id n#:id\nfrom b", {{":id", 7}}),
        0);
    EXPECT_EQ(q.field("d").asString(), "2");
    EXPECT_EQ(q.field("q").asFloat(), 3.0);
    EXPECT_EQ(q.field("n").asString(), "-7");
    // A placeholder without a value is an error, not a statement with ":x" in it.
    dialogs->acceptMessages();
    EXPECT_EQ(Idb::instance().Open(q, "select * from b where id=:x", {{":id", 7}}), -1);
    EXPECT_EQ(dialogs->messages().size(), 1);
}

// The module reads a row through the client library as Qt's driver reads it: every column
// with the driver's type and value, nulls, zero dates and a time in the gap of the clocks'
// change included, so a list shows and writes alike whichever reads it.
TEST_F(BoundValuesTest, ARowReadsAsQtsDriverReadsIt)
{
    ASSERT_TRUE(database->run(
        "set session sql_mode='';"
        "create table kinds (i int, iu int unsigned, ti tinyint, si smallint, bi bigint,"
        " bu bigint unsigned, bt bit(10), yr year, dc decimal(12,2), db double, fl float,"
        " vc varchar(20), ch char(3), tx text, vb varbinary(8), bl blob, dt date,"
        " dm datetime, ts timestamp null, tm time, en enum('a','b'), f3 datetime(3));"
        "insert into kinds values (-7, 4000000000, -3, 300, -9000000000, 18000000000000000000,"
        " b'1000000001', 2024, -12.34, 0.1, 1.5, '阿莫西林', 'ab', 'long text', x'00ff', x'01',"
        " '2024-06-01', '2024-06-01 09:30:05', '2024-06-02 10:00:00', '-838:59:59', 'b',"
        " '2024-06-01 09:30:05.250'),"
        " (null, null, null, null, null, null, null, null, null, null, null, null, null, null,"
        " null, null, null, null, null, null, null, null),"
        " (0, 0, 0, 0, 0, 0, b'0', 1901, 0, 0, 0, '', '', '', x'', x'', '1000-01-01',"
        " '1000-01-01 00:00:00', '1970-01-02 00:00:00', '00:00:00', 'a', '9999-12-31 23:59:59'),"
        " (1, 1, 1, 1, 1, 1, b'1', 2000, 1, 1, 1, 'x', 'x', 'x', x'41', x'41', '0000-00-00',"
        " '0000-00-00 00:00:00', null, '25:00:00', 'a', '2024-03-10 02:30:00.000'),"
        " (2, 2, 2, 2, 2, 2, b'1', 2000, 1, 1, 1, 'x', 'x', 'x', x'41', x'41', '2024-02-30',"
        " '2024-03-10 02:30:00', null, '12:00:00', 'a', null)"));
    const QString sql = "select *, 1 one, dc * 2 twice, cast(:v as char(10)) bound from kinds";
    db::Query module(main());
    ASSERT_EQ(Idb::instance().Open(module, sql, {{":v", "x'y"}}), 0);

    QSqlQuery driver(main()->database());
    driver.setForwardOnly(true);
    driver.setNumericalPrecisionPolicy(QSql::HighPrecision);
    ASSERT_TRUE(driver.exec(QString(sql).replace(":v", "'x''y'")));
    const QSqlRecord record = driver.record();
    ASSERT_EQ(module.fieldCount(), record.count());
    for (int c = 0; c < record.count(); ++c) {
        EXPECT_EQ(module.fieldNames()[c], record.fieldName(c));
        EXPECT_EQ(module.fieldTypeId(c), record.field(c).metaType().id()) << c;
    }
    int r = 0;
    for (; driver.next(); ++r)
        for (int c = 0; c < record.count(); ++c) {
            const QVariant expected = driver.value(c), read = module.valueAt(r, c);
            const std::string where = record.fieldName(c).toStdString() + " " + std::to_string(r);
            EXPECT_EQ(read.typeId(), expected.typeId()) << where;
            EXPECT_EQ(read.isNull(), expected.isNull()) << where;
            EXPECT_EQ(read, expected) << where;
        }
    EXPECT_EQ(r, 5);
    EXPECT_EQ(module.recordCount(), 5);
    // A failed statement is an error, with the server's message.
    dialogs->acceptMessages();
    EXPECT_NE(Idb::instance().Open(module, "select * from nosuch"), 0);
    EXPECT_TRUE(module.lastError().text.contains("nosuch"));
}
