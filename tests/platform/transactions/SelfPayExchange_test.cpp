// The self-pay exchange over the stand-in gateway: the download (1000) into YB_ZFXZ and the
// upload of a visit (3410, 3420 in messages of 31 and 30 lines, 3430), the visit marked only
// once the gateway accepted its closing.
#include "transactions/SelfPayExchange.h"

#include "Gbk.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "support/ModuleFixture.h"
#include "support/StandInGateway.h"

using namespace htsys;
using test::StandInGateway;

// selfPayLineValues splits a line at tabs, drops double quotes and backquotes, and pads the result
// to eleven values. Here three values come back, followed by eight empty ones.
TEST(SelfPayTexts, LinesRepliesAndMessages)
{
    EXPECT_EQ(selfPayLineValues(QStringLiteral("\"FP1\"\t`3301`\t张三")),
              (QStringList{"FP1", "3301", "张三", "", "", "", "", "", "", "", ""}));
    // The reply reads as a count, then a file path, each followed by "|".
    const SelfPayFileReply r = parseSelfPayFileReply(QStringLiteral("12|/tmp/zf.txt|"));
    EXPECT_EQ(r.count, 12);
    EXPECT_EQ(r.file, QStringLiteral("/tmp/zf.txt"));
    // A reply that is not in that form gives a count of zero, which the download treats as nothing
    // to read.
    EXPECT_EQ(parseSelfPayFileReply(QStringLiteral("出错了")).count, 0);

    // Each case pairs a number of lines with the lines expected in each message. The first message
    // takes 31 lines and later ones 30, so 62 lines go as 31, 30 and 1.
    const struct
    {
        int lines;
        QList<int> perMessage;
    } cases[] = {{1, {1}}, {31, {31}}, {32, {31, 1}}, {61, {31, 30}}, {62, {31, 30, 1}}};
    for (const auto &c : cases) {
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << QStringLiteral("L%1|").arg(i);
        QList<int> counts;
        QString joined;
        for (const QString &m : selfPayLineMessages(lines)) {
            // Every line is followed by "$" in its message, so counting "$" gives the lines the
            // message holds.
            counts << int(m.count(QLatin1Char('$')));
            joined += m;
        }
        EXPECT_EQ(counts, c.perMessage) << c.lines;
        // Joined in order, the messages must equal every line followed by "$". No line is lost,
        // doubled or moved at a message boundary.
        EXPECT_EQ(joined, lines.join(QLatin1Char('$')) + QLatin1Char('$'));
    }
}

namespace {

class SelfPayTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("selfpay.sql");
        ModuleTest::SetUp();
        connectModule("001");
        ctx().OperatorName = QStringLiteral("张医生");
        gateway = std::make_unique<StandInGateway>(*home);
        work = std::make_unique<db::Query>(main());
    }
    // The query goes first, the provincial libraries are freed before the gateway is dropped, and
    // the request record store is closed before the base teardown.
    void TearDown() override
    {
        work.reset();
        FreeProvincialDlls();
        gateway.reset();
        closeRequestRecordStore();
        ModuleTest::TearDown();
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    // The invoice is spliced into the SQL, so test invoices must not hold a quote. A null mark
    // reads as an empty string.
    QString flagOf(const QString &invoice) const
    {
        return scalar(QStringLiteral("select ifnull(上传标志,'') from YB_ZFXZ where 发票号='%1'")
                          .arg(invoice));
    }
    // The row carries the person P1, kind '11' and the id number that upload() passes. A new row
    // has no upload mark, as the tests that expect an empty flag show.
    void addVisit(const QString &invoice)
    {
        ASSERT_TRUE(database->run(
            QStringLiteral("insert into YB_ZFXZ values('%1','330101199001010011','张三','P1',"
                           "null,null,'11',10,'H1','2025-03-01',null)")
                .arg(invoice)));
    }
    int upload(const QString &invoice)
    {
        // The person, kind and id number must match the row addVisit writes.
        return UploadSelfPayVisit(*work, {invoice, QStringLiteral("P1"), QStringLiteral("11"),
                                          QStringLiteral("330101199001010011")});
    }
    // Answers are queued per transaction in call order. The two 3420 answers cover a visit sent as
    // two messages, as in the 61-line case. A visit of one message leaves the second answer
    // unused.
    void acceptAll()
    {
        gateway->answer("3410", "0");
        gateway->answer("3420", "0");
        gateway->answer("3420", "0");
        gateway->answer("3430", "0");
    }

    std::unique_ptr<StandInGateway> gateway;
    std::unique_ptr<db::Query> work;
};

} // namespace

