// The reconciliation statements on MariaDB over a month of settlements: the local totals of
// each refund choice and clearing scope, the local detail list, and the stored outcomes.
#include "stores/ReconciliationStore.h"

#include "Query.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

// Each test loads the reconciliation.sql fixture, connects the module and answers any message the
// stores raise, so store calls run without a user.
class ReconciliationStoreTest : public test::ModuleTest
{
protected:
    // The fixture is listed in the constructor, so it is already in place when ModuleTest::SetUp
    // runs.
    ReconciliationStoreTest() { fixtures << QStringLiteral("reconciliation.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        dialogs->acceptMessages();
    }

    // Builds the totals request for the single day 2024-04-12 for unit H33010000001, with 330100
    // as the city and 339900 as the province clearing institution. Only the refund choice and the
    // clearing scope vary between cases.
    db::TotalsRequest day12(db::RefundChoice refunds, db::ClearingScope scope)
    {
        db::TotalsRequest r;
        // The same date at both ends still covers the whole day. The period test shows settlements
        // at 23:59:30 are counted.
        r.from = r.to = "2024-04-12";
        r.defaultClrType = "11";
        r.cityOptins = "330100";
        r.provinceOptins = "339900";
        r.hoscode = "H33010000001";
        r.refunds = refunds;
        r.scope = scope;
        return r;
    }
    // "setl_optins insutype clr_type total fund account count" per row.
    QStringList rows(const db::TotalsRequest &r)
    {
        db::Query q(main());
        // EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
        // returning void. A failed open is reported, and the loop then reads whatever the query
        // holds.
        EXPECT_EQ(db::ReconciliationStore(q).openTotals(r), 0);
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList f;
            // The period dates and dzzt follow the count, so each expected row ends with both
            // dates and the status, which is 0 in every case here.
            for (const char *name :
                 {"setl_optins", "insutype", "clr_type", "medfee_sumamt", "fund_pay_sumamt",
                  "acct_pay", "fixmedins_setl_cnt", "stmt_begndate", "stmt_enddate", "dzzt"})
                f << q.field(QString::fromLatin1(name)).asString();
            out << f.join(' ');
        }
        return out;
    }
};

} // namespace

