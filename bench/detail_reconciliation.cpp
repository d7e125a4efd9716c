// The cost of the detail reconciliation's files over a month of 100,000 settlements in
// MariaDB (beside the host's 200,000 of the year before): the local detail list read through
// its store, the detail file written, zipped through the archive library and encoded as the
// 9101 request, and a 100,000-line result file unzipped, parsed and loaded into the in-memory
// table a grid shows; against, in the same run, the MariaDB client reading the same rows and
// writing them tab-separated to a file plus the zip tool on that file. Like for like, the
// module's read of the list counts as the client's does. The two take turns; both are
// measured in wall time and in CPU time (the caller's thread; the client's and the zip tool's
// processes). Memory: the peak resident size over the start of each stage.
// Run with the private MariaDB up:
//   tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url)
//   build/bin/bench_detail_reconciliation
#include "AppPaths.h"
#include "AuxLibraries.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Connection.h"
#include "Envelope.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "ReconciliationFiles.h"
#include "stores/ReconciliationStore.h"
#include "support/TestDatabase.h"
#include "transactions/Reconciliation.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

// The number of settlements generated, result lines written and settlements the per-settlement CPU
// figures divide by; both the store's list and the client's query select these rows.
const int rowCount = 100000;
// Measured rounds. The main loop runs one more round as a warm-up, so six product runs and six
// client runs take place.
const int rounds = 5;
// The institution code written into every generated settlement and result request, and the filter
// both the store call and the client's query apply.
const QString Hoscode = QStringLiteral("H33010000001");

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Fills the host tables, then adds rowCount settlements with one INSERT ... SELECT over a
// recursive sequence 1..rowCount. Every 97th row is negative with tfbz '1', and every 211th has
// czbz -1. Minutes n mod 43200 span exactly 30 days, so all rows fall in April: n=43199 gives
// 2024-04-30 23:59.
bool fillSettlements(const test::TestDatabase &database)
{
    if (!fillHostTables(database))
        return false;
    db::Connection connection(database.connectionString());
    if (!connection.ensureOpen())
        return false;
    QSqlQuery q(connection.database());
    // Both steps run on one QSqlQuery, and so on one session. The recursion limit is
    // session-scoped, so it must be raised before the insert for the sequence to reach 100,000.
    const QString steps[] = {
        QStringLiteral("set session max_recursive_iterations = 1000000"),
        QStringLiteral(
            "insert into yb_mzjs_gjpt(orgid,uid,yylsh,mdtrt_id,jslsh,grbh,hoscode,ylfze,ybjjzf,"
            "acct_pay,jsrq2,insutype,clr_type,clr_optins,tfbz,czbz) with recursive seq(n) as "
            "(select 1 union all select n + 1 from seq where n < %1) select 1,1,"
            "concat('MSG', lpad(n, 12, '0')), concat('MD', lpad(n, 12, '0')),"
            " concat('ST', lpad(n, 12, '0')), concat('33010000000000', lpad(n mod 5000, 6, '0')),"
            " '%2', if(n mod 97 = 0, -1, 1) * round(10 + (n mod 997) * 1.37, 2),"
            " if(n mod 97 = 0, -1, 1) * round((n mod 997) * 0.91, 2), round((n mod 13) * 1.05, 2),"
            " timestamp('2024-04-01') + interval (n mod 43200) minute, '310', '11', '330100',"
            " if(n mod 97 = 0, '1', ''), if(n mod 211 = 0, -1, 0) from seq")
            .arg(rowCount)
            .arg(Hoscode),
    };
    // Stops at the first failing step after printing the server's error text.
    for (const QString &step : steps)
        if (!q.exec(step)) {
            std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
            return false;
        }
    return true;
}

