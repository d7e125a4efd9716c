// The paged catalogue and dictionary queries against the simulator: what each sends, how
// each answers a refusal or an answer without data, and the rows each stores.
#include "../CatalogueFixture.h"

#include "transactions/CatalogueQueries.h"

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

// Fixture that signs in before each test, then drives one catalogue page at a time through
// QueryCataloguePage, answered by the simulator's catalogue service or by a raw body per
// transaction number.
class CatalogueQueriesTest : public test::CatalogueTest
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that ctx(), the simulator and the database exist; sign-in
        // comes next, and only then is the query bound to ctx().MainConnection.
        CatalogueTest::SetUp();
        openSignIn();
        query.setConnection(ctx().MainConnection);
    }
    // By default this asks for page 1 of size 10 with no fields. In these tests the result reads
    // -1 for a failure, 1 when more pages follow and 0 for the last page.
    PageOutcome fetchPage(CatalogueQuery which, const QueryFields &fields = {}, int page = 1,
                          int size = 10)
    {
        return QueryCataloguePage(query, "001", which, fields, page, size);
    }
    void answerWith(const std::string &infno, const std::string &body)
    {
        // The body is captured by value and returned verbatim for every request of that
        // transaction, in place of what the catalogue service would answer.
        sim.setRawHandler(infno, [body](const sim::Request &) { return body; });
    }
    // A page answer; the rows are given as a list (a braced single row would be taken for
    // the row itself).
    static ordered_json page(const std::vector<ordered_json> &list, int pages = 1)
    {
        // Building from the vector gives a JSON array even for one row. size and recordCounts both
        // take the row count, while pages is set apart: page({a,b},3) claims 2 records over 3
        // pages.
        const ordered_json rows(list);
        return {{"infcode", 0},
                {"output",
                 {{"size", rows.size()},
                  {"recordCounts", rows.size()},
                  {"pages", pages},
                  {"data", rows}}}};
    }
    ordered_json lastData(const std::string &infno) const
    {
        const auto asked = sim.requests(infno);
        // A test that sent nothing gets null JSON, so comparing it with an expected object fails
        // instead of throwing.
        return asked.empty() ? ordered_json() : asked.back().input()["data"];
    }

    // Has no connection until SetUp binds it.
    db::Query query;
    // Built on the base fixture's simulator, which already exists when this member is initialised.
    sim::CatalogueService catalogues{sim};
};

} // namespace

