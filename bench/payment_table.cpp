// The cost of the fund payment application table over a year of a busy clinic: 500,000
// settlements of 2024 over five insurance types with 1,000,000 fund parts, built by the store
// (its two grouped statements and the fifteen rows computed from them), against plain
// statements written for the same totals (the settlements' sums and the fund parts' sums by
// insurance type and fund type, as one would write them by hand) read through the MariaDB
// client library. The two take turns; both are measured in wall time and in CPU time, the
// caller thread's and the database server's together (a slow statement costs the server), on
// which the goal is. The store's memory is measured over a month and over the year: its growth
// must not follow the number of settlements (the statements return grouped rows only).
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_payment_table
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "ExactDecimal.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/PaymentTableStore.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QMap>

#include <array>
#include <cstdio>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int settlementCount = 500000;
const int rounds = 7;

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

// The same totals written plainly: the settlements' count and sums by insurance type, and the
// fund parts' sums by insurance type and fund type, of the unit's year without removed ones.
const char PlainSettlementSums[]
    = "select insutype, count(*), sum(ylfze), sum(xjzf), sum(acct_pay), sum(acct_mulaid_pay),"
      " sum(tcjj), sum(cvlserv_pay), sum(hifes_pay), sum(maf_pay), sum(hifmi_pay)"
      " from yb_mzjs_gjpt where hoscode = 'H33010000001'"
      " and jsrq2 between '2024-01-01 00:00:00' and '2024-12-31 23:59:59'"
      " and not czbz <=> -1 group by insutype";
const char PlainFundSums[] = "select a.insutype, c.fund_pay_type, sum(c.fund_payamt)"
                             " from yb_mzjs_gjpt a join yb_fund_pay c on c.setl_id = a.jslsh"
                             " where a.hoscode = 'H33010000001'"
                             " and a.jsrq2 between '2024-01-01 00:00:00' and '2024-12-31 23:59:59'"
                             " and not a.czbz <=> -1 group by a.insutype, c.fund_pay_type";
const char PlainMemos[] = "select dmsb, memo from yb_dmzd_new where dmlb = 'insutype'";

// The rows of a statement through the client library, each value as text; false on failure.
bool clientRows(MYSQL *m, const char *sql, QList<QList<QByteArray>> &rows)
{
    rows.clear();
    return eachClientRow(m, QByteArray(sql), true,
                         [&](MYSQL_ROW row, const unsigned long *lengths, unsigned columns) {
                             QList<QByteArray> values;
                             for (unsigned c = 0; c < columns; ++c)
                                 values << (row[c] ? QByteArray(row[c], qsizetype(lengths[c]))
                                                   : QByteArray());
                             rows << values;
                         })
           >= 0;
}

qint64 cents(const QByteArray &text)
{
    Decimal d;
    Decimal::parse(QString::fromUtf8(text), &d);
    return d.toCents();
}

// The plain statements' totals: per insurance type the count and the nine settlement sums in
// hundredths, and the fund parts summed over their types.
struct PlainTotals
{
    QMap<QString, std::array<qint64, 10>> settlements;
    QMap<QString, qint64> funds;
};

