// The cost of showing a settlement table on a report screen: 100,000 rows opened through
// the report screen's statement into its data grid, with the count and sum footers
// computed and the grid painted, against a bare QSqlQuery loop that reads every value of
// the same statement. Both run in turns in one process against the private MariaDB
// (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url) build/bin/bench_grid_open).
// Then the grid is scrolled from top to bottom: no statement runs again and the footers
// are not summed again.
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Connection.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "ReportScreen.h"
#include "support/TestDatabase.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int rowCount = 100000;
const int rounds = 7;
const char statement[] = "select jslsh, yylsh, zxlsh, psn_no, psn_name, certno, jsrq2, ylfze, "
                         "ybjjzf, grzhzf, xjzf, clr_optins, czbz, tfbz, orgid, uid "
                         "from yb_mzjs_gjpt order by jslsh";
const char footerFields[] = "ylfze,ybjjzf,grzhzf,xjzf";

// Keeps the bare loop's reads from being optimised away.
volatile qsizetype sink = 0;

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double best(const std::vector<double> &v)
{
    return *std::min_element(v.begin(), v.end());
}

// A report screen as the statistics screens are built: one query, one grid with the
// count row and the sums of the amounts.
class TfrmBenchReport : public ReportScreen
{
public:
    TfrmBenchReport()
    {
        ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
        DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
        FormCreate();
        setupReportGrid(DBGridEh1, QString::fromLatin1(footerFields));
    }
    bool query(const QString &sql)
    {
        return openReport(ADOQuery1,
                          [&sql](db::Query &fresh) { return Idb::instance().Open(fresh, sql); });
    }
    db::Query *ADOQuery1;
    ui::DataGrid *DBGridEh1;
};

bool fillSettlements(const QString &connectionString)
{
    db::Connection connection(connectionString);
    if (!connection.ensureOpen())
        return false;
    QSqlQuery q(connection.database());
    const char *steps[] = {
        "drop table if exists yb_mzjs_gjpt",
        "create table yb_mzjs_gjpt (jslsh varchar(30) primary key, yylsh varchar(30),"
        " zxlsh varchar(30), psn_no varchar(30), psn_name varchar(50), certno varchar(20),"
        " jsrq2 datetime, ylfze decimal(12,2), ybjjzf decimal(12,2), grzhzf decimal(12,2),"
        " xjzf decimal(12,2), clr_optins varchar(10), czbz int, tfbz char(1), orgid int,"
        " uid int)",
        "set session max_recursive_iterations = 1000000",
        "insert into yb_mzjs_gjpt with recursive seq(n) as (select 1 union all select n + 1"
        " from seq where n < 100000) select concat('JS', lpad(n, 10, '0')),"
        " concat('YY', lpad(n, 10, '0')), concat('3301', lpad(n, 16, '0')),"
        " concat('33010000000000', lpad(n mod 5000, 6, '0')), concat('参保人', n mod 5000),"
        " concat('330102199001', lpad(n mod 1000000, 6, '0')),"
        " timestamp('2024-01-01') + interval n minute, round(10 + (n mod 997) * 1.37, 2),"
        " round((n mod 997) * 0.91, 2), round((n mod 13) * 1.05, 2),"
        " round(10 + (n mod 997) * 0.46 - (n mod 13) * 1.05, 2), '330100', 0, '0', 1, 1"
        " from seq",
    };
    for (const char *step : steps)
        if (!q.exec(QString::fromUtf8(step))) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    return true;
}

// Every value of every row through a bare forward-only QSqlQuery; exact decimals as the
// module reads them (high precision) unless lowPrecision.
double bareLoop(db::Connection &connection, bool lowPrecision, int *rows)
{
    const auto start = Clock::now();
    QSqlQuery q(connection.database());
    q.setForwardOnly(true);
    if (!lowPrecision)
        q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.exec(QString::fromLatin1(statement));
    const int columns = q.record().count();
    int n = 0;
    qsizetype touched = 0;
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            touched += q.value(c).isNull() ? 0 : 1;
        ++n;
    }
    *rows = n;
    sink = touched;
    return milliseconds(Clock::now() - start);
}

