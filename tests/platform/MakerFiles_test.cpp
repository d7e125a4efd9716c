// The maker's text files through the one frame: local copies under "txt" (GBK) and files of the
// maker's download server (its stand-in), the batches of a layout, the check of a served body
// before anything is written, one transaction per run, and what each entry writes.
#include "MakerFixture.h"

#include "MakerFiles.h"
#include "Query.h"
#include "stores/MakerFileStore.h"

#include <QFile>

using namespace htsys;
using sim::MakerServer;

namespace {

// Each test gets a fresh fixture, so the query, the pooling area code and `options` start over per
// test. Within one test, a field set on `options` in one loop pass stays set for the later passes
// and for later imports in the same test.
class MakerFilesTest : public test::MakerTest
{
protected:
    // The base setup runs first. The query and the pooling area code are set after it, so every
    // import in the test body finds both in place.
    void SetUp() override
    {
        MakerTest::SetUp();
        query = std::make_unique<db::Query>(ctx().MainConnection);
        ctx().PoolingAreaCode = QStringLiteral("330100");
    }
    // The query is released before the base teardown runs, so it does not outlive anything that
    // teardown takes down.
    void TearDown() override
    {
        query.reset();
        MakerTest::TearDown();
    }
    // Keeps only the Wait-kind dialogs, in the order they were shown, so progress texts can be
    // compared without the questions and message boxes mixed in.
    QStringList waits() const
    {
        QStringList out;
        for (const auto &d : dialogs->shown())
            if (d.kind == DialogRequest::Wait)
                out << d.text;
        return out;
    }
    // remarks of qtk.yb_ka02 by code, "code=memo" in code order.
    QStringList remarks() const
    {
        // ifnull turns a null memo into the text NULL, because concat would otherwise make the
        // whole entry null. Ordering by the first column sorts by code, since each entry starts
        // with it. An empty memo shows as "X03=".
        return database->column(
            "select concat(hilist_code,'=',ifnull(memo,'NULL')) from qtk.yb_ka02 order by 1");
    }
    // Two old remarks that the failure tests compare against to prove no row changed. ASSERT_TRUE
    // inside this void helper returns only from the helper, so the calling test goes on even after
    // a failed insert.
    void addRemarkRows() const
    {
        ASSERT_TRUE(database->run(
            "insert into qtk.yb_ka02(hilist_code,begndate,insu_admdvs,memo,chrgitm_lv) values"
            "('X01','2024-01-01','330100','旧备注1','甲类'),"
            "('X03','2024-01-01','330100','旧备注3','乙类')"));
    }

    std::unique_ptr<db::Query> query;
    MakerRunOptions options;
};

} // namespace

// Each data line becomes one row of yb_ybml. The header line is dropped.
TEST_F(MakerFilesTest, TheLocalCatalogueLayoutGoesInStatementsOfFiveHundredLines)
{
    struct Case
    {
        int lines;          // header included
        qint64 packetLimit; // 0: the server's
        int batches;
    } cases[] = {{1002, 0, 3}, {1001, 0, 2}, {501, 0, 1}, {1001, 40000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lines);
        // Emptied per case, so the row count checked below holds only this case's file.
        ASSERT_TRUE(database->run("delete from yb_ybml"));
        // A copy under txt is read instead of a download, which is why `downloaded` stays false.
        writeLocalText("price.txt", MakerServer::catalogueFile(c.lines));
        options.packetLimit = c.packetLimit;
        // Counted before the run, so the difference below is this run's insert statements alone.
        const int before = insertStatements();
        const MakerImport r = ImportPaymentPrices(*query, options);
        EXPECT_TRUE(r.done()) << r.message.toStdString();
        EXPECT_FALSE(r.downloaded);
        EXPECT_EQ(r.lines, c.lines);
        EXPECT_EQ(count("yb_ybml"), c.lines - 1);
        // A fixed count is checked only when the server's own packet limit applies. With the small
        // limit, only a split beyond two statements is required.
        if (c.batches > 0) {
            EXPECT_EQ(r.batches, c.batches);
        } else {
            // A statement that would pass the server's packet limit is split.
            EXPECT_GT(r.batches, 2);
        }
        // Each batch reaches the database as exactly one insert statement.
        EXPECT_EQ(insertStatements() - before, r.batches);
    }
    // The header stays out; the names arrive as they were in GBK.
    EXPECT_EQ(count("yb_ybml", "hilist_code='医保编码'"), 0);
    EXPECT_EQ(cell("yb_ybml", "chemname", "hilist_code='XJ01CRA001A0100001'"), "阿莫西林胶囊");
    // The price is read back in the column's four-decimal form, so 12.50 in the file reads as
    // 12.5000.
    EXPECT_EQ(cell("yb_ybml", "hilist_pric_uplmt_amt", "hilist_code='XJ01CRA001A0100001'"),
              "12.5000");
    EXPECT_EQ(cell("yb_ybml", "gtyp", "hilist_code='XA10BAB001A0100004'"), "1");
    EXPECT_EQ(cell("yb_ybml", "mkt_stas", "hilist_code='XA10BAB001A0100004'"), "已上市");
    EXPECT_EQ(maker.requests().size(), 0u); // a local copy needs no server
}