TEST_F(SelfPayTest, DownloadAddsNewVisitsAndProposesTheDayAfter)
{
    // The fixture's state proposes 2025-02-01 before any download.
    EXPECT_EQ(proposedDownloadDay(*work, SelfPayKind), QDate(2025, 2, 1));
    const QString file = home->file(QStringLiteral("zf.txt"));
    // Two GBK lines are written. FP1 is new, with its invoice in quotes and a backquote inside the
    // name. FP9 is already in YB_ZFXZ with another amount and its mark.
    home->write(QStringLiteral("zf.txt"),
                gbk::encode(QStringLiteral("\"FP1\"\t330101199001010011\t张`三\tP1\t\t\t11\t120"
                                           "\tH1\t2025-03-01\r\n"
                                           "FP9\t330101199001010011\t赵六\tP9\t\t\t11\t99\tH1"
                                           "\t2025-03-01\t\r\n")));
    // The reply points the download at the file just written, in the form parseSelfPayFileReply
    // reads.
    gateway->answer("1000", QStringLiteral("2|%1|").arg(file));
    // The file holds two lines but the result is 1: only FP1 is added, while FP9 is left as it
    // was.
    EXPECT_EQ(DownloadSelfPay(*work, QDate(2025, 2, 1)), 1);
    EXPECT_EQ(gateway->calls("1000").value(0).dataText(), QStringLiteral("15|2025-02-01|"));
    EXPECT_EQ(gateway->calls("1000").value(0).controlText(),
              QStringLiteral("||1000||001|张医生|000000|"));
    // The name is stored as 张三, without the backquote. The admission time and upload mark stay
    // null, and the amount takes two decimals.
    EXPECT_EQ(scalar("select concat(姓名,'|',个人编号,'|',医疗费总额,'|',isnull(入院时间),'|',"
                     "isnull(上传标志)) from YB_ZFXZ where 发票号='FP1'"),
              QStringLiteral("张三|P1|120.00|1|1"));
    // A visit already present keeps its row and its mark.
    EXPECT_EQ(scalar("select concat(医疗费总额,'|',上传标志) from YB_ZFXZ where 发票号='FP9'"),
              QStringLiteral("30.00|1"));
    // A download that merged every line records the day, so the next proposal is today.
    EXPECT_EQ(proposedDownloadDay(*work, SelfPayKind), QDate::currentDate());
}

TEST_F(SelfPayTest, DownloadOfNothingStoresNothing)
{
    dialogs->acceptMessages();
    // The gateway fails with code -1, and the download ends before reading any file.
    gateway->answer("1000", QStringLiteral("网关出错"), -1);
    EXPECT_EQ(DownloadSelfPay(*work, QDate(2025, 2, 1)), 0);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("没有下载到数据")});
    // The one row is the fixture's own visit; nothing was added.
    EXPECT_EQ(scalar("select count(*) from YB_ZFXZ"), "1");
    // A failed download records no day, so the same day is proposed again.
    EXPECT_EQ(proposedDownloadDay(*work, SelfPayKind), QDate(2025, 2, 1));
}

