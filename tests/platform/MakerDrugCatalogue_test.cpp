// The maker's drug service walked page by page against its stand-in: pages of 40, only missing
// drugs added, the end of the walk after the last page, at a failure and at a page without
// progress, counted by what reached the stand-in.
#include "MakerFixture.h"

#include "MakerDrugCatalogue.h"
#include "Query.h"

using namespace htsys;
using nlohmann::ordered_json;
using sim::MakerServer;

namespace {

class MakerDrugCatalogueTest : public test::MakerTest
{
protected:
    void SetUp() override
    {
        MakerTest::SetUp();
        query = std::make_unique<db::Query>(ctx().MainConnection);
        ctx().InstitutionCode = QStringLiteral("H33010500001");
    }
    void TearDown() override
    {
        query.reset();
        MakerTest::TearDown();
    }
    MakerDrugDownload walk()
    {
        lines.clear();
        return DownloadMakerDrugCatalogue(*query, [this](const QString &l) { lines << l; });
    }

    std::unique_ptr<db::Query> query;
    QStringList lines;
};

} // namespace

TEST_F(MakerDrugCatalogueTest, PagesOfFortyAddOnlyTheMissingDrugs)
{
    std::vector<ordered_json> drugs = MakerServer::drugs(95);
    drugs[1]["eng_name"] = nullptr;    // null: the column stays unset
    drugs[1]["drug_exp"] = "null";     // the text "null" too
    drugs[1]["min_pac_cnt"] = 12;      // a number as its text
    drugs[2]["chemname"] = "O'Neil\\"; // bound as it is
    maker.setDrugs(drugs);
    ASSERT_TRUE(database->run("insert into qtk.yb_drug_ml(MED_LIST_CODG,chemname) "
                              "values('YP00001','本院名称')"));
    const MakerDrugDownload r = walk();
    EXPECT_EQ(r.result, MakerDrugDownload::Result::Complete);
    EXPECT_EQ(r.pages, 3);
    EXPECT_EQ(r.inserted, 94);
    EXPECT_EQ(maker.pagesAsked(), 3);
    const auto asked = maker.requests();
    const ordered_json first = ordered_json::parse(asked.back().body);
    EXPECT_EQ(first, (ordered_json{{"page", 3}, {"pageSize", 40}, {"hoscode", "H33010500001"}}));
    EXPECT_EQ(lines, QStringList({"下载第 1 页完成  ， 本页下载条数 40 ",
                                  "下载第 2 页完成  ， 本页下载条数 40 ",
                                  "下载第 3 页完成  ， 本页下载条数 15 ", "药品目录已下载完成"}));
    EXPECT_EQ(count("qtk.yb_drug_ml"), 95);
    EXPECT_EQ(cell("qtk.yb_drug_ml", "chemname", "MED_LIST_CODG='YP00001'"), "本院名称");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "eng_name", "MED_LIST_CODG='YP00002'"), "NULL");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "drug_exp", "MED_LIST_CODG='YP00002'"), "NULL");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "min_pac_cnt", "MED_LIST_CODG='YP00002'"), "12");
    // A column the element does not name is the empty text.
    EXPECT_EQ(cell("qtk.yb_drug_ml", "stor_cond", "MED_LIST_CODG='YP00002'"), "");
    EXPECT_EQ(fetch("select chemname from qtk.yb_drug_ml where MED_LIST_CODG='YP00003'"),
              "O'Neil\\");
}

TEST_F(MakerDrugCatalogueTest, TheWalkEndsWithItsOwnMessage)
{
    struct Case
    {
        const char *name;
        int page; // 0: every page
        MakerServer::PageFailure failure;
        MakerDrugDownload::Result result;
        int pagesAsked;
        const char *last; // the last line
    } cases[] = {
        {"no answer", 2, MakerServer::PageFailure::NoAnswer, MakerDrugDownload::Result::Failed, 2,
         "第 2 页下载失败：服务器没有应答，药品目录未下载完成"},
        {"a web page", 1, MakerServer::PageFailure::HtmlPage, MakerDrugDownload::Result::Failed, 1,
         "第 1 页下载失败：服务器的应答不是药品数据，药品目录未下载完成"},
        {"code 0", 2, MakerServer::PageFailure::CodeZero, MakerDrugDownload::Result::Failed, 2,
         "第 2 页下载失败：服务器返回 code=0，药品目录未下载完成"},
        {"more without data", 0, MakerServer::PageFailure::MoreWithEmptyData,
         MakerDrugDownload::Result::Stopped, 1,
         "第 1 页没有新的药品数据，停止下载，药品目录未下载完成"},
        {"the same page again", 2, MakerServer::PageFailure::RepeatFirstPage,
         MakerDrugDownload::Result::Stopped, 2,
         "第 2 页没有新的药品数据，停止下载，药品目录未下载完成"},
        {"a page flag of 2", 1, MakerServer::PageFailure::BadMoreFlag,
         MakerDrugDownload::Result::Stopped, 1, "第 1 页的分页标志不正确（you=2），停止下载"},
    };
    maker.setDrugs(MakerServer::drugs(100));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        maker.failPage(0, MakerServer::PageFailure::None);
        maker.failPage(1, MakerServer::PageFailure::None);
        maker.failPage(2, MakerServer::PageFailure::None);
        maker.failPage(c.page, c.failure);
        maker.clearRequests();
        const MakerDrugDownload r = walk();
        EXPECT_EQ(r.result, c.result);
        EXPECT_EQ(maker.pagesAsked(), c.pagesAsked);
        EXPECT_EQ(lines.value(lines.size() - 1), QString::fromUtf8(c.last));
        EXPECT_FALSE(lines.contains("药品目录已下载完成"));
    }
}