// Price limits are fetched from the maker's server. The same run also writes remarks and the
// negotiated flag.
TEST_F(MakerFilesTest, PriceLimitsFromTheServerWithRemarksAndNegotiatedDrugs)
{
    addRemarkRows();
    // gid 7 points at X03 with gtyp 0, so the check below shows the import setting it to 1.
    ASSERT_TRUE(
        database->run("insert into tr_matecode(gid,comname,ybcode) values(7,'二甲双胍','X03');"
                      "insert into tr_matecode_ext(gid,splb,ybcode,gtyp) values(7,1,'X03',0)"));
    // Four lines. X02, with a price of 0, is left out of qtk.yb_over_price, while T01 is kept.
    maker.setFile("price.txt", "X01\t12.50\t限门诊\t甲类\r\n"
                               "T01\t3\t\t乙类\r\n"
                               "X02\t0\tm\t甲类\r\n"
                               "X03\t8\tO'Neil\\\t 国谈药品 \r\n");
    const MakerImport r = ImportPriceLimits(*query, options);
    ASSERT_TRUE(r.done()) << r.message.toStdString();
    // One run fetches the file exactly once.
    EXPECT_EQ(maker.downloads("price.txt"), 1);
    // Every row gets insu_admdvs 330000 and vali_flag 1, whatever its line holds.
    EXPECT_EQ(database->column("select concat(hilist_code,' ',hilist_pric_uplmt_amt,' ',"
                               "insu_admdvs,' ',vali_flag) from qtk.yb_over_price order by 1"),
              QStringList({"T01 3.0000 330000 1", "X01 12.5000 330000 1", "X03 8.0000 330000 1"}));
    // Values are bound: a quote and a trailing backslash arrive as they were.
    EXPECT_EQ(remarks().value(0), "X01=限门诊");
    EXPECT_EQ(fetch("select memo from qtk.yb_ka02 where hilist_code='X03'"), "O'Neil\\");
    // The fourth field lands in chrgitm_lv with its surrounding spaces kept.
    EXPECT_EQ(cell("qtk.yb_ka02", "chrgitm_lv", "hilist_code='X03'"), " 国谈药品 ");
    EXPECT_EQ(cell("tr_matecode_ext", "gtyp", "gid=7"), "1");
    // The first three waits, in order: before the download, after it, and the first progress text
    // at 0.00%.
    EXPECT_EQ(waits().mid(0, 3),
              QStringList({"正在下载数据，请稍等。。。", "下载完成，正在导入，请稍等。。。",
                           "已完成 [0.00%] "}));
    // The last wait has an empty text.
    EXPECT_EQ(waits().last(), "");
}

