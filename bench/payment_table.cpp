// The cost of the fund payment application table over a year of a busy clinic: 500,000
// settlements of 2024 over five insurance types with 1,000,000 fund parts, built by the store
// (its two grouped statements and the fifteen rows computed from them), against the same two
// statements run through a bare forward-only QSqlQuery that reads every value. The two take
// turns; both are measured in wall time and in the caller thread's CPU time. The store's
// memory is measured over a month and over the year: its growth must not follow the number of
// settlements (the statements return grouped rows only).
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_payment_table
#include "BenchModule.h"
#include "BenchSupport.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/PaymentTableStore.h"
#include "support/LiteralStatement.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QSqlRecord>

#include <cstdio>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int settlementCount = 500000;
const int rounds = 7;
volatile qsizetype sink = 0;

bool fillYear(const test::TestDatabase &database)
{
    const QString sql = QStringLiteral(R"(
set session max_recursive_iterations = 2000000;
insert into yb_dmzd_new(dmlb,dmsb,dmmc,state,memo) values
  ('insutype','310','职工基本医疗保险',1,'保健基金'),
  ('insutype','390','城乡居民基本医疗保险',1,'大病保险基金'),
  ('insutype','340','离休人员医疗保障',1,'残联基金'),
  ('insutype','391','城乡居民大病医疗保险',1,'补充商业保险'),
  ('insutype','320','公务员医疗补助',1,'其他');
insert into yb_mzjs_gjpt(orgid,uid,yylsh,jslsh,hoscode,ylfze,xjzf,acct_pay,acct_mulaid_pay,
                         tcjj,cvlserv_pay,hifes_pay,maf_pay,hifmi_pay,jsrq2,insutype,clr_type,
                         clr_optins,czbz)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)
  select 1, 1, concat('PY', lpad(n, 12, '0')), concat('PJ', lpad(n, 12, '0')), 'H33010000001',
         round(20 + (n mod 997) * 1.37, 2), round((n mod 13) * 1.05, 2),
         round((n mod 7) * 2.1, 2), round((n mod 3) * 0.5, 2), round(10 + (n mod 991) * 0.8, 2),
         round((n mod 5) * 0.3, 2), 0, round((n mod 11) * 0.1, 2), round((n mod 17) * 0.2, 2),
         timestamp('2024-01-01') + interval n * 63 second,
         elt(1 + n mod 5, '310', '390', '340', '391', '320'), '11',
         elt(1 + n mod 4, '330100', '330105', '339900', '440100'), if(n mod 101 = 0, -1, 0)
  from seq;
insert into yb_fund_pay(orgid,uid,msgid,setl_id,fund_pay_type,fund_payamt,fund_pay_type_name)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)
  select 1, 1, concat('PY', lpad(n, 12, '0')), concat('PJ', lpad(n, 12, '0')), '310100',
         round(10 + (n mod 991) * 0.8, 2), '统筹基金' from seq
  union all
  select 1, 1, concat('PY', lpad(n, 12, '0')), concat('PJ', lpad(n, 12, '0')),
         elt(1 + n mod 6, '350100', '999702', '370200', '999706', '610100', '99999747'),
         round((n mod 23) * 0.7, 2), '其他' from seq;
analyze table yb_mzjs_gjpt, yb_fund_pay, yb_dmzd_new;
)")
                            .arg(settlementCount);
    QString error;
    if (database.run(sql, &error))
        return true;
    std::fprintf(stderr, "the settlements could not be filled: %s\n", qPrintable(error));
    return false;
}

db::PaymentFilter period(const QString &from, const QString &to)
{
    db::PaymentFilter f;
    f.from = from;
    f.to = to;
    f.unitCode = QStringLiteral("H33010000001");
    f.poolingAreaCode = QStringLiteral("330100");
    f.provincePrefix = QStringLiteral("33");
    return f;
}

