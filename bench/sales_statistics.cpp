// The cost of the sales statistics over a year of a busy pharmacy: 1,000,000 insured fee lines
// of 250,000 settlements of 2024 (beside the host's 200,000 settlements of 2023), summed per
// catalogue code and goods over 5,000 goods, through the screen ("统计": the store's statement,
// the grid with its count and sum footers, painted), against a plain statement written for the
// same totals (the fee lines of the unit's settlements of the year joined to their goods,
// grouped) read through the MariaDB client library in the same run. The two take turns; both
// are measured in wall time and in CPU time, the caller thread's and the database server's
// together (a slow statement costs the server), on which the goal is. The statement's plans
// (EXPLAIN through the client) must use the fixture's indexes: the fee lines by their serial
// number and the goods by their key; the settlements of a month by their time (those of the
// year are most of the table, which the server then reads whole).
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_sales_statistics
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "ExactDecimal.h"
#include "ModuleContext.h"
#include "Query.h"
#include "statistics/Xstj.h"
#include "support/LiteralStatement.h"
#include "support/TestDatabase.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QProcess>
#include <QPushButton>

#include <cstdio>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int lineCount = 1000000;
const int settlementCount = 250000;
const int goodsCount = 5000;
const int rounds = 7;
volatile qsizetype sink = 0;

// A year of insured sales of unit 1: four fee lines per settlement, over the 5,000 goods.
bool fillSales(const test::TestDatabase &database)
{
    if (!fillHostTables(database))
        return false;
    const QString sql = QStringLiteral(R"(
set session max_recursive_iterations = 1000000;
insert into tr_matecode(gid,goodsno,comname,spelcode,unit,is_otc)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)
  select n, concat('G', lpad(n, 5, '0')), concat('药品', n), concat('YP', n), '盒', n mod 2
  from seq;
insert into yb_mzjs_gjpt(orgid,uid,yylsh,num,jslsh,hoscode,ylfze,jsrq2,xjzf,clr_type,
                         clr_optins,certno,grbh,tfbz,czbz)
  with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %2)
  select 1, 1, concat('SY', lpad(n, 12, '0')), concat('SN', lpad(n, 10, '0')),
         concat('SJ', lpad(n, 12, '0')), 'P33010000001', round(10 + (n mod 97) * 3.1, 2),
         timestamp('2024-01-01') + interval n * 126 second, round((n mod 13) * 1.05, 2), '41',
         '330100', concat('330102199001', lpad(1 + n mod 20000, 6, '0')),
         concat('33010000000000', lpad(1 + n mod 20000, 6, '0')), '', 0 from seq;
insert into kc22_new(yylsh,cfh,gid,ybcode,comname,ypdj,sflb,jx,kfsl,kfdj,je,zfbz)
  with recursive seq(n) as (select 0 union all select n + 1 from seq where n < %3 - 1)
  select concat('SY', lpad(1 + n div 4, 12, '0')), 'CF', 1 + (n * 7919) mod %1,
         concat('XY', lpad(1 + (n * 7919) mod %1, 8, '0')), concat('药品', 1 + (n * 7919) mod %1),
         if(n mod 3 = 0, '02', '01'), if(n mod 5 = 0, '12', '11'), '01', 1 + n mod 3, 12.5,
         round((1 + n mod 3) * 12.5, 2), '0' from seq;
analyze table tr_matecode, yb_mzjs_gjpt, kc22_new;
)")
                            .arg(goodsCount)
                            .arg(settlementCount)
                            .arg(lineCount);
    QString error;
    if (database.run(sql, &error))
        return true;
    std::fprintf(stderr, "the sales could not be filled: %s\n", qPrintable(error));
    return false;
}

QStringList clientArguments(const test::ServerInfo &server, const QString &dbName,
                            const QString &statement)
{
    return {QStringLiteral("--no-defaults"),
            QStringLiteral("--protocol=TCP"),
            QStringLiteral("-h"),
            server.host,
            QStringLiteral("-P"),
            QString::number(server.port),
            QStringLiteral("-u"),
            server.user,
            QStringLiteral("-p") + server.password,
            QStringLiteral("--batch"),
            QStringLiteral("--skip-column-names"),
            dbName,
            QStringLiteral("-e"),
            statement};
}

// The same totals written plainly: the fee lines of the unit's settlements of the year with
// their goods, summed per catalogue code and goods, the largest quantities first.
const char PlainStatement[]
    = "select a.ybcode, c.comname, a.ypdj, a.sflb, a.jx, sum(a.kfsl) kfsl, sum(a.je) je,"
      " c.goodsno, c.is_otc from yb_mzjs_gjpt b join kc22_new a on a.yylsh = b.yylsh"
      " join tr_matecode c on c.gid = a.gid"
      " where b.jsrq2 between '2024-01-01 00:00:00' and '2024-12-31 23:59:59'"
      " and b.orgid = 1 and b.uid = 1"
      " group by a.ybcode, c.comname, a.ypdj, a.sflb, a.jx, c.goodsno, c.is_otc"
      " having sum(a.kfsl) <> 0 order by sum(a.kfsl) desc";

