// The goods uploaders against the simulator and the pharmacy's documents: what each sends
// and marks, the gates, refusals and every failure of the platform.
#include "transactions/GoodsUploads.h"

#include "Dialogs.h"
#include "Idb.h"
#include "RowObjects.h"
#include "SqliteStore.h"
#include "platform/UploadsFixture.h"
#include "stores/GoodsDocumentStore.h"

#include <QTimer>

#include <functional>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

// Opening time for the unit, earlier than every document the fixture dates from 2024-06-01 on, so
// the date gate lets them all through unless a case reopens the unit.
const char OpenedAt[] = "2024-05-31 00:00:00";

// Gives "<absent>" for a missing member so that an expectation can assert a member was left out,
// which an empty string could not show; get<std::string> throws if the member is present but not a
// string.
std::string member(const ordered_json &line, const char *name)
{
    return line.contains(name) ? line[name].get<std::string>() : std::string("<absent>");
}

} // namespace

// Every test starts from an opened unit, a 400 ms client timeout and a 1500 ms simulator delay, so
// a Failure::Delay always outlasts the client and leaves a request sent without an answer.
class GoodsUploadTest : public test::UploadsTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first so the database, simulator and dialogs exist before the unit
        // is opened.
        UploadsTest::SetUp();
        openUnit(OpenedAt);
        home->write("ferrylink.ini", "[http]\ntimeout_ms=400\n");
        // The delay only applies to requests the simulator is told to delay; it must exceed
        // timeout_ms above, or a delayed line would be answered and accepted.
        sim.setDelay(std::chrono::milliseconds(1500));
    }
    // The lines of a transaction the platform took since `from`.
    std::vector<ordered_json> taken(const char *infno, size_t from = 0) const
    {
        // goodsLines accumulates across uploads in one test, so callers pass the count they saw
        // before to see only the new lines.
        const auto all = sim.goodsLines(infno);
        // min clamps `from` so a start past the end yields an empty vector rather than an iterator
        // beyond end().
        return {all.begin() + std::min(from, all.size()), all.end()};
    }
    QStringList column(const QString &sql) const { return database->column(sql); }
    // Returns -1 when the count query cannot run, so a broken log store is not mistaken for zero
    // exchanges.
    int exchangesLogged() const
    {
        db::Query rows(ctx().SqliteConnection);
        rows.setSql("select count(*) from ybrz.ybrz");
        return rows.open() ? rows.field(0).asInteger() : -1;
    }
};