// Each member's rules for a refusal, an answer without "output" and one whose output is null.
TEST_F(CatalogueQueriesTest, EachMemberAnswersAFailureByItsOwnRule)
{
    // The three answers are a refusal with infcode -1 and a message, a success without "output",
    // and a success whose output is null.
    const std::string refused = R"({"infcode":-1,"err_msg":"拒绝下载"})";
    const std::string absent = R"({"infcode":0,"err_msg":""})";
    const std::string null = R"({"infcode":0,"err_msg":"","output":null})";
    // Any leaves LastResponse unchecked, Answer expects the raw answer, and AnswerWithNote expects
    // the raw answer plus a tab and the fixed note.
    enum Last { Any, Answer, AnswerWithNote };
    struct Case
    {
        CatalogueQuery which;
        const std::string *answer;
        int result;
        const char *box; // empty: none
        // Whether PageCount, RecordCount and PageRowCount are reset to 0 or keep the sentinels set
        // in the loop.
        bool zeroed;
        Last last;
    } cases[] = {
        {CatalogueQuery::Hilist, &refused, -1, "拒绝下载", false, Any},
        {CatalogueQuery::Hilist, &absent, -1, "", true, Any},
        {CatalogueQuery::Hilist, &null, -1, "", true, Any},
        {CatalogueQuery::HilistUpdateYbml, &refused, -1, "拒绝下载", false, Any},
        {CatalogueQuery::HilistUpdateYbml, &null, -1, "", true, Any},
        {CatalogueQuery::MedListMap, &refused, -1, "拒绝下载", true, Any},
        {CatalogueQuery::MedListMap, &absent, -1, "", true, AnswerWithNote},
        {CatalogueQuery::MedListMap, &null, -1, "", true, AnswerWithNote},
        {CatalogueQuery::MedinsHilistMap, &refused, -1, "拒绝下载", true, Any},
        {CatalogueQuery::MedinsHilistMap, &absent, -1, "", true, AnswerWithNote},
        {CatalogueQuery::MedinsHilistMap, &null, -1, "", true, AnswerWithNote},
        {CatalogueQuery::Lmtprc, &refused, -1, "", true, Answer},
        {CatalogueQuery::Lmtprc, &absent, -1, "", true, AnswerWithNote},
        {CatalogueQuery::Lmtprc, &null, -1, "未下载到数据", true, Any},
        {CatalogueQuery::Selfpay, &refused, -1, "", true, Answer},
        {CatalogueQuery::Selfpay, &absent, -1, "", true, AnswerWithNote},
        {CatalogueQuery::Selfpay, &null, -1, "", true, Answer},
        {CatalogueQuery::NatyPrepared, &refused, -1, "拒绝下载", false, Any},
        {CatalogueQuery::NatyPrepared, &absent, -1, "", true, AnswerWithNote},
        {CatalogueQuery::NatyPrepared, &null, -1, "", true, AnswerWithNote},
        {CatalogueQuery::DataDic, &refused, -1, "拒绝下载", false, Any},
        {CatalogueQuery::DataDic, &absent, 0, "", false, Any},
        {CatalogueQuery::DataDic, &null, 0, "", false, Any},
    };
    for (const Case &c : cases) {
        const std::string infno = catalogueQueryNumber(c.which).toStdString();
        SCOPED_TRACE(infno + " " + *c.answer);
        dialogs->clear();
        answerWith(infno, *c.answer);
        ModuleContext &m = ctx();
        // The three sentinels differ so that the reset or survival of each counter is seen on its
        // own.
        m.PageRowCount = 7;
        m.RecordCount = 8;
        m.PageCount = 9;
        // A box is expected only when box is non-empty, and a queued OK lets it return instead of
        // waiting.
        if (*c.box)
            dialogs->answer(IDOK);
        const PageOutcome outcome = fetchPage(c.which, {{"type", "vali_flag"}});
        EXPECT_EQ(outcome.result, c.result);
        // refused is expected whenever the result is non-zero, which holds for every case except
        // DataDic's answers without data.
        EXPECT_EQ(outcome.refused, c.result != 0);
        EXPECT_EQ(dialogs->messages(),
                  *c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList{});
        if (*c.box) {
            EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
        }
        // For example, Hilist refused keeps 9/8/7, while MedListMap, given the same refusal,
        // resets all three to 0.
        EXPECT_EQ(m.PageCount, c.zeroed ? 0 : 9);
        EXPECT_EQ(m.RecordCount, c.zeroed ? 0 : 8);
        EXPECT_EQ(m.PageRowCount, c.zeroed ? 0 : 7);
        const QString answer = QString::fromStdString(*c.answer);
        if (c.last == Answer) {
            EXPECT_EQ(m.LastResponse, answer);
        }
        if (c.last == AnswerWithNote) {
            EXPECT_EQ(m.LastResponse, answer + "\t下载程序出错，请重新下载");
        }
    }
}

// The shared judgement: an answer that is no JSON, or without an integral infcode, failed;
// neither is asked again by a page loop.
TEST_F(CatalogueQueriesTest, AnAnswerThatIsNoJsonOrHasAnUnreadableInfcodeFails)
{
    // A body that is not JSON gives a result that is neither success nor more pages, and it is not
    // counted as a refusal.
    sim.failNext(Failure::NotJsonHtml);
    PageOutcome o = fetchPage(CatalogueQuery::Hilist);
    EXPECT_NE(o.result, 0);
    EXPECT_NE(o.result, 1);
    EXPECT_FALSE(o.refused);

    // Neither an empty string nor 0.5 is an integral infcode; each fails with a box, which the
    // queued OK dismisses.
    for (const char *body : {R"({"infcode":"","output":{"pages":1,"data":[]}})",
                             R"({"infcode":0.5,"output":{"pages":1,"data":[]}})"}) {
        SCOPED_TRACE(body);
        dialogs->clear();
        dialogs->answer(IDOK);
        answerWith("1312", body);
        EXPECT_EQ(fetchPage(CatalogueQuery::Hilist).result, -1);
    }
    EXPECT_EQ(count("qtk.yb_ka02"), 0);

    // An answer without "infcode" reads as success.
    dialogs->clear();
    answerWith("1312", R"({"output":{"pages":1,"data":[]}})");
    // With infcode absent, the same empty page passes.
    EXPECT_NE(fetchPage(CatalogueQuery::Hilist).result, -1);
}