// Whatever the failure, the remark rows and qtk.yb_over_price are checked unchanged after every
// run.
TEST_F(MakerFilesTest, AServedBodyThatIsNoFileChangesNoRow)
{
    addRemarkRows();
    struct Case
    {
        const char *name;
        MakerServer::FileFailure failure;
        std::string body; // served when there is no failure
        bool unreachable;
        int answer; // to the question when the maker cannot be reached
        MakerImport::Result result;
        const char *message; // part of the failure
    } cases[] = {
        {"web page", MakerServer::FileFailure::HtmlPage, "", false, 0, MakerImport::Result::Failed,
         "网页"},
        {"empty body", MakerServer::FileFailure::EmptyBody, "", false, 0,
         MakerImport::Result::Failed, "没有内容"},
        {"cut short", MakerServer::FileFailure::Truncated, MakerServer::priceFile(400), false, 0,
         MakerImport::Result::Failed, "下载price.txt失败"},
        {"not found", MakerServer::FileFailure::NotFound, "", false, 0, MakerImport::Result::Failed,
         "HTTP 404"},
        {"lines without fields", MakerServer::FileFailure::None, "File not found\r\nsorry\r\n",
         false, 0, MakerImport::Result::Failed, "第1行"},
        {"unreachable, go on", MakerServer::FileFailure::None, "", true, IDYES,
         MakerImport::Result::Failed, "下载price.txt失败"},
        {"unreachable, stop", MakerServer::FileFailure::None, "", true, IDNO,
         MakerImport::Result::NotRun, ""},
    };
    using Entry = MakerImport (*)(db::Query &, const MakerRunOptions &);
    // Every case is run through all three entries, so each entry shows the same refusal on the
    // same body.
    const Entry entries[] = {&ImportRestrictions, &ImportPaymentPrices, &ImportPriceLimits};
    for (const Case &c : cases) {
        for (const Entry entry : entries) {
            SCOPED_TRACE(c.name);
            // Cleared per run, so the pending count and the first dialog checked below belong to
            // this run alone.
            dialogs->clear();
            // When the maker is not running, as after an unreachable case, it is started again and
            // pointed at before the next run.
            if (!maker.running()) {
                ASSERT_TRUE(maker.start());
                pointAtMaker();
            }
            maker.clearRequests();
            maker.setFile("price.txt", c.body);
            // The failure set here decides what is served, whatever body was set on the line
            // before.
            maker.failFile("price.txt", c.failure);
            if (c.unreachable) {
                makerUnreachable();
                // The answer to the question is queued ahead of the failure box's answer, matching
                // the order the two dialogs appear.
                dialogs->answer(c.answer);
            }
            // A Failed result ends with one message box, answered here. A NotRun case queues no
            // such answer.
            if (c.result == MakerImport::Result::Failed)
                dialogs->answer(1); // the failure's box
            const MakerImport r = entry(*query, options);
            EXPECT_EQ(r.result, c.result) << r.message.toStdString();
            EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message)))
                << r.message.toStdString();
            EXPECT_EQ(remarks(), QStringList({"X01=旧备注1", "X03=旧备注3"}));
            EXPECT_EQ(count("qtk.yb_over_price"), 0);
            // No queued answer is left over. A run that skipped an expected dialog would leave one
            // pending.
            EXPECT_EQ(dialogs->pending(), 0);
            // When the maker is unreachable, the first dialog must be the Yes/No warning question.
            // Otherwise the file was fetched exactly once, even when its body was refused.
            if (c.unreachable) {
                ASSERT_FALSE(dialogs->dialogs().isEmpty());
                EXPECT_EQ(dialogs->dialogs()[0].text,
                          "目录下载需要在能上网的电脑上下载,是否继续？");
                EXPECT_EQ(dialogs->dialogs()[0].buttons, MB_YESNO | MB_ICONWARNING);
            } else {
                EXPECT_EQ(maker.downloads("price.txt"), 1);
            }
        }
    }
}