// Every value of every row of the statement through a bare forward-only QSqlQuery, exact
// decimals as the module reads them.
int bareLoop(db::Connection &connection, const QString &statement)
{
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(statement))
        return -1;
    const int columns = q.record().count();
    int rows = 0;
    qsizetype touched = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            touched += q.value(c).toString().size();
        ++rows;
    }
    sink = touched;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;

    test::TestDatabase database;
    if (!ready(database))
        return 1;
    std::printf("filling %d settlements with %d fund parts ...\n", settlementCount,
                2 * settlementCount);
    std::fflush(stdout);
    if (!fillYear(database))
        return 1;
    ModuleContext &c = bindDatabase(database.connectionString());
    bindOperator(c);

    db::Query query(c.MainConnection);
    db::PaymentTableStore store(query);
    const db::PaymentFilter year
        = period(QStringLiteral("2024-01-01"), QStringLiteral("2024-12-31"));
    const db::PaymentFilter month
        = period(QStringLiteral("2024-01-01"), QStringLiteral("2024-01-31"));

    // The store's statements as it ran them, for the bare side.
    if (store.openSettlementSums(year) != 0)
        return 1;
    const QString settlementsSql = test::literalStatement(query);
    if (store.openFundSums(year) != 0)
        return 1;
    const QString fundsSql = test::literalStatement(query);
    query.close();

    // The store's memory over a month and over the year, after a warm-up.
    const auto grown = [&](const db::PaymentFilter &f, int &rows) {
        db::PaymentTable table;
        resetPeak();
        const long before = currentKiB();
        const int result = store.buildPaymentTable(f, table);
        rows = table.rows().size();
        return result == 0 ? peakKiB() - before : -1L;
    };
    int tableRows = 0;
    grown(year, tableRows);
    const long monthKiB = grown(month, tableRows);
    const long yearKiB = grown(year, tableRows);

    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    int bareRows = 0;
    for (int round = 0; round <= rounds; ++round) {
        Measure storeTime, bareTime;
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                storeTime.start();
                db::PaymentTable table;
                const int result = store.buildPaymentTable(year, table);
                storeTime.stop();
                if (result != 0 || table.rows().size() != 15) {
                    std::fprintf(stderr, "the payment table failed\n");
                    return 1;
                }
            } else {
                bareTime.start();
                const int a = bareLoop(*c.MainConnection, settlementsSql);
                const int b = bareLoop(*c.MainConnection, fundsSql);
                bareTime.stop();
                if (a < 0 || b < 0) {
                    std::fprintf(stderr, "the bare statements failed\n");
                    return 1;
                }
                bareRows = a + b;
            }
        }
        if (round == 0)
            continue; // warm-up: the server's caches
        ours.push_back(storeTime.wall() / 1000);
        theirs.push_back(bareTime.wall() / 1000);
        oursCpu.push_back(storeTime.cpu() / 1000);
        theirsCpu.push_back(bareTime.cpu() / 1000);
    }
    const double o = median(ours), t = median(theirs), oc = median(oursCpu), tc = median(theirsCpu);
    std::printf("settlements: %d of 2024, fund parts: %d; table rows %d, grouped rows read %d\n",
                settlementCount, 2 * settlementCount, tableRows, bareRows);
    std::printf("statements:\n  %s\n  %s\n", qPrintable(settlementsSql), qPrintable(fundsSql));
    std::printf("%d rounds, medians in ms:                  wall      CPU (caller's thread)\n",
                rounds);
    std::printf("  store: statements and fifteen rows:  %8.1f %8.1f\n", o, oc);
    std::printf("  bare QSqlQuery, the same statements: %8.1f %8.1f\n", t, tc);
    std::printf("ratio store / bare:                    %8.2f %8.2f (goal <= 1.3)\n", o / t,
                oc / tc);
    std::printf("memory grown while building: a month %ld KiB, the year %ld KiB\n", monthKiB,
                yearKiB);
    resetModuleContext();
    return 0;
}
