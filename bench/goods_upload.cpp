// The sale upload end to end against the loopback simulator and the test MariaDB server
// (start it with tools/mariadb start): 200 documents of 10 lines, then one document of 500
// lines, through the uploader and its engine, each round followed by the same lines through a
// plain loop on the client libraries: per line the same in-flight record INSERT, pending read,
// mark and record closing in one transaction through libmariadb, the same signed POST through
// libcurl (its request made beforehand), the same local log row through sqlite3 and the same
// day-log lines appended to a file. Both run without the pause after the local log row; one more
// run of the large document shows the engine with it, as the product runs. Prints lines per
// second, the statements per line and per document (from the server's counters), the local log
// rows, the caller's CPU time and wall time per line of both and their ratios, the longest time
// the event loop was not served during the uploads, and the goal line. Under callgrind
// (valgrind --tool=callgrind --collect-atstart=no --separate-threads=yes) it writes one profile
// per measured run of each side ("engine", "plain"): instruction counts the load does not move.
// The host's tables hold what a busy clinic's do (200,000 settlements with their sale documents
// and lines, staff, insured persons), and each uploaded document has its settlement.
#include "BarePost.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Envelope.h"
#include "MessageIds.h"
#include "ModuleContext.h"
#include "PlainClient.h"
#include "PlatformSimulator.h"
#include "SqliteStore.h"
#include "support/TestDatabase.h"
#include "transactions/GoodsUploads.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <valgrind/callgrind.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const char Institution[] = "H33010000001";
const int SmallDocuments = 200, SmallLines = 10, LargeLines = 500;
const char *const Counters[] = {"Com_select",       "Com_update",       "Com_insert",
                                "Com_stmt_prepare", "Com_stmt_execute", "Questions"};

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
    Measure engine, plain;                    // wall and the caller's CPU time of each
    std::map<std::string, double> statements; // on the host database, during the engine's runs
    int logRows = 0;
    int marked = 0;
    int plainLines = 0;
};

// A line the engine sent, made ready for the plain loop: its keys, its record's request and
// the request itself with a message id of its own (the platform refuses one it has seen).
struct PlainLine
{
    int document = 0;
    std::string gid, num, key, input;
    std::string msgId, body;
};

// One row of a statement's answer as a number; -1 after saying why not.
long long countOf(MYSQL *m, const std::string &sql)
{
    if (!runSql(m, sql))
        return -1;
    MYSQL_RES *result = mysql_store_result(m);
    if (!result)
        return -1;
    MYSQL_ROW row = mysql_fetch_row(result);
    const long long n = row && row[0] ? std::stoll(row[0]) : -1;
    mysql_free_result(result);
    return n;
}

// The plain loop's sale line: the statements of the module's store with the values written in
// by the client library.
class PlainSaleLines
{
public:
    PlainSaleLines(MYSQL *m, const std::string &folder, const std::string &url)
        : m(m)
        , records(m)
        , localLog(folder + "/ybrz.db")
        , dayLog(folder + "/new_day.log")
        , url(url)
    {}

    // Sends one line as the engine does; false when a step failed.
    bool send(const PlainLine &line)
    {
        const std::string where = "`id`=" + std::to_string(line.document) + " and gid="
                                  + literal(m, line.gid) + " and concat(" + literal(m, line.num)
                                  + ",'-',cast(gid as char(10)),'-',cast(case batchid_old when 0 "
                                    "then batchid else batchid_old end as char(10)))="
                                  + literal(m, line.key) + " and amount>0";
        const unsigned long long record
            = records.open("3505", line.msgId, "3505/plain/" + line.key, line.input);
        if (record == 0
            || countOf(m, "select count(*) from td_sale_voice where " + where
                              + " and ifnull(scflag=99,0)=0")
                   != 1)
            return false;
        const auto start = std::chrono::steady_clock::now();
        dayLog.request("3505", line.body);
        std::string answer;
        const bool accepted = barePost(nullptr, url, line.body, &answer);
        dayLog.answer("3505", answer, std::chrono::steady_clock::now() - start);
        localLog.write(Institution, "3505", line.body, answer);
        return accepted && runSql(m, "start transaction")
               && runSql(m, "update td_sale_voice set scflag=99 where " + where)
               && runSql(m, records.acceptedStatement(record)) && runSql(m, "commit");
    }

private:
    MYSQL *m;
    PlainRecords records;
    PlainLocalLog localLog;
    PlainDayLog dayLog;
    std::string url;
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
    curl_global_init(CURL_GLOBAL_DEFAULT);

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
    MYSQL *session = localInfileSession(test::testServer(), database.name());
    if (!session)
        return 1;
    QDir().mkpath(home.filePath("plain"));
    PlainSaleLines plain(session, home.filePath("plain").toStdString(), simulator.url("3505"));

    // Warm up: configuration, sign-in, library and connections, on a document of its own.
    database.run("insert into td_sale_head values(999,'XS-WARM',1,'2024-06-01 09:30:00',1,'',0);"
                 "insert into td_sale_voice values(999,1,1,0,'',null,null,1,1,1,0);");
    UploadSales(999, 1);

