// Bound values on the real MariaDB: every kind of value arrives as it was bound, whatever
// quotes, backslashes or placeholder-like text it holds, and a statement whose text looks
// like a placeholder inside quotes or comments is left alone. Rows read from the client
// libraries (MariaDB, SQLite) hold the values Qt's drivers give.
#include "Idb.h"
#include "ModuleContext.h"
#include "ServerDates.h"
#include "support/ModuleFixture.h"

#include <QDateTime>
#include <QSqlError>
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

// What Qt's driver makes of a statement's rows (the module read them through it before it read
// them from the client library itself): field names, types and values.
struct DriverRows
{
    QStringList names;
    QVector<int> types;
    QVector<QVector<QVariant>> rows;
};

DriverRows driverRows(const QSqlDatabase &db, const QString &sql, const db::Bindings &values = {})
{
    DriverRows read;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // A statement with values is prepared (bound by the driver); one without runs as text, as
    // a prepared MySQL statement would come back in the binary protocol's types.
    if (values.isEmpty()) {
        EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
    } else {
        EXPECT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (const auto &[name, value] : values)
            q.bindValue(name, value);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    while (q.next()) {
        QVector<QVariant> row;
        for (int c = 0; c < q.record().count(); ++c)
            row << q.value(c);
        read.rows << row;
    }
    const QSqlRecord record = q.record();
    for (int c = 0; c < record.count(); ++c) {
        read.names << record.fieldName(c);
        read.types << record.field(c).metaType().id();
    }
    return read;
}

// A value's text as the stores read it (Field::asString), made from the driver's value.
QString textOfValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return db::dateTimeText(v.toDateTime(), false);
    if (v.typeId() == QMetaType::QDate)
        return db::dateText(v.toDate());
    return v.toString();
}

// The query holds every value as the driver gives it: the same type, null or not, and value,
// and the same text as the stores read it.
void expectDriverRows(db::Query &query, const DriverRows &driver)
{
    EXPECT_EQ(query.fieldNames(), driver.names);
    EXPECT_EQ(query.fieldTypeIds(), driver.types);
    ASSERT_EQ(query.recordCount(), driver.rows.size());
    for (int r = 0; r < query.recordCount(); ++r)
        for (int c = 0; c < query.fieldCount(); ++c) {
            const QVariant a = driver.rows[r].value(c), b = query.valueAt(r, c);
            const std::string where
                = driver.names.value(c).toStdString() + " row " + std::to_string(r);
            EXPECT_EQ(b.typeId(), a.typeId()) << where;
            EXPECT_EQ(b.isNull(), a.isNull()) << where;
            EXPECT_EQ(b, a) << where;
            query.setRecNo(r);
            EXPECT_EQ(query.field(c).asString(), textOfValue(a)) << where;
        }
}

// Rows read from the client library as they arrive hold every column's value and type as Qt's
// driver gives them, nulls, zero dates and a time in the gap of the clocks' change included, so
// a list shows, sums and writes as before.
TEST_F(BoundValuesTest, RowsReadFromTheClientLibraryAreTheDriversValues)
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
        " '2024-03-10 02:30:00', null, '12:00:00', 'a', null),"
        " (3, 3, 3, 3, 3, 3, b'1', 2000, 1, 1, 1, 'x', 'x', 'x', x'41', x'41', '2024-11-03',"
        " '2024-11-03 12:00:00', null, '12:00:00', 'a', '2024-03-10 03:30:00'),"
        " (4, 4, 4, 4, 4, 4, b'1', 2000, 1, 1, 1, 'x', 'x', 'x', x'41', x'41', '2024-03-10',"
        " '2024-03-10 03:30:00', null, '12:00:00', 'a', '2024-13-01 00:00:00')"));
    const QString sql = "select *, 1 one, dc * 2 twice, cast(:v as char(10)) bound from kinds";
    db::Query read(main());
    ASSERT_EQ(Idb::instance().Open(read, sql, {{":v", "x'y"}}), 0);
    expectDriverRows(read, driverRows(main()->database(),
                                      "select *, 1 one, dc * 2 twice, cast('x''y' as char(10))"
                                      " bound from kinds"));
    EXPECT_EQ(read.recordCount(), 7);
    // A failed statement is an error, not an empty list.
    dialogs->acceptMessages();
    EXPECT_NE(Idb::instance().Open(read, "select * from nosuch"), 0);
    EXPECT_FALSE(read.lastError().text.isEmpty());
    EXPECT_FALSE(read.isOpen());
}