// A file is GBK unless it is UTF-8 as a whole: lines whose GBK bytes happen to be valid UTF-8
// ("山药", "药片一瓶", "元") are read as GBK like the rest of their file.
TEST_F(MakerFilesTest, AFileIsReadInTheEncodingOfTheWholeFile)
{
    // Four codes with empty remarks, so every remark checked below comes from the file.
    ASSERT_TRUE(
        database->run("insert into qtk.yb_ka02(hilist_code,begndate,insu_admdvs,memo) values"
                      "('X01','2024-01-01','330100',''),('X03','2024-01-01','330100',''),"
                      "('X04','2024-01-01','330100',''),('X05','2024-01-01','330100','')"));
    // The same text is encoded per case. Only the bytes and where they come from change.
    const QString text = QStringLiteral("X01\t12.5\t限门诊\t甲类\r\nX03\t8\t山药\t\r\n"
                                        "X04\t3\t药片一瓶\t\r\nX05\t1\t元\t\r\n");
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool local; // a local copy under "txt", else served
    } cases[] = {
        {"served GBK", gbk::encode(text), false},
        {"local GBK", gbk::encode(text), true},
        {"served UTF-8", text.toUtf8(), false},
        {"local UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + text.toUtf8(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removed per case, so a served case finds no local copy left from the case before.
        QFile::remove(home->file("txt/price.txt"));
        if (c.local)
            home->write("txt/price.txt", c.bytes);
        else
            maker.setFileBytes("price.txt", c.bytes.toStdString());
        const MakerImport r = ImportRestrictions(*query, options);
        ASSERT_TRUE(r.done()) << r.message.toStdString();
        // `downloaded` is true only when no local copy existed.
        EXPECT_EQ(r.downloaded, !c.local);
        // All four encodings give the same remarks.
        EXPECT_EQ(remarks(), QStringList({"X01=限门诊", "X03=山药", "X04=药片一瓶", "X05=元"}));
    }
}

// What the maker's servers send is bounded: a file past its size (downloaded, announced or
// not, or a local copy), or a line past its length (a body without line breaks), is refused
// whole with a message, and nothing of it is written or held.
TEST_F(MakerFilesTest, AFileOrALinePastItsBoundIsRefusedWhole)
{
    addRemarkRows();
    // Past 64 KB, the bound the first and third cases set.
    const std::string lines = MakerServer::priceFile(3000); // about 100 KB
    std::string longLine = "X01\t1\t";
    // The line is made MaxMakerLineBytes + 10 bytes longer than its start, so only the line bound
    // is crossed.
    longLine.append(size_t(MaxMakerLineBytes) + 10, 'x');
    longLine += "\t甲类\r\n";
    struct Case
    {
        const char *name;
        std::string served;
        MakerServer::FileFailure failure;
        QByteArray local; // a local copy instead
        qint64 maxFileBytes;
        const char *message;
    } cases[] = {
        {"a served file past its size",
         lines,
         MakerServer::FileFailure::None,
         {},
         64 * 1024,
         "文件超过64KB"},
        {"a body without end",
         "X01\t1\t限门诊\t甲类\r\n",
         MakerServer::FileFailure::Endless,
         {},
         1024 * 1024,
         "文件超过1MB"},
        {"a local copy past its size",
         {},
         MakerServer::FileFailure::None,
         QByteArray::fromStdString(lines),
         64 * 1024,
         "文件超过64KB"},
        {"a line past its length",
         longLine,
         MakerServer::FileFailure::None,
         {},
         MaxDownloadBytes,
         "第1行超过1MB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        QFile::remove(home->file("txt/price.txt"));
        // An empty `local` means the case is served. A local copy, when written, is read instead
        // of the served bytes set below.
        if (!c.local.isEmpty())
            home->write("txt/price.txt", c.local);
        maker.setFileBytes("price.txt", c.served);
        maker.failFile("price.txt", c.failure);
        // Set per case, because `options` keeps the last value across passes.
        options.maxFileBytes = c.maxFileBytes;
        dialogs->acceptMessages();
        const MakerImport r = ImportRestrictions(*query, options);
        EXPECT_EQ(r.result, MakerImport::Result::Failed);
        EXPECT_TRUE(r.message.contains(QString::fromUtf8(c.message))) << r.message.toStdString();
        // Exactly one message box per refused file, and its text names the same bound as the
        // result's message.
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages().first().contains(QString::fromUtf8(c.message)))
            << dialogs->messages().first().toStdString();
        EXPECT_EQ(remarks(), QStringList({"X01=旧备注1", "X03=旧备注3"}));
    }
}

