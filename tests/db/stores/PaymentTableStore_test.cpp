// The fund payment tables and the fee statistics over a month of settlements on MariaDB: the
// fifteen-row table (every fund and memo rule, removed settlements, other types, the block
// rows), its filters by clearing area and province on the settlement and the fund columns
// alike, the table by clearing province, the monthly fund table and the two statistics.
#include "stores/PaymentTableStore.h"

#include "ExactDecimal.h"
#include "Query.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

// A row as "xh name rc column=amount ..." with the amounts that are not zero.
QString describe(const db::PaymentTableRow &r)
{
    QStringList parts{QString::number(r.xh), r.insutypeName, QString::number(r.rc)};
    for (int i = 0; i < db::PaymentAmountCount; ++i)
        if (r.cents[i] != 0)
            parts << QString::fromLatin1(db::PaymentAmountColumns[i]) + "="
                         + Decimal::fromCents(r.cents[i]).toString();
    return parts.join(' ');
}

QStringList describe(const db::PaymentTable &table)
{
    QStringList rows;
    for (const db::PaymentTableRow &r : table.rows())
        rows << describe(r);
    return rows;
}

QStringList emptyRows()
{
    return {"1 职工医保 0", "2 居民医保 0", "3 离休 0",     "4 子女 0",     "5 小计 0",
            "6 职工医保 0", "7 居民医保 0", "8 离休 0",     "9 子女 0",     "10 小计 0",
            "11 职工医保 0", "12 居民医保 0", "13 离休 0", "14 子女 0", "15 合计 0"};
}

} // namespace

// The golden table of May: the first block by type, its subtotal, an empty second block, the
// third block and the total equal to the first.
const QStringList GoldenMay = [] {
    const QString r310 = "职工医保 5 ylfze=115.40 xjzf=35.40 acct_pay=30.00 acct_mulaid_pay=5.00 "
                         "tcjj=40.00 cvlserv_pay=2.00 hifes_pay=1.00 eyjj=4.00 lmjj=2.00 "
                         "maf_pay=0.50 xiaoji=79.50 ghhz=1.00 hifmi_pay=1.50 bjjj=47.00 "
                         "heji=129.00";
    const QString r390 = "居民医保 2 ylfze=80.00 xjzf=10.00 tcjj=50.00 lxjj=4.00 syjj=5.00 "
                         "chjj=6.00 xiaoji=65.00 yfjj=1.10 hifmi_pay=36.10 heji=102.20";
    const QString r340 = "离休 1 ylfze=200.00 tcjj=150.00 cvlserv_pay=50.00 chjj=7.00 "
                         "xiaoji=222.00 cljj=15.00 yfjj=8.00 heji=230.00";
    const QString r391 = "子女 1 ylfze=60.00 xjzf=6.00 tcjj=54.00 xiaoji=54.00 bcsybx=9.00 "
                         "heji=63.00";
    const QString total = "9 ylfze=455.40 xjzf=51.40 acct_pay=30.00 acct_mulaid_pay=5.00 "
                          "tcjj=294.00 cvlserv_pay=52.00 hifes_pay=1.00 eyjj=4.00 lmjj=2.00 "
                          "lxjj=4.00 maf_pay=0.50 syjj=5.00 chjj=13.00 xiaoji=420.50 "
                          "cljj=15.00 yfjj=9.10 ghhz=1.00 hifmi_pay=37.60 bcsybx=9.00 "
                          "bjjj=47.00 heji=524.20";
    return QStringList{"1 " + r310,  "2 " + r390,     "3 " + r340,  "4 " + r391,
                       "5 小计 " + total, "6 职工医保 0", "7 居民医保 0", "8 离休 0",
                       "9 子女 0",   "10 小计 0",     "11 " + r310, "12 " + r390,
                       "13 " + r340, "14 " + r391,    "15 合计 " + total};
}();

