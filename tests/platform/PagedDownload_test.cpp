// The page loop of the paged catalogue downloads against the simulator: page sizes, the
// pages asked, the bounded new requests of a refused page, progress and the timestamp.
#include "CatalogueFixture.h"

#include "PagedDownload.h"
#include "stores/CataloguePageStore.h"
#include "support/PeakMemory.h"
#include "support/RawHttpServer.h"
#include "transactions/SignIn.h"

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;

namespace {

class PagedDownloadTest : public test::CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        openSignIn();
        EnsureInsuranceConfig("001");
        query.setConnection(ctx().MainConnection);
    }
    PagedResult run(CatalogueQuery which, int firstPage = 1, int pageSize = 5,
                    bool stopAfterFirstPage = false)
    {
        PagedRun r;
        r.query = which;
        r.fields = {{"updt_time", "2024-01-01"}};
        r.firstPage = firstPage;
        r.pageSize = pageSize;
        r.stopAfterFirstPage = stopAfterFirstPage;
        Progress progress;
        progress.onMaximum = [this](int m) {
            maxima << m;
        };
        progress.onPosition = [this](int p) {
            positions << p;
        };
        return RunPagedDownload(query, "001", r, progress,
                                [this](const QString &l) { lines << l; });
    }
    // The page numbers the platform was asked, in order.
    QList<int> pagesAsked(const std::string &infno) const
    {
        QList<int> pages;
        for (const auto &r : sim.requests(infno))
            pages << r.input()["data"]["page_num"].get<int>();
        return pages;
    }
    QDate stamped(const QString &jyh) const
    {
        return QDate::fromString(
            database->scalar(QStringLiteral("select date_format(updt_time,'%Y-%m-%d') from "
                                            "qtk.yb_mlxz_ver where jyh='%1' and tcbm='330100'")
                                 .arg(jyh)),
            "yyyy-MM-dd");
    }

    db::Query query;
    sim::CatalogueService catalogues{sim};
    QList<int> maxima, positions;
    QStringList lines;
};

} // namespace