TEST_F(MakerFilesTest, RemarksAreReplacedOnlyByASoundFile)
{
    addRemarkRows();
    // X03's remark is a single space and is read back as the empty text.
    maker.setFile("price.txt", "X01\t1\t限儿童\t甲类\r\nX03\t2\t \t乙类\r\n");
    ASSERT_TRUE(ImportRestrictions(*query, options).done());
    EXPECT_EQ(remarks(), QStringList({"X01=限儿童", "X03="}));

    // A local copy comes first; a statement the database refuses undoes the whole run.
    writeLocal("price.txt", {"X01\t1\t新备注", "X03\t1\t" + QString(600, QChar(u'长'))});
    dialogs->acceptMessages();
    const MakerImport r = ImportRestrictions(*query, options);
    EXPECT_EQ(r.result, MakerImport::Result::Failed);
    // The served file is still set, yet the local copy is the one read.
    EXPECT_FALSE(r.downloaded);
    EXPECT_TRUE(dialogs->messages().value(0).startsWith("第1至2行数据导入失败"));
    EXPECT_EQ(remarks(), QStringList({"X01=限儿童", "X03="}));
}

// X01's price of 0 is kept, X02's "abc" is stored as 0, and the T01 line is left out.
TEST_F(MakerFilesTest, PricesFromTheServerTakeEveryCodeButHerbalOnes)
{
    // The negotiated flag is set in the host's own schema, whatever its name.
    ASSERT_TRUE(database->run("insert into tr_matecode(gid,ybcode) values(8,'X02');"
                              "insert into tr_matecode_ext(gid,ybcode,gtyp) values(8,'X02',0)"));
    maker.setFile("price.txt", "X01\t0\t\t甲类\r\nT01\t5\t\t甲类\r\nX02\tabc\t\t国谈药品\r\n");
    const MakerImport r = ImportPaymentPrices(*query, options);
    ASSERT_TRUE(r.done()) << r.message.toStdString();
    EXPECT_TRUE(r.downloaded);
    EXPECT_EQ(database->column("select concat(hilist_code,' ',hilist_pric_uplmt_amt) from "
                               "qtk.yb_over_price order by 1"),
              QStringList({"X01 0.0000", "X02 0.0000"}));
    // gid 8, linked to X02 whose line carries the negotiated level, has gtyp changed from 0 to 1.
    EXPECT_EQ(cell("tr_matecode_ext", "gtyp", "gid=8"), "1");
    // Treatment items without their local file take the same served file.
    ASSERT_TRUE(database->run("delete from qtk.yb_over_price"));
    // With no xiangmu.txt present, price.txt is fetched again, bringing its download count to 2.
    ASSERT_TRUE(ImportTreatmentItems(*query, options).done());
    EXPECT_EQ(count("qtk.yb_over_price"), 2);
    EXPECT_EQ(maker.downloads("price.txt"), 2);

    // The generated treatment file of four lines yields the three rows below.
    writeLocalText("xiangmu.txt", MakerServer::treatmentFile(4));
    const MakerImport local = ImportTreatmentItems(*query, options);
    ASSERT_TRUE(local.done()) << local.message.toStdString();
    EXPECT_EQ(database->column("select concat(hilist_code,' ',chemname,' ',hilist_name,' ',"
                               "chrgitm_lv,' ',hilist_pric_uplmt_amt,' ',memo) from yb_ybml "
                               "order by 1"),
              QStringList({"00110100001 一般诊疗费 一般诊疗费 01 10.0000 限门诊",
                           "00110100002 静脉注射 静脉注射 02 6.5000 限门诊",
                           "00110100003 血常规检查 血常规检查 03 18.0000 限门诊"}));
}