TEST_F(MakerDrugCatalogueTest, WithoutTheMakerTheOperatorDecides)
{
    maker.setDrugs(MakerServer::drugs(3));
    makerUnreachable();
    dialogs->answer(IDNO);
    EXPECT_EQ(walk().result, MakerDrugDownload::Result::NotRun);
    EXPECT_TRUE(lines.isEmpty());
    dialogs->answer(IDYES);
    EXPECT_EQ(walk().result, MakerDrugDownload::Result::Failed);
    EXPECT_EQ(lines, QStringList({"第 1 页下载失败：服务器没有应答，药品目录未下载完成"}));
    EXPECT_EQ(count("qtk.yb_drug_ml"), 0);
}

// A drug is known by its "MED_LIST_CODG", wherever the host's table keeps that column.
TEST_F(MakerDrugCatalogueTest, TheDrugsKeyIsReadByItsName)
{
    ASSERT_TRUE(database->run("alter table qtk.yb_drug_ml add column xh varchar(10) first"));
    maker.setDrugs(MakerServer::drugs(45));
    const MakerDrugDownload r = walk();
    EXPECT_EQ(r.result, MakerDrugDownload::Result::Complete);
    EXPECT_EQ(r.inserted, 45);
    EXPECT_EQ(count("qtk.yb_drug_ml"), 45);
    EXPECT_EQ(cell("qtk.yb_drug_ml", "chemname", "MED_LIST_CODG='YP00045'"), "复方甘草口服溶液");

    // A table without the column cannot take the service's drugs: nothing is asked.
    ASSERT_TRUE(database->run("alter table qtk.yb_drug_ml change MED_LIST_CODG ybbm varchar(50)"));
    maker.clearRequests();
    EXPECT_EQ(walk().result, MakerDrugDownload::Result::Failed);
    EXPECT_EQ(lines, QStringList({"药品目录下载失败：药品目录表没有MED_LIST_CODG列"}));
    EXPECT_EQ(maker.pagesAsked(), 0);
}

// A server that keeps sending new drugs ends the walk at its bound of pages, or when the
// operator stops it between two pages.
TEST_F(MakerDrugCatalogueTest, AWalkWithoutEndStopsAtItsBoundOrAtTheOperatorsStop)
{
    maker.failPage(0, MakerServer::PageFailure::EndlessNewCodes);
    struct Case
    {
        const char *name;
        int pageLimit;
        int stopAfter; // pages after which the operator stops; 0: never
        int pagesAsked;
        const char *last;
    } cases[] = {
        {"the bound of pages", 5, 0, 5, "已下载 5 页，达到上限，停止下载，药品目录未下载完成"},
        {"the operator's stop", 50, 3, 3, "已停止下载（已下载 3 页），药品目录未下载完成"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        maker.clearRequests();
        MakerDrugRun run;
        run.pageLimit = c.pageLimit;
        run.stopRequested = [&] {
            return c.stopAfter > 0 && maker.pagesAsked() >= c.stopAfter;
        };
        lines.clear();
        const MakerDrugDownload r = DownloadMakerDrugCatalogue(
            *query, [this](const QString &l) { lines << l; }, run);
        EXPECT_EQ(r.result, MakerDrugDownload::Result::Stopped);
        EXPECT_EQ(r.pages, c.pagesAsked);
        EXPECT_EQ(maker.pagesAsked(), c.pagesAsked);
        EXPECT_EQ(lines.value(lines.size() - 1), QString::fromUtf8(c.last));
    }
}