TEST_F(GoodsUploadTest, ASaleLineBecomesTheObjectOfThePlatform)
{
    // Sale document 1 of the fixture: three insured sale lines are expected, the third a split
    // pack.
    const UploadOutcome out = UploadSales(1, 1);
    EXPECT_TRUE(out.ok());
    const auto lines = taken("3505");
    ASSERT_EQ(lines.size(), 3u);
    const ordered_json expected = {{"med_list_codg", "XJ01CAA040A001010100483"},
                                   {"fixmedins_hilist_id", "1001"},
                                   {"fixmedins_hilist_name", "阿莫西林胶囊"},
                                   {"fixmedins_bchno", "XS20240601001-1001-11"},
                                   {"prsc_dr_name", "李医生"},
                                   {"phar_name", "李医生"},
                                   {"phar_prac_cert_no", "110330100000123"},
                                   {"setl_id", "S3301002024060100001"},
                                   {"mdtrt_sn", "XS20240601001"},
                                   {"psn_no", "33010000000000000001"},
                                   {"certno", "330102198001011234"},
                                   {"psn_name", "陈小明"},
                                   {"manu_lotnum", "230501"},
                                   {"manu_date", "2023-05-01"},
                                   {"expy_end", "2026-04-30"},
                                   {"rx_flag", "0"},
                                   {"trdn_flag", "0"},
                                   {"finl_trns_pric", "12.5000"},
                                   {"rxno", "RX202406010001"},
                                   {"rx_circ_flag", "1"},
                                   {"rtal_docno", "XS20240601001"},
                                   {"stoout_no", ""},
                                   {"bchno", ""},
                                   {"drug_prod_barc", "6901234567890"},
                                   {"sel_retn_cnt", "2.0000"},
                                   {"sel_retn_time", "2024-06-01 09:30:00"},
                                   {"sel_retn_opter_name", "张三"},
                                   {"memo", ""}};
    // Comparing the dumps checks member order and the four-decimal text of numbers as well as the
    // values, since ordered_json keeps insertion order.
    EXPECT_EQ(lines[0].dump(), expected.dump());
    // A split pack: 5 pieces of a box of 10, a goods sold without prescription.
    EXPECT_EQ(member(lines[2], "sel_retn_cnt"), "0.5000");
    EXPECT_EQ(member(lines[2], "trdn_flag"), "1");
    EXPECT_EQ(member(lines[2], "rx_flag"), "1");
    EXPECT_EQ(member(lines[2], "manu_date"), "");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// The rows below add documents the fixture lacks; each Case then runs one uploader on one document
// and checks both the request and the marks it wrote.
TEST_F(GoodsUploadTest, WhatEachUploaderSendsAndMarks)
{
    ASSERT_TRUE(database->run(
        // A sale of goods kind 2, of goods without further attributes, and of batches
        // whose return names an earlier batch.
        "insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) values "
        "(5,'XS20240606001',1,'2024-06-06 11:00:00',1,'无此人',0);"
        "insert into td_sale_voice "
        "(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,price,amount,scflag) "
        "values (5,1005,51,0,'b',null,null,1,9.6,1,0),"
        "(5,1006,61,0,'b',null,null,1,1,1,0),(5,1001,17,0,'b',null,null,1,12.5,1,0),"
        "(5,1002,23,17,'b',null,null,1,18,1,0);"
        // A stock-take of unfit goods written off.
        "insert into td_pd_header values (2,'PD20240606001',1,1,'2024-06-06 18:00:00',"
        "'不合格药品报损','张三','张三','抽盘',0);"
        "insert into td_pd_detail values (2,1001,11,10,12,8.2,null);"
        // A return of a sale older than the opening, and of a purchase older than it.
        "insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) values "
        "(4,'XT20240607001',1,'2024-06-07 09:00:00',1,'',0);"
        "insert into td_sale_voice "
        "(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,price,amount,scflag) "
        "values (4,1003,31,0,'b',null,null,1,0.8,-3,null);"
        "insert into td_inback_head values (2,'TH20240607001',1,1,2,'FP9','2024-06-07 10:00:00',"
        "'2024-06-07 10:00:00','王药师');"
        "insert into td_inback_detail values (2,1001,11,'b',null,null,8.2,5,'');"));
    // Cases run in order on one database, so a later case sees the marks written by earlier ones;
    // taken(infno, before) keeps their lines apart.
    struct Case
    {
        const char *name;
        // Every uploader takes the document id, the user id and a progress callback, so the cases
        // can be stored as plain function pointers.
        UploadOutcome (*upload)(int, int, const UploadProgress &);
        int document;
        const char *infno;
        // Per line sent: gid and the members that matter here.
        std::vector<std::map<std::string, std::string>> lines;
        // Marked lines are matched to sent lines only by gid, in the order of this query, so its
        // ORDER BY must follow the order in which lines are sent.
        const char *marked; // the document's lines marked afterwards, "gid-batchid"
    } cases[] = {
        {"sale: insured lines sold, null mark included",
         UploadSales,
         1,
         "3505",
         {{{"fixmedins_hilist_id", "1001"}},
          {{"fixmedins_hilist_id", "1002"}, {"fixmedins_bchno", "XS20240601001-1002-21"}},
          {{"fixmedins_hilist_id", "1003"}}},
         "select concat(gid,'-',batchid) from td_sale_voice where id=1 and scflag=99 "
         "order by gid,batchid"},
        {"sale: goods kinds and returned batches",
         UploadSales,
         5,
         "3505",
         {{{"fixmedins_hilist_id", "1001"},
           {"fixmedins_bchno", "XS20240606001-1001-17"},
           {"prsc_dr_name", "无此人"},
           {"phar_prac_cert_no", "000000"},
           {"rxno", ""},
           {"rx_circ_flag", "0"},
           {"setl_id", ""}},
          {{"fixmedins_hilist_id", "1002"}, {"fixmedins_bchno", "XS20240606001-1002-17"}}},
         "select concat(gid,'-',batchid) from td_sale_voice where id=5 and scflag=99 "
         "order by gid,batchid"},
        {"sale return inside a sale",
         UploadSalesReturn,
         1,
         "3506",
         {{{"fixmedins_hilist_id", "1001"}, {"batchid", "12"}, {"sel_retn_cnt", "1.0000"}}},
         "select concat(gid,'-',batchid) from td_sale_voice where id=1 and amount<0 "
         "and scflag=99"},
        {"sale return of an earlier sale",
         UploadSalesReturn,
         3,
         "3506",
         {{{"fixmedins_hilist_id", "1002"},
           {"fixmedins_bchno", "XS20240601001-1002-21"},
           {"setl_id", "S3301002024060200007"},
           {"finl_trns_pric", "18.0000"}}},
         "select concat(gid,'-',batchid) from td_sale_voice where id=3 and scflag=99"},
        {"stock-take gain and loss",
         UploadInventoryChange,
         1,
         "3502",
         {{{"fixmedins_hilist_id", "1001"},
           {"inv_chg_type", "103"},
           {"cnt", "2.0000"},
           {"fixmedins_bchno", "1-1001-11"},
           {"trdn_flag", "0"},
           {"pric", "8.2000"},
           {"inv_chg_opter_name", "张三"}},
          {{"fixmedins_hilist_id", "1002"}, {"inv_chg_type", "104"}, {"cnt", "1.0000"}}},
         "select concat(gid,'-',batchid) from td_pd_detail where id=1 and memo='医保上传' "
         "order by gid"},
        {"stock-take of unfit goods",
         UploadInventoryChange,
         2,
         "3502",
         {{{"fixmedins_hilist_id", "1001"}, {"inv_chg_type", "104"}}},
         "select concat(gid,'-',batchid) from td_pd_detail where id=2 and memo='医保上传'"},
        {"purchase",
         UploadPurchase,
         1,
         "3503",
         {{{"fixmedins_hilist_id", "1001"},
           {"aprvno", "国药准字H13023964"},
           {"prod_geay_flag", "0"},
           {"fixmedins_bchno", "1001-13"},
           {"dynt_no", "SH240601"},
           {"spler_name", "国药控股杭州有限公司"},
           {"prodentp_name", "华北制药股份有限公司"},
           {"purc_retn_cnt", "50.0000"},
           {"purc_retn_stoin_time", "2024-06-01 14:00:00"}},
          {{"fixmedins_hilist_id", "1003"}, {"aprvno", "无"}, {"prod_geay_flag", "1"}}},
         "select concat(gid,'-',batchid) from td_in_voice where id=1 and memo='医保上传' "
         "order by gid"},
        {"purchase return",
         UploadPurchaseReturn,
         1,
         "3504",
         {{{"fixmedins_hilist_id", "1002"},
           {"purc_invo_no", "无"},
           {"purc_invo_codg", ""},
           {"purc_retn_opter_name", "张三"}}},
         "select concat(gid,'-',batchid) from td_inback_detail where id=1 and note='医保上传'"},
        {"sale return as a gain",
         UploadSalesAsStockChange,
         4,
         "3502",
         {{{"fixmedins_hilist_id", "1003"},
           {"inv_chg_type", "103"},
           {"cnt", "3.0000"},
           {"fixmedins_bchno", "4-1003-31"},
           {"memo", "初始化之前的销售顾客要求退货"},
           {"inv_chg_opter_name", "<absent>"}}},
         "select concat(gid,'-',batchid) from td_sale_voice where id=4 and scflag=99"},
        {"purchase return as a loss",
         UploadReturnAsStockChange,
         2,
         "3502",
         {{{"fixmedins_hilist_id", "1001"},
           {"inv_chg_type", "104"},
           {"cnt", "5.0000"},
           {"memo", "初始化之前的采购进货退回给供应商"}}},
         "select concat(gid,'-',batchid) from td_inback_detail where id=2 and note='医保上传'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lines already taken for this infno by earlier cases are skipped by slicing from this
        // count.
        const size_t before = sim.goodsLines(c.infno).size();
        // An empty UploadProgress is passed; the cases only look at the outcome, the requests and
        // the marks.
        EXPECT_TRUE(c.upload(c.document, 1, {}).ok());
        const auto lines = taken(c.infno, before);
        ASSERT_EQ(lines.size(), c.lines.size());
        QStringList sent;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Only the members listed in the case are checked; the first test covers the full
            // object of a sale line.
            for (const auto &[name, value] : c.lines[i])
                EXPECT_EQ(member(lines[i], name.c_str()), value) << name;
            sent << QString::fromStdString(member(lines[i], "fixmedins_hilist_id"));
        }
        QStringList marked;
        // section('-', 0, 0) keeps the gid before the first '-', e.g. "1002-23" gives "1002".
        for (const QString &key : column(c.marked))
            marked << key.section('-', 0, 0);
        // Equal lists mean every sent line was marked, nothing unsent was marked, and both
        // happened in the same order.
        EXPECT_EQ(marked, sent);
    }
    // No case may raise a dialog: a refusal or failure in any uploader would show up here.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// Sale and return lines of one document share batch keys, yet each uploader must touch only the
// lines of its own sign.
TEST_F(GoodsUploadTest, AMixedSaleKeepsItsSignsApart)
{
    ASSERT_TRUE(UploadSales(1, 1).ok());
    // The return of batch 11 carries the same batch key as the sale of batch 11.
    EXPECT_EQ(database->scalar("select scflag from td_sale_voice where id=1 and batchid=12"), "0");
    ASSERT_TRUE(UploadSalesReturn(1, 1).ok());
    EXPECT_EQ(database->scalar("select scflag from td_sale_voice where id=1 and batchid=12"), "99");
    // The return upload added no 3505 request; the sale lines were sent only once.
    EXPECT_EQ(taken("3505").size(), 3u);
    EXPECT_EQ(taken("3506").size(), 1u);
    // The uninsured line is neither sent nor marked.
    EXPECT_EQ(database->scalar("select scflag from td_sale_voice where id=1 and gid=1004"), "0");
}

// The simulator refuses the second 3505 line; the answer 1 closes the refusal dialog.
TEST_F(GoodsUploadTest, ARefusedLineStopsTheDocumentAndARerunResumesThere)
{
    sim.setRefuseMessage("商品库存不足，不能销售");
    sim.failLine("3505", 2, Failure::Refuse);
    dialogs->answer(1);
    const UploadOutcome out = UploadSales(1, 1);
    EXPECT_EQ(out.status, UploadOutcome::Refused);
    // failedLine counts from 1: the first line was accepted, and the upload stopped at the second.
    EXPECT_EQ(out.failedLine, 2);
    EXPECT_EQ(dialogs->messages(), QStringList{"商品库存不足，不能销售"});
    // Only two requests left, so the third line was not tried after the refusal.
    EXPECT_EQ(sim.requests("3505").size(), 2u);
    EXPECT_EQ(column("select gid from td_sale_voice where id=1 and scflag=99"),
              QStringList{"1001"});

    dialogs->clear();
    // The rerun starts from the first unmarked line: 1001 is already marked and is not sent again.
    ASSERT_TRUE(UploadSales(1, 1).ok());
    const auto rerun = sim.requests("3505");
    // Two requests from the first run plus two from the rerun; entries 2 and 3 are the rerun's
    // 1002 and 1003.
    ASSERT_EQ(rerun.size(), 4u);
    EXPECT_EQ(rerun[2].input()["selinfo"]["fixmedins_hilist_id"], "1002");
    EXPECT_EQ(rerun[3].input()["selinfo"]["fixmedins_hilist_id"], "1003");
    EXPECT_EQ(column("select gid from td_sale_voice where id=1 and amount>0 and scflag=99 "
                     "order by gid"),
              (QStringList{"1001", "1002", "1003"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// A log pause of 150 ms is longer than the gaps between lines would otherwise be, so the time
// checks below fail if a line leaves before the pause.
TEST_F(GoodsUploadTest, EachLineLeavesAfterTheMarkBeforeItAndAfterThePause)
{
    // The engine serves the pause after each log row itself, writing the line's mark inside
    // it: the next line still reaches the platform only after both.
    const auto pause = std::chrono::milliseconds(150);
    setSqliteLogPause(pause);
    QStringList markedOnArrival;
    // The handler runs when a request arrives and reads how many marks are already committed at
    // that moment.
    sim.setHandler("3505", [&](const sim::Request &) {
        markedOnArrival << database->scalar(
            "select count(*) from td_sale_voice where id=1 and scflag=99");
        return ordered_json::object();
    });
    const UploadOutcome out = UploadSales(1, 1);
    // Set back right after the upload so that nothing else in the test waits 150 ms per log row.
    setSqliteLogPause(std::chrono::milliseconds(10));
    EXPECT_TRUE(out.ok());
    // 0, 1, 2 means that line n arrived only after the n-1 lines before it were marked.
    EXPECT_EQ(markedOnArrival, (QStringList{"0", "1", "2"}));
    const auto requests = sim.requests("3505");
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 1; i < requests.size(); ++i)
        EXPECT_GE(requests[i].time - requests[i - 1].time, pause) << "line " << i + 1;
    EXPECT_EQ(database->scalar("select count(*) from td_sale_voice where id=1 and scflag=99"), "3");
}

// Six ways the platform can fail to confirm a line; in none of them may the line be marked or sent
// again on its own.
TEST_F(GoodsUploadTest, NoFailureOfThePlatformMarksALine)
{
    const Failure failures[]
        = {Failure::NotJsonHtml, Failure::NotJsonEmpty, Failure::NotJsonTruncated,
           Failure::Http500,     Failure::Delay,        Failure::Reset};
    for (const Failure failure : failures) {
        SCOPED_TRACE(int(failure));
        dialogs->clear();
        // acceptMessages lets the failure message be shown without an answer queued for it.
        dialogs->acceptMessages();
        // The line waits for the operator after each failure; here it is settled as not booked.
        forgetOpenRecords();
        // Requests add up across the loop, so each round compares against the count it started
        // from.
        const size_t sentBefore = sim.requests("3505").size();
        sim.failLine("3505", 1, failure);
        const UploadOutcome out = UploadSales(1, 1);
        EXPECT_EQ(out.status, UploadOutcome::Failed);
        // Exactly one more request: the failed line is not retried by the uploader.
        EXPECT_EQ(sim.requests("3505").size(), sentBefore + 1); // never resent by itself
        EXPECT_EQ(database->scalar("select count(*) from td_sale_voice where scflag=99"), "0");
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages()[0].contains("未得到平台确认"));
        // The message shown to the operator carries the outcome's text, so both report the same
        // reason.
        EXPECT_TRUE(dialogs->messages()[0].contains(out.text));
        EXPECT_TRUE(dayLog().contains("3505 第1条明细未得到平台确认"));
    }
    // The platform is fine again: everything goes.
    forgetOpenRecords();
    dialogs->clear();
    EXPECT_TRUE(UploadSales(1, 1).ok());
    // After the failures all three lines go in one run, since no line was marked by a failure.
    EXPECT_EQ(database->scalar("select count(*) from td_sale_voice where scflag=99"), "3");
}

// Each gate must stop the upload before any request or stored exchange; what differs is the single
// day-log line it writes.
TEST_F(GoodsUploadTest, GatesSendNothing)
{
    // One hour from now, so the opening lies in the future when the gate checks it.
    const QString soon = QDateTime::currentDateTime().addSecs(3600).toString("yyyy-MM-dd HH:mm:ss");
    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        // nullptr means the day log must stay empty, as with a document dated before the opening.
        const char *logLine; // the day log's only line, or none
    } cases[] = {
        {"no stock-upload table", [&] { database->run("drop table yb_jxcgl"); },
         "开通进销存时间错误"},
        {"not opened", [&] { openUnit(OpenedAt, 0); }, "开通进销存时间错误"},
        {"opening later than now", [&] { openUnit(soon); }, "开通进销存时间错误"},
        {"document a second before the opening", [&] { openUnit("2024-06-01 09:30:01"); }, nullptr},
        {"platform unreachable",
         [&] {
             // Reopened at the normal time so only the unreachable address stops this case.
             openUnit(OpenedAt);
             // Setting the code and URL directly makes the upload use them instead of the loaded
             // configuration.
             ctx().InstitutionCode = InstitutionCode;
             // Port 9 on the loopback address is expected to refuse the connection, so the gate
             // that checks the platform fails.
             ctx().PlatformUrl = "http://127.0.0.1:9/platform";
         },
         "连接网络http://127.0.0.1:9/platform错误"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Today's log is removed first so the size check below sees only this case's lines.
        QFile::remove(platformLogPath(QDate::currentDate()));
        // Each setUp changes the database or context for good; later cases start from what earlier
        // ones left.
        c.setUp();
        EXPECT_EQ(UploadSales(1, 1).status, UploadOutcome::NotStarted);
        EXPECT_TRUE(sim.requests().empty());
        // The platform check happens before any exchange is stored, so the local log stays at zero
        // rows.
        EXPECT_EQ(exchangesLogged(), 0);
        // The day log separates lines with "\r\n"; SkipEmptyParts drops the empty piece after the
        // last one.
        const QStringList log = dayLog().split("\r\n", Qt::SkipEmptyParts);
        if (c.logLine) {
            ASSERT_EQ(log.size(), 1);
            EXPECT_TRUE(log[0].endsWith(QString("==> ") + c.logLine)) << log[0].toStdString();
        } else {
            EXPECT_TRUE(log.isEmpty());
        }
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // Opened at the document's very second: sent.
    ctx().InstitutionCode.clear(); // the configuration is loaded again
    ctx().PlatformUrl.clear();
    openUnit("2024-06-01 09:30:00");
    // The sale dated 09:30:00 goes when the opening is that same second: the gate lets through
    // documents dated at or after the opening.
    EXPECT_TRUE(UploadSales(1, 1).ok());
    EXPECT_EQ(sim.requests("3505").size(), 3u);
}

TEST_F(GoodsUploadTest, AMarkThatCannotBeWrittenStopsTheDocument)
{
    // The trigger makes every update of td_sale_voice fail, so the first line is accepted by the
    // platform but its mark cannot be written.
    ASSERT_TRUE(database->run("create trigger lock_marks before update on td_sale_voice "
                              "for each row signal sqlstate '45000' "
                              "set message_text='上传标志被锁定'"));
    dialogs->acceptMessages();
    const UploadOutcome out = UploadSales(1, 1);
    // MarkFailed stops the document after one request; the later lines are not sent, since their
    // predecessor's mark is unknown.
    EXPECT_EQ(out.status, UploadOutcome::MarkFailed);
    EXPECT_EQ(sim.requests("3505").size(), 1u);
    const QList<test::RecordedDialog> shown = dialogs->dialogs();
    ASSERT_EQ(shown.size(), 2);
    // The first dialog is the database error raised by the trigger; the second tells the operator
    // that the platform holds a line whose mark was not written.
    EXPECT_EQ(shown[0].caption, "错误"); // the database's error
    EXPECT_TRUE(shown[1].text.contains("平台已接收第1条明细，但上传标志未能写入"));
    EXPECT_TRUE(dayLog().contains("上传标志未能写入"));
}

TEST_F(GoodsUploadTest, ASignInOnTheWayKeepsTheDocumentsMarks)
{
    // Removing the stored sign-in and the context's number forces the upload to ask for a sign-in.
    database->run("delete from yb_qdjl_new");
    ctx().SignInNo.clear();
    dialogs->answer(IDYES); // "无签到记录，是否签到？"
    // The sign-in request takes its IP and MAC from this file, which must exist for the sign-in to
    // be sent.
    home->write("httpservice.ini", "[system]\nIP=127.0.0.1\nMAC=00-00-00-00-00-00\n");
    ASSERT_TRUE(UploadSales(1, 1).ok());
    EXPECT_EQ(sim.requests("9001").size(), 1u);
    EXPECT_EQ(sim.requests("3505").size(), 3u);
    // All three lines are marked despite the sign-in's own database writes in the middle of the
    // upload.
    EXPECT_EQ(database->scalar("select count(*) from td_sale_voice where id=1 and scflag=99"), "3");
}

TEST_F(GoodsUploadTest, AnUploadCannotBeStartedWhileAnotherRuns)
{
    // The session held for the whole test makes any other upload find one already running.
    UploadSession running;
    dialogs->answer(1);
    std::optional<UploadOutcome> second;
    // The second upload is started from the event loop, the way a click would start it while the
    // first runs.
    QTimer::singleShot(0, [&] { second = UploadSales(1, 1); });
    // ServeEventsDuringUpload serves the queued timer; five rounds are allowed before the test
    // gives up.
    for (int i = 0; i < 5 && !second; ++i)
        ServeEventsDuringUpload();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, UploadOutcome::Busy);
    EXPECT_TRUE(sim.requests().empty());
    // The Busy message is closed by the answer 1 queued above.
    EXPECT_EQ(dialogs->messages(), QStringList{"正在上传数据，请等待本次上传完成"});
}

namespace {

// "num type:count" of the pending list of the fixture's days.
QStringList pendingList()
{
    // Lists the pending documents of user 1 from 2024-06-01 to 2024-06-05; a nonzero return fails
    // the test but the rows are still read.
    db::Query q(ctx().MainConnection);
    EXPECT_EQ(
        GoodsDocumentStore::openDocumentList(q, 1, QDate(2024, 6, 1), QDate(2024, 6, 5), false), 0);
    QStringList rows;
    for (q.first(); !q.eof(); q.next())
        rows << q.field("num").asString() + " " + q.field("lx").asString() + ":"
                    + q.field("ts").asString();
    // Sorted so that the result does not depend on the order the list query returns rows in.
    rows.sort();
    return rows;
}

} // namespace

// The settlement of a sale, the doctor by name and the prescription of a settlement are joined
// on columns that are not unique: however they repeat a line, it is sent once, and the list
// counts what is sent.
TEST_F(GoodsUploadTest, JoinsThatRepeatALineSendItOnce)
{
    // A second person with the doctor's name, a second settlement for the same sale number, and a
    // second prescription for the settlement after dropping the primary key: each join would
    // repeat the sale's lines.
    ASSERT_TRUE(database->run(
        "insert into tr_person (pid,work_no,pname,uid,orgid,school,state) values "
        "(4,'004','李医生',1,1,'110330100000999',1);"
        "insert into yb_mzjs_gjpt (JSLSH,num,uid,grbh,certno) values "
        "('S3301002024060100002','XS20240601001',1,'33010000000000000001',"
        "'330102198001011234');"
        "alter table yb_wpcfjl drop primary key;"
        "insert into yb_wpcfjl (jslsh,WPCFH) values ('S3301002024060100001','RX202406010002')"));
    // The list still counts 3 lines for the sale, not a multiple of 3.
    EXPECT_TRUE(pendingList().contains("XS20240601001 1:3"));
    ASSERT_TRUE(UploadSales(1, 1).ok());
    QStringList sent;
    for (const ordered_json &line : taken("3505"))
        sent << QString::fromStdString(member(line, "fixmedins_bchno"));
    // Each batch key appears exactly once, in the order the lines are sent.
    EXPECT_EQ(sent, (QStringList{"XS20240601001-1001-11", "XS20240601001-1002-21",
                                 "XS20240601001-1003-31"}));
    // Once all three are marked the sale leaves the pending list.
    EXPECT_FALSE(pendingList().join(',').contains("XS20240601001 1:"));
}

// Two lines of one sale whose batch keys coincide (one names the other's batch as its old
// batch) are two sales of the platform: each goes with its own quantity and is marked, held
// or left pending by its own row, and the list counts both.
TEST_F(GoodsUploadTest, TwoSaleLinesWithOneBatchKeyAreEachSentAndMarkedByTheirRow)
{
    // Batch 13 names batch 11 as its old batch, so both lines get the key XS20240604001-1001-11
    // with quantities 2 and 3.
    ASSERT_TRUE(database->run(
        "insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) values "
        "(6,'XS20240604001',1,'2024-06-04 10:00:00',1,'李医生',0);"
        "insert into td_sale_voice "
        "(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,price,amount,scflag) "
        "values (6,1001,11,0,'230501',null,null,1,12.5,2,0),"
        "(6,1001,13,11,'240501',null,null,1,12.5,3,0)"));
    // Reads the marked batches of sale 6 to show which row each mark landed on.
    const auto marked = [&] {
        return column("select batchid from td_sale_voice where id=6 and scflag=99 "
                      "order by batchid");
    };
    // Pairs each sent key with its quantity, which is the only thing that tells the two lines
    // apart.
    const auto quantities = [&](size_t from) {
        QStringList out;
        for (const ordered_json &line : taken("3505", from))
            out << QString::fromStdString(member(line, "fixmedins_bchno") + " "
                                          + member(line, "sel_retn_cnt"));
        return out;
    };
    const QString key = "XS20240604001-1001-11";
    // Both lines are pending before anything is sent, despite their shared key.
    EXPECT_TRUE(pendingList().contains("XS20240604001 1:2"));

    // The second line gets no answer: the first is marked, the second waits for the operator
    // and no run sends it again.
    sim.failLine("3505", 2, Failure::Close);
    dialogs->acceptMessages();
    UploadOutcome out = UploadSales(6, 1);
    EXPECT_EQ(out.status, UploadOutcome::Failed);
    // waiting tells the caller that a line went out unanswered and is now held for the operator.
    EXPECT_TRUE(out.waiting);
    EXPECT_EQ(quantities(0), QStringList({key + " 2.0000", key + " 3.0000"}));
    EXPECT_EQ(marked(), QStringList{"11"});
    // The held line is still counted as pending; only batch 11 was marked.
    EXPECT_TRUE(pendingList().contains("XS20240604001 1:1"));
    out = UploadSales(6, 1);
    // A second run sends nothing: the held line blocks the document until it is settled.
    EXPECT_EQ(out.status, UploadOutcome::Waiting);
    EXPECT_EQ(sim.requests("3505").size(), 2u);

    // Settled as not booked, it goes once more, by itself.
    forgetOpenRecords();
    const size_t before = taken("3505").size();
    EXPECT_TRUE(UploadSales(6, 1).ok());
    // Only batch 13 goes, with its own 3.0000; batch 11 is not sent twice.
    EXPECT_EQ(quantities(before), QStringList{key + " 3.0000"});
    EXPECT_EQ(marked(), QStringList({"11", "13"}));
    EXPECT_FALSE(pendingList().join(',').contains("XS20240604001"));
}

// A return inside a sale document has no td_return_sale row: its key comes from the document
// when the document sold that goods and batch; otherwise the line is refused, never sent with
// an empty key.
TEST_F(GoodsUploadTest, AReturnNeverGoesWithAnEmptyKey)
{
    // The return line of sale 1 takes its key from the sale line of the same goods and batch in
    // that document.
    ASSERT_TRUE(UploadSalesReturn(1, 1).ok());
    ASSERT_EQ(taken("3506").size(), 1u);
    EXPECT_EQ(member(taken("3506")[0], "fixmedins_bchno"), "XS20240601001-1001-11");

    // A return of a batch the document never sold.
    ASSERT_TRUE(database->run(
        "insert into td_sale_voice (id,gid,batchid,batchid_old,batch_no,prod_date,end_date,"
        "unit_mult,price,amount,scflag) values "
        "(1,1003,39,0,'231101',NULL,'2026-12-31',10,0.8000,-5,0)"));
    dialogs->acceptMessages();
    // The line is refused before sending: no request leaves and the document stops.
    EXPECT_FALSE(UploadSalesReturn(1, 1).ok());
    EXPECT_EQ(taken("3506").size(), 1u);
    EXPECT_EQ(
        dialogs->messages(),
        QStringList{"商品1003的明细找不到原销售单据，无法生成批次号，未上传；本单据已停止上传。"});
    // The refused line keeps its mark 0, so it remains pending.
    EXPECT_EQ(database->scalar("select scflag from td_sale_voice where id=1 and batchid=39"), "0");
}

// A purchase, a purchase return or a stock-take whose header is in state 2 is not read by its
// uploader: the pending list leaves it out as well.
TEST_F(GoodsUploadTest, ThePendingListHoldsWhatTheUploadersSend)
{
    // For each kind of document, state 2 must hide it from both the pending list and its uploader.
    struct Case
    {
        const char *header, *listed;
        std::function<UploadOutcome()> upload;
        const char *infno;
    } cases[] = {
        {"td_in_head", "CG20240601001 3:2", [] { return UploadPurchase(1, 1); }, "3503"},
        {"td_inback_head", "TH20240604001 4:1", [] { return UploadPurchaseReturn(1, 1); }, "3504"},
        {"td_pd_header", "PD20240603001 5:2", [] { return UploadInventoryChange(1, 1); }, "3502"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header);
        EXPECT_TRUE(pendingList().contains(c.listed));
        // Putting the header in state 2 must remove the document from the list and stop its
        // uploader.
        ASSERT_TRUE(database->run(QString("update %1 set state=2 where id=1").arg(c.header)));
        EXPECT_FALSE(pendingList().contains(c.listed));
        c.upload();
        // The uploader's outcome is not checked; what matters is that it sent nothing.
        EXPECT_TRUE(taken(c.infno).empty());
        // The header is set back to state 1; this test's other cases use different tables.
        ASSERT_TRUE(database->run(QString("update %1 set state=1 where id=1").arg(c.header)));
    }
}

namespace {

// A document as openDocument gives it: the header's columns and row, then each line as the
// object it becomes (its values and column types), one per text.
QStringList documentRead(GoodsDocument kind, int id, db::Dialect dialect)
{
    // Both queries are filled by one call; the same text layout for every dialect makes two reads
    // comparable as string lists.
    db::Query header(ctx().MainConnection), lines(ctx().MainConnection);
    // A nonzero return is turned into a single "<failed>" entry, which no successful read can
    // equal.
    if (GoodsDocumentStore::openDocument(header, lines, kind, id, dialect) != 0)
        return {"<failed>"};
    // The first entry is the header's column names, so the dialects must also agree on names and
    // their order.
    QStringList out{header.fieldNames().join(',')};
    for (header.first(); !header.eof(); header.next()) {
        QStringList values;
        for (int c = 0; c < header.fieldCount(); ++c)
            values << header.field(c).asString();
        // The header date is appended to each header row, so the dialects must agree on how it is
        // read.
        out << values.join(',')
                   + GoodsDocumentStore::headerDate(header, kind).toString(" yyyy-MM-dd HH:mm:ss");
    }
    for (lines.first(); !lines.eof(); lines.next())
        out << QString::fromStdString(RowToUploadObject(lines).dump());
    return out;
}

// Reads the session's select counter from MySQL's SHOW SESSION STATUS, where field 1 is the value;
// it returns -1 if the query fails.
int selectsSoFar()
{
    db::Query q(ctx().MainConnection);
    q.setSql("show session status like 'Com_select'");
    return q.open() ? q.field(1).asInteger() : -1;
}

} // namespace

// On MySQL the header and the pending lines come in one statement: a missing document (or one
// in a state that is not sent) gives no header, one with nothing pending a header and no line,
// and every value reads as the two statements of the other databases read it.
TEST_F(GoodsUploadTest, OneStatementReadsAsTheHeaderAndTheLinesDo)
{
    // The new stock-take's fourth value is 2, which the case "not sent in its state" relies on;
    // marking sale 3 leaves its return with nothing pending.
    ASSERT_TRUE(database->run(
        "insert into td_pd_header values (2,'PD20240606001',1,2,'2024-06-06 18:00:00',"
        "'月末盘点','张三','张三','抽盘',0);"
        "insert into td_pd_detail values (2,1001,11,10,12,8.2,null);"
        "update td_sale_voice set scflag=99 where id=3"));
    struct Case
    {
        const char *name;
        GoodsDocument kind;
        int id;
        // Expected counts: header rows are 0 or 1, lines are the pending lines the read should
        // return.
        int headerRows, lines;
    } cases[] = {
        {"sale with lines, nulls and decimals", GoodsDocument::Sale, 1, 1, 3},
        {"sale holding only a return", GoodsDocument::Sale, 3, 1, 0},
        {"missing sale", GoodsDocument::Sale, 99, 0, 0},
        {"return inside a sale", GoodsDocument::SaleReturn, 1, 1, 1},
        {"return already marked", GoodsDocument::SaleReturn, 3, 1, 0},
        {"stock-take", GoodsDocument::StockTake, 1, 1, 2},
        {"stock-take not sent in its state", GoodsDocument::StockTake, 2, 0, 0},
        {"purchase", GoodsDocument::Purchase, 1, 1, 2},
        {"purchase return", GoodsDocument::PurchaseReturn, 1, 1, 1},
        {"sale return as a gain", GoodsDocument::SaleReturnAsGain, 1, 1, 1},
        {"purchase return as a loss", GoodsDocument::PurchaseReturnAsLoss, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int before = selectsSoFar();
        // Measures what reading the counter itself adds, e.g. before 10 and overhead 1; then start
        // reads 12 and a one-statement read ends at 14, giving 14 - 12 - 1 = 1.
        const int overhead = selectsSoFar() - before;
        const int start = selectsSoFar();
        // The MySQL read must cost exactly one select beyond the counter's own cost.
        const QStringList one = documentRead(c.kind, c.id, db::Dialect::MySql);
        EXPECT_EQ(selectsSoFar() - start - overhead, 1);
        // The other dialect's two statements must produce the identical list, header and lines
        // included.
        const QStringList two = documentRead(c.kind, c.id, db::Dialect::Other);
        EXPECT_EQ(one, two);
        ASSERT_GE(one.size(), 1);
        // One line of field names, then the header rows, then one entry per line.
        EXPECT_EQ(one.size(), 1 + c.headerRows + c.lines);
    }
}
