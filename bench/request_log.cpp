// The cost of opening the request log viewer on one day: the day's records of a year-long
// log (by default 1,000,000 records, replies of 2 KB) listed into the viewer's grid and the
// grid painted, against a bare QSqlQuery on a connection of its own that reads every value of
// the same rows. Both run in turns in one process, measured in wall time and in the thread's
// CPU time; first over a log of one month, then over the whole year, so that the two show
// whether opening depends on the log's size. The log file is written before the module opens
// it: the module makes the index of the moments on a store that lacks it, and that time is
// shown too. The viewer's opening is the list and the grid painted as the window paints it after
// the click. The same rows are also read through the SQLite library directly, for comparison.
// bench/run runs it over a year of 1,000,000 records ("goal request log") and of 300,000
// ("goal request log 300k"): build/bin/bench_request_log [records]. With SPLIT=1 it also
// prints the parts of one opening (the list, the grid's painting, the store's statement alone).
#include "AppPaths.h"
#include "BenchSupport.h"
#include "ModuleContext.h"
#include "Query.h"
#include "SqliteStore.h"
#include "maintenance/Ybrz.h"
#include "stores/RequestLogStore.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <vector>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int rounds = 15;
const QDate firstDay(2025, 1, 1);
const int days = 365;
volatile qsizetype sink = 0;

// Appends records [from, to) of the year: spread evenly over its days and seconds.
bool fill(QSqlDatabase &db, qint64 from, qint64 to, qint64 total)
{
    const QString request = QString(300, QLatin1Char('i'));
    const QString reply = QStringLiteral("{\"infcode\":0,\"output\":\"")
                          + QString(2000, QLatin1Char('o')) + QStringLiteral("\"}");
    QSqlQuery q(db);
    if (!db.transaction()
        || !q.prepare("insert into ybrz(hoscode,rq,jyh,instr,outstr) values(?,?,?,?,?)"))
        return false;
    const qint64 seconds = qint64(days) * 86400;
    for (qint64 i = from; i < to; ++i) {
        const QDateTime moment = QDateTime(firstDay, QTime(0, 0)).addSecs(i * seconds / total);
        q.addBindValue(QStringLiteral("H33010000001"));
        q.addBindValue(moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        q.addBindValue(QStringLiteral("9001"));
        q.addBindValue(request);
        q.addBindValue(reply);
        if (!q.exec()) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    }
    return db.commit();
}

struct Timing
{
    double wallMs, cpuMs;
    int rows;
};

template<typename F>
Timing measure(F run)
{
    std::vector<double> wall, cpu;
    int rows = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        const double c0 = threadCpuMicroseconds();
        rows = run();
        cpu.push_back((threadCpuMicroseconds() - c0) / 1000.0);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    return {median(wall), median(cpu), rows};
}

// Every value of the same rows through the SQLite library: each text's bytes looked at.
int sqliteLoop(sqlite3 *handle, const QDate &day)
{
    sqlite3_stmt *st = nullptr;
    const char sql[] = "select _id,jyh,rq,hoscode,instr,outstr,bz from ybrz where rq between ?1 "
                       "and ?2 order by _id desc";
    if (sqlite3_prepare_v2(handle, sql, -1, &st, nullptr) != SQLITE_OK)
        return -1;
    const QByteArray first = day.toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
    const QByteArray last = day.toString(QStringLiteral("yyyy-MM-dd 23:59:59")).toUtf8();
    sqlite3_bind_text(st, 1, first.constData(), int(first.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, last.constData(), int(last.size()), SQLITE_STATIC);
    int rows = 0;
    qsizetype touched = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < 7; ++c) {
            const unsigned char *text = sqlite3_column_text(st, c);
            if (text)
                touched += text[0] + sqlite3_column_bytes(st, c);
        }
        ++rows;
    }
    sqlite3_finalize(st);
    sink = touched;
    return rows;
}

