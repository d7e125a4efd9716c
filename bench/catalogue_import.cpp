// The import of a catalogue version file against the database's own bulk load: a generated
// 1301 file of 200,000 lines (91 fields, Chinese names) imported through ImportCatalogueFile
// into qtk.yb_drug_ml, and the same file loaded into the same (emptied) table with
// "LOAD DATA LOCAL INFILE", in turns, best of three each. Prints both times, rows per
// second, the import's peak memory (for a quarter of the file and for the whole: the file
// is streamed, so it does not grow with it) and the ratio; then the CPU time per line of the
// caller's thread and of the database server for each (LOAD DATA leaves nearly all of its
// work to the server, so the sum of both is what compares).
// Needs the private MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url)
// build/bin/bench_catalogue_import [lines]). It makes and drops the schema "qtk": run it
// while no test runs against the same server.
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "CatalogueFiles.h"
#include "Connection.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "Query.h"
#include "SimCatalogues.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int rounds = 3;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

bool writeFile(const QString &path, long lines)
{
    std::ofstream out(path.toStdString(), std::ios::binary);
    const std::string version = sim::CatalogueService::versionName("1301", 1);
    for (long i = 0; i < lines; ++i)
        out << sim::CatalogueService::generatedLine("1301", i, version);
    return bool(out);
}

long serverProcess = -1;

// LOAD DATA of the same file into the emptied table; seconds, or -1.
double loadData(const test::ServerInfo &server, const QString &path, CpuOfRun &cpu)
{
    MYSQL *m = localInfileSession(server, QStringLiteral("qtk"));
    if (!m)
        return -1;
    double took = -1;
    if (runSql(m, "truncate table qtk.yb_drug_ml")) {
        CpuOf measure(cpu, serverProcess);
        const auto start = Clock::now();
        if (runSql(m, "load data local infile '" + path.toStdString()
                       + "' into table qtk.yb_drug_ml character set utf8mb4 fields terminated by "
                         "'\\t' lines terminated by '\\n'"))
            took = seconds(Clock::now() - start);
    }
    mysql_close(m);
    return took;
}

// ImportCatalogueFile into the emptied table; seconds, or -1; peak the memory high-water
// mark during the import in kB.
double importFile(db::Query &query, const QString &name, long &peak, CpuOfRun &cpu)
{
    if (Idb::instance().Exec(query, QStringLiteral("truncate table qtk.yb_drug_ml")) != 0)
        return -1;
    ctx().ImportStartLine = 0;
    resetPeak();
    const auto start = Clock::now();
    int rc = 0;
    {
        CpuOf measure(cpu, serverProcess);
        rc = ImportCatalogueFile(query, {}, QStringLiteral("1301"), name);
    }
    const double took = seconds(Clock::now() - start);
    peak = peakKiB();
    return rc == 0 ? took : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 200000;
    BenchHome home;
    QDir(home.path()).mkpath(QStringLiteral("dl"));

    test::TestDatabase database({QStringLiteral("catalogue_schema.sql")});
    if (!ready(database))
        return 1;
    ModuleContext &c = bindDatabase(database.connectionString());
    c.CatalogueSchema = QStringLiteral("qtk.");
    serverProcess = serverPid(database);
    db::Query query(c.MainConnection);

    const QString quarter = QStringLiteral("quarter.txt");
    const QString whole = QStringLiteral("1301.txt");
    if (!writeFile(home.filePath("dl/" + quarter), lines / 4)
        || !writeFile(home.filePath("dl/" + whole), lines)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    const double megabytes = double(QFile(home.filePath("dl/" + whole)).size()) / 1048576.0;

    long quarterPeak = 0;
    const long before = currentKiB();
    CpuOfRun quarterCpu, importCpu, loadCpu;
    if (importFile(query, quarter, quarterPeak, quarterCpu) < 0) {
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(c.LastResponse));
        return 1;
    }
    double bestImport = 1e9, bestLoad = 1e9;
    long wholePeak = 0;
    for (int r = 0; r < rounds; ++r) {
        long peak = 0;
        CpuOfRun ic, lc;
        const double i = importFile(query, whole, peak, ic);
        const double l = loadData(test::testServer(), home.filePath("dl/" + whole), lc);
        if (i < 0 || l < 0) {
            std::fprintf(stderr, "round %d failed: %s\n", r + 1, qPrintable(c.LastResponse));
            return 1;
        }
        if (i < bestImport)
            importCpu = ic;
        if (l < bestLoad)
            loadCpu = lc;
        bestImport = std::min(bestImport, i);
        bestLoad = std::min(bestLoad, l);
        wholePeak = std::max(wholePeak, peak);
    }
    const int rows = database.scalar("select count(*) from qtk.yb_drug_ml").toInt();
    std::printf("file: %ld lines, 91 fields, %.1f MB; rows in the table after LOAD DATA: %d\n",
                lines, megabytes, rows);
    std::printf("ImportCatalogueFile:  %.2f s  %.0f rows/s (best of %d)\n", bestImport,
                double(lines) / bestImport, rounds);
    std::printf("LOAD DATA LOCAL:      %.2f s  %.0f rows/s (best of %d)\n", bestLoad,
                double(lines) / bestLoad, rounds);
    std::printf("ratio import / LOAD DATA: %.2f\n", bestImport / bestLoad);
    std::printf("CPU per line, us (best runs): import caller %.2f + server %.2f; LOAD DATA caller "
                "%.2f + server %.2f\n",
                importCpu.caller / lines, importCpu.server / lines, loadCpu.caller / lines,
                loadCpu.server / lines);
    std::printf("ratio of the CPU, caller and server together: %.2f%s\n",
                (importCpu.caller + importCpu.server) / (loadCpu.caller + loadCpu.server),
                serverProcess > 0 ? "" : " (the server's process was not found)");
    std::printf("memory before the imports: %ld kB resident\n", before);
    std::printf("peak resident during the import: %ld kB for %ld lines, %ld kB for %ld lines\n",
                quarterPeak, lines / 4, wholePeak, lines);
    database.run("drop database if exists qtk");
    printGoal("catalogue import", importCpu.both() / loadCpu.both(), 2.0);
    return 0;
}