TEST_F(SelfPayTest, VisitUploadedInThreeStepsAndMarked)
{
    addVisit("FP1");
    acceptAll();
    ASSERT_EQ(upload("FP1"), 0);
    // The 3410 text has 32 fields joined by "|" with no trailing separator. Fields 0 to 7 hold the
    // visit serial, kind, two times, a count and two diagnoses. Fields 8 to 21 are blank, and the
    // last ten end with the invoice and person.
    const QStringList visit = gateway->calls("3410").value(0).dataText().split('|');
    ASSERT_EQ(visit.size(), 32);
    EXPECT_EQ(visit.mid(0, 8), (QStringList{"MZ1", "11", "20250301091530", "20250301091530", "1",
                                            "J01", "感冒", "K02"}));
    EXPECT_EQ(visit.mid(8, 14).join(""), QString());
    EXPECT_EQ(visit.mid(22), (QStringList{"K21", "", "YS31", "王医生", "张医生",
                                          "330101199001010011", "", "", "FP1", "P1"}));

    const QStringList lines = gateway->calls("3420").value(0).dataText().split('$');
    ASSERT_EQ(lines.size(), 3); // two lines, each followed by "$"
    const QStringList herbal = lines.at(0).split('|');
    ASSERT_EQ(herbal.size(), 38); // 37 fields, each followed by "|"
    // Field 3 is the visit serial joined to "1".
    EXPECT_EQ(herbal.at(3), QStringLiteral("MZ1-1"));
    EXPECT_EQ(herbal.at(5), QStringLiteral("20250301092005"));
    EXPECT_EQ(herbal.at(7), QStringLiteral("黄芪")); // ";" removed
    EXPECT_EQ(herbal.at(15), QStringLiteral("1"));   // herbal flag
    EXPECT_EQ(herbal.at(26), QStringLiteral("7"));   // doses
    // With 7 doses and a quantity of 10 per dose, field 10 carries 10 × 7 = 70.
    EXPECT_EQ(herbal.at(10), QStringLiteral("70"));  // quantity times doses
    EXPECT_EQ(herbal.mid(27, 10),
              (QStringList{"K21", "中医科", "YS31", "王医生", "张医生", "", "", "0", "FP1", "P1"}));
    const QStringList tablet = lines.at(1).split('|');
    // The tablet line has herbal flag 0 and a dose count of 1.
    EXPECT_EQ(tablet.at(15), QStringLiteral("0"));
    EXPECT_EQ(tablet.at(26), QStringLiteral("1"));

    // The closing names the invoice, the person and the visit serial, in that order.
    EXPECT_EQ(gateway->calls("3430").value(0).dataText(), QStringLiteral("FP1|P1|MZ1"));
    EXPECT_EQ(flagOf("FP1"), QStringLiteral("1"));
    // Once the closing was accepted, no request record is left waiting in state 0.
    EXPECT_EQ(scalar("select count(*) from yb_inflight_request where state=0"), "0");
}

TEST_F(SelfPayTest, SixtyOneLinesGoAsThirtyOneAndThirty)
{
    // The 61 lines of visit MZ61 are built as one script, each with serial i, price 1, quantity 1
    // and one dose.
    QString script;
    for (int i = 1; i <= 61; ++i)
        script += QStringLiteral("insert into out_recipedetail(jiuzhenid,chufanglh,SerialNo,"
                                 "yaopinid,hesuanbm,yaoming,DanJia,Shuliang,TieShu,jine) values("
                                 "'MZ61',1,%1,'G%1','11','药%1',1,1,1,1);")
                      .arg(i);
    ASSERT_TRUE(database->run(script));
    addVisit("FP61");
    acceptAll();
    ASSERT_EQ(upload("FP61"), 0);
    QList<int> counts;
    for (const auto &call : gateway->calls("3420"))
        counts << int(call.dataText().count(QLatin1Char('$')));
    EXPECT_EQ(counts, (QList<int>{31, 30}));
    // The second message begins at serial 32, so numbering goes on across messages and does not
    // restart.
    EXPECT_TRUE(gateway->calls("3420").value(1).dataText().startsWith("MZ61|1|01|MZ61-1|32|"));
}

TEST_F(SelfPayTest, RefusedLinesStopTheClosing)
{
    dialogs->acceptMessages();
    addVisit("FP1");
    // Only 3410 is accepted. The refused 3420 must stop the upload before any 3430 is sent.
    gateway->answer("3410", "0");
    gateway->answer("3420", QStringLiteral("明细有误"), -1);
    EXPECT_EQ(upload("FP1"), -1);
    // The shown text is the fixed prefix followed by the gateway's own message.
    EXPECT_EQ(dialogs->messages().value(0), QStringLiteral("上传处方明细不成功！明细有误"));
    EXPECT_TRUE(gateway->calls("3430").isEmpty());
    EXPECT_EQ(flagOf("FP1"), QString());

    // The gateway holds the visit already: taken as accepted, and the upload goes on.
    dialogs->clear();
    dialogs->acceptMessages();
    // This reply, code -1 with the gateway's "already exists" text, counts as an accepted 3410, so
    // 3420 and 3430 follow and the visit is marked.
    gateway->answer("3410", QStringLiteral("业务表中已经存在相同业务记录"), -1);
    gateway->answer("3420", "0");
    gateway->answer("3430", "0");
    EXPECT_EQ(upload("FP1"), 0);
    EXPECT_EQ(flagOf("FP1"), QStringLiteral("1"));
}