TEST_F(CatalogueQueriesTest, TheRequestCarriesTheFilledInputsAndThePage)
{
    // Empty row sets let both transactions succeed without storing anything.
    catalogues.setRows("1312", {});
    catalogues.setRows("1318", {});
    // " 330100" keeps its leading space, but the blank "  " argument is left out of data, as is
    // every empty one; page 3 and size 50 are appended.
    EXPECT_EQ(Tx1312QueryHilist(query, "001", "", "X01", " 330100", "  ", "", "", "", "", "", "",
                                "", "", "", "", "", "1", "2024-01-01", 3, 50),
              0);
    EXPECT_EQ(lastData("1312"), ordered_json::parse(R"({"hilist_code":"X01","insu_admdvs":" 330100",
        "vali_flag":"1","updt_time":"2024-01-01","page_num":3,"page_size":50})"));
    // 1318, 1319, 1304 always send updt_time; 1901 always sends date.
    EXPECT_EQ(Tx1318QueryLmtprcByPage(query, "001", "", "", "", "330100", "", "", "", "", "", "",
                                      "", "", 1, 10),
              0);
    EXPECT_EQ(lastData("1318"),
              ordered_json::parse(
                  R"({"insu_admdvs":"330100","updt_time":"","page_num":1,"page_size":10})"));
    // The 1901 arguments fill type, admdvs, date and vali_flag in that order.
    EXPECT_EQ(Tx1901QueryDataDic(query, "001", "psn_type", "", "330100", "", "1", 1, 500), 0);
    EXPECT_EQ(lastData("1901"), ordered_json::parse(R"({"type":"psn_type","admdvs":"330100",
        "date":"","vali_flag":"1","page_num":1,"page_size":500})"));
}

TEST_F(CatalogueQueriesTest, APageIsStoredInOneStatementWithNullsAndMissingMembers)
{
    // full carries a null memo, while partial lacks memo and wubi and has a name with a quote and
    // a backslash to test escaping.
    ordered_json full = sim::CatalogueService::generatedRow("1312", 1);
    full["memo"] = nullptr;
    ordered_json partial = sim::CatalogueService::generatedRow("1312", 2);
    partial.erase("memo");
    partial.erase("wubi");
    partial["hilist_name"] = "it's \\ fine";
    // Any value that is no text is stored as its JSON text.
    full["hilist_name"] = "中文\"名\"\t";
    full["list_type"] = 101;
    full["chrgitm_lv"] = 1.5;
    full["lmt_used_flag"] = true;
    full["rid"] = {{"a", {1, nullptr}}};
    answerWith("1312", page({full, partial}, 3).dump());
    // Counting insert statements before and after shows that both rows go in a single statement.
    const int before = insertStatements();
    const PageOutcome o = fetchPage(CatalogueQuery::Hilist);
    EXPECT_EQ(o.result, 1); // page 1 of 3
    EXPECT_EQ(insertStatements() - before, 1);
    EXPECT_EQ(ctx().PageCount, 3);
    EXPECT_EQ(ctx().RecordCount, 2);
    // A null member is stored as NULL, but a missing one is stored as an empty string.
    EXPECT_TRUE(
        fetch("select memo from qtk.yb_ka02 where hilist_code='XA000000000000000001'").isNull());
    EXPECT_EQ(fetch("select memo from qtk.yb_ka02 where hilist_code='XA000000000000000002'"), "");
    EXPECT_EQ(fetch("select wubi from qtk.yb_ka02 where hilist_code='XA000000000000000002'"), "");
    EXPECT_EQ(fetch("select hilist_name from qtk.yb_ka02 where hilist_code='XA000000000000000002'"),
              "it's \\ fine");
    // The integer, float and boolean come back as their JSON text, the object as compact JSON, and
    // the quoted name with a tab round-trips unchanged.
    EXPECT_EQ(fetch("select concat_ws('|',hilist_name,list_type,chrgitm_lv,lmt_used_flag,rid) "
                    "from qtk.yb_ka02 where hilist_code='XA000000000000000001'"),
              "中文\"名\"\t|101|1.5|true|{\"a\":[1,null]}");
    // Each stored row gets a download time in xzrq.
    EXPECT_EQ(count("qtk.yb_ka02", "xzrq is not null"), 2);

    // The last page (and one beyond it) has no more pages.
    EXPECT_EQ(fetchPage(CatalogueQuery::Hilist, {}, 3).result, 0);
    // The answer still says 3 pages, so asking for page 4 also ends the loop with 0.
    EXPECT_EQ(fetchPage(CatalogueQuery::Hilist, {}, 4).result, 0);
}