// Counts the paint events of a widget.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Two paths measured in turns, each round in the other order, so that a change of the
// machine's load falls on both.
template<typename F, typename G>
std::pair<Timing, Timing> measureInTurns(F first, G second)
{
    std::vector<double> wall[2], cpu[2];
    int rows[2] = {0, 0};
    for (int r = 0; r < rounds; ++r)
        for (int turn = 0; turn < 2; ++turn) {
            const int which = (r + turn) % 2;
            const auto t0 = Clock::now();
            const double c0 = threadCpuMicroseconds();
            rows[which] = which == 0 ? first() : second();
            cpu[which].push_back((threadCpuMicroseconds() - c0) / 1000.0);
            wall[which].push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    return {{median(wall[0]), median(cpu[0]), rows[0]}, {median(wall[1]), median(cpu[1]), rows[1]}};
}

void report(const char *what, qint64 records, const Timing &viewer, const Timing &bare)
{
    std::printf("%-6s log of %8lld records, day of %d rows: viewer %8.1f ms wall %8.1f ms cpu | "
                "bare %8.1f ms wall %8.1f ms cpu | ratio wall %.2f cpu %.2f\n",
                what, static_cast<long long>(records), viewer.rows, viewer.wallMs, viewer.cpuMs,
                bare.wallMs, bare.cpuMs, viewer.wallMs / bare.wallMs, viewer.cpuMs / bare.cpuMs);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 total = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 month = total * 31 / days;
    QTemporaryDir home;
    AppPaths::setBaseDir(home.path());
    QDir(home.path()).mkpath(QStringLiteral("db"));
    const QString file = home.filePath(QStringLiteral("db/ybrz.db"));
    {
        // A log file as an earlier version left it: the table without the index.
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        if (!db.open())
            return 1;
        QSqlQuery make(db);
        const bool made
            = make.exec(ybrzTableDdl()) && make.exec(QStringLiteral("pragma journal_mode=wal"));
        make.finish();
        if (!made || !fill(db, 0, month, total)) {
            std::fprintf(stderr, "the log could not be written: %s\n",
                         qPrintable(make.lastError().text()));
            return 1;
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));

    const auto t0 = Clock::now();
    ensureModuleLoaded();
    std::printf("index of the moments made on opening a store of %lld records: %.1f ms\n",
                static_cast<long long>(month),
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

    QSqlDatabase bareDb
        = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bare"));
    bareDb.setDatabaseName(file);
    if (!bareDb.open())
        return 1;

    Tfrm_ybrz viewer;
    viewer.resize(1000, 700);
    viewer.show();
    QApplication::processEvents();
    const QDate day = firstDay.addDays(20); // inside the first month
    viewer.DateTimePicker1->setDate(day);
    viewer.DateTimePicker2->setDate(day);

    // The list, and what it changed painted, as the window paints it after the click: the
    // grid (the rest of the window shows what it showed before).
    PaintCount gridPaints;
    viewer.DBGridEh1->viewport()->installEventFilter(&gridPaints);
    auto openViewer = [&] {
        viewer.BitBtn1Click();
        QApplication::processEvents();
        return int(viewer.UniQuery1->recordCount());
    };
    auto openBare = [&] {
        QSqlQuery q(bareDb);
        q.setForwardOnly(true);
        q.prepare(QStringLiteral("select _id,jyh,rq,hoscode,instr,outstr,bz from ybrz where rq "
                                 "between ? and ? order by _id desc"));
        q.addBindValue(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00"));
        q.addBindValue(day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59"));
        q.exec();
        int rows = 0;
        while (q.next()) {
            for (int c = 0; c < 7; ++c)
                sink = sink + q.value(c).toString().size();
            ++rows;
        }
        return rows;
    };

    openViewer();
    openBare();
    if (qEnvironmentVariableIsSet("SPLIT")) {
        const Timing q = measure([&] {
            viewer.BitBtn1Click();
            return 0;
        });
        const Timing p = measure([&] {
            viewer.DBGridEh1->viewport()->repaint();
            return 0;
        });
        const Timing s = measure([&] {
            db::Query x(ctx().SqliteConnection);
            db::RequestLogStore(x).openDays(day, day);
            return 0;
        });
        std::printf("list %.1f paint %.1f store %.1f\n", q.wallMs, p.wallMs, s.wallMs);
    }
    const auto [viewerMonth, bareMonth] = measureInTurns(openViewer, openBare);
    report("month", month, viewerMonth, bareMonth);

    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(file);
        if (!db.open() || !fill(db, month, total, total))
            return 1;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    openViewer();
    openBare();
    const int paintsBefore = gridPaints.paints;
    const auto [viewerYear, bareYear] = measureInTurns(openViewer, openBare);
    report("year", total, viewerYear, bareYear);
    std::printf("grid painted %.1f times per opening\n",
                double(gridPaints.paints - paintsBefore) / rounds);
    std::printf("viewer year/month: wall %.2f cpu %.2f\n", viewerYear.wallMs / viewerMonth.wallMs,
                viewerYear.cpuMs / viewerMonth.cpuMs);
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &handle, SQLITE_OPEN_READONLY, nullptr)
        == SQLITE_OK) {
        const auto [viewer, library]
            = measureInTurns(openViewer, [&] { return sqliteLoop(handle, day); });
        std::printf("the same rows through the SQLite library: %.1f ms wall %.1f ms cpu (viewer "
                    "cpu %.2f of it)\n",
                    library.wallMs, library.cpuMs, viewer.cpuMs / library.cpuMs);
    }
    sqlite3_close(handle);
    // The year of a million records is the log's goal; other lengths are named by their size.
    const QByteArray goal
        = total == 1000000 ? QByteArray("request log")
                           : QByteArray("request log ") + QByteArray::number(total / 1000) + 'k';
    printGoal(goal.constData(), viewerYear.cpuMs / bareYear.cpuMs, 1.5);
    return 0;
}