    // The engine and the plain loop take turns, round by round, so that a change of the
    // machine's load falls on both alike; neither pauses after its local log row.
    setSqliteLogPause(std::chrono::milliseconds(0));
    LoopWatch watch;
    Phase phases[]
        = {{"200 documents of 10 lines", 1, SmallDocuments, SmallDocuments * SmallLines, 4},
           {"1 document of 500 lines", SmallDocuments + 1, 1, LargeLines, 1}};
    int failures = 0;
    for (Phase &p : phases) {
        std::map<std::string, double> statements;
        const int perRound = p.documents / p.rounds;
        for (int round = 0; round < p.rounds; ++round) {
            const auto before = serverCounters(counters);
            const int rowsBefore = localLogRows();
            const size_t linesBefore = simulator.goodsLines("3505").size();
            const int first = p.firstDocument + round * perRound;
            watch.start();
            CALLGRIND_TOGGLE_COLLECT;
            p.engine.start();
            for (int d = first; d < first + perRound; ++d) {
                const UploadOutcome out = UploadSales(d, 1);
                p.marked += out.marked;
                failures += out.ok() ? 0 : 1;
            }
            p.engine.stop();
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT("engine");
            watch.stop();
            p.logRows += localLogRows() - rowsBefore;
            for (const auto &[name, value] : difference(serverCounters(counters), before))
                statements[name] += value;

            // The lines the platform took in this round, made ready for the plain loop and
            // pending again.
            const auto taken = simulator.goodsLines("3505");
            std::vector<PlainLine> lines;
            for (size_t i = linesBefore; i < taken.size(); ++i) {
                const nlohmann::ordered_json &object = taken[i];
                PlainLine line;
                line.num = object.value("mdtrt_sn", std::string());
                line.document = std::stoi(line.num.substr(6));
                line.gid = object.value("fixmedins_hilist_id", std::string());
                line.key = object.value("fixmedins_bchno", std::string());
                const nlohmann::ordered_json input = {{"selinfo", object}};
                line.input = input.dump();
                const QString msgId = NewMsgId(c.InstitutionCode);
                line.msgId = msgId.toStdString();
                line.body
                    = BuildEnvelope("3505", "001", c.SignInNo, msgId, c.InstitutionCode, c.UnitName,
                                    c.InsuranceOperatorName, c.InterfaceVersion, c.ReceiverSysCode,
                                    c.SignType, c.PoolingAreaCode, c.PoolingAreaCode, 0, input)
                          .toStdString();
                lines.push_back(std::move(line));
            }
            database.run(QString("update td_sale_voice set scflag=0 where id between %1 and %2")
                             .arg(first)
                             .arg(first + perRound - 1));
            CALLGRIND_TOGGLE_COLLECT;
            p.plain.start();
            for (const PlainLine &line : lines)
                failures += plain.send(line) ? 0 : 1;
            p.plain.stop();
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT("plain");
            p.plainLines += int(lines.size());
        }
        p.statements = statements;
    }

    // As the product runs: the large document once more, with the pause after each log row.
    setSqliteLogPause(std::chrono::milliseconds(10));
    database.run(QString("update td_sale_voice set scflag=0 where id=%1").arg(SmallDocuments + 1));
    const auto pauseBefore = sqliteLogPauseTotal();
    Measure paused;
    paused.start();
    const UploadOutcome again = UploadSales(SmallDocuments + 1, 1);
    paused.stop();
    failures += again.ok() && again.marked == LargeLines ? 0 : 1;
    const double pauseTaken
        = std::chrono::duration<double, std::micro>(sqliteLogPauseTotal() - pauseBefore).count();

    Measure engine, plainLoop;
    int totalLines = 0, plainLines = 0, marked = 0;
    for (const Phase &p : phases) {
        engine += p.engine;
        plainLoop += p.plain;
        totalLines += p.lines;
        plainLines += p.plainLines;
        marked += p.marked;
    }
    std::printf("lines uploaded and marked: %d of %d (failed documents or lines: %d)\n", marked,
                totalLines, failures);
    for (const Phase &p : phases) {
        std::printf("\n%s: %.3f s, %.1f lines/s (plain loop %.1f lines/s)\n", p.name,
                    p.engine.wall() / 1e6, p.lines / (p.engine.wall() / 1e6),
                    p.plainLines / (p.plain.wall() / 1e6));
        std::printf("  per line, engine / plain loop: wall %.1f / %.1f us (%.2f), caller CPU "
                    "%.1f / %.1f us (%.2f)\n",
                    p.engine.wall() / p.lines, p.plain.wall() / p.plainLines,
                    (p.engine.wall() / p.lines) / (p.plain.wall() / p.plainLines),
                    p.engine.cpu() / p.lines, p.plain.cpu() / p.plainLines,
                    (p.engine.cpu() / p.lines) / (p.plain.cpu() / p.plainLines));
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
    const double wallRatio = (engine.wall() / totalLines) / (plainLoop.wall() / plainLines);
    const double cpuRatio = (engine.cpu() / totalLines) / (plainLoop.cpu() / plainLines);
    std::printf("\nengine: %.3f s for %d lines; plain loop: %.3f s for %d lines (no pause)\n",
                engine.wall() / 1e6, totalLines, plainLoop.wall() / 1e6, plainLines);
    std::printf("per line, engine / plain loop: wall %.1f / %.1f us, ratio %.2f; caller CPU "
                "%.1f / %.1f us, ratio %.2f\n",
                engine.wall() / totalLines, plainLoop.wall() / plainLines, wallRatio,
                engine.cpu() / totalLines, plainLoop.cpu() / plainLines, cpuRatio);
    std::printf("as the product runs, with the pause after each log row: %d lines in %.3f s, "
                "%.1f lines/s (%.3f s of it the pause)\n",
                LargeLines, paused.wall() / 1e6, LargeLines / (paused.wall() / 1e6),
                pauseTaken / 1e6);
    std::printf("longest time the event loop was not served: %.1f ms\n",
                std::chrono::duration<double, std::milli>(watch.longest).count());
    std::printf("\n");
    printGoal("upload line", cpuRatio, 1.5);

    mysql_close(session);
    simulator.stop();
    resetModuleContext();
    curl_global_cleanup();
    return failures == 0 ? 0 : 2;
}
