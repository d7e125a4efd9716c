// The sale upload end to end against the loopback simulator and the test MariaDB server
// (start it with tools/mariadb start): 200 documents of 10 lines, then one document of 500
// lines, through the uploader and its engine, each round followed by the same requests through
// CallPlatform in a bare loop. Prints lines per second, the statements per line and per document
// (from the server's counters), the local log rows, the ratio of the engine's time to the bare
// loop's (each without the pause after its local log rows), the caller's CPU time per line of
// both and its ratio, and the longest time the event loop was not served during the uploads. The
// host's tables hold what a busy clinic's do (200,000 settlements with their sale documents and
// lines, staff, insured persons), and each uploaded document has its settlement.
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "PlatformSimulator.h"
#include "SqliteStore.h"
#include "support/TestDatabase.h"
#include "transactions/GoodsUploads.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <map>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const char Institution[] = "H33010000001";
const int SmallDocuments = 200, SmallLines = 10, LargeLines = 500;
const char *const Counters[] = {"Com_select",       "Com_update",       "Com_insert",
                                "Com_stmt_prepare", "Com_stmt_execute", "Questions"};

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// The server's counters, read on a connection of the bench's own.
std::map<std::string, double> serverCounters(db::Connection &connection)
{
    db::Query q(&connection);
    q.setSql("select variable_name, variable_value from information_schema.global_status");
    std::map<std::string, double> values;
    if (!q.open())
        return values;
    for (int r = 0; r < q.recordCount(); ++r)
        values[q.valueAt(r, 0).toString().toLower().toStdString()] = q.valueAt(r, 1).toDouble();
    return values;
}

std::map<std::string, double> difference(const std::map<std::string, double> &after,
                                         const std::map<std::string, double> &before)
{
    std::map<std::string, double> d;
    for (const char *name : Counters) {
        const std::string key = QString::fromLatin1(name).toLower().toStdString();
        d[name] = after.at(key) - before.at(key) - (std::string(name) == "Com_select" ? 1 : 0)
                  - (std::string(name) == "Questions" ? 1 : 0);
    }
    return d;
}

int localLogRows()
{
    db::Query rows(ctx().SqliteConnection);
    rows.setSql("select count(*) from ybrz.ybrz");
    return rows.open() ? rows.field(0).asInteger() : -1;
}

QString documentsSql()
{
    QString sql = "insert into tr_matecode(gid,goodsno,comname,spec,unit,ybcode,is_yp,is_otc,"
                  "barcode,authno,prod_uid) values ";
    for (int g = 1; g <= LargeLines; ++g)
        sql += QString("%1(%2,'YP%2','阿莫西林胶囊','0.25g*24粒','盒','XJ01CAA040A0010101%2',1,0,"
                       "'69012345%2','国药准字H13023964',1)")
                   .arg(g > 1 ? "," : "")
                   .arg(g);
    sql += ";insert into tr_matecode_ext(gid,splb) select gid,1 from tr_matecode;";
    sql += "insert into td_sale_head(id,num,uid,oper_date,acc_man,yscode,rylb) values ";
    for (int d = 1; d <= SmallDocuments + 1; ++d)
        sql += QString("%1(%2,'XS2024%3',1,'2024-06-01 09:30:00',1,'李医生',0)")
                   .arg(d > 1 ? "," : "")
                   .arg(d)
                   .arg(d, 6, 10, QLatin1Char('0'));
    sql += ";insert into td_sale_voice(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,"
           "unit_mult,price,amount,scflag) values ";
    bool first = true;
    auto line = [&](int document, int goods) {
        sql += QString("%1(%2,%3,%3,0,'230501','2023-05-01','2026-04-30',1,12.5,2,0)")
                   .arg(first ? "" : ",")
                   .arg(document)
                   .arg(goods);
        first = false;
    };
    for (int d = 1; d <= SmallDocuments; ++d)
        for (int g = 1; g <= SmallLines; ++g)
            line(d, g);
    for (int g = 1; g <= LargeLines; ++g)
        line(SmallDocuments + 1, g);
    sql += ";insert into yb_mzjs_gjpt(orgid,uid,yylsh,mdtrt_id,num,jslsh,hoscode,ylfze,jsrq2,"
           "ybjjzf,acct_pay,xjzf,insutype,clr_type,clr_optins,certno,grbh,tfbz,czbz) values ";
    for (int d = 1; d <= SmallDocuments + 1; ++d)
        sql += QString("%1(1,1,'YY2024%2','MD2024%2','XS2024%2','JS2024%2','%3',25,"
                       "'2024-06-01 09:30:00',20,0,5,'310','41','330100','330102199001%4',"
                       "'33010000000000%4','',0)")
                   .arg(d > 1 ? "," : "")
                   .arg(d, 6, 10, QLatin1Char('0'))
                   .arg(QLatin1String(Institution))
                   .arg(d % 20000 + 1, 6, 10, QLatin1Char('0'));
    return sql + ";";
}