TEST_F(MakerFilesTest, TheTemporaryCatalogueStartsEmptyAndMergesByItsClosingStatements)
{
    // 0 is the return value the test requires before chageprice is filled below.
    ASSERT_EQ(db::MakerFileStore(*query).ensureChangeTable(db::Dialect::MySql), 0);
    // A stale staging row, two change flags, and three catalogue rows dated 2020, so editdate
    // shows which rows the merge touched.
    ASSERT_TRUE(database->run(
        "insert into yb_ybml_tmp(hilist_code,hilist_pric_uplmt_amt,vali_flag) "
        "values('OLD01',99,'1');"
        "insert into chageprice(hilist_code,bg) values('XSTOP','停用'),('XKEEP','新增');"
        "insert into yb_ybml(hilist_code,hilist_pric_uplmt_amt,vali_flag,editdate) values"
        "('XSAME',5,'1','2020-01-01 00:00:00'),('XMOVE',5,'1','2020-01-01 00:00:00'),"
        "('XSTOP',5,'1','2020-01-01 00:00:00')"));
    QStringList lines = {"header"};
    // Builds a line of 17 tab-separated fields: the code in field 1, the name in field 7 and the
    // price in field 15.
    const auto line = [](const QString &code, const QString &price) {
        QStringList f(17);
        f[1] = code;
        f[7] = "名称" + code;
        f[15] = price;
        return f.join('\t');
    };
    // Five data lines after the header. T001 does not reach the staging table, which holds 4 rows
    // below.
    lines << line("XSAME", "5") << line("XMOVE", "6") << line("XSTOP", "7") << line("XNEW", "8")
          << line("T001", "9");
    writeLocal("price.txt", lines);
    const MakerImport r = ImportTemporaryCatalogue(*query, options);
    ASSERT_TRUE(r.done()) << r.message.toStdString();
    // The staging table held only this file's lines: the stale row was not merged.
    EXPECT_EQ(count("yb_ybml_tmp"), 4);
    EXPECT_EQ(count("yb_ybml", "hilist_code='OLD01'"), 0);
    // XMOVE's price changed from 5 to 6 and it gets a new editdate. XNEW is added. XSAME keeps its
    // 2020 editdate. XSTOP, flagged in chageprice, ends with vali_flag 0 and price 0.
    EXPECT_EQ(database->column("select concat(hilist_code,' ',vali_flag,' ',"
                               "hilist_pric_uplmt_amt,' ',editdate>'2021-01-01') from yb_ybml "
                               "order by 1"),
              QStringList(
                  {"XMOVE 1 6.0000 1", "XNEW 1 8.0000 1", "XSAME 1 5.0000 0", "XSTOP 0 0.0000 1"}));
    // The staging row for XSTOP is changed the same way.
    EXPECT_EQ(cell("yb_ybml_tmp", "vali_flag", "hilist_code='XSTOP'"), "0");
    EXPECT_EQ(cell("yb_ybml_tmp", "hilist_pric_uplmt_amt", "hilist_code='XSTOP'"), "0.0000");

    // Without the local file nothing happens, and nothing is fetched.
    QFile::remove(home->file("txt/price.txt"));
    dialogs->clear();
    // The temporary catalogue reads only a local copy. Without one, the run does nothing, shows no
    // dialog and fetches nothing.
    EXPECT_EQ(ImportTemporaryCatalogue(*query, options).result, MakerImport::Result::NotRun);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_EQ(maker.requests().size(), 0u);
}

