// A paged catalogue download against the simulator: 1312 of 100 pages of 500 rows through
// RunPagedDownload (sign-in gate, request, transport, answer, one multi-row upsert per page)
// into qtk.yb_ka02, against a bare loop over the same pages: each page a signed POST through
// libcurl, its answer parsed, and its rows written by one multi-row upsert text through the
// MariaDB client library. The two take turns over an emptied table, each measured in wall time
// and in the caller thread's CPU time (the simulator answers on a thread of its own). Prints
// pages and rows per second, the insert statements per page and the ratios. Needs the private
// MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url)
// build/bin/bench_paged_download). It makes and drops the schema "qtk": run it while no test
// runs against the same server.
#include "BarePost.h"
#include "BenchModule.h"
#include "BenchSupport.h"
#include "Connection.h"
#include "Envelope.h"
#include "Idb.h"
#include "MessageIds.h"
#include "ModuleContext.h"
#include "PagedDownload.h"
#include "PlatformSimulator.h"
#include "Query.h"
#include "SimCatalogues.h"
#include "support/TestDatabase.h"
#include "transactions/SignIn.h"

#include <QCoreApplication>

#include <mysql.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <string>
#include <vector>

using namespace htsys;
using namespace htsys::bench;

namespace {

const int pages = 100;
const int pageSize = 500;
const int rounds = 2;
const char institution[] = "H33010000001";

// The columns the download stores, as the answer names them.
const char *const columns[] = {"hilist_code",   "begndate",       "insu_admdvs",
                               "hilist_name",   "enddate",        "med_chrgitm_type",
                               "chrgitm_lv",    "lmt_used_flag",  "list_type",
                               "med_use_flag",  "matn_used_flag", "hilist_use_type",
                               "lmt_cpnd_type", "wubi",           "pinyin",
                               "memo",          "vali_flag",      "rid",
                               "updt_time",     "crter_id",       "crter_name",
                               "crte_time",     "crte_optins_no", "opter_id",
                               "opter_name",    "opt_time",       "optins_no",
                               "poolarea_no"};

int insertStatements()
{
    db::Query q(ctx().MainConnection);
    q.setSql(QStringLiteral("show session status like 'Com_insert'"));
    return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
}

// The bare side: a client library session of its own on the test database.
class BareDownload
{
public:
    explicit BareDownload(const test::ServerInfo &server)
    {
        m = mysql_init(nullptr);
        mysql_options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
        if (!mysql_real_connect(
                m, server.host.toUtf8().constData(), server.user.toUtf8().constData(),
                server.password.toUtf8().constData(), "qtk", unsigned(server.port), nullptr, 0))
            std::fprintf(stderr, "%s\n", mysql_error(m));
        head = "insert into qtk.yb_ka02(";
        for (const char *c : columns)
            head += std::string("`") + c + "`,";
        head += "xzrq)values";
    }
    ~BareDownload() { mysql_close(m); }

    // One page: POST, parse, one upsert of its rows. False on any failure.
    bool page(const std::string &url, const std::string &body)
    {
        std::string answer;
        if (!barePost(nullptr, url, body, &answer))
            return false;
        const nlohmann::json reply = nlohmann::json::parse(answer, nullptr, false);
        if (reply.is_discarded())
            return false;
        const nlohmann::json &rows = reply["output"]["data"];
        std::string sql = head;
        bool firstRow = true;
        for (const nlohmann::json &row : rows) {
            sql += firstRow ? "(" : ",(";
            firstRow = false;
            for (const char *c : columns) {
                const auto it = row.find(c);
                if (it == row.end() || it->is_null()) {
                    sql += "NULL,";
                    continue;
                }
                const std::string text = it->is_string() ? it->get<std::string>() : it->dump();
                escaped.resize(text.size() * 2 + 1);
                const unsigned long n
                    = mysql_real_escape_string(m, escaped.data(), text.data(), text.size());
                sql += '\'';
                sql.append(escaped.data(), n);
                sql += "',";
            }
            sql += "now())";
        }
        sql += " on duplicate key update xzrq=now(),enddate=values(enddate),med_chrgitm_type="
               "values(med_chrgitm_type),chrgitm_lv=values(chrgitm_lv),vali_flag="
               "values(vali_flag)";
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) {
            std::fprintf(stderr, "%s\n", mysql_error(m));
            return false;
        }
        return true;
    }

private:
    MYSQL *m = nullptr;
    std::string head;
    std::vector<char> escaped;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    sim::PlatformSimulator simulator;
    simulator.setInstitution(institution);
    sim::CatalogueService catalogues(simulator);
    catalogues.addGeneratedRows("1312", long(pages) * pageSize);
    if (!listening(simulator.start()))
        return 1;
    test::TestDatabase database({QStringLiteral("catalogue_schema.sql")});
    if (!ready(database))
        return 1;
    const QString signNo = QString::fromStdString(simulator.openSignIn("001"));
    database.run(
        QStringLiteral(
            "insert into tw_group(_id,orgname) values(1,'城东');"
            "insert into tr_unit(uid,orgid,uname,note,isyb,tcbm,skey,secret,yburl,infver,"
            "recer_sys_code,signtype,`unicode`) values(1,1,'诊所','%1',7,'330100',"
            "'sim-key','sim-secret','%2','V1.0','FSI_LOCAL','SM3',0);"
            "insert into tr_person(pid,work_no,pname,uid,orgid) values(1,'001','张三',1,1);"
            "insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
            " values(1,1,1,'001','%3',0,1,now())")
            .arg(QLatin1String(institution), QString::fromStdString(simulator.baseUrl()), signNo));
    ModuleContext &c = bindDatabase(database.connectionString());
    bindOperator(c);
    c.CatalogueSchema = QStringLiteral("qtk.");
    c.NoCatalogueLog = 1; // the day log keeps the requests, not the 100 large answers
    EnsureInsuranceConfig(c.WorkNo);
    db::Query query(c.MainConnection);
    BareDownload bare(test::testServer());
    const std::string url = simulator.url("1312");