// The footer texts, as the footer bar paints them.
QString footerTexts(const ui::DataGrid *grid)
{
    QString all;
    for (int r = 0; r < grid->footerRowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            all += grid->footerValue(r, c) + QLatin1Char('|');
    return all;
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
    if (!fillSettlements(database.connectionString()))
        return 1;

    bindDatabase(database.connectionString());
    db::Connection bareConnection(database.connectionString());
    bareConnection.ensureOpen();

    auto *screen = new TfrmBenchReport;
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->resize(1200, 800);
    screen->show();
    QApplication::processEvents();

    std::vector<double> grid, bare, bareLow;
    int bareRows = 0;
    QString footers;
    // The three paths take turns in a rotating order, so none always runs after another.
    for (int round = 0; round < rounds + 1; ++round) {
        double b = 0, l = 0, g = 0;
        for (int turn = 0; turn < 3; ++turn) {
            int rows = 0;
            switch ((round + turn) % 3) {
            case 0:
                b = bareLoop(bareConnection, false, &rows);
                bareRows = rows;
                break;
            case 1:
                l = bareLoop(bareConnection, true, &rows);
                break;
            default: {
                const auto start = Clock::now();
                if (!screen->query(QString::fromLatin1(statement))) {
                    std::fprintf(stderr, "the report statement failed\n");
                    return 1;
                }
                footers = footerTexts(screen->DBGridEh1);
                screen->DBGridEh1->viewport()->repaint();
                g = milliseconds(Clock::now() - start);
                break;
            }
            }
        }
        if (round == 0)
            continue; // warm-up: connections, caches, first paint
        grid.push_back(g);
        bare.push_back(b);
        bareLow.push_back(l);
    }

    // Scrolling through every row: no statement runs again, the footers stay summed.
    int opens = 0;
    QObject::connect(screen->ADOQuery1, &db::Query::opened, [&] { ++opens; });
    ui::DataGrid *g = screen->DBGridEh1;
    QScrollBar *bar = g->verticalScrollBar();
    const int steps = 200;
    const auto scrollStart = Clock::now();
    for (int i = 1; i <= steps; ++i) {
        bar->setValue(int(qint64(bar->maximum()) * i / steps));
        g->viewport()->repaint();
        QApplication::processEvents();
    }
    const double scroll = milliseconds(Clock::now() - scrollStart);
    const auto footerStart = Clock::now();
    const QString again = footerTexts(g);
    const double footerRead = milliseconds(Clock::now() - footerStart);

    const double gm = median(grid), bm = median(bare), lm = median(bareLow);
    const double gb = best(grid), bb = best(bare), lb = best(bareLow);
    std::printf("rows:                                      %d (bare loop read %d)\n",
                screen->ADOQuery1->recordCount(), bareRows);
    std::printf("%d rounds, ms:                              median    best\n", rounds);
    std::printf("report screen: statement, grid, footers:  %7.1f %7.1f\n", gm, gb);
    std::printf("bare QSqlQuery loop, exact decimals:      %7.1f %7.1f\n", bm, bb);
    std::printf("bare QSqlQuery loop, default precision:   %7.1f %7.1f\n", lm, lb);
    std::printf("ratio report screen / bare:               %7.2f %7.2f\n", gm / bm, gb / bb);
    std::printf("ratio report screen / bare, default:      %7.2f %7.2f\n", gm / lm, gb / lb);
    std::printf("footer:                                   %s\n", qPrintable(footers));
    std::printf("scrolling top to bottom in %d steps:      %.1f ms (%.2f ms per step)\n", steps,
                scroll, scroll / steps);
    std::printf("statements run while scrolling:           %d\n", opens);
    std::printf("footer texts read again after scrolling:  %.3f ms\n", footerRead);
    const bool same = again == footers && footers.contains(QLatin1String("100000"));
    delete screen;
    resetModuleContext();
    return same && opens == 0 ? 0 : 2;
}