bool plainTotals(MYSQL *m, PlainTotals &totals)
{
    QList<QList<QByteArray>> rows;
    totals = PlainTotals();
    if (!clientRows(m, PlainSettlementSums, rows))
        return false;
    for (const QList<QByteArray> &r : rows) {
        std::array<qint64, 10> &t = totals.settlements[QString::fromUtf8(r[0])];
        t[0] = r[1].toLongLong();
        for (int i = 0; i < 9; ++i)
            t[size_t(i) + 1] = cents(r[2 + i]);
    }
    if (!clientRows(m, PlainFundSums, rows))
        return false;
    for (const QList<QByteArray> &r : rows)
        totals.funds[QString::fromUtf8(r[0])] += cents(r[2]);
    return clientRows(m, PlainMemos, rows);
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

    // The store's figures against the plain statements' before anything is timed.
    MYSQL *client = localInfileSession(test::testServer(), database.name());
    if (!client)
        return 1;
    // The table adds the fund parts to some of the settlement columns, so the store's two
    // statements are compared, as the table reads them.
    PlainTotals plain;
    if (!plainTotals(client, plain) || store.openSettlementSums(year) != 0) {
        std::fprintf(stderr, "the statements failed\n");
        return 1;
    }
    static const char *const settlementColumns[]
        = {"ylfze",       "xjzf",      "acct_pay", "acct_mulaid_pay", "tcjj",
           "cvlserv_pay", "hifes_pay", "maf_pay",  "hifmi_pay"};
    bool same = query.recordCount() == plain.settlements.size();
    for (query.first(); !query.eof(); query.next()) {
        const QString type = query.field(QStringLiteral("insutype")).asString();
        const std::array<qint64, 10> t = plain.settlements.value(type);
        std::array<qint64, 10> read{query.field(QStringLiteral("rc")).asLargeInt()};
        for (int k = 0; k < 9; ++k)
            read[size_t(k) + 1] = query.field(QLatin1String(settlementColumns[k])).asCents();
        for (int k = 0; k < 10; ++k)
            if (read[size_t(k)] != t[size_t(k)]) {
                std::fprintf(stderr, "%s %s: %lld, plainly %lld\n", qPrintable(type),
                             k == 0 ? "rc" : settlementColumns[k - 1], (long long)read[size_t(k)],
                             (long long)t[size_t(k)]);
                same = false;
            }
    }
    if (store.openFundSums(year) != 0)
        return 1;
    QMap<QString, qint64> storeFunds;
    for (query.first(); !query.eof(); query.next())
        storeFunds[query.field(QStringLiteral("insutype")).asString()]
            += query.field(QStringLiteral("fund_payamt")).asCents();
    for (const QString &type : plain.funds.keys() + storeFunds.keys())
        if (storeFunds.value(type) != plain.funds.value(type)) {
            std::fprintf(stderr, "%s funds: %lld, plainly %lld\n", qPrintable(type),
                         (long long)storeFunds.value(type), (long long)plain.funds.value(type));
            same = false;
        }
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

    const long server = serverPid(database);
    SideRounds ours, theirs;
    for (int round = 0; round <= rounds; ++round) {
        Measure storeTime, plainTime;
        CpuOfRun storeCpu, plainCpu;
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0) {
                db::PaymentTable table;
                int result;
                {
                    CpuOf cpu(storeCpu, server);
                    storeTime.start();
                    result = store.buildPaymentTable(year, table);
                    storeTime.stop();
                }
                if (result != 0 || table.rows().size() != 15) {
                    std::fprintf(stderr, "the payment table failed\n");
                    return 1;
                }
            } else {
                bool ok;
                {
                    CpuOf cpu(plainCpu, server);
                    plainTime.start();
                    ok = plainTotals(client, plain);
                    plainTime.stop();
                }
                if (!ok) {
                    std::fprintf(stderr, "the plain statements failed\n");
                    return 1;
                }
            }
        }
        if (round == 0)
            continue; // warm-up: the server's caches
        ours.add(storeTime, storeCpu);
        theirs.add(plainTime, plainCpu);
    }
    mysql_close(client);
    const double o = median(ours.wall), t = median(theirs.wall), oc = median(ours.caller),
                 tc = median(theirs.caller), ob = median(ours.both), tb = median(theirs.both);
    std::printf("settlements: %d of 2024, fund parts: %d; table rows %d; the store's totals %s "
                "the plain statements'\n",
                settlementCount, 2 * settlementCount, tableRows, same ? "equal" : "DIFFER FROM");
    std::printf("plain statements:\n  %s\n  %s\n  %s\n", PlainSettlementSums, PlainFundSums,
                PlainMemos);
    std::printf("%d rounds, medians in ms:          wall   caller CPU   caller and server CPU\n",
                rounds);
    std::printf("  store: statements, fifteen rows: %8.1f %8.1f %8.1f\n", o, oc, ob);
    std::printf("  plain statements, client library: %7.1f %8.1f %8.1f\n", t, tc, tb);
    std::printf("  ratio store / plain:              %7.2f %8.2f %8.2f\n", o / t, oc / tc, ob / tb);
    std::printf("memory grown while building: a month %ld KiB, the year %ld KiB%s\n", monthKiB,
                yearKiB, server > 0 ? "" : " (the server's process was not found)");
    resetModuleContext();
    printGoal("payment table", ob / tb, 1.3);
    return same ? 0 : 2;
}