class PaymentTableStoreTest : public test::ModuleTest
{
protected:
    PaymentTableStoreTest() { fixtures << QStringLiteral("payment_tables.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    static db::PaymentFilter may()
    {
        db::PaymentFilter f;
        f.from = "2024-05-01";
        f.to = "2024-05-31";
        f.poolingAreaCode = "330100";
        return f;
    }
    QStringList table(const db::PaymentFilter &f)
    {
        db::Query q(main());
        db::PaymentTable t;
        EXPECT_EQ(db::PaymentTableStore(q).buildPaymentTable(f, t), 0);
        return describe(t);
    }
    // The rows of an open query, each its named fields joined by "|".
    static QStringList rows(db::Query &q, std::initializer_list<const char *> fields)
    {
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList f;
            for (const char *name : fields)
                f << q.field(QString::fromUtf8(name)).asString();
            out << f.join('|');
        }
        return out;
    }
};

TEST_F(PaymentTableStoreTest, TheMonthGivesTheGoldenTable)
{
    EXPECT_EQ(table(may()), GoldenMay);
}

// Each area narrows the settlement and the fund columns alike.
TEST_F(PaymentTableStoreTest, ClearingAreasAndProvincesFilterSettlementsAndFundsAlike)
{
    using A = db::ClearingArea;
    using P = db::ProvinceChoice;
    const struct
    {
        const char *name;
        A area;
        P province;
        bool provincial;
        QStringList first; // rows 1 and 2
    } cases[] = {
        {"city", A::City, P::Any, false,
         {"1 职工医保 4 ylfze=115.20 xjzf=35.20 acct_pay=30.00 acct_mulaid_pay=5.00 tcjj=40.00 "
          "cvlserv_pay=2.00 hifes_pay=1.00 eyjj=4.00 lmjj=2.00 maf_pay=0.50 xiaoji=79.50 "
          "ghhz=1.00 hifmi_pay=1.50 bjjj=47.00 heji=129.00",
          "2 居民医保 0"}},
        {"provincial level", A::ProvinceLevel, P::Any, true,
         {"1 职工医保 1 ylfze=0.20 xjzf=0.20", "2 居民医保 0"}},
        // Without the provincial interface the provincial level is cross-region too.
        {"cross-region", A::CrossRegion, P::Any, false,
         {"1 职工医保 1 ylfze=0.20 xjzf=0.20",
          "2 居民医保 2 ylfze=80.00 xjzf=10.00 tcjj=50.00 lxjj=4.00 syjj=5.00 chjj=6.00 "
          "xiaoji=65.00 yfjj=1.10 hifmi_pay=36.10 heji=102.20"}},
        {"cross-region, provincial", A::CrossRegion, P::Any, true,
         {"1 职工医保 0",
          "2 居民医保 2 ylfze=80.00 xjzf=10.00 tcjj=50.00 lxjj=4.00 syjj=5.00 chjj=6.00 "
          "xiaoji=65.00 yfjj=1.10 hifmi_pay=36.10 heji=102.20"}},
        {"inside the province", A::CrossRegion, P::Inside, true,
         {"1 职工医保 0", "2 居民医保 1 ylfze=50.00 tcjj=30.00 lxjj=4.00 syjj=5.00 xiaoji=39.00 "
                         "hifmi_pay=29.00 heji=68.00"}},
        {"outside the province", A::CrossRegion, P::Outside, true,
         {"1 职工医保 0", "2 居民医保 1 ylfze=30.00 xjzf=10.00 tcjj=20.00 chjj=6.00 "
                         "xiaoji=26.00 yfjj=1.10 hifmi_pay=7.10 heji=34.20"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        db::PaymentFilter f = may();
        f.area = c.area;
        f.province = c.province;
        f.provincePrefix = "33";
        f.provincialFlag = c.provincial;
        EXPECT_EQ(table(f).mid(0, 2), c.first);
    }
}

TEST_F(PaymentTableStoreTest, AnEmptyPeriodCentsAndTheUnit)
{
    db::PaymentFilter f = may();
    f.from = f.to = "2024-07-01";
    EXPECT_EQ(table(f), emptyRows());

    // 0.10 and 0.20 make 0.30, the day's last settlement included.
    f.from = f.to = "2024-05-31";
    EXPECT_EQ(table(f).first(), "1 职工医保 2 ylfze=0.30 xjzf=0.30");

    // Another unit's settlement (S11, 10.00 and a fund of 0.30) is left out.
    f = may();
    f.unitCode = "H33010000001";
    const QStringList own = table(f);
    EXPECT_TRUE(own.first().startsWith("1 职工医保 4 ylfze=105.40 xjzf=25.40")) << own.first().toStdString();
    EXPECT_TRUE(own.first().endsWith("ghhz=0.70 hifmi_pay=1.50 bjjj=46.70 heji=128.40"))
        << own.first().toStdString();
}

// The disabled persons' fund is in the subtotal and counted once in the total; each memo rule
// takes every fund of its type.
TEST(PaymentTable, MemoAndFundRules)
{
    const struct
    {
        const char *memo, *fundType;
        QString expected;
    } cases[] = {
        {"残联基金", "310100", "1 职工医保 0 xiaoji=1.00 cljj=1.00 heji=1.00"},
        {"大病保险基金", "310100", "1 职工医保 0 hifmi_pay=1.00 heji=1.00"},
        {"补充商业保险", "310100", "1 职工医保 0 bcsybx=1.00 heji=1.00"},
        {"保健基金", "310100", "1 职工医保 0 bjjj=1.00 heji=1.00"},
        {"其他", "310100", "1 职工医保 0 qtjj=1.00 heji=1.00"},
        {"", "999706", "1 职工医保 0 ghhz=1.00 heji=1.00"},
        {"", "99999704", "1 职工医保 0 yfjj=1.00 heji=1.00"},
        {"", "9999703", "1 职工医保 0 yfjj=1.00 heji=1.00"},
        {"", "510100", "1 职工医保 0 syjj=1.00 xiaoji=1.00 heji=1.00"},
        {"", "340100", "1 职工医保 0 lxjj=1.00 xiaoji=1.00 heji=1.00"},
        {"残联基金", "350100", "1 职工医保 0 eyjj=1.00 xiaoji=2.00 cljj=1.00 heji=2.00"},
        {"", "310100", "1 职工医保 0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.memo + std::string(" ") + c.fundType);
        db::PaymentTable t;
        t.addFund("310", QString::fromUtf8(c.memo), c.fundType, 100);
        t.addFund("320", QString::fromUtf8(c.memo), c.fundType, 100); // not in the table
        t.finish();
        EXPECT_EQ(describe(t.rows()[0]), c.expected);
        EXPECT_EQ(describe(t.rows()[14]), QString(c.expected).replace("1 职工医保 0", "15 合计 0"));
    }
}

TEST_F(PaymentTableStoreTest, TheProvinceTableSummarisedOrByProvince)
{
    db::Query q(main());
    db::PaymentTableStore store(q);
    // A cash part that is null counts as none (S4); a type without a dictionary entry is
    // counted with an empty name; removed settlements are left out.
    ASSERT_EQ(store.openProvinceTable(may(), true), 0);
    EXPECT_EQ(rows(q, {"clr_optins", "insutype", "dmmc", "ylfze", "jjzf", "rc"}),
              (QStringList{"00|310|职工基本医疗保险|115.40|80.00|5",
                           "00|320|公务员医疗补助|500.00|500.00|1",
                           "00|340|离休人员医疗保障|200.00|200.00|1",
                           "00|390|城乡居民基本医疗保险|80.00|70.00|2",
                           "00|391|城乡居民大病医疗保险|60.00|54.00|1", "00|399||1.00|0.00|1"}));
    ASSERT_EQ(store.openProvinceTable(may(), false), 0);
    EXPECT_EQ(rows(q, {"clr_optins", "insutype", "ylfze", "rc"}),
              (QStringList{"33|310|115.40|5", "33|320|500.00|1", "33|340|200.00|1",
                           "33|390|50.00|1", "33|391|60.00|1", "33|399|1.00|1",
                           "44|390|30.00|1"}));
    db::PaymentFilter f = may();
    f.province = db::ProvinceChoice::Outside;
    f.provincePrefix = "33";
    ASSERT_EQ(store.openProvinceTable(f, false), 0);
    EXPECT_EQ(rows(q, {"clr_optins", "insutype", "ylfze", "rc"}), QStringList{"44|390|30.00|1"});
}

TEST_F(PaymentTableStoreTest, TheMonthlyFundTableTakesTheUnitsOwnSettlements)
{
    db::Query q(main());
    db::PaymentFilter f = may();
    f.to = "2024-06-30";
    ASSERT_EQ(db::PaymentTableStore(q).openMonthlyFundTable(f, 1, "H33010000001", "诊所"), 0);
    const QStringList all = rows(q, {"rq", "scode", "uname", "fund_pay_type", "fund_pay_type_name",
                                     "fund_payamt"});
    // S11's 999706 belongs to unit 9, S9's 350100 is removed; June has its own row.
    EXPECT_TRUE(all.contains("202405|H33010000001|诊所|350100|二乙基金|103.00"));
    EXPECT_TRUE(all.contains("202405|H33010000001|诊所|999706||0.70"));
    EXPECT_TRUE(all.contains("202406|H33010000001|诊所|510100||3.00"));
    EXPECT_EQ(all.size(), 13);
}

TEST_F(PaymentTableStoreTest, StatisticsByFundAndByInsuranceType)
{
    db::Query q(main());
    db::PaymentTableStore store(q);
    // The fund statistics: unit 1 in its own pooling area; two settlements of one person on
    // one day are one visit; a person without a record is of the area "331024".
    ASSERT_EQ(store.openFundStatistics("2024-05-01", "2024-05-31", "330100", 1), 0);
    const QStringList byFund
        = rows(q, {"险种", "参保地辖区", "人头数", "人次数", "总费用", "个账基金支付", "现金支付"});
    EXPECT_TRUE(byFund.contains("职工基本医疗保险|330100|1|1|105.10|30.00|25.10"))
        << byFund.join('\n').toStdString();
    EXPECT_TRUE(byFund.contains("职工基本医疗保险|331024|1|1|0.10|0.00|0.10"));
    EXPECT_EQ(byFund.filter("城乡居民基本医疗保险").size(), 0); // 330200 and 440100
    EXPECT_EQ(byFund.size(), 6);

    // By insurance type: every unit and area, each settlement a visit.
    ASSERT_EQ(store.openInsuranceTypeStatistics("2024-05-01", "2024-05-31"), 0);
    EXPECT_EQ(rows(q, {"险种", "人次", "个账支付", "本年", "历年", "统筹", "大病", "公务员补助"}),
              (QStringList{"310|5|30.00|20.00|10.00|40.00|1.50|2.00",
                           "320|1|0.00|0.00|0.00|500.00|0.00|0.00",
                           "340|1|0.00|0.00|0.00|150.00|0.00|50.00",
                           "390|2|0.00|0.00|0.00|50.00|20.00|0.00",
                           "391|1|0.00|0.00|0.00|54.00|0.00|0.00",
                           "399|1|0.00|0.00|0.00|0.00|0.00|0.00"}));
}

TEST(PaymentTableStore, TheHostProcedureByTheInstitutionsKind)
{
    EXPECT_EQ(db::PaymentTableStore::procedureCall("H33010000001", "2024-05-01", "2024-05-31", "",
                                                   "", db::Dialect::SqlServer),
              "execute new_yb_sqbfb_2 '2024-05-01 00:00:00','2024-05-31 23:59:59',''");
    EXPECT_EQ(db::PaymentTableStore::procedureCall("P33010000001", "2024-05-01", "2024-05-31",
                                                   "P'1", "3", db::Dialect::SqlServer),
              "execute new_yb_sqbfb '2024-05-01 00:00:00','2024-05-31 23:59:59','P''1','3'");
}