TEST_F(SelfPayTest, ClosingOfUnknownOutcomeLeavesTheVisitUnmarkedAndWaiting)
{
    dialogs->acceptMessages();
    addVisit("FP1");
    gateway->answer("3410", "0");
    gateway->answer("3420", "0");
    gateway->answerBytes("3430", "断开", 0, 2 /* raise */);
    EXPECT_EQ(upload("FP1"), -1);
    EXPECT_EQ(flagOf("FP1"), QString());
    // The unknown closing stays as one request record in state 0.
    EXPECT_EQ(scalar("select count(*) from yb_inflight_request where state=0"), "1");
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages().at(0).contains(QStringLiteral("待确认"))); // said, not silent
    // The next run does not send the closing again while its outcome is unknown.
    acceptAll();
    EXPECT_EQ(upload("FP1"), -1);
    EXPECT_EQ(gateway->calls("3430").size(), 1);
    EXPECT_EQ(dialogs->messages().size(), 2);
    EXPECT_EQ(flagOf("FP1"), QString());
}

// The gateway accepted the closing but the mark was not written: said (why, and which settling
// closes the record), with the visit left unmarked and waiting for the operator's confirmation,
// and not sent again.
TEST_F(SelfPayTest, AnAcceptedClosingWhoseMarkFailedIsSaid)
{
    // Each case spoils the visit's mark in another way before the upload. It also chooses whether
    // the box points the operator at a database error.
    const struct
    {
        const char *name;
        const char *before; // run before the upload
        const char *said;   // how the box starts
        bool databaseError; // whether the box sends the operator to a database error
    } cases[] = {
        {"a mark the database refuses",
         "CREATE TRIGGER no_mark BEFORE UPDATE ON YB_ZFXZ FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'mark refused'",
         "省医保网关已接收该就诊的结束，但本地上传标志未能保存。", true},
        {"a visit whose rows are gone", "delete from YB_ZFXZ where 发票号='FP1'",
         "省医保网关已接收该就诊的结束，但本地已没有该就诊（已被删除），上传标志无处写入。", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts from a fresh FP1 row and no trigger, whatever the previous pass left.
        ASSERT_TRUE(database->run("drop trigger if exists no_mark;"
                                  "delete from YB_ZFXZ where 发票号='FP1'"));
        addVisit("FP1");
        ASSERT_TRUE(database->run(c.before));
        dialogs->clear();
        dialogs->acceptMessages();
        acceptAll();
        // The closings already sent are counted so that exactly one more can be expected per pass.
        const auto closings = gateway->calls("3430").size();
        EXPECT_EQ(upload("FP1"), -1);
        EXPECT_EQ(gateway->calls("3430").size(), closings + 1);
        EXPECT_EQ(flagOf("FP1"), QString());
        EXPECT_EQ(scalar("select count(*) from yb_inflight_request where state=0"), "1");
        ASSERT_FALSE(dialogs->messages().isEmpty());
        const QString shown = dialogs->messages().last();
        EXPECT_TRUE(shown.startsWith(QString::fromUtf8(c.said))) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("在“待确认的请求”中确认为平台已办理")));
        EXPECT_EQ(shown.contains(QStringLiteral("排除数据库的错误")), c.databaseError);

        dialogs->clear();
        dialogs->acceptMessages();
        acceptAll();
        // The second upload finds the waiting record and sends no closing: the count stays at
        // closings + 1.
        EXPECT_EQ(upload("FP1"), -1);
        EXPECT_EQ(gateway->calls("3430").size(), closings + 1);
        // Moving the waiting record to state 5 and clearing open_key lets the next case start with
        // no record open.
        ASSERT_TRUE(database->run("update yb_inflight_request set state=5,open_key=null "
                                  "where state=0"));
    }
}