TEST_F(ReconciliationStoreTest, LocalTotalsOfEachChoice)
{
    using R = db::RefundChoice;
    using S = db::ClearingScope;
    const struct
    {
        const char *name;
        R refunds;
        S scope;
        // Refund R12 (80.00) and its reversal R12X (-80.00) cancel out. They add nothing to the
        // amounts but 2 to the count. So "all" shows 112.00 over 3 settlements, "without refunds"
        // shows the same 112.00 over 1, and "only refunds" shows 0.00 over 2.
        QStringList rows;
    } cases[] = {
        // The refund and its reversal count in "全部数据"; the removed settlement, the
        // cross-region one and the other institution's never do; 330105 shares the area 3301.
        {"all, city",
         R::All,
         S::City,
         {"330100 310 11 112.00 60.00 10.00 3 2024-04-12 2024-04-12 0",
          "330100 310 41 15.00 10.00 2.00 1 2024-04-12 2024-04-12 0",
          "330100 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "330100 390 11 20.50 8.25 0.00 1 2024-04-12 2024-04-12 0"}},
        {"without refunds",
         R::NoRefunds,
         S::City,
         {"330100 310 11 112.00 60.00 10.00 1 2024-04-12 2024-04-12 0",
          "330100 310 41 15.00 10.00 2.00 1 2024-04-12 2024-04-12 0",
          "330100 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "330100 390 11 20.50 8.25 0.00 1 2024-04-12 2024-04-12 0"}},
        {"only refunds",
         R::OnlyRefunds,
         S::City,
         {"330100 310 11 0.00 0.00 0.00 2 2024-04-12 2024-04-12 0",
          "330100 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "330100 390 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0"}},
        {"province",
         R::All,
         S::Province,
         {"339900 310 11 40.00 30.00 5.00 1 2024-04-12 2024-04-12 0",
          "339900 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "339900 390 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0"}},
        {"city and province",
         R::NoRefunds,
         S::Both,
         {"330100 310 11 112.00 60.00 10.00 1 2024-04-12 2024-04-12 0",
          "330100 310 41 15.00 10.00 2.00 1 2024-04-12 2024-04-12 0",
          "330100 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "330100 390 11 20.50 8.25 0.00 1 2024-04-12 2024-04-12 0",
          "339900 310 11 40.00 30.00 5.00 1 2024-04-12 2024-04-12 0",
          "339900 340 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0",
          "339900 390 11 0.00 0.00 0.00 0 2024-04-12 2024-04-12 0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SCOPED_TRACE tags any failure with the case name, since all cases share one assertion.
        EXPECT_EQ(rows(day12(c.refunds, c.scope)), c.rows);
    }
}

TEST_F(ReconciliationStoreTest, APeriodTakesBothWholeDays)
{
    db::TotalsRequest r = day12(db::RefundChoice::NoRefunds, db::ClearingScope::City);
    r.from = "2024-04-01";
    r.to = "2024-04-30";
    // Type 340 has no settlements in April, so its row carries this default clearing type, 41,
    // instead of 11.
    r.defaultClrType = "41";
    // The 310 rows are 100+d for d = 1..30, which sums to 3000 + 465 = 3465.00. The 390 rows are
    // 20.50 and 8.25 each, so thirty days give 615.00 and 247.50.
    const QStringList got = rows(r);
    // 30 days of 310 (100+d each), the 390 rows at 23:59:30 and a 340 without settlements,
    // which takes the default clearing type.
    EXPECT_TRUE(got.contains("330100 310 11 3465.00 1800.00 300.00 30 2024-04-01 2024-04-30 0"))
        << got.join('\n').toStdString();
    EXPECT_TRUE(got.contains("330100 390 11 615.00 247.50 0.00 30 2024-04-01 2024-04-30 0"));
    EXPECT_TRUE(got.contains("330100 340 41 0.00 0.00 0.00 0 2024-04-01 2024-04-30 0"));
}

TEST_F(ReconciliationStoreTest, DetailListOfTheFileAndItsFlags)
{
    db::Query q(main());
    db::ReconciliationStore store(q);
    // Reads whatever q currently holds, so it must be called after each openDetailList.
    const auto listed = [&] {
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.field("setl_id").asString() + ":" + q.field("medfee_sumamt").asString() + ":"
                       + q.field("refd_setl_flag").asString() + ":" + q.field("czbz").asString();
        return out;
    };
    ASSERT_EQ(
        store.openDetailList("2024-04-12", "2024-04-12", false, "11", "330100", "H33010000001"), 0);
    // The column order is part of the result, not only the names.
    EXPECT_EQ(q.fieldNames(),
              QStringList({"setl_id", "mdtrt_id", "psn_no", "medfee_sumamt", "fund_pay_sumamt",
                           "acct_pay", "refd_setl_flag", "czbz"}));
    // The exact clearing institution; removed settlements are listed with czbz -1.
    EXPECT_EQ(listed(), QStringList({"A12:112.00:0:0", "R12:80.00:1:0", "R12X:-80.00:1:0",
                                     "D12:500.00:0:-1"}));
    // With the flag set, the refund pair R12 and R12X drops out. The removed settlement D12 stays,
    // still marked czbz -1.
    ASSERT_EQ(
        store.openDetailList("2024-04-12", "2024-04-12", true, "11", "330100", "H33010000001"), 0);
    EXPECT_EQ(listed(), QStringList({"A12:112.00:0:0", "D12:500.00:0:-1"}));
}

TEST_F(ReconciliationStoreTest, OutcomesReplaceTheEarlierOneOfTheDay)
{
    // Dropping dzzt and inserting a row beforehand makes ensureStatusColumn add the column to a
    // table that already has data. The existing row then reads dzzt 1.
    ASSERT_TRUE(database->run("alter table yb_dz_gjpt drop column if exists dzzt;"
                              "insert into yb_dz_gjpt(orgid,uid,hoscode,insutype,stmt_begndate)"
                              " values(1,1,'H1','310','2024-04-01')"));
    db::Query q(main());
    db::ReconciliationStore store(q);
    ASSERT_EQ(store.ensureStatusColumn(), 0);
    // A second call finds the column present and still returns 0.
    ASSERT_EQ(store.ensureStatusColumn(), 0); // once only
    EXPECT_EQ(database->scalar("select dzzt from yb_dz_gjpt"), "1");

    db::StatementOutcome o;
    o.orgid = 1;
    o.uid = 1;
    o.hoscode = "H33010000001";
    o.insutype = "310";
    o.clrType = "11";
    o.setlOptins = "330100";
    o.begin = "2024-04-12";
    o.medfeeCents = 11200;
    o.fundCents = 6000;
    o.acctCents = 1000;
    o.count = 3;
    o.status = 2;
    ASSERT_EQ(store.storeOutcome(o), 0);
    o.status = 1;
    o.setlOptins = "330105"; // the same clearing area
    // The second outcome for the same unit, type and day replaces the first. A single row remains,
    // carrying the new 330105, status 1 and a null end date, since end was never set.
    ASSERT_EQ(store.storeOutcome(o), 0);
    EXPECT_EQ(
        database->column("select concat_ws('|',setl_optins,stmt_enddate is null,medfee_sumamt,"
                         "fixmedins_setl_cnt,dzzt) from yb_dz_gjpt where hoscode='H33010000001'"),
        QStringList({"330105|1|112.00|3|1"}));

    // Another organisation's row of the unit stays unless the outcome replaces across them.
    ASSERT_TRUE(database->run("update yb_dz_gjpt set orgid=7 where hoscode='H33010000001'"));
    o.end = "2024-04-13";
    o.status = 2;
    // The earlier row now belongs to organisation 7, so this outcome for organisation 1 is added
    // beside it, giving two rows.
    ASSERT_EQ(store.storeOutcome(o), 0);
    EXPECT_EQ(database->scalar("select count(*) from yb_dz_gjpt where hoscode='H33010000001'"),
              "2");
    o.replaceAcrossOrganisations = true;
    // With the flag set, rows of every organisation are replaced. One row remains: organisation 1,
    // the new end date and status 2.
    ASSERT_EQ(store.storeOutcome(o), 0);
    EXPECT_EQ(database->column("select concat_ws('|',orgid,stmt_enddate,dzzt) from yb_dz_gjpt"
                               " where hoscode='H33010000001'"),
              QStringList({"1|2024-04-13|2"}));
}

TEST_F(ReconciliationStoreTest, AFailedInsertKeepsTheEarlierOutcome)
{
    db::Query q(main());
    db::ReconciliationStore store(q);
    ASSERT_EQ(store.ensureStatusColumn(), 0);
    db::StatementOutcome o;
    o.orgid = o.uid = 1;
    o.hoscode = "H33010000001";
    o.insutype = "310";
    o.clrType = "11";
    o.setlOptins = "330100";
    o.begin = "2024-04-12";
    o.status = 1;
    ASSERT_EQ(store.storeOutcome(o), 0);
    // Narrowing the count column to tinyint makes the next insert overflow.
    ASSERT_TRUE(database->run("alter table yb_dz_gjpt modify fixmedins_setl_cnt tinyint"));
    o.count = 100000; // does not fit: the insert fails after the delete
    o.status = 2;
    EXPECT_EQ(store.storeOutcome(o), -1);
    // The earlier outcome with status 1 survives, so the delete that preceded the failed insert
    // was undone with it.
    EXPECT_EQ(database->column("select dzzt from yb_dz_gjpt"), QStringList({"1"}));
}
