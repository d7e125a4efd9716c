// The cost of showing a settlement table on a report screen: the 100,000 settlements of a
// year (among the 200,000 of the year before) opened through the report screen's statement
// into its data grid, with the count and sum footers computed and the grid painted, against a
// bare QSqlQuery loop that reads every value of the same statement. Both run in turns in one
// process against the private MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb
// url) build/bin/bench_grid_open), measured in wall time and in the thread's CPU time. Then the
// memory: what one shown result takes per row, and the peak while the screen opens the
// statement again over the rows it shows. Then the grid is scrolled from top to bottom: no
// statement runs again and the footers are not summed again. Last the settlement list screen
// ("医保结算费用清单", its 82 columns) lists the same year, against its own statement read in a
// bare loop through the MariaDB client library (the result held by the library, every value
// looked at), and the bytes it holds per listed row.
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Connection.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "ReportScreen.h"
#include "settlement/Szthd.h"
#include "support/LiteralStatement.h"
#include "support/TestDatabase.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QScrollBar>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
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

// Every value of every row of a statement through the client library, the result held or
// taken as it arrives; the first byte of each value is read. The rows, -1 on failure.
int clientLoop(MYSQL *m, const QByteArray &sql, bool held)
{
    qsizetype touched = 0;
    const int rows
        = eachClientRow(m, sql, held, [&](MYSQL_ROW row, const unsigned long *lengths, unsigned n) {
              touched += firstBytes(row, lengths, n);
          });
    sink = touched;
    return rows;
}

// The heap a query's rows take per row: the heap with the rows shown against the heap after
// the query is closed. Meanwhile another result of the same statement holds the blocks a closed
// result leaves for reuse, so that the rows measured take memory of their own.
double heapBytesPerRow(db::Query *query, const std::function<bool()> &open)
{
    db::Query holder(query->connection());
    holder.setStatement(query->sql(), query->boundValues());
    query->close();
    QApplication::processEvents();
    if (!holder.open())
        return -1;
    malloc_trim(0);
    const long empty = heapKiB();
    if (!open())
        return -1;
    malloc_trim(0);
    return double(heapKiB() - empty) * 1024.0 / qMax(1, query->recordCount());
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
    std::printf("ratio report screen / bare:               %7.2f %7.2f %7.2f\n", gm / bm, gb / bb,
                gc / bc);
    std::printf("ratio report screen / bare, default:      %7.2f %7.2f %7.2f\n", gm / lm, gb / lb,
                gc / lc);
    std::printf("CPU per row: report screen %.2f us, bare %.2f us\n", gc * 1000 / rowCount,
                bc * 1000 / rowCount);
    std::printf("one result shown: heap %ld KiB (%.0f bytes per row), resident +%ld KiB\n",
                heapShown - heapEmpty, (heapShown - heapEmpty) * 1024.0 / shownRows, residentShown);
    std::printf("peak resident over the closed screen: first open %ld KiB, reopening %ld KiB\n",
                firstPeak, reopenPeak);
    std::printf("footer:                                   %s\n", qPrintable(footers));
    std::printf("scrolling top to bottom in %d steps:      %.1f ms (%.2f ms per step)\n", steps,
                scroll, scroll / steps);
    std::printf("statements run while scrolling:           %d\n", opens);
    std::printf("footer texts read again after scrolling:  %.3f ms\n", footerRead);
    const bool same = again == footers && footers.contains(QLatin1String("100000"));
    delete screen;

    // The settlement list screen over the same year, against its statement through the client
    // library.
    bindOperator(ctx());
    auto *list = new Tfrm_szthd;
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    list->resize(1200, 800);
    list->show();
    list->DateTimePicker1->setDate(QDate(2024, 1, 1));
    list->DateTimePicker2->setDate(QDate(2024, 12, 31));
    QApplication::processEvents();
    auto openList = [&] {
        list->BitBtn3Click();
        list->DBGridEh1->viewport()->repaint();
        return list->ADOQuery1->recordCount() == rowCount;
    };
    if (!openList()) {
        std::fprintf(stderr, "the settlement list did not list the year\n");
        return 1;
    }
    const QByteArray listSql = test::literalStatement(*list->ADOQuery1).toUtf8();
    const int listColumns = list->ADOQuery1->fieldCount();
    const QString listFooters = footerTexts(list->DBGridEh1);
    MYSQL *client = localInfileSession(test::testServer(), database.name());
    if (!client)
        return 1;
    std::vector<double> listWall, listCpu, heldWall, heldCpu, streamWall, streamCpu;
    for (int round = 0; round < rounds + 1; ++round) {
        Measure screenTime, held, streamed;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + turn) % 3) {
            case 0:
                screenTime.start();
                if (!openList())
                    return 1;
                screenTime.stop();
                break;
            case 1:
                held.start();
                if (clientLoop(client, listSql, true) != rowCount)
                    return 1;
                held.stop();
                break;
            default:
                streamed.start();
                if (clientLoop(client, listSql, false) != rowCount)
                    return 1;
                streamed.stop();
                break;
            }
        }
        if (round == 0)
            continue;
        listWall.push_back(screenTime.wall() / 1000);
        listCpu.push_back(screenTime.cpu() / 1000);
        heldWall.push_back(held.wall() / 1000);
        heldCpu.push_back(held.cpu() / 1000);
        streamWall.push_back(streamed.wall() / 1000);
        streamCpu.push_back(streamed.cpu() / 1000);
    }
    mysql_close(client);
    const double listBytes = heapBytesPerRow(list->ADOQuery1, openList);
    const double sw = median(listWall), sc = median(listCpu), hw = median(heldWall),
                 hc = median(heldCpu), uw = median(streamWall), uc = median(streamCpu);
    std::printf("settlement list: %d rows of %d columns; footer %s\n", rowCount, listColumns,
                qPrintable(listFooters));
    std::printf("%d rounds, medians in ms:                    wall      CPU\n", rounds);
    std::printf("  screen: statement, grid, footers:       %8.1f %8.1f\n", sw, sc);
    std::printf("  client library, result held:           %8.1f %8.1f\n", hw, hc);
    std::printf("  client library, rows as they arrive:   %8.1f %8.1f\n", uw, uc);
    std::printf("  ratio screen / result held:            %8.2f %8.2f\n", sw / hw, sc / hc);
    std::printf("  ratio screen / rows as they arrive:    %8.2f %8.2f\n", sw / uw, sc / uc);
    std::printf("  heap per listed row: %.0f bytes\n", listBytes);
    delete list;
    resetModuleContext();

    printGoal("grid", gc / bc, 1.3);
    printGoal("grid reopen peak", double(reopenPeak) / residentShown, 1.5);
    printGoal("settlement list", sc / hc, 1.3);
    printGoal("settlement list bytes per row", listBytes, 2000);
    return same && opens == 0 ? 0 : 2;
}