// A procedure's rows come with its status after them: both are read, and the session serves
// the next statement.
TEST_F(BoundValuesTest, AProceduresRowsLeaveTheSessionReady)
{
    ASSERT_TRUE(database->run("create procedure two_rows() select 1 n union all select 2"));
    db::Query read(main());
    ASSERT_EQ(Idb::instance().Open(read, "call two_rows()"), 0);
    EXPECT_EQ(read.recordCount(), 2);
    ASSERT_EQ(Idb::instance().Open(read, "select 3 n"), 0);
    EXPECT_EQ(read.valueAt(0, 0), QVariant(qlonglong(3)));
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// Rows held as read are changed in place, found, and handed to another query like rows set
// in code.
TEST_F(BoundValuesTest, RowsAsReadAreEditedFoundAndHandedOver)
{
    ASSERT_TRUE(database->run("insert into b(id,t,n) values (1,'甲','1.5000'),(2,'乙',null),"
                              "(3,'7','2.0000')"));
    db::Query read(main());
    ASSERT_EQ(Idb::instance().Open(read, "select id,t,n from b order by id"), 0);
    EXPECT_TRUE(read.locate("t", "乙"));
    EXPECT_EQ(read.recNo(), 1);
    EXPECT_TRUE(read.locate("id", 3)); // a number found by its text
    EXPECT_EQ(read.recNo(), 2);
    EXPECT_FALSE(read.locate("t", "丙"));
    read.setValueAt(1, 2, QStringLiteral("9.9900"));
    EXPECT_EQ(read.valueAt(1, 2), QVariant(QStringLiteral("9.9900")));
    EXPECT_EQ(read.valueAt(0, 1), QVariant(QStringLiteral("甲")));
    EXPECT_EQ(read.rowValues(2),
              (QVector<QVariant>{3, QStringLiteral("7"), QStringLiteral("2.0000")}));

    db::Query shown(main());
    ASSERT_EQ(Idb::instance().Open(read, "select id,t from b where id>1 order by id"), 0);
    shown.takeResult(read);
    EXPECT_FALSE(read.isOpen());
    EXPECT_EQ(shown.sql(), "select id,t from b where id>1 order by id");
    EXPECT_EQ(shown.fieldNames(), (QStringList{"id", "t"}));
    EXPECT_EQ(shown.allRows(),
              (QVector<QVector<QVariant>>{{2, QStringLiteral("乙")}, {3, QStringLiteral("7")}}));
}

// The local SQLite store's rows read from the SQLite library are the driver's: each value's
// own kind (a text in a number column stays a text), the declared types, nulls as null texts,
// bound values as the driver binds them.
TEST_F(BoundValuesTest, SqliteRowsReadFromTheLibraryAreTheDriversValues)
{
    db::Connection store(QStringLiteral("Provider Name=SQLite;Data Source=%1")
                             .arg(home->file(QStringLiteral("kinds.db"))));
    ASSERT_TRUE(store.ensureOpen());
    QSqlQuery make(store.database());
    ASSERT_TRUE(make.exec("create table kinds (i integer, n int, big bigint, r real, d double,"
                          " nu numeric(10,2), dc decimal(10,2), t text, v varchar(20), b blob,"
                          " f boolean, m datetime, x)"));
    ASSERT_TRUE(make.exec("insert into kinds values (1, 2, 3, 1.5, 0.1, 12.5, '7.10', '甲', 'v',"
                          " x'00ff', 1, '2024-06-01 09:30:05', 'x'),"
                          " (null, null, null, null, null, null, null, null, null, null, null,"
                          " null, null),"
                          " ('abc', '7', 9000000000, 'r', 2, 'n', 3, 4, x'01', 'text', 'yes',"
                          " 20240601, 1.25)"));
    make.finish();
    const QString sql = "select k.*, 1 + 1 two, null empty, :a || k.t \"quoted\","
                        " :a a2, :n n2, :none none, :moment moment from kinds k"
                        " where k.i is null or k.i <> :skip order by rowid";
    const db::Bindings values{{":a", QStringLiteral("前")},
                              {":n", qlonglong(5)},
                              {":none", QVariant(QString())},
                              {":moment", QDateTime(QDate(2024, 6, 1), QTime(9, 30, 5, 7))},
                              {":skip", 99}};
    db::Query read(&store);
    read.setStatement(sql, values);
    ASSERT_TRUE(read.open()) << read.lastError().text.toStdString();
    expectDriverRows(read, driverRows(store.database(), sql, values));

    // An empty result keeps the declared types; columns without one have none.
    read.setStatement("select i, t, 1 one from kinds where 0", {});
    ASSERT_TRUE(read.open());
    expectDriverRows(read, driverRows(store.database(), "select i, t, 1 one from kinds where 0"));

    // A statement that returns no rows runs; a placeholder without a value is refused.
    read.setStatement("update kinds set t = :t where i = 1", {{":t", QStringLiteral("乙")}});
    ASSERT_TRUE(read.open());
    EXPECT_FALSE(read.returnedRows());
    EXPECT_EQ(read.rowsAffected(), 1);
    read.setStatement("select * from kinds where i = :i", {});
    EXPECT_FALSE(read.open());
    EXPECT_TRUE(read.lastError().text.contains(":i"));
    read.setStatement("select * from nosuch", {});
    EXPECT_FALSE(read.open());
    EXPECT_TRUE(read.lastError().text.contains("nosuch"));
}
