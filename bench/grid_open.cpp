// The cost of showing a settlement table on a report screen: the 100,000 settlements of a
// year (among the 200,000 of the year before) opened through the report screen's statement
// into its data grid, with the count and sum footers computed and the grid painted, against a
// bare QSqlQuery loop that reads every value of the same statement. Both run in turns in one
// process against the private MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb
// url) build/bin/bench_grid_open), measured in wall time and in the thread's CPU time. Then the
// memory: what one shown result takes per row, and the peak while the screen opens the
// statement again over the rows it shows. Last the grid is scrolled from top to bottom: no
// statement runs again and the footers are not summed again.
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

#include <malloc.h>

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
const char statement[] = "select jslsh, yylsh, mdtrt_id, grbh, certno, insutype, jsrq2, ylfze, "
                         "ybjjzf, acct_pay, xjzf, clr_optins, czbz, tfbz, orgid, uid "
                         "from yb_mzjs_gjpt where jsrq2 between '2024-01-01 00:00:00' and "
                         "'2024-12-31 23:59:59' order by jslsh";
const char footerFields[] = "ylfze,ybjjzf,acct_pay,xjzf";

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

// The heap in use, in KiB.
long heapKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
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

// The settlements of 2024 the report shows, beside the host's 200,000 of 2023.
bool fillSettlements(const test::TestDatabase &database)
{
    if (!fillHostTables(database))
        return false;
    QString error;
    const bool ok = database.run(
        QStringLiteral(
            "set session max_recursive_iterations = 1000000;"
            "insert into "
            "yb_mzjs_gjpt(orgid,uid,yylsh,mdtrt_id,num,jslsh,hoscode,ylfze,jsrq2,ybjjzf,"
            "acct_pay,xjzf,insutype,clr_type,clr_optins,certno,grbh,tfbz,czbz)"
            " with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)"
            " select 1, 1, concat('YY', lpad(n, 10, '0')), concat('3301', lpad(n, 16, '0')),"
            " concat('XS', lpad(n, 10, '0')), concat('JS', lpad(n, 10, '0')), 'H33010000001',"
            " round(10 + (n mod 997) * 1.37, 2), timestamp('2024-01-01') + interval n minute,"
            " round((n mod 997) * 0.91, 2), round((n mod 13) * 1.05, 2),"
            " round(10 + (n mod 997) * 0.46 - (n mod 13) * 1.05, 2), '310', '11', '330100',"
            " concat('330102199001', lpad(n mod 20000, 6, '0')),"
            " concat('33010000000000', lpad(n mod 20000, 6, '0')), '0', 0 from seq")
            .arg(rowCount),
        &error);
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return ok;
}

// Every value of every row through a bare forward-only QSqlQuery; exact decimals as the
// module reads them (high precision) unless lowPrecision.
void bareLoop(db::Connection &connection, bool lowPrecision, int *rows)
{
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
    if (!fillSettlements(database))
        return 1;

    bindDatabase(database.connectionString());
    db::Connection bareConnection(database.connectionString());
    bareConnection.ensureOpen();

    auto *screen = new TfrmBenchReport;
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->resize(1200, 800);
    screen->show();
    QApplication::processEvents();

    // Wall and CPU time of each path per round, in ms.
    std::vector<double> grid, bare, bareLow, gridCpu, bareCpu, bareLowCpu;
    int bareRows = 0;
    QString footers;
    auto openReport = [&] {
        if (!screen->query(QString::fromLatin1(statement))) {
            std::fprintf(stderr, "the report statement failed\n");
            return false;
        }
        footers = footerTexts(screen->DBGridEh1);
        screen->DBGridEh1->viewport()->repaint();
        return true;
    };
    // The three paths take turns in a rotating order, so none always runs after another.
    for (int round = 0; round < rounds + 1; ++round) {
        Measure b, l, g;
        for (int turn = 0; turn < 3; ++turn) {
            int rows = 0;
            switch ((round + turn) % 3) {
            case 0:
                b.start();
                bareLoop(bareConnection, false, &rows);
                b.stop();
                bareRows = rows;
                break;
            case 1:
                l.start();
                bareLoop(bareConnection, true, &rows);
                l.stop();
                break;
            default:
                g.start();
                if (!openReport())
                    return 1;
                g.stop();
                break;
            }
        }
        if (round == 0)
            continue; // warm-up: connections, caches, first paint
        grid.push_back(g.wall() / 1000);
        bare.push_back(b.wall() / 1000);
        bareLow.push_back(l.wall() / 1000);
        gridCpu.push_back(g.cpu() / 1000);
        bareCpu.push_back(b.cpu() / 1000);
        bareLowCpu.push_back(l.cpu() / 1000);
    }

    // Memory: one result shown (the heap with the rows against the heap with the query closed,
    // and the resident size grown from the closed state), then the peak while the screen opens
    // its statement again over the rows it shows.
    screen->ADOQuery1->close();
    QApplication::processEvents();
    malloc_trim(0);
    const long heapEmpty = heapKiB(), residentEmpty = currentKiB();
    resetPeak();
    if (!openReport())
        return 1;
    const long firstPeak = peakKiB() - residentEmpty;
    malloc_trim(0);
    const long heapShown = heapKiB(), residentShown = currentKiB() - residentEmpty;
    resetPeak();
    if (!openReport())
        return 1;
    const long reopenPeak = peakKiB() - residentEmpty;
    const int shownRows = screen->ADOQuery1->recordCount();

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
    const double gc = median(gridCpu), bc = median(bareCpu), lc = median(bareLowCpu);
    std::printf("rows:                                      %d (bare loop read %d)\n",
                screen->ADOQuery1->recordCount(), bareRows);
    std::printf("%d rounds, ms:                       wall median    best  CPU median\n", rounds);
    std::printf("report screen: statement, grid, footers:  %7.1f %7.1f %7.1f\n", gm, gb, gc);
    std::printf("bare QSqlQuery loop, exact decimals:      %7.1f %7.1f %7.1f\n", bm, bb, bc);
    std::printf("bare QSqlQuery loop, default precision:   %7.1f %7.1f %7.1f\n", lm, lb, lc);
    std::printf("ratio report screen / bare:               %7.2f %7.2f %7.2f (goal <= 1.3 CPU)\n",
                gm / bm, gb / bb, gc / bc);
    std::printf("ratio report screen / bare, default:      %7.2f %7.2f %7.2f\n", gm / lm, gb / lb,
                gc / lc);
    std::printf("CPU per row: report screen %.2f us, bare %.2f us\n", gc * 1000 / rowCount,
                bc * 1000 / rowCount);
    std::printf("one result shown: heap %ld KiB (%.0f bytes per row), resident +%ld KiB\n",
                heapShown - heapEmpty, (heapShown - heapEmpty) * 1024.0 / shownRows, residentShown);
    std::printf("peak resident over the closed screen: first open %ld KiB, reopening %ld KiB "
                "(%.2f of one result; goal <= 1.5)\n",
                firstPeak, reopenPeak, double(reopenPeak) / residentShown);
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