// NOPE is absent, while FP0, FP2 and FP3 are fixture rows that each fail one check. Every case
// must end with exactly its own message.
TEST_F(SelfPayTest, ChecksBeforeSending)
{
    dialogs->acceptMessages();
    const struct
    {
        const char *invoice, *message;
    } cases[] = {
        {"NOPE", "发票号码不存在！"},
        {"FP0", "发票号码不存在！"},
        {"FP2", "诊断未录入！"},
        {"FP3", "医生编码没维护，请到员工档案先维护 ！"},
    };
    for (const auto &c : cases) {
        dialogs->clear();
        dialogs->acceptMessages();
        EXPECT_EQ(upload(c.invoice), -1) << c.invoice;
        EXPECT_EQ(dialogs->messages(), QStringList{QString::fromUtf8(c.message)}) << c.invoice;
    }
    // No call of any kind reached the gateway across all four cases.
    EXPECT_TRUE(gateway->calls().isEmpty());
}

// One visit without an invoice number in YB_ZFXZ made "not in" take nothing, and the day was
// recorded all the same: those visits were never downloaded again.
TEST_F(SelfPayTest, DownloadMergesBesideANullInvoiceAndLeavesBlankOnesOut)
{
    // A row with a null invoice must not stop the other lines from being merged.
    ASSERT_TRUE(database->run("insert into YB_ZFXZ(发票号,姓名) values(null,'无票')"));
    const QString file = home->file(QStringLiteral("zf.txt"));
    // Three lines: FP5 is new, the second has a blank invoice of one space, and FP9 already
    // exists.
    home->write(QStringLiteral("zf.txt"),
                gbk::encode(QStringLiteral("FP5\t330101199001010055\t孙五\tP5\t\t\t11\t50\tH1"
                                           "\t2025-03-05\r\n"
                                           " \t330101199001010066\t周六\tP6\t\t\t11\t60\tH1"
                                           "\t2025-03-06\r\n"
                                           "FP9\t330101199001010011\t赵六\tP9\t\t\t11\t99\tH1"
                                           "\t2025-03-01\r\n")));
    gateway->answer("1000", QStringLiteral("3|%1|").arg(file));
    dialogs->acceptMessages();
    // The result is 1, for FP5 alone.
    EXPECT_EQ(DownloadSelfPay(*work, QDate(2025, 2, 1)), 1);
    EXPECT_EQ(scalar("select count(*) from YB_ZFXZ where 发票号='FP5'"), "1");
    // The line without an invoice number is left out and said; the day stays, so the next
    // download covers it again.
    EXPECT_EQ(scalar("select count(*) from YB_ZFXZ where ifnull(trim(发票号),'')=''"), "1");
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(
        dialogs->messages().at(0).startsWith(QStringLiteral("有1条自费病人信息没有发票号")));
    // One line was left out, so the day is not recorded and 2025-02-01 is proposed again.
    EXPECT_EQ(proposedDownloadDay(*work, SelfPayKind), QDate(2025, 2, 1));

    // A download that merges every line records the day.
    home->write(QStringLiteral("zf.txt"),
                gbk::encode(QStringLiteral("FP6\t330101199001010066\t周六\tP6\t\t\t11\t60\tH1"
                                           "\t2025-03-06\r\n")));
    gateway->answer("1000", QStringLiteral("1|%1|").arg(file));
    dialogs->clear();
    // A file whose only line, FP6, is merged shows no message and records the day.
    EXPECT_EQ(DownloadSelfPay(*work, QDate(2025, 2, 1)), 1);
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_EQ(scalar("select count(*) from YB_ZFXZ where 发票号 in('FP5','FP6','FP9')"), "3");
    EXPECT_EQ(proposedDownloadDay(*work, SelfPayKind), QDate::currentDate());
}