// A result file of rowCount lines as the centre writes it, zipped into dl.
bool makeResultArchive(QString &archiveName)
{
    // The file goes into dl, where ZipFile is told to look for it by its bare name.
    const QString text = AppPaths::file(QStringLiteral("dl/RESULT_BENCH.txt"));
    QFile f(text);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray chunk;
    for (int n = 1; n <= rowCount; ++n) {
        // Each .arg fills the lowest remaining placeholder, so %2 takes the 12-digit n in all
        // three places. For n=400: person suffix 000400, result 1, flag "101", the memo text, and
        // amounts 10+400*1.37=558.00, 364.00 and 1.05.
        chunk += QStringLiteral("33010000000000%1\tMD%2\tST%2\tMSG%2\t%3\t%4\t%5\t%6\t%7\t%8\n")
                     .arg(n % 5000, 6, 10, QLatin1Char('0'))
                     .arg(n, 12, 10, QLatin1Char('0'))
                     .arg(n % 50 == 0 ? 1 : 0)
                     .arg(n % 400 == 0 ? QStringLiteral("101") : QStringLiteral("0"))
                     .arg(n % 50 == 0 ? QStringLiteral("金额不符") : QStringLiteral("null"))
                     .arg(10 + (n % 997) * 1.37, 0, 'f', 2)
                     .arg((n % 997) * 0.91, 0, 'f', 2)
                     .arg((n % 13) * 1.05, 0, 'f', 2)
                     .toUtf8();
        // Flushes once the buffer passes 64 KiB (1 << 16), keeping memory flat over 100,000 lines;
        // the remainder is written after the loop.
        if (chunk.size() > 1 << 16) {
            f.write(chunk);
            chunk.clear();
        }
    }
    f.write(chunk);
    f.close();
    // ZipFile reports the archive's name through archiveName. That name is what product later
    // hands to UnzipFile each round; 0 means success.
    return ZipFile(QStringLiteral("RESULT_BENCH.txt"), archiveName, QStringLiteral("dl")) == 0;
}

struct ProductTimes
{
    // Wall milliseconds per stage; total() sums only these five, so it includes the list read but
    // not the cleanup between encode and parse.
    double list = 0, file = 0, zip = 0, encode = 0, parse = 0;
    double total() const { return list + file + zip + encode + parse; }
    double cpu = 0; // the caller thread's CPU over all stages, ms
    // The caller thread's CPU per stage, ms, and the pages it touched first (minor faults).
    double listCpu = 0, fileCpu = 0, zipCpu = 0, encodeCpu = 0, parseCpu = 0;
    double listFaults = 0, fileFaults = 0, zipFaults = 0, encodeFaults = 0, parseFaults = 0;
    // Peak resident growth per stage in KiB over the stage's starting size, never below zero.
    long listKiB = 0, fileKiB = 0, zipKiB = 0, encodeKiB = 0, parseKiB = 0;
    qint64 textBytes = 0, zipBytes = 0, requestBytes = 0;
    // gridRebuilds counts the table's opened signals during the result load; main's exit code
    // depends on it.
    int lines = 0, resultRows = 0, gridRebuilds = 0;
};