// The longest time between two turns of the event loop while it runs.
class LoopWatch
{
public:
    LoopWatch()
    {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            if (last != Clock::time_point() && now - last > longest)
                longest = now - last;
            last = now;
        });
    }
    void start()
    {
        last = Clock::now();
        timer.start();
    }
    void stop()
    {
        timer.stop();
        if (Clock::now() - last > longest)
            longest = Clock::now() - last;
    }
    Clock::duration longest{};

private:
    QTimer timer;
    Clock::time_point last;
};

struct Phase
{
    Phase(const char *name, int firstDocument, int documents, int lines, int rounds)
        : name(name)
        , firstDocument(firstDocument)
        , documents(documents)
        , lines(lines)
        , rounds(rounds)
    {}
    const char *name;
    int firstDocument, documents, lines, rounds;
    Clock::duration time{}, pause{};          // the engine
    Clock::duration bare{}, barePause{};      // the same requests without it
    Measure engineCpu, bareCpu;               // the caller's CPU time of each
    std::map<std::string, double> statements; // on the host database, during the engine's runs
    int logRows = 0;
    int marked = 0;
    int requests = 0;
};

} // namespace

int main(int argc, char **argv)
{
    // The engine serves the screens between lines through the run guard: a GUI application,
    // as the host is.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchHome home;

    sim::PlatformSimulator simulator;
    simulator.setInstitution(Institution);
    if (!listening(simulator.start()))
        return 1;
    test::TestDatabase database;
    if (!ready(database) || !fillHostTables(database))
        return 1;
    const QString signNo = QString::fromStdString(simulator.openSignIn("001"));
    const bool filled = database.run(
        QString("insert into tw_group(_id,orgname) values(1,'城东');"
                "insert into tr_unit(uid,orgid,uname,note,isyb,tcbm,skey,secret,yburl,infver,"
                "recer_sys_code,signtype,`unicode`) values(1,1,'城东药房','%1',1,'330100',"
                "'sim-key','sim-secret','%2','V1.0','FSI_LOCAL','SM3',0);"
                "insert into tr_person(pid,work_no,pname,uid,orgid) values(1,'001','张三',1,1);"
                "insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq) "
                "values(1,1,1,'001','%3',0,1,now());"
                "create table yb_jxcgl(`hoscode` varchar(20) not null,`hosname` varchar(100),"
                "`cshsj` datetime,`cshzt` int,`cshpddh` varchar(30),`orgid` int not null,"
                "`uid` int not null,`pdid` bigint,primary key (`uid`));"
                "insert into yb_jxcgl values('%1','城东药房','2024-01-01 00:00:00',1,'',1,1,0);")
            .arg(Institution, QString::fromStdString(simulator.baseUrl()), signNo)
        + documentsSql());
    if (!filled) {
        std::fprintf(stderr, "the documents could not be written\n");
        return 1;
    }

    ModuleContext &c = bindDatabase(database.connectionString());
    bindOperator(c);
    db::Connection counters(database.connectionString());

    // Warm up: configuration, sign-in, library and connections, on a document of its own.
    database.run("insert into td_sale_head values(999,'XS-WARM',1,'2024-06-01 09:30:00',1,'',0);"
                 "insert into td_sale_voice values(999,1,1,0,'',null,null,1,1,1,0);");
    UploadSales(999, 1);

    // The engine and the bare loop take turns, round by round, so that a change of the
    // machine's load falls on both alike.
    LoopWatch watch;
    Phase phases[]
        = {{"200 documents of 10 lines", 1, SmallDocuments, SmallDocuments * SmallLines, 4},
           {"1 document of 500 lines", SmallDocuments + 1, 1, LargeLines, 1}};
    int failures = 0;
    QString answer;
    for (Phase &p : phases) {
        std::map<std::string, double> statements;
        const int perRound = p.documents / p.rounds;
        for (int round = 0; round < p.rounds; ++round) {
            const auto before = serverCounters(counters);
            const int rowsBefore = localLogRows();
            const size_t linesBefore = simulator.goodsLines("3505").size();
            auto pauseBefore = sqliteLogPauseTotal();
            auto start = Clock::now();
            watch.start();
            p.engineCpu.start();
            const int first = p.firstDocument + round * perRound;
            for (int d = first; d < first + perRound; ++d) {
                const UploadOutcome out = UploadSales(d, 1);
                p.marked += out.marked;
                failures += out.ok() ? 0 : 1;
            }
            p.engineCpu.stop();
            watch.stop();
            p.time += Clock::now() - start;
            p.pause += sqliteLogPauseTotal() - pauseBefore;
            p.logRows += localLogRows() - rowsBefore;
            for (const auto &[name, value] : difference(serverCounters(counters), before))
                statements[name] += value;

            // The objects the platform took in this round, sent again by a bare loop.
            const auto taken = simulator.goodsLines("3505");
            pauseBefore = sqliteLogPauseTotal();
            start = Clock::now();
            p.bareCpu.start();
            for (size_t i = linesBefore; i < taken.size(); ++i) {
                ++p.requests;
                if (CallPlatform("3505", "001", {{"selinfo", taken[i]}}, answer) != 0)
                    ++failures;
            }
            p.bareCpu.stop();
            p.bare += Clock::now() - start;
            p.barePause += sqliteLogPauseTotal() - pauseBefore;
        }
        p.statements = statements;
    }

    // What one mark costs where the engine writes it: right after the pause of a log row.
    Clock::duration markAfterPause{};
    {
        db::Query mark(c.MainConnection);
        for (int g = 1; g <= 200; ++g) {
            QThread::msleep(quint64(sqliteLogPause().count()));
            const auto t = Clock::now();
            Idb::instance().Exec(mark,
                                 "update td_sale_voice set scflag=99 where `id`=:id and gid=:gid "
                                 "and amount>0",
                                 {{":id", SmallDocuments + 1}, {":gid", g}});
            markAfterPause += Clock::now() - t;
        }
        markAfterPause /= 200;
    }

    Clock::duration engine{}, enginePause{}, bare{}, barePause{};
    Measure engineCpu, bareCpu;
    int totalLines = 0, requests = 0;
    for (const Phase &p : phases) {
        engineCpu += p.engineCpu;
        bareCpu += p.bareCpu;
        engine += p.time;
        enginePause += p.pause;
        bare += p.bare;
        barePause += p.barePause;
        totalLines += p.lines;
        requests += p.requests;
    }
    std::printf("lines uploaded and marked: %d of %d (failed documents or requests: %d)\n",
                phases[0].marked + phases[1].marked, totalLines, failures);
    for (const Phase &p : phases) {
        std::printf("\n%s: %.3f s, %.1f lines/s (%.1f lines/s without the log pause)\n", p.name,
                    seconds(p.time), p.lines / seconds(p.time),
                    p.lines / seconds(p.time - p.pause));
        std::printf("  ratio to the bare loop without the log pause: %.3f\n",
                    seconds(p.time - p.pause) / seconds(p.bare - p.barePause));
        std::printf("  caller CPU per line: engine %.1f us, bare loop %.1f us, ratio %.3f\n",
                    p.engineCpu.cpu() / p.lines, p.bareCpu.cpu() / p.requests,
                    (p.engineCpu.cpu() / p.lines) / (p.bareCpu.cpu() / p.requests));
        std::printf("  local log rows: %d (%.2f per line)\n", p.logRows,
                    double(p.logRows) / p.lines);
        for (const char *name : Counters)
            std::printf("  %-17s %7.0f\n", name, p.statements.at(name));
    }
    // statements = perDocument * documents + perLine * lines, from the two phases.
    const Phase &a = phases[0], &b = phases[1];
    std::printf("\nstatements on the host database, solved from both phases:\n");
    for (const char *name : Counters) {
        const double perLine
            = (a.statements.at(name) - a.documents * b.statements.at(name) / b.documents)
              / (a.lines - a.documents * double(b.lines) / b.documents);
        const double perDocument = (b.statements.at(name) - perLine * b.lines) / b.documents;
        std::printf("  %-17s per line %.2f, per document %.2f\n", name, perLine, perDocument);
    }
    const double e = seconds(engine - enginePause), r = seconds(bare - barePause);
    std::printf("\nengine: %.3f s for %d lines (%.3f s of it the pause after each log row)\n",
                seconds(engine), totalLines, seconds(enginePause));
    std::printf("bare CallPlatform loop: %.3f s for %d requests (%.3f s pause)\n", seconds(bare),
                requests, seconds(barePause));
    std::printf("ratio engine / bare loop, without the log pause: %.3f (goal <= 1.2)\n", e / r);
    std::printf("ratio engine / bare loop, with the log pause:    %.3f\n",
                seconds(engine) / seconds(bare));
    std::printf("caller CPU per line: engine %.1f us, bare loop %.1f us; ratio %.3f\n",
                engineCpu.cpu() / totalLines, bareCpu.cpu() / requests,
                (engineCpu.cpu() / totalLines) / (bareCpu.cpu() / requests));
    std::printf("engine's time per line beyond the bare loop's: %.3f ms; one mark UPDATE after "
                "the log pause: %.3f ms\n",
                (e - r) * 1000 / totalLines,
                std::chrono::duration<double, std::milli>(markAfterPause).count());
    std::printf("longest time the event loop was not served: %.1f ms\n",
                std::chrono::duration<double, std::milli>(watch.longest).count());

    simulator.stop();
    resetModuleContext();
    return failures == 0 ? 0 : 2;
}