// A host text holding "|" or "$" would shift every later field of the visit or line, and the
// gateway would accept what it read: the visit is refused, naming the field, and nothing of it
// is sent.
TEST_F(SelfPayTest, AVisitWhoseTextsHoldTheSeparatorsIsRefusedWhole)
{
    // Each case puts "|" or "$" into one host text, expects exactly its message, and undoes the
    // change before the next case.
    addVisit("FP1");
    const struct
    {
        const char *change, *undo, *message;
    } cases[] = {
        {"update tr_person set pname='王|医生' where pid=31",
         "update tr_person set pname='王医生' where pid=31",
         "发票号FP1：医生姓名“王|医生”含有“|”或“$”，该就诊未上传。"},
        {"update out_recipe set note='J01,感冒$;K02,胃炎' where jiuzhenid='MZ1'",
         "update out_recipe set note='J01,感冒;K02,胃炎' where jiuzhenid='MZ1'",
         "发票号FP1：诊断名称“感冒$”含有“|”或“$”，该就诊未上传。"},
        {"update out_recipedetail set yaoming='阿莫|西林' where jiuzhenid='MZ1' and SerialNo=2",
         "update out_recipedetail set yaoming='阿莫西林' where jiuzhenid='MZ1' and SerialNo=2",
         "发票号FP1第2条处方明细：医院收费项目名称“阿莫|西林”含有“|”或“$”，该就诊未上传。"},
        {"update out_recipedetail set YongFa='口服$' where jiuzhenid='MZ1' and SerialNo=1",
         "update out_recipedetail set YongFa='煎服' where jiuzhenid='MZ1' and SerialNo=1",
         "发票号FP1第1条处方明细：用法“口服$”含有“|”或“$”，该就诊未上传。"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ASSERT_TRUE(database->run(QString::fromUtf8(c.change)));
        dialogs->clear();
        dialogs->acceptMessages();
        acceptAll();
        EXPECT_EQ(upload("FP1"), -1);
        EXPECT_EQ(dialogs->messages(), QStringList{QString::fromUtf8(c.message)});
        // Not even the 3410 went out, although acceptAll had queued answers.
        EXPECT_TRUE(gateway->calls().isEmpty());
        EXPECT_EQ(flagOf("FP1"), QString());
        ASSERT_TRUE(database->run(QString::fromUtf8(c.undo)));
    }
}

// A closing whose outcome is unknown, settled as booked, marks the visit. A visit marked already
// (it was sent again, by design) stays marked; a visit whose rows are gone has nothing to mark.
// Either way the record settles as booked, its history saying when the rows were gone.
TEST_F(SelfPayTest, AClosingSettledAsBookedMarksItsVisitOrRecordsThatItWasGone)
{
    // Each case leaves a closing of unknown outcome, changes the visit, then settles the record as
    // booked.
    const struct
    {
        const char *name;
        const char *before; // run before settling
        const char *flag;
        bool gone;
    } cases[] = {
        {"an unmarked visit", "", "1", false},
        {"a visit marked already", "update YB_ZFXZ set 上传标志='1' where 发票号='FP1'", "1",
         false},
        {"a visit whose rows are gone", "delete from YB_ZFXZ where 发票号='FP1'", "", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from YB_ZFXZ where 发票号='FP1'"));
        addVisit("FP1");
        dialogs->clear();
        dialogs->acceptMessages();
        gateway->answer("3410", "0");
        gateway->answer("3420", "0");
        gateway->answerBytes("3430", "断开", 0, 2 /* raise */);
        EXPECT_EQ(upload("FP1"), -1);
        // Earlier passes moved their records out of state 0, so the largest id there is this
        // pass's.
        const QString id = scalar("select max(id) from yb_inflight_request where state=0");
        ASSERT_FALSE(id.isEmpty());
        // The first case's empty text means nothing is run.
        if (*c.before) {
            ASSERT_TRUE(database->run(c.before));
        }
        EXPECT_EQ(SettleRequest(id.toLongLong(), true), 0) << ctx().LastResponse.toStdString();
        // State 4 is what a record settled as booked holds here.
        EXPECT_EQ(scalar("select state from yb_inflight_request where id=" + id), "4");
        EXPECT_EQ(flagOf("FP1"), QString::fromUtf8(c.flag));
        EXPECT_EQ(scalar("select reason from yb_inflight_request where id=" + id)
                      .contains(QStringLiteral("本地已没有对应的明细，未写上传标志")),
                  c.gone);
        // Any record still in state 0 is closed, so the next pass's max(id) finds only its own.
        ASSERT_TRUE(database->run("update yb_inflight_request set state=5,open_key=null "
                                  "where state=0"));
    }
}