    // The bare requests are made beforehand, each with a message id of its own, so the bare
    // loop pays for none of them.
    std::vector<std::string> bodies;
    for (int r = 0; r < rounds; ++r)
        for (int p = 1; p <= pages; ++p) {
            const nlohmann::ordered_json input = {{"data",
                                                   {{"updt_time", "2024-01-01"},
                                                    {"insu_admdvs", "330100"},
                                                    {"page_num", p},
                                                    {"page_size", pageSize}}}};
            const QByteArray body = BuildEnvelope(
                QStringLiteral("1312"), c.WorkNo, signNo, NewMsgId(c.InstitutionCode),
                c.InstitutionCode, c.UnitName, c.InsuranceOperatorName, c.InterfaceVersion,
                c.ReceiverSysCode, c.SignType, c.PoolingAreaCode, c.PoolingAreaCode, 0, input);
            bodies.emplace_back(body.constData(), size_t(body.size()));
        }

    Measure product, baseline;
    int statements = 0, rows = 0, asked = 0, failures = 0;
    auto runProduct = [&] {
        database.run("truncate table qtk.yb_ka02");
        PagedRun run;
        run.query = CatalogueQuery::Hilist;
        run.fields = {{"updt_time", "2024-01-01"}, {"insu_admdvs", "330100"}};
        run.pageSize = pageSize;
        const int statementsBefore = insertStatements();
        product.start();
        const PagedResult r = RunPagedDownload(query, c.WorkNo, run, {}, {});
        product.stop();
        statements += insertStatements() - statementsBefore;
        asked += r.pagesAsked;
        if (r.result != 0 || !r.complete) {
            std::fprintf(stderr, "the download failed: %s\n", qPrintable(c.LastResponse));
            ++failures;
        }
        rows = database.scalar("select count(*) from qtk.yb_ka02").toInt();
    };
    size_t nextBody = 0;
    auto runBare = [&] {
        database.run("truncate table qtk.yb_ka02");
        baseline.start();
        for (int p = 1; p <= pages; ++p)
            if (!bare.page(url, bodies.at(nextBody++)))
                ++failures;
        baseline.stop();
        if (database.scalar("select count(*) from qtk.yb_ka02").toInt() != pages * pageSize)
            ++failures;
    };
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            runProduct();
            runBare();
        } else {
            runBare();
            runProduct();
        }
    }
    if (failures != 0) {
        std::fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    const double took = product.wall() / 1e6;
    std::printf("1312: %d pages of %d rows in %d rounds, %d rows stored, %.2f s\n", asked, pageSize,
                rounds, rows, took);
    std::printf("pages per second: %.1f   rows per second: %.0f\n", asked / took,
                asked * double(pageSize) / took);
    std::printf("insert statements per page: %.2f (%d for %d pages; the timestamp adds 1 a run)\n",
                double(statements) / asked, statements, asked);
    const int total = rounds * pages;
    std::printf("per page, wall: RunPagedDownload %.1f ms, bare %.1f ms, ratio %.2f\n",
                product.wall() / 1000 / total, baseline.wall() / 1000 / total,
                product.wall() / baseline.wall());
    std::printf("per page, caller CPU: RunPagedDownload %.1f ms, bare %.1f ms, ratio %.2f\n",
                product.cpu() / 1000 / total, baseline.cpu() / 1000 / total,
                product.cpu() / baseline.cpu());
    database.run("drop database if exists qtk");
    curl_global_cleanup();
    printGoal("paged download", product.cpu() / baseline.cpu(), 1.3);
    return 0;
}