TEST_F(MakerFilesTest, HerbalPricesByCodeAndByNormalisedName)
{
    // T002 already has a row with another area, vali_flag 0 and an end date. T009 has price 4. ZY1
    // and ZY2 are named with brackets of the opposite width to the file's names.
    ASSERT_TRUE(database->run(
        "insert into qtk.yb_over_price(hilist_code,insu_admdvs,begndate,hilist_pric_uplmt_amt,"
        "vali_flag,enddate) values('T002','33010001','2023-01-01',1,'0','2023-12-31'),"
        "('T009','330000','2023-01-01',4,'1',null);"
        "insert into yb_ybml(hilist_code,chemname,hilist_pric_uplmt_amt) values"
        "('ZY1','黄芪（蜜炙）',1),('ZY2','党参(炒)',1),('ZY3','白术',1)"));
    // Code lines, name-only lines, T009 at price 0, and a line with neither code nor name.
    writeLocal("zhongyao.txt",
               {"T001\t当归\t0.35\t甲类", "T002\t黄芪\t0.28\t乙类", "\t黄芪(蜜炙)\t0.5\t乙类",
                "\t党参（炒）\t0.6\t甲类", "T009\t甘草\t0\t甲类", "\t\t9\t甲类"});
    const MakerImport r = ImportHerbalPrices(*query, options);
    ASSERT_TRUE(r.done()) << r.message.toStdString();
    // T001 is added. T002's local run keeps its area but takes the new price, vali_flag 1 and no
    // end date. T009 keeps 4, so the price of 0 did not replace it.
    EXPECT_EQ(database->column("select concat(hilist_code,' ',insu_admdvs,' ',"
                               "hilist_pric_uplmt_amt,' ',vali_flag,' ',ifnull(enddate,'-')) "
                               "from qtk.yb_over_price order by 1"),
              QStringList({"T001 330000 0.3500 1 -", "T002 33010001 0.2800 1 -",
                           "T009 330000 4.0000 1 -"}));
    // ZY1 and ZY2 are matched despite the bracket widths and take the file's price, spelling and
    // level. ZY3, absent from the file, is untouched.
    EXPECT_EQ(database->column("select concat(hilist_code,' ',hilist_pric_uplmt_amt,' ',"
                               "ifnull(hilist_name,'-'),' ',ifnull(chrgitm_lv,'-')) from yb_ybml "
                               "order by 1"),
              QStringList(
                  {"ZY1 0.5000 黄芪(蜜炙) 乙类", "ZY2 0.6000 党参（炒） 甲类", "ZY3 1.0000 - -"}));
    // The herbal import's progress text takes this form.
    EXPECT_TRUE(waits().contains("已完成 [0 % ]"));

    // The served file replaces a code's rows; a piece found by name keeps its own name.
    QFile::remove(home->file("txt/zhongyao.txt"));
    // The served run leaves T002 one row, with area 330000 and price 0.3.
    maker.setFile("zhongyao.txt", "T002\t黄芪\t0.3\t乙类\r\n\t党参(炒)\t0.7\t甲类\r\n");
    ASSERT_TRUE(ImportHerbalPrices(*query, options).done());
    EXPECT_EQ(database->column("select concat(insu_admdvs,' ',hilist_pric_uplmt_amt) from "
                               "qtk.yb_over_price where hilist_code='T002'"),
              QStringList({"330000 0.3000"}));
    EXPECT_EQ(cell("yb_ybml", "hilist_name", "hilist_code='ZY2'"), "党参(炒)");
    EXPECT_EQ(cell("yb_ybml", "hilist_pric_uplmt_amt", "hilist_code='ZY2'"), "0.7000");
}

TEST_F(MakerFilesTest, CatalogueChangesMakeTheirTableInTheDatabasesOwnForm)
{
    // A local file of three changes in a database that already has the table.
    writeLocalText("chageprice.txt", MakerServer::changeFile(3, true));
    ASSERT_TRUE(ImportCatalogueChanges(*query, options).done());
    EXPECT_EQ(count("chageprice"), 3);
    // Fields left empty in this local file are read back as NULL.
    EXPECT_EQ(cell("chageprice", "bz", "hilist_code='XJ01CRA001A0100001'"), "NULL");
    EXPECT_EQ(cell("chageprice", "bzcz", "hilist_code='XJ01CRA001A0100001'"), "NULL");
    EXPECT_EQ(cell("chageprice", "bg", "hilist_code='XM01AEB001A0200003'"), "停用");

    // The served file on a database without the table: made in MySQL's form, read from its
    // first line, every field a text.
    ASSERT_TRUE(database->run("drop table chageprice"));
    QFile::remove(home->file("txt/chageprice.txt"));
    maker.setFile("chageprice.txt", MakerServer::changeFile(2, false));
    const MakerImport r = ImportCatalogueChanges(*query, options);
    ASSERT_TRUE(r.done()) << r.message.toStdString();
    EXPECT_EQ(count("chageprice"), 2);
    // In the table made from the served file, an empty field stays the empty text and the word
    // null stays text.
    EXPECT_EQ(cell("chageprice", "bz", "hilist_code='XJ01CRA001A0100001'"), "");
    EXPECT_EQ(cell("chageprice", "bzcz", "hilist_code='XJ01CRA001A0100001'"), "null");
    EXPECT_TRUE(waits().filter("已完成").isEmpty()); // the bar only
}

