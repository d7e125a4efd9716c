// A maker's price file through the file frame against the database's own bulk load: a
// generated "price.txt" in the catalogue layout (a header and 100,000 lines of 17 fields, GBK,
// Chinese names) imported by "3、新系统导入支付价" (ImportPaymentPrices: the file checked, then
// read line by line into yb_ybml in statements of 500 lines with bound values, in one
// transaction), and the same file loaded into the same (emptied) table by "LOAD DATA LOCAL
// INFILE" with the same column rules, in turns, best of three each. Prints both times, their
// ratio, the caller thread's CPU time and the server's for each (LOAD DATA leaves nearly all
// of its work to the server, so the sum of both is what compares), and the import's peak
// memory for a quarter of the file and for the whole (the file is streamed: it does not grow).
// Needs the private MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url)
// build/bin/bench_maker_file_import [lines]).
#include "BenchDatabase.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Gbk.h"
#include "MakerFiles.h"
#include "MakerServer.h"
#include "Query.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int rounds = 3;
long serverProcess = -1;

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The maker's stand-in generates the lines; they are written as GBK, as the maker serves them.
bool writeFile(const QString &path, long lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(QByteArray::fromStdString(
               sim::utf8ToGbk(sim::MakerServer::catalogueFile(int(lines) + 1))))
           > 0;
}

// The catalogue layout's rules in the bulk load's own terms.
const char *const LoadRules
    = "(@f0,@f1,@f2,@f3,@f4,@f5,@f6,@f7,@f8,@f9,@f10,@f11,@f12,@f13,@f14,@f15,@f16) "
      "set hilist_code=@f1, chrgitm_lv=lpad(cast(@f2 as signed),2,'0'), chemname=@f7, "
      "hilist_name=@f7, begndate=now(), hilist_pric_uplmt_amt=round(@f15,4), vali_flag=1, "
      "drug_dosform=@f9, prodentp_name=@f14, convrat=@f12, min_pacunt=@f11, "
      "gtyp=if(@f16='国谈药品','1','0'), jcyp=0, wubi='', pinyin='', editdate=now(), "
      "mkt_stas='已上市', pacspec=trim(@f10)";

// LOAD DATA of the file into the emptied table; seconds, or -1.
double loadData(const test::ServerInfo &server, const QString &database, const QString &path,
                CpuOfRun &cpu)
{
    MYSQL *m = localInfileSession(server, database);
    if (!m)
        return -1;
    double took = -1;
    if (runSql(m, "truncate table yb_ybml")) {
        CpuOf measure(cpu, serverProcess);
        const auto start = Clock::now();
        if (runSql(m, "load data local infile '" + path.toStdString()
                          + "' into table yb_ybml character set gbk fields terminated by '\\t' "
                            "lines terminated by '\\r\\n' ignore 1 lines "
                          + LoadRules))
            took = seconds(Clock::now() - start);
    }
    mysql_close(m);
    return took;
}

// The frame's import of txt/price.txt (a copy of the file) into the emptied table; seconds,
// or -1; peak the memory high-water mark during the import in kB.
double importFile(db::Query &query, const QString &home, const QString &file, long &peak,
                  CpuOfRun &cpu)
{
    if (Idb::instance().Exec(query, QStringLiteral("truncate table yb_ybml")) != 0)
        return -1;
    const QString local = QDir(home).filePath(QStringLiteral("txt/price.txt"));
    QFile::remove(local);
    if (!QFile::copy(file, local))
        return -1;
    resetPeak();
    const auto start = Clock::now();
    MakerImport outcome;
    {
        CpuOf measure(cpu, serverProcess);
        outcome = ImportPaymentPrices(query, MakerRunOptions{});
    }
    const double took = seconds(Clock::now() - start);
    peak = peakKiB();
    if (!outcome.done())
        std::fprintf(stderr, "the import failed: %s\n", qPrintable(outcome.message));
    return outcome.done() ? took : -1;
}

} // namespace

int main(int argc, char **argv)
{
    // The frame shows its wait form as the console does: offscreen without a display.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const long lines = argc > 1 ? std::atol(argv[1]) : 100000;
    BenchHome home;
    QDir(home.path()).mkpath(QStringLiteral("txt"));

    test::TestDatabase database;
    if (!ready(database))
        return 1;
    ModuleContext &c = bindDatabase(database.connectionString());
    serverProcess = serverPid(database);
    db::Query query(c.MainConnection);

    const QString quarter = home.filePath(QStringLiteral("quarter.txt"));
    const QString whole = home.filePath(QStringLiteral("whole.txt"));
    if (!writeFile(quarter, lines / 4) || !writeFile(whole, lines)) {
        std::fprintf(stderr, "cannot write the files\n");
        return 1;
    }
    const double megabytes = double(QFile(whole).size()) / 1048576.0;

    const long before = currentKiB();
    long quarterPeak = 0;
    CpuOfRun quarterCpu, importCpu, loadCpu;
    if (importFile(query, home.path(), quarter, quarterPeak, quarterCpu) < 0)
        return 1;
    double bestImport = 1e9, bestLoad = 1e9;
    long wholePeak = 0;
    for (int r = 0; r < rounds; ++r) {
        long peak = 0;
        CpuOfRun ic, lc;
        const double i = importFile(query, home.path(), whole, peak, ic);
        const int imported = database.scalar("select count(*) from yb_ybml").toInt();
        const double l = loadData(test::testServer(), database.name(), whole, lc);
        const int loaded = database.scalar("select count(*) from yb_ybml").toInt();
        if (i < 0 || l < 0 || imported != loaded) {
            std::fprintf(stderr, "round %d failed (%d rows imported, %d loaded)\n", r + 1,
                         imported, loaded);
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
    const int rows = database.scalar("select count(*) from yb_ybml").toInt();
    std::printf("file: %ld lines of 17 fields (GBK), %.1f MB; rows in the table: %d\n", lines,
                megabytes, rows);
    std::printf("frame (ImportPaymentPrices): %.2f s  %.0f lines/s (best of %d)\n", bestImport,
                double(lines) / bestImport, rounds);
    std::printf("LOAD DATA LOCAL INFILE:      %.2f s  %.0f lines/s (best of %d)\n", bestLoad,
                double(lines) / bestLoad, rounds);
    std::printf("wall ratio frame / LOAD DATA: %.2f\n", bestImport / bestLoad);
    std::printf("CPU per line, us (best runs): frame caller %.2f + server %.2f; LOAD DATA caller "
                "%.2f + server %.2f\n",
                importCpu.caller / lines, importCpu.server / lines, loadCpu.caller / lines,
                loadCpu.server / lines);
    std::printf("CPU ratio, caller and server together: %.2f%s\n",
                importCpu.both() / loadCpu.both(),
                serverProcess > 0 ? "" : " (the server's process was not found)");
    std::printf("memory before the imports: %ld kB resident\n", before);
    std::printf("peak resident during the import: %ld kB for %ld lines, %ld kB for %ld lines\n",
                quarterPeak, lines / 4, wholePeak, lines);
    // The goal of the catalogue import, the same comparison with the server's bulk load.
    printGoal("maker file import", importCpu.both() / loadCpu.both(), 2.0);
    return 0;
}
