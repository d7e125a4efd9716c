// Bound values on the real MariaDB: every kind of value arrives as it was bound, whatever
// quotes, backslashes or placeholder-like text it holds, and a statement whose text looks
// like a placeholder inside quotes or comments is left alone.
#include "Idb.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <QDateTime>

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
    // A placeholder without a value is an error, not a statement with ":x" in it.
    dialogs->acceptMessages();
    EXPECT_EQ(Idb::instance().Open(q, "select * from b where id=:x", {{":id", 7}}), -1);
    EXPECT_EQ(dialogs->messages().size(), 1);
}