TEST_F(CatalogueQueriesTest, APageThatCannotBeStoredFails)
{
    ordered_json row = sim::CatalogueService::generatedRow("1312", 1);
    row["hilist_code"] = nullptr; // the key cannot be NULL
    answerWith("1312", page({row}, 2).dump());
    dialogs->answer(IDOK);
    const PageOutcome o = fetchPage(CatalogueQuery::Hilist);
    // A null key makes the insert fail: the result is -1, but unlike a platform refusal, refused
    // stays false.
    EXPECT_EQ(o.result, -1);
    EXPECT_FALSE(o.refused);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    // The storage failure's box has its own caption, unlike the refusal box tested earlier.
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
}

// A price-limit page that cannot be stored leaves its statement in the trade log, values
// written in by the same rules as bound: absent '', null NULL, dates capped, numbers bare.
TEST_F(CatalogueQueriesTest, AFailedPriceLimitPageLeavesItsStatementInTheTradeLog)
{
    // The good row covers a null member, an end date past the cap, a price given as text, and a
    // rid holding a quote, a backslash and Chinese.
    const ordered_json good = {{"hilist_code", "B1"},
                               {"overlmt_dspo_way", nullptr},
                               {"insu_admdvs", "330105"},
                               {"begndate", "2023-01-01 00:00:00"},
                               {"enddate", "2199-12-31 00:00:00"},
                               {"hilist_pric_uplmt_amt", "12.50"},
                               {"vali_flag", "1"},
                               {"rid", "it's \\ 中"}};
    // The null key in the second row fails the whole statement, so neither row is kept.
    const ordered_json bad = {
        {"hilist_code", nullptr}, {"insu_admdvs", "330105"}, {"begndate", "2023-01-02 00:00:00"}};
    answerWith("1318", page({good, bad}).dump());
    dialogs->answer(IDOK);
    EXPECT_EQ(fetchPage(CatalogueQuery::Lmtprc).result, -1);
    EXPECT_EQ(count("qtk.yb_over_price"), 0);
    // The trade log is the day's file, LOG/JYRZ_ plus today's yyMMdd, decoded from GBK.
    const QString log
        = gbk::decode(home->read("LOG/JYRZ_" + QDate::currentDate().toString("yyMMdd") + ".log"));
    EXPECT_TRUE(log.contains(
        "insert into qtk.yb_over_price(`hilist_code`,`hilist_lmtpric_type`,`overlmt_dspo_way`"))
        << log.toStdString();
    // Traced: absent hilist_lmtpric_type gives '', null overlmt_dspo_way gives null, the 2199 end
    // date becomes '2099-01-01', "12.50" is written bare as 12.5, and rid's quote and backslash
    // are each doubled.
    EXPECT_TRUE(log.contains("values('B1','',null,'330105','2023-01-01 00:00:00','2099-01-01',"
                             "12.5,'1','it''s \\\\ 中',null,'',"))
        << log.toStdString();
    // The first row closes with now() as its download time, and the second begins with its null
    // key.
    EXPECT_TRUE(log.contains("now()),(null,'','','330105','2023-01-02 00:00:00',null,null,''"))
        << log.toStdString();
}

