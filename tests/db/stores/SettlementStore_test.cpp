// The settlement store on the real MariaDB: the reversal's writes done twice leave one
// reversal, and the refund guard's reading of a settlement row.
#include "stores/SettlementStore.h"

#include "Query.h"
#include "support/ModuleFixture.h"

using namespace htsys;

// The fixture name is added in the constructor so that settlements.sql is already in the list when
// ModuleTest::SetUp runs, before the module connects.
class SettlementStoreTest : public test::ModuleTest
{
protected:
    SettlementStoreTest() { fixtures << QStringLiteral("settlements.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
};

// The five writes run twice over the same reversal, and the totals must match a single run: one
// reversal row, ten negated fee lines, one class-total line, one fund part, and the original
// marked refunded.
TEST_F(SettlementStoreTest, TheReversalsWritesTwiceLeaveOneReversal)
{
    db::Query query(main());
    db::SettlementStore store(query);
    db::ReversalRow row;
    row.orgid = 1;
    row.uid = 1;
    row.yylsh = "R001";
    row.jslsh = "CX1";
    // Amounts are given in cents here and read back in yuan: -10010 sums to -100.10 and -5 to
    // -0.05.
    row.ylfze = -10010;
    row.xjzf = -5;
    row.jsrq2 = "2024-03-06 08:00:00";
    const QList<db::FundPart> parts{{"R001", "CX1", "310100", "-60.05", "0", "-60.05", "统筹"}};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        bool inserted = false;
        ASSERT_EQ(store.addReversalRow(row, &inserted), 0);
        // Only the first run reports an insert; the second run still returns 0 but reports none.
        EXPECT_EQ(inserted, run == 0);
        ASSERT_EQ(store.upsertFundParts(1, 1, parts), 0);
        ASSERT_EQ(store.copyNegatedFeeLines("R001", "Y001"), 0);
        ASSERT_EQ(store.copyNegatedClassTotals(1, 1, "R001", "Y001"), 0);
        ASSERT_EQ(store.markRefundedBySerial("Y001", "R001"), 0);
    }
    // A count of 1 shows that the second addReversalRow added no row; jylx and tfbz both read 1 on
    // that row.
    EXPECT_EQ(scalar("select concat(count(*),'|',sum(ylfze),'|',sum(xjzf),'|',max(jylx),'|',"
                     "max(tfbz)) from yb_mzjs_gjpt where jslsh='CX1'"),
              "1|-100.10|-0.05|1|1");
    EXPECT_EQ(scalar("select concat(count(*),'|',sum(je)) from kc22_new where yylsh='R001'"),
              "10|-100.10");
    EXPECT_EQ(scalar("select concat(count(*),'|',sum(xyf)) from yb_mzjsmx where num='R001'"),
              "1|-100.10");
    EXPECT_EQ(
        scalar("select concat(count(*),'|',sum(fund_payamt)) from yb_fund_pay where setl_id='CX1'"),
        "1|-60.05");
    // The original Y001 is marked refunded and keeps R001 as the serial of its reversal.
    EXPECT_EQ(scalar("select concat(tfbz,'|',oldyylsh) from yb_mzjs_gjpt where yylsh='Y001'"),
              "1|R001");
}

// Y004 is refunded and CX004 is a reversal, so both are refused; Y404 has no row.
TEST_F(SettlementStoreTest, ARowIsRefundableOnlyWhenNotRefundedNotAReversalAndPositive)
{
    db::Query query(main());
    db::SettlementStore store(query);
    struct Case
    {
        const char *yylsh;
        bool found, refused;
    } cases[] = {{"Y001", true, false},
                 {"Y004", true, true},  // refunded
                 {"CX004", true, true}, // a reversal row
                 {"Y404", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.yylsh);
        db::SettlementRow row;
        // A missing serial still returns 0; only row.found tells the caller that nothing was read.
        ASSERT_EQ(store.findBySerial(c.yylsh, row), 0);
        EXPECT_EQ(row.found, c.found);
        if (row.found) {
            EXPECT_EQ(row.isReversedOrReversal(), c.refused);
        }
    }
    // A row built by hand with a zero total counts as refused even though it is neither refunded
    // nor a reversal.
    db::SettlementRow zero;
    zero.found = true;
    zero.ylfzeCents = 0;
    EXPECT_TRUE(zero.isReversedOrReversal());
}