// The plain statement's rows through the client library, the result held by it, every value
// looked at; the rows and the sum of je, or -1 on failure.
int plainRows(MYSQL *m, Decimal &amount)
{
    amount = Decimal();
    qsizetype touched = 0;
    const int rows
        = eachClientRow(m, QByteArray(PlainStatement), true,
                        [&](MYSQL_ROW row, const unsigned long *lengths, unsigned columns) {
                            touched += firstBytes(row, lengths, columns);
                            Decimal je;
                            Decimal::parseUtf8(QByteArrayView(row[6], qsizetype(lengths[6])), &je);
                            amount += je;
                        });
    sink = touched;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;

    test::TestDatabase database;
    if (!ready(database))
        return 1;
    std::printf("filling %d fee lines ...\n", lineCount);
    std::fflush(stdout);
    if (!fillSales(database))
        return 1;
    ModuleContext &c = bindDatabase(database.connectionString());
    bindOperator(c);

    auto *screen = new Tfrm_xstj;
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->resize(1200, 800);
    screen->show();
    screen->DateTimePicker1->setDate(QDate(2024, 1, 1));
    screen->DateTimePicker2->setDate(QDate(2024, 12, 31));
    QApplication::processEvents();
    auto statistics = [screen] {
        screen->BitBtn1->click();
        screen->DBGridEh1->viewport()->repaint();
        return screen->ADOQuery1->isOpen();
    };
    if (!statistics()) {
        std::fprintf(stderr, "the statistics failed\n");
        return 1;
    }
    const test::ServerInfo server = test::testServer();
    auto explain = [&](const QString &sql) {
        QProcess client;
        client.start(QStringLiteral("mariadb"),
                     clientArguments(server, database.name(), QStringLiteral("explain ") + sql));
        client.waitForFinished(-1);
        return QString::fromUtf8(client.readAllStandardOutput());
    };
    // The plans of a month (the settlements found by their time) and of the year measured
    // (most of the table: the server reads it whole), through the client.
    screen->DateTimePicker2->setDate(QDate(2024, 1, 31));
    if (!statistics())
        return 1;
    const QString monthPlan = explain(test::literalStatement(*screen->ADOQuery1));
    screen->DateTimePicker2->setDate(QDate(2024, 12, 31));
    if (!statistics())
        return 1;
    const QString statement = test::literalStatement(*screen->ADOQuery1);
    const QString plan = explain(statement);
    const bool settlementsByTime = monthPlan.contains(QLatin1String("ix_yb_mzjs_gjpt_jsrq2"));
    const bool linesBySerial = plan.contains(QLatin1String("ix_kc22_new_yylsh"))
                               && monthPlan.contains(QLatin1String("ix_kc22_new_yylsh"));
    const bool goodsByKey = plan.contains(QLatin1String("eq_ref\tPRIMARY"));

    MYSQL *client = localInfileSession(server, database.name());
    if (!client)
        return 1;
    const long serverProcess = serverPid(database);
    SideRounds ours, theirs;
    int plainCount = 0;
    Decimal plainAmount;
    for (int round = 0; round <= rounds; ++round) {
        Measure screenTime, plainTime;
        CpuOfRun screenCpu, plainCpu;
        for (int turn = 0; turn < 2; ++turn) {
            bool ok;
            if ((round + turn) % 2 == 0) {
                CpuOf cpu(screenCpu, serverProcess);
                screenTime.start();
                ok = statistics();
                screenTime.stop();
            } else {
                CpuOf cpu(plainCpu, serverProcess);
                plainTime.start();
                plainCount = plainRows(client, plainAmount);
                plainTime.stop();
                ok = plainCount >= 0;
            }
            if (!ok) {
                std::fprintf(stderr, "a statement failed\n");
                return 1;
            }
        }
        if (round == 0)
            continue; // warm-up: the server's caches, the first paint
        ours.add(screenTime, screenCpu);
        theirs.add(plainTime, plainCpu);
    }
    mysql_close(client);

    ui::DataGrid *grid = screen->DBGridEh1;
    const int rows = screen->ADOQuery1->recordCount();
    const QString shownAmount = grid->footerValue(1, grid->columnOfField(QStringLiteral("je")));
    const bool same = rows == plainCount && shownAmount == plainAmount.toString();
    const double o = median(ours.wall), t = median(theirs.wall), oc = median(ours.caller),
                 tc = median(theirs.caller), ob = median(ours.both), tb = median(theirs.both);
    std::printf("fee lines: %d of %d settlements (2024) beside 200,000 settlements of 2023\n",
                lineCount, settlementCount);
    std::printf("rows shown: %d (plain statement %d); footer: %s rows, %s (plain %s)\n", rows,
                plainCount, qPrintable(grid->footerValue(0, 1)), qPrintable(shownAmount),
                qPrintable(plainAmount.toString()));
    std::printf("statement: %s\n", qPrintable(statement));
    std::printf("plain statement: %s\n", PlainStatement);
    std::printf("plan of the year (EXPLAIN):\n%s", qPrintable(plan));
    std::printf("plan of January:\n%s", qPrintable(monthPlan));
    std::printf("settlements by ix_yb_mzjs_gjpt_jsrq2 (a month): %s; fee lines by "
                "ix_kc22_new_yylsh: %s; goods by their key: %s\n",
                settlementsByTime ? "yes" : "NO", linesBySerial ? "yes" : "NO",
                goodsByKey ? "yes" : "NO");
    std::printf("%d rounds, medians in ms:               wall   caller CPU   caller and server "
                "CPU\n",
                rounds);
    std::printf("  screen: statement, grid, footers:  %8.1f %8.1f %8.1f\n", o, oc, ob);
    std::printf("  plain statement, client library:   %8.1f %8.1f %8.1f\n", t, tc, tb);
    std::printf("  ratio screen / plain:              %8.2f %8.2f %8.2f\n", o / t, oc / tc,
                ob / tb);
    std::printf("CPU per fee line, caller and server: screen %.3f us, plain %.3f us%s\n",
                ob * 1000 / lineCount, tb * 1000 / lineCount,
                serverProcess > 0 ? "" : " (the server's process was not found)");
    delete screen;
    resetModuleContext();
    printGoal("sales statistics", ob / tb, 1.3);
    return settlementsByTime && linesBySerial && goodsByKey && same ? 0 : 2;
}
