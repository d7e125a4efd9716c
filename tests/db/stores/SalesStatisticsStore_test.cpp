// The sales statistics' statement on the real MariaDB: each fee line finds its goods by the
// goods' key, so a year of a pharmacy's lines is summed in seconds rather than by pairing
// every goods with every settlement.
#include "stores/SalesStatisticsStore.h"

#include "Query.h"
#include "support/LiteralStatement.h"
#include "support/ModuleFixture.h"

using namespace htsys;

class SalesStatisticsStoreTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        // 2,000 goods and 2,000 settlements of 2024 with four lines each.
        ASSERT_TRUE(database->run(R"(
set session max_recursive_iterations = 100000;
insert into tr_matecode(gid,goodsno,comname,is_otc)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 2000)
  select n, concat('G', n), concat('药品', n), n mod 2 from seq;
insert into yb_mzjs_gjpt(orgid,uid,yylsh,jsrq2,ylfze)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < 2000)
  select 1, 1, concat('Y', n), timestamp('2024-01-01') + interval n hour, 10 from seq;
insert into kc22_new(yylsh,gid,ybcode,kfsl,je)
  with recursive seq(n) as (select 0 union all select n + 1 from seq where n < 7999)
  select concat('Y', 1 + n div 4), 1 + (n * 7) mod 2000, concat('X', 1 + (n * 7) mod 2000), 1,
         2.50 from seq;
analyze table tr_matecode, yb_mzjs_gjpt, kc22_new;
)"));
    }
};

TEST_F(SalesStatisticsStoreTest, EachLineFindsItsGoodsByTheGoodsKey)
{
    db::Query query(main());
    db::SalesStatisticsFilter f;
    f.from = "2024-01-01 00:00:00";
    f.to = "2024-12-31 23:59:59";
    f.orgid = 1;
    f.uid = 1;
    ASSERT_EQ(db::SalesStatisticsStore(query).openStatistics(f), 0);
    EXPECT_EQ(query.recordCount(), 2000);
    QString plan;
    ASSERT_TRUE(database->run("explain " + test::literalStatement(query), &plan));
    // The goods table's line of the plan: read by its primary key, one row per fee line.
    const QStringList lines = plan.split('\n');
    QString goods;
    for (const QString &line : lines)
        if (line.section('\t', 2, 2) == "c")
            goods = line.section('\t', 3, 3) + " " + line.section('\t', 5, 5);
    EXPECT_EQ(goods, "eq_ref PRIMARY") << plan.toStdString();
}

// The operator's search takes "_" and "%" as they are typed: each search finds the one goods
// whose name or spelling code holds them, not every goods they would match as wildcards.
TEST_F(SalesStatisticsStoreTest, SearchesTakeWildcardsLiterally)
{
    ASSERT_TRUE(database->run("update tr_matecode set comname='药品_1%', spelcode='YP_1%'"
                              " where gid=1; update yb_mzjs_gjpt set jslsh=yylsh;"));
    db::Query query(main());
    db::SalesStatisticsStore store(query);
    struct Case
    {
        QString search;
        int detailLines; // the detail searches the spelling code, not the goods' name
    } cases[] = {{QStringLiteral("品_1"), 0}, {QStringLiteral("P_1%"), 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.search.toStdString());
        db::SalesStatisticsFilter f;
        f.from = "2024-01-01 00:00:00";
        f.to = "2024-12-31 23:59:59";
        f.orgid = 1;
        f.uid = 1;
        f.goods = c.search;
        ASSERT_EQ(store.openStatistics(f), 0);
        ASSERT_EQ(query.recordCount(), 1);
        EXPECT_EQ(query.field(QStringLiteral("goodsno")).asString(), "G1");
        ASSERT_EQ(store.openSalesDetail(f.from, f.to, c.search), 0);
        EXPECT_EQ(query.recordCount(), c.detailLines);
    }
}