TEST_F(MakerFilesTest, TheDrugListAddsOnlyCodesTheCatalogueLacks)
{
    // A row whose code is also in the file, with a name of its own that must survive the import.
    ASSERT_TRUE(database->run("insert into qtk.yb_drug_ml(MED_LIST_CODG,chemname) "
                              "values('XJ01CRA001A0100001','本院名称')"));
    writeLocalText("yb_drug_ml.txt", MakerServer::drugFile(3));
    ASSERT_TRUE(ImportDrugList(*query, options, false).done());
    EXPECT_EQ(count("qtk.yb_drug_ml"), 3);
    // The existing row keeps its name, so only the two missing codes were added.
    EXPECT_EQ(cell("qtk.yb_drug_ml", "chemname", "MED_LIST_CODG='XJ01CRA001A0100001'"), "本院名称");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "memo", "MED_LIST_CODG='XN02BEB001A0100002'"), "NULL");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "eng_name", "MED_LIST_CODG='XN02BEB001A0100002'"), "NULL");
    EXPECT_EQ(cell("qtk.yb_drug_ml", "chemname", "MED_LIST_CODG='XN02BEB001A0100002'"),
              "对乙酰氨基酚片");
    // The drug list's progress text, showing row 0 of 3.
    EXPECT_TRUE(waits().contains("已完成[0.00%][第0条/共3条]"));

    // The served file, twice: the second run changes nothing.
    maker.setFile("yb_drug_ml.txt", MakerServer::drugFile(5));
    ASSERT_TRUE(ImportDrugList(*query, options, true).done());
    // Taken with updt_time, so the second run must leave even the update times as they were.
    const QStringList once = database->column("select concat_ws('|',MED_LIST_CODG,chemname,"
                                              "updt_time) from qtk.yb_drug_ml order by 1");
    ASSERT_TRUE(ImportDrugList(*query, options, true).done());
    EXPECT_EQ(database->column("select concat_ws('|',MED_LIST_CODG,chemname,updt_time) from "
                               "qtk.yb_drug_ml order by 1"),
              once);
    EXPECT_EQ(once.size(), 5);
}

TEST_F(MakerFilesTest, ClearingPricesAsksFirst)
{
    ASSERT_TRUE(database->run("insert into yb_ybml(hilist_code,hilist_pric_uplmt_amt,hilist_name)"
                              " values('X01',5,'n'),('T01',5,'n'),('001',5,'n');"
                              "insert into qtk.yb_over_price(hilist_code,insu_admdvs,begndate,"
                              "hilist_pric_uplmt_amt) values('T01','330000','2024-01-01',3),"
                              "('X01','330000','2024-01-01',3)"));
    // Answer 2 declines the question: the call returns 1 and no price becomes 0.
    dialogs->answer(2);
    EXPECT_EQ(ClearPaymentPrices(*query), 1);
    EXPECT_EQ(count("yb_ybml", "hilist_pric_uplmt_amt=0"), 0);
    EXPECT_EQ(dialogs->dialogs().last().text, "确定清空支付价吗？");
    // Answer 1 confirms: the call returns 0, and only X01 is set to 0, while T01 and 001 keep 5.
    dialogs->answer(1);
    EXPECT_EQ(ClearPaymentPrices(*query), 0);
    EXPECT_EQ(database->column("select concat(hilist_code,' ',hilist_pric_uplmt_amt) from yb_ybml "
                               "order by 1"),
              QStringList({"001 5.0000", "T01 5.0000", "X01 0.0000"}));

    // ClearHerbalPrices works on qtk.yb_over_price. Once confirmed, it sets T01 to 0 and leaves
    // X01 at 3.
    dialogs->answer(2);
    EXPECT_EQ(ClearHerbalPrices(*query), 1);
    dialogs->answer(1);
    EXPECT_EQ(ClearHerbalPrices(*query), 0);
    EXPECT_EQ(database->column("select concat(hilist_code,' ',hilist_pric_uplmt_amt) from "
                               "qtk.yb_over_price order by 1"),
              QStringList({"T01 0.0000", "X01 3.0000"}));
}
