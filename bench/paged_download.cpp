// A paged catalogue download against the simulator: 1312 of 100 pages of 500 rows through
// RunPagedDownload (sign-in gate, request, transport, answer, one multi-row upsert per page)
// into qtk.yb_ka02. Prints pages per second, rows per second and the insert statements per
// page. Needs the private MariaDB (tools/mariadb start; HTSYS_TEST_MYSQL=$(tools/mariadb url)
// build/bin/bench_paged_download). It makes and drops the schema "qtk": run it while no
// test runs against the same server.
#include "BenchModule.h"
#include "Connection.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PagedDownload.h"
#include "PlatformSimulator.h"
#include "Query.h"
#include "SimCatalogues.h"
#include "support/TestDatabase.h"
#include "transactions/SignIn.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>

using namespace htsys;
using namespace htsys::bench;
using Clock = std::chrono::steady_clock;

namespace {

const int pages = 100;
const int pageSize = 500;

int insertStatements()
{
    db::Query q(ctx().MainConnection);
    q.setSql(QStringLiteral("show session status like 'Com_insert'"));
    return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchHome home;

    const char institution[] = "H33010000001";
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

    PagedRun run;
    run.query = CatalogueQuery::Hilist;
    run.fields = {{"updt_time", "2024-01-01"}, {"insu_admdvs", "330100"}};
    run.pageSize = pageSize;
    const int statementsBefore = insertStatements();
    const auto start = Clock::now();
    const PagedResult r = RunPagedDownload(query, c.WorkNo, run, {}, {});
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const int statements = insertStatements() - statementsBefore;
    if (r.result != 0 || !r.complete) {
        std::fprintf(stderr, "the download failed: %s\n", qPrintable(c.LastResponse));
        return 1;
    }
    const int rows = database.scalar("select count(*) from qtk.yb_ka02").toInt();
    std::printf("1312: %d pages of %d rows, %d rows stored, %.2f s\n", r.pagesAsked, pageSize, rows,
                took);
    std::printf("pages per second: %.1f   rows per second: %.0f\n", r.pagesAsked / took,
                rows / took);
    std::printf("insert statements per page: %.2f (%d for %d pages; the timestamp adds 1)\n",
                double(statements) / r.pagesAsked, statements, r.pagesAsked);
    database.run("drop database if exists qtk");
    return 0;
}