// Runs the five stages in order. Each resets the peak, takes the current size as base and starts
// the clock. stageCpu advances shared marks, so each stage's CPU and faults run from the previous
// stage's end. Returns false on the first failing stage, leaving t partly filled.
bool product(const QString &resultArchive, ui::MemTable &table, ProductTimes &t)
{
    const QString folder = AppPaths::file(QStringLiteral("dl"));
    db::Query list(ctx().MainConnection);
    // The resident size may shrink during a stage, so the rise is clamped at zero.
    auto stage = [](long base, long &kib) {
        kib = std::max(0L, peakKiB() - base);
    };

    const double cpuStart = threadCpuMicroseconds();
    double cpuMark = cpuStart, faultMark = threadMinorFaults();
    // The CPU since the last stage's end, ms, and the minor faults (the removal of the files
    // between the encoding and the result counts with the result).
    const auto stageCpu = [&cpuMark, &faultMark](double &faults) {
        const double now = threadCpuMicroseconds(), nowFaults = threadMinorFaults();
        const double ms = (now - cpuMark) / 1000;
        faults = nowFaults - faultMark;
        cpuMark = now;
        faultMark = nowFaults;
        return ms;
    };
    resetPeak();
    long base = currentKiB();
    auto start = Clock::now();
    // Nonzero means the list could not be opened. The dates, '11', '330100' and Hoscode match the
    // client query's filters.
    if (db::ReconciliationStore(list).openDetailList(
            QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"), false, QStringLiteral("11"),
            QStringLiteral("330100"), Hoscode)
        != 0)
        return false;
    t.list = milliseconds(Clock::now() - start);
    t.listCpu = stageCpu(t.listFaults);
    stage(base, t.listKiB);

    resetPeak();
    base = currentKiB();
    start = Clock::now();
    // One base name serves both the text file and its archive, so the zip and encode stages find
    // what the file stage wrote.
    const QString base0
        = detailFileBaseName(Hoscode, QStringLiteral("2024-04-01"), QStringLiteral("2024-04-30"));
    DetailFileTotals totals;
    QString error;
    // The progress callback only pumps events, so the grid stays served while the file is written,
    // and that cost falls inside the stage.
    if (!writeDetailFile(list, QDir(folder).filePath(base0 + QStringLiteral(".txt")), totals,
                         &error, [](int, int) { QCoreApplication::processEvents(); }))
        return false;
    t.file = milliseconds(Clock::now() - start);
    t.fileCpu = stageCpu(t.fileFaults);
    stage(base, t.fileKiB);
    t.lines = totals.count;
    t.textBytes = QFileInfo(QDir(folder).filePath(base0 + QStringLiteral(".txt"))).size();

    resetPeak();
    base = currentKiB();
    start = Clock::now();
    QString archiveName;
    // The fresh archive's name comes back in archiveName for the encode stage.
    if (ZipFile(base0 + QStringLiteral(".txt"), archiveName, QStringLiteral("dl")) != 0)
        return false;
    t.zip = milliseconds(Clock::now() - start);
    t.zipCpu = stageCpu(t.zipFaults);
    stage(base, t.zipKiB);

    resetPeak();
    base = currentKiB();
    start = Clock::now();
    QFile archive(QDir(folder).filePath(archiveName));
    if (!archive.open(QIODevice::ReadOnly))
        return false;
    QByteArray request;
    {
        const QByteArray bytes = archive.readAll();
        t.zipBytes = bytes.size();
        nlohmann::ordered_json in = nlohmann::ordered_json::object();
        in["in"] = fileBytesAsJson(bytes);
        in["filename"] = archiveName.toStdString();
        in["fixmedins_code"] = Hoscode.toStdString();
        // The message id is Hoscode followed by a fixed 18-digit suffix; the upload object goes in
        // under "fsuploadin".
        request = BuildEnvelope(
            QStringLiteral("9101"), QStringLiteral("001"), QStringLiteral("SIGN1"),
            Hoscode + QStringLiteral("202404300000000100"), Hoscode, QStringLiteral("诊所"),
            QStringLiteral("张三"), QStringLiteral("V1.0"), QStringLiteral("FSI_LOCAL"),
            QStringLiteral("SM3"), QStringLiteral("330100"), QStringLiteral("330100"), 0,
            {{"fsuploadin", in}});
    }
    t.encode = milliseconds(Clock::now() - start);
    t.encodeCpu = stageCpu(t.encodeFaults);
    stage(base, t.encodeKiB);
    t.requestBytes = request.size();
    // The cleanup here runs outside every wall clock. Clearing the request first keeps it out of
    // the next stage's base size.
    request.clear();
    QFile::remove(QDir(folder).filePath(archiveName));
    QFile::remove(QDir(folder).filePath(base0 + QStringLiteral(".txt")));
    list.close();

    resetPeak();
    base = currentKiB();
    start = Clock::now();
    int rebuilds = 0;
    // The lambda captures the local counter by reference, so it is disconnected before returning
    // on success.
    const auto counter = QObject::connect(&table, &db::Query::opened, [&] { ++rebuilds; });
    QString unpacked;
    if (UnzipFile(resultArchive, unpacked, QStringLiteral("dl")) != 0)
        return false;
    QVector<QVector<QVariant>> rows;
    if (!readDetailResultFile(QDir(folder).filePath(unpacked), rows, &error,
                              [](int) { QCoreApplication::processEvents(); }))
        return false;
    // Clears the previous round's rows so recordCount reflects this load only; the rows are moved
    // in, not copied.
    table.clearRows();
    table.appendRows(std::move(rows));
    rows.clear();
    // Lets the grid react to the new rows inside the timed stage, so its work is counted with the
    // load.
    QCoreApplication::processEvents();
    t.parse = milliseconds(Clock::now() - start);
    t.parseCpu = stageCpu(t.parseFaults);
    stage(base, t.parseKiB);
    // Runs from the first stage's start, so it also covers the file removal and list close before
    // the load.
    t.cpu = (threadCpuMicroseconds() - cpuStart) / 1000;
    // Without this, a later round's opened signal would write through a reference to this call's
    // finished stack frame.
    QObject::disconnect(counter);
    t.resultRows = table.recordCount();
    t.gridRebuilds = rebuilds;
    return true;
}