TEST(PagedDownloadRules, PageSizeAndFirstPageFromTheOperatorsText)
{
    struct Case
    {
        CatalogueQuery which;
        const char *size;
        int expectedSize;
        const char *first;
        int expectedFirst;
    } cases[] = {
        {CatalogueQuery::Hilist, "abc", 500, "abc", 1},
        {CatalogueQuery::Hilist, "0", 1, "0", 1},
        {CatalogueQuery::Hilist, "250", 250, "3", 3},
        {CatalogueQuery::NatyPrepared, "abc", 500, "-2", 1},
        {CatalogueQuery::NatyPrepared, "20", 100, "2", 2},
        {CatalogueQuery::Lmtprc, "", 1000, "", 1},
        {CatalogueQuery::MedListMap, "5000", 200, "4", 4},
        {CatalogueQuery::DataDic, "10", 500, "4", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(catalogueQueryNumber(c.which).toStdString() + " " + c.size);
        EXPECT_EQ(pagedPageSize(c.which, QString::fromLatin1(c.size)), c.expectedSize);
        EXPECT_EQ(pagedFirstPage(c.which, QString::fromLatin1(c.first)), c.expectedFirst);
    }
}

TEST_F(PagedDownloadTest, OnlyACompleteRunFromPageOneMovesTheTimestamp)
{
    catalogues.addGeneratedRows("1312", 25); // five pages of five
    // Without a timestamp the next download starts 90 days back; the table is made.
    EXPECT_EQ(pagedSinceDate(CatalogueQuery::Hilist), QDate::currentDate().addDays(-90));

    struct Case
    {
        const char *name;
        int firstPage;
        bool stopAfterFirstPage;
        QList<int> pages;
        bool stamps;
    } cases[] = {
        {"the test environment's break after one page", 1, true, {1}, false},
        {"from page 3 of 5", 3, false, {3, 4, 5}, false},
        {"complete", 1, false, {1, 2, 3, 4, 5}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        lines.clear();
        const PagedResult r = run(CatalogueQuery::Hilist, c.firstPage, 5, c.stopAfterFirstPage);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.complete, c.stamps);
        EXPECT_EQ(r.stamped, c.stamps);
        EXPECT_EQ(pagesAsked("1312"), c.pages);
        EXPECT_EQ(stamped("1312").isValid(), c.stamps);
        EXPECT_TRUE(lines.contains("1312本地医保目录库下载完成"));
    }
    EXPECT_EQ(count("qtk.yb_ka02"), 25);
    EXPECT_EQ(stamped("1312"), QDate::currentDate());
    EXPECT_EQ(pagedSinceDate(CatalogueQuery::Hilist), QDate::currentDate());
    // "1312新" fills another table and keeps its own timestamp.
    EXPECT_EQ(pagedSinceDate(CatalogueQuery::HilistUpdateYbml), QDate::currentDate().addDays(-90));
    EXPECT_TRUE(lines.contains(
        "1312本地医保目录库下载完成第  2页 共  5页 总数据条数   25 本次数据    5条"));
    EXPECT_EQ(maxima.last(), 5);
    EXPECT_EQ(positions.last(), 5);
}

// 1318 and 1319 ask a refused page again, a bounded number of times; nothing is asked again
// after a failed exchange, and the other members stop at the first failure.
TEST_F(PagedDownloadTest, ARefusedPageIsAskedAgainABoundedNumberOfTimes)
{
    catalogues.addGeneratedRows("1318", 15);
    catalogues.addGeneratedRows("1312", 15);
    struct Case
    {
        const char *name;
        CatalogueQuery which;
        std::function<void()> arrange;
        QList<int> pages;
        int result;
    } cases[] = {
        {"1318 refused twice",
         CatalogueQuery::Lmtprc,
         [&] { catalogues.failPage("1318", 2, 2); },
         {1, 2, 2, 2, 3},
         0},
        {"1318 refused for good",
         CatalogueQuery::Lmtprc,
         [&] { catalogues.failPage("1318", 2, 10); },
         {1, 2, 2, 2, 2},
         -1},
        {"1312 refused once",
         CatalogueQuery::Hilist,
         [&] { catalogues.failPage("1312", 2, 1); },
         {1, 2},
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        lines.clear();
        c.arrange();
        dialogs->acceptMessages();
        const PagedResult r = run(c.which);
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(pagesAsked(catalogueQueryNumber(c.which).toStdString()), c.pages);
        EXPECT_EQ(r.stamped, c.result == 0);
        if (c.result != 0) {
            EXPECT_TRUE(lines.last().contains("未记录下载时间"));
        }
    }
    EXPECT_EQ(stamped("1312"), QDate());
}

TEST_F(PagedDownloadTest, AFailedExchangeOrWriteStopsWithoutAskingAgain)
{
    catalogues.addGeneratedRows("1319", 15);
    sim.failNext(Failure::NotJsonHtml);
    PagedResult r = run(CatalogueQuery::Selfpay);
    EXPECT_NE(r.result, 0);
    EXPECT_EQ(pagesAsked("1319"), QList<int>({1}));
    EXPECT_FALSE(r.stamped);

    // A page whose rows cannot be stored (the key is missing) ends the download.
    sim.clearRequests();
    nlohmann::ordered_json bad = sim::CatalogueService::generatedRow("1319", 20);
    bad["hilist_code"] = nullptr;
    std::vector<nlohmann::ordered_json> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(sim::CatalogueService::generatedRow("1319", i));
    rows.push_back(bad);
    catalogues.setRows("1319", rows);
    dialogs->acceptMessages();
    r = run(CatalogueQuery::Selfpay);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(pagesAsked("1319"), QList<int>({1, 2}));
    EXPECT_FALSE(r.stamped);
    EXPECT_EQ(stamped("1319"), QDate());
}

// A page is read only up to MaxPageBytes: a longer one is refused before it is read, with a
// line that says so, and what a page costs stays bounded whatever it holds (here empty rows,
// which name nothing and are skipped).
TEST_F(PagedDownloadTest, APageIsReadOnlyUpToItsSizeInBytes)
{
    const auto emptyRows = [](qint64 bytes) {
        std::string page = R"({"infcode":0,"output":{"pages":1,"size":1,"recordCounts":1,"data":[)";
        const std::string tail = "{}]}}";
        const qint64 rows = (bytes - qint64(page.size() + tail.size())) / 4;
        page.reserve(size_t(bytes));
        for (qint64 i = 0; i < rows; ++i)
            page += "{},\n";
        page += tail;
        page.append(size_t(bytes - qint64(page.size())), ' ');
        return page;
    };
    struct Case
    {
        const char *name;
        qint64 bytes;
        int result;
        const char *line; // in the operator's lines
        qint64 boundMB;   // the most the page may raise the peak of this process
    } cases[] = {
        {"empty rows up to the limit", MaxPageBytes, 0, "1312本地医保目录库下载完成", 160},
        {"one byte more", MaxPageBytes + 1, -1, "超过每页最多4194304字节，未读取；请减小每页条数",
         24},
        // The transport's own limit (64 MiB) stops it before anything is read.
        {"100 MB of empty rows", 100LL << 20, PlatformSentNoAnswer, "reply too large", 24},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer peer;
        ASSERT_TRUE(peer.start(test::RawHttpServer::Behaviour::Answer));
        peer.setAnswer(emptyRows(c.bytes));
        ctx().PlatformUrl = QString::fromStdString(peer.url(""));
        lines.clear();
        test::PeakMemory peak;
        const PagedResult r = run(CatalogueQuery::Hilist, 1, 500);
        const qint64 growth = peak.growth();
        peer.stop();
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(peer.requestCount(), 1);
        EXPECT_FALSE(lines.filter(QString::fromUtf8(c.line)).isEmpty())
            << lines.join("\n").left(2000).toStdString();
        EXPECT_EQ(count("qtk.yb_ka02"), 0);
        EXPECT_LT(growth, test::PeakMemory::MB(c.boundMB) * test::SanitizerFactor)
            << growth / 1024 / 1024 << " MB";
    }
    EXPECT_EQ(stamped("1312"), QDate::currentDate()); // the page of empty rows was complete
}

// A page of more rows than one statement takes is stored whole, in several.
TEST_F(PagedDownloadTest, ALargePageIsStoredWhole)
{
    catalogues.addGeneratedRows("1312", int(db::CataloguePageStore::RowsPerStatement) * 2 + 7);
    const PagedResult r = run(CatalogueQuery::Hilist, 1, 5000);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(pagesAsked("1312"), QList<int>({1}));
    EXPECT_EQ(count("qtk.yb_ka02"), int(db::CataloguePageStore::RowsPerStatement) * 2 + 7);
}

TEST_F(PagedDownloadTest, TheTimestampsOfAnOlderTableAreKept)
{
    ASSERT_TRUE(database->run("create table yb_mlxz_ver (jyh varchar(10), verno varchar(20), "
                              "tcbm varchar(20), updt_time datetime);"
                              "insert into yb_mlxz_ver values('1316',null,'330100','2024-03-04')"));
    EXPECT_EQ(pagedSinceDate(CatalogueQuery::MedinsHilistMap), QDate(2024, 3, 4));
    EXPECT_EQ(pagedSinceDate(CatalogueQuery::Lmtprc), QDate::currentDate().addDays(-90));
}