TEST_F(CatalogueQueriesTest, EachMemberStoresItsRowsByItsTable)
{
    // 1319: proportions unquoted as numbers.
    ordered_json selfpay = sim::CatalogueService::generatedRow("1319", 1);
    selfpay["selfpay_prop"] = 0.15;
    answerWith("1319", page({selfpay}).dump());
    EXPECT_EQ(fetchPage(CatalogueQuery::Selfpay).result, 0);
    // The 0.15 proportion is read back from its decimal column as 0.1500.
    EXPECT_EQ(fetch("select selfpay_prop from qtk.yb_zlbl"), "0.1500");

    // 1318: end dates after 2099-01-01 are written as that day.
    ordered_json late = sim::CatalogueService::generatedRow("1318", 1);
    late["enddate"] = "2199-12-31 00:00:00";
    ordered_json edge = sim::CatalogueService::generatedRow("1318", 2);
    // An end date of exactly 2099-01-01 is kept, so both rows read that day.
    edge["enddate"] = "2099-01-01 00:00:00";
    edge["hilist_pric_uplmt_amt"] = "12.34";
    answerWith("1318", page({late, edge}).dump());
    EXPECT_EQ(fetchPage(CatalogueQuery::Lmtprc).result, 0);
    EXPECT_EQ(database->column("select date_format(enddate,'%Y-%m-%d') from qtk.yb_over_price "
                               "order by hilist_code"),
              QStringList({"2099-01-01", "2099-01-01"}));
    EXPECT_EQ(fetch("select hilist_pric_uplmt_amt from qtk.yb_over_price where "
                    "hilist_code='XA000000000000000002'"),
              "12.3400");

    // 1316: a known row keeps its code, begin date and area; the download time is the
    // database's.
    ordered_json map = sim::CatalogueService::generatedRow("1316", 1);
    answerWith("1316", page({map}).dump());
    EXPECT_EQ(fetchPage(CatalogueQuery::MedinsHilistMap).result, 0);
    map["hilist_code"] = "CHANGED";
    map["begndate"] = "2000-01-01";
    map["hilist_name"] = "新名称";
    map["xzrq"] = "1999-01-01 00:00:00";
    answerWith("1316", page({map}).dump());
    EXPECT_EQ(fetchPage(CatalogueQuery::MedinsHilistMap).result, 0);
    // The second answer changes the code, yet it updates the stored row instead of adding one.
    EXPECT_EQ(count("qtk.yb_ypml_ybml"), 1);
    EXPECT_EQ(
        fetch("select hilist_code from qtk.yb_ypml_ybml"),
        QString::fromStdString(sim::CatalogueService::generatedRow("1316", 1)["hilist_code"]));
    EXPECT_EQ(fetch("select hilist_name from qtk.yb_ypml_ybml"), "新名称");
    // The 1999 xzrq sent in the row is ignored; only the year is checked, as today's.
    EXPECT_EQ(fetch("select year(xzrq) from qtk.yb_ypml_ybml").toInt(),
              QDate::currentDate().year());

    // 1304: the preparations are kept.
    answerWith("1304", page({sim::CatalogueService::generatedRow("1304", 1)}, 2).dump());
    // Two pages in the answer make page 1 return 1.
    EXPECT_EQ(fetchPage(CatalogueQuery::NatyPrepared).result, 1);
    EXPECT_EQ(count("qtk.yb_drug_mzy"), 1);

    // 1312 as an update of the merged catalogue: every row of the page.
    ASSERT_TRUE(database->run("insert into yb_ybml(hilist_code) values('A1'),('A2'),('A3')"));
    answerWith("1312", page({{{"hilist_code", "A1"},
                              {"chrgitm_lv", "1"},
                              {"wubi", "W"},
                              {"pinyin", "P"},
                              {"list_type", "101"}},
                             {{"hilist_code", "A2"},
                              {"chrgitm_lv", "2"},
                              {"wubi", nullptr},
                              {"pinyin", "Q"},
                              {"list_type", "102"}}})
                           .dump());
    EXPECT_EQ(fetchPage(CatalogueQuery::HilistUpdateYbml).result, 0);
    EXPECT_EQ(database->column("select concat_ws('/',chrgitm_lv,ifnull(wubi,'-'),pinyin,list_type)"
                               " from yb_ybml where chrgitm_lv is not null order by hilist_code"),
              QStringList({"1/W/P/101", "2/-/Q/102"}));
}

TEST_F(CatalogueQueriesTest, TheDictionaryAddsOnlyCodesNotStoredYet)
{
    ASSERT_TRUE(database->run(
        "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values('psn_type','1','本地名称',1)"));
    // The platform names code 1 differently from the local row, which must keep its local name.
    catalogues.setDictionary("psn_type", {{"1", "平台名称"}, {"2", "在职"}, {"3", "退休"}});
    EXPECT_EQ(Tx1901QueryDataDic(query, "001", "psn_type", "", "330100", "", "1", 1, 500), 0);
    // Codes 2 and 3 are added with state 1, and code 1 is left as stored.
    EXPECT_EQ(database->column("select concat(dmsb,dmmc,state) from yb_dmzd_new where "
                               "dmlb='psn_type' order by dmsb"),
              QStringList({"1本地名称1", "2在职1", "3退休1"}));
    // One page and three entries are read from the answer.
    EXPECT_EQ(ctx().PageCount, 1);
    EXPECT_EQ(ctx().RecordCount, 3);
}