// The MariaDB client writing the same rows tab-separated, then the zip tool; cpuMs the CPU
// time of both processes.
double reference(const test::ServerInfo &server, const QString &dbName, qint64 &bytes,
                 double &clientMs, double &cpuMs, double &clientCpuMs)
{
    // Child CPU grows only as children are waited for, so sampling after each wait separates the
    // client from the zip tool.
    const double cpuStart = childrenCpuMicroseconds();
    const QString folder = AppPaths::file(QStringLiteral("dl"));
    const QString text = QDir(folder).filePath(QStringLiteral("ref.txt"));
    const QString archive = QDir(folder).filePath(QStringLiteral("ref.zip"));
    // zip adds to an existing archive, so the old one is removed to make every round write a fresh
    // ref.zip.
    QFile::remove(archive);
    const auto start = Clock::now();
    QProcess client;
    // The client's output file is truncated on each run, so bytes reflects one run.
    client.setStandardOutputFile(text);
    client.start(
        QStringLiteral("mariadb"),
        {QStringLiteral("--protocol=TCP"), QStringLiteral("-h"), server.host, QStringLiteral("-P"),
         QString::number(server.port), QStringLiteral("-u"), server.user,
         QStringLiteral("-p") + server.password, QStringLiteral("--batch"),
         QStringLiteral("--skip-column-names"), dbName, QStringLiteral("-e"),
         QStringLiteral("select jslsh,mdtrt_id,grbh,ylfze,ybjjzf,acct_pay,case when ylfze<0"
                        " then 1 else case tfbz when '1' then 1 else 0 end end"
                        " from yb_mzjs_gjpt where jsrq2 between '2024-04-01 00:00:00'"
                        " and '2024-04-30 23:59:59' and clr_type='11' and"
                        " clr_optins='330100' and hoscode='%1' and ifnull(czbz,0)<>-1"
                        " order by jsrq2,jslsh")
             .arg(Hoscode)});
    // No timeout: the wall and CPU figures wait for the client to end however long it takes.
    client.waitForFinished(-1);
    clientMs = milliseconds(Clock::now() - start);
    clientCpuMs = (childrenCpuMicroseconds() - cpuStart) / 1000;
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("ref.zip"), QStringLiteral("ref.txt")});
    zip.waitForFinished(-1);
    // From the client's start, so this covers both processes.
    const double ms = milliseconds(Clock::now() - start);
    cpuMs = (childrenCpuMicroseconds() - cpuStart) / 1000;
    bytes = QFileInfo(text).size();
    // Either nonzero exit code yields -1, which main treats as a failure.
    return client.exitCode() == 0 && zip.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // Without a platform set, offscreen lets the grid be created and shown with no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;
    QDir().mkpath(AppPaths::file(QStringLiteral("dl")));

    test::TestDatabase database;
    if (!ready(database))
        return 1;
    if (!fillSettlements(database))
        return 1;
    // Bound after the fill; product reads through the context's main connection.
    bindDatabase(database.connectionString());

    QString resultArchive;
    // Made once; each round unzips and loads the same archive.
    if (!makeResultArchive(resultArchive)) {
        std::fprintf(stderr, "cannot make the result archive\n");
        return 1;
    }
    // The centre's list as the console shows it: an in-memory table under a grid.
    ui::MemTable table;
    // The field order follows the columns of each result line, with the last three read as
    // numbers.
    table.setFields({{"psn_no", ui::FieldType::String, 30},
                     {"mdtrt_id", ui::FieldType::String, 30},
                     {"setl_id", ui::FieldType::String, 30},
                     {"msgid", ui::FieldType::String, 30},
                     {"stmt_rslt", ui::FieldType::String, 6},
                     {"refd_setl_flag", ui::FieldType::String, 3},
                     {"memo", ui::FieldType::String, 500},
                     {"medfee_sumamt", ui::FieldType::Float, 0},
                     {"fund_pay_sumamt", ui::FieldType::Float, 0},
                     {"acct_pay", ui::FieldType::Float, 0}});
    table.createTable();
    ui::DataGrid grid;
    // The grid watches the table, so each load makes it react as the console's grid would.
    grid.setQuery(&table);
    grid.resize(1000, 600);
    grid.show();

    const test::ServerInfo server = test::testServer();
    std::vector<double> ours, theirs, list, file, zip, encode, parse, clientOnly, oursCpu,
        theirsCpu, clientOnlyCpu, listCpu, fileCpu, zipCpu, encodeCpu, parseCpu, listFaults,
        fileFaults, zipFaults, encodeFaults, parseFaults;
    ProductTimes last, first;
    qint64 refBytes = 0;
    for (int round = 0; round <= rounds; ++round) {
        ProductTimes t;
        double r = 0, clientMs = 0, refCpu = 0, clientCpu = 0;
        for (int turn = 0; turn < 2; ++turn) {
            // The first side alternates. Round 0 (and every even round) runs the product first;
            // round 1 (and every odd round) runs the client first. For example, round 1, turn 0
            // gives 1, an odd value, so reference runs.
            if ((round + turn) % 2 == 0) {
                if (!product(resultArchive, table, t)) {
                    std::fprintf(stderr, "the product path failed\n");
                    return 1;
                }
            } else if ((r
                        = reference(server, database.name(), refBytes, clientMs, refCpu, clientCpu))
                       < 0) {
                std::fprintf(stderr, "the mariadb client or zip failed\n");
                return 1;
            }
        }
        if (round == 0) {
            first = t; // the first run allocates afresh: its memory figures count
            continue;  // warm-up
        }
        // ours includes the list read and theirs includes the client's read, making this the
        // like-for-like pair.
        ours.push_back(t.total());
        theirs.push_back(r);
        list.push_back(t.list);
        file.push_back(t.file);
        zip.push_back(t.zip);
        encode.push_back(t.encode);
        parse.push_back(t.parse);
        clientOnly.push_back(clientMs);
        oursCpu.push_back(t.cpu);
        listCpu.push_back(t.listCpu);
        fileCpu.push_back(t.fileCpu);
        zipCpu.push_back(t.zipCpu);
        encodeCpu.push_back(t.encodeCpu);
        parseCpu.push_back(t.parseCpu);
        listFaults.push_back(t.listFaults);
        fileFaults.push_back(t.fileFaults);
        zipFaults.push_back(t.zipFaults);
        encodeFaults.push_back(t.encodeFaults);
        parseFaults.push_back(t.parseFaults);
        theirsCpu.push_back(refCpu);
        clientOnlyCpu.push_back(clientCpu);
        last = t;
    }
    const double o = median(ours), th = median(theirs);
    // Leaves the list read out, while th still includes the client's read.
    const double exchange = median(file) + median(zip) + median(encode) + median(parse);
    std::printf("settlements in the table:                 %d\n", rowCount);
    std::printf("detail file lines (removed rows left out): %d, %lld bytes (client: %lld bytes)\n",
                last.lines, (long long)last.textBytes, (long long)refBytes);
    std::printf("archive %lld bytes; 9101 request %lld bytes\n", (long long)last.zipBytes,
                (long long)last.requestBytes);
    std::printf("result rows loaded: %d; grid rebuilds during the load: %d\n", last.resultRows,
                last.gridRebuilds);
    std::printf("%d rounds, medians (wall ms, the caller thread's CPU ms, pages touched first):\n",
                rounds);
    const auto stageLine = [](const char *name, const std::vector<double> &wall,
                              const std::vector<double> &cpu, const std::vector<double> &faults) {
        std::printf("  %-39s %8.1f %8.1f %8.0f\n", name, median(wall), median(cpu), median(faults));
    };
    stageLine("local detail list (store, MariaDB):", list, listCpu, listFaults);
    stageLine("detail file written:", file, fileCpu, fileFaults);
    stageLine("zipped (archive library):", zip, zipCpu, zipFaults);
    stageLine("9101 request encoded:", encode, encodeCpu, encodeFaults);
    stageLine("result unzipped, parsed, loaded:", parse, parseCpu, parseFaults);
    std::printf("  file, zip, request and result:          %8.1f\n", exchange);
    std::printf("  the same with the list read:            %8.1f\n", o);
    std::printf("  mariadb client to a file + zip tool:    %8.1f (the client %.1f)\n", th,
                median(clientOnly));
    std::printf("ratio (file, zip, request, result):       %8.2f\n", exchange / th);
    std::printf("ratio with the list read, like for like:  %8.2f wall\n", o / th);
    const double oc = median(oursCpu), tc = median(theirsCpu);
    // Microseconds per settlement are ms * 1000 / rowCount: 2000 ms gives 2,000,000 / 100,000 = 20
    // us.
    std::printf("CPU, list read to result loaded: %.1f ms (%.2f us per settlement); client and "
                "zip tool: %.1f ms (%.2f us)\n",
                oc, oc * 1000 / rowCount, tc, tc * 1000 / rowCount);
    // The zip tool's share is the combined child CPU minus the client's, each taken as a median.
    std::printf("  of which the client %.1f ms, the zip tool %.1f ms\n", median(clientOnlyCpu),
                tc - median(clientOnlyCpu));
    std::printf("ratio of the CPU times:                   %8.2f\n", oc / tc);
    std::printf("peak memory over each stage's start, KiB (first round):\n");
    std::printf("  list %ld, file %ld, zip %ld, encode %ld, result %ld\n", first.listKiB,
                first.fileKiB, first.zipKiB, first.encodeKiB, first.parseKiB);
    // The module context is reset before the goal line is printed.
    resetModuleContext();
    // The goal line is given the CPU ratio of product to client and the value 1.5.
    printGoal("detail reconciliation", oc / tc, 1.5);
    // Exit code 2 when the last measured load set off more than two grid rebuilds; earlier
    // failures already returned 1.
    return last.gridRebuilds <= 2 ? 0 : 2;
}
