// The provincial report uploads over the stand-in gateway and the host's views of the fixture:
// the data texts, the front page and vital signs of a visit, the examination and laboratory
// reports one at a time, and the laboratory batches of 25 records, marked only when the
// gateway accepted the message that carried them.
#include "transactions/ProvincialReports.h"

#include "DbSession.h"
#include "Gbk.h"
#include "Idb.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "stores/RequestRecordStore.h"
#include "support/ModuleFixture.h"
#include "support/StandInGateway.h"

#include <QDateTime>
#include <QScopeGuard>

#include <numeric>

using namespace htsys;
using test::StandInGateway;

namespace {

// Used as both the start and the end of the laboratory list's date range; the rows added below are
// dated this day.
const QDate ReportDay(2025, 3, 1);

// The data text of a row as the views give it.
PipeRecord recordOf(const QStringList &names, const QVector<QVariant> &values, int count,
                    const QMap<int, QString> &required = {})
{
    // A query given one in-memory row through setRows, so pipeRecord reads its fields without a
    // database.
    db::Query q;
    q.setRows(names, {values});
    q.first();
    // count limits the record to the first that many columns, or takes every column at -1.
    // required maps a 1-based column position to the text reported when that field is blank, as
    // position 3 for the third column 体温 shows.
    return pipeRecord(q, count, required);
}

class ReportUploadTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        // Added before ModuleTest::SetUp runs, so the base setup sees it.
        fixtures << QStringLiteral("provincial.sql");
        ModuleTest::SetUp();
        // The module connects as 001, which appears in each message's control text below.
        connectModule("001");
        // The user name appears as the operator in each control text.
        ctx().UserInfo.user_name = QStringLiteral("张医生");
        ctx().UserInfo.pid = 1;
        gateway = std::make_unique<StandInGateway>(*home);
        work = std::make_unique<db::Query>(main());
        // Upload log lines go through this callback into memo, which the tests read. uploads holds
        // a reference to work.
        uploads = std::make_unique<ProvincialReportUploads>(
            *work, [this](const QString &line) { memo << line; });
        dialogs->acceptMessages();
    }
    void TearDown() override
    {
        uploads.reset();
        work.reset();
        FreeProvincialDlls();
        gateway.reset();
        closeRequestRecordStore();
        ModuleTest::TearDown();
    }
    // The number of records each message of a transaction carried.
    QList<int> recordsPerMessage(const QString &transaction) const
    {
        QList<int> counts;
        // Each record in a batch data text ends with $, so counting $ gives the records one
        // message carried.
        for (const auto &call : gateway->calls(transaction))
            counts << int(call.dataText().count(QLatin1Char('$')));
        return counts;
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    // The laboratory list as the screen holds it.
    void listLaboratory(db::Query &heads)
    {
        // Fills heads with the laboratory heads dated ReportDay; 0 means the list opened.
        ASSERT_EQ(db::ProvincialReportStore(heads).openList(db::ReportList::Laboratory, ReportDay,
                                                            ReportDay),
                  0);
    }
    // Every row index of q, 0 to recordCount-1, used to send a whole list.
    QVector<int> allRows(const db::Query &q) const
    {
        QVector<int> rows;
        for (int r = 0; r < q.recordCount(); ++r)
            rows << r;
        return rows;
    }
    // Logs a visit's front page as uploaded with lx 0. The vital signs are logged with lx 1, as
    // TheFrontPageAndVitalSignsOfAVisit shows.
    void logFrontPage(const QString &visit)
    {
        ASSERT_TRUE(database->run("create table if not exists out_scrz(jiuzhenid varchar(20),"
                                  "bah varchar(20),scrq datetime,lx int)"));
        ASSERT_TRUE(database->run(
            QStringLiteral("insert into out_scrz values('%1','BA','2025-03-01',0)").arg(visit)));
    }
    // count laboratory heads of visits MZ2nn, each with its front page logged; the rows whose
    // index sent gives are uploaded already. One script for all of them.
    void addLaboratoryHeads(int count, const std::function<bool(int)> &sent = {})
    {
        // The table may have been dropped by an earlier case, so it is created only if missing.
        QString script = "create table if not exists out_scrz(jiuzhenid varchar(20),"
                         "bah varchar(20),scrq datetime,lx int);";
        for (int i = 0; i < count; ++i) {
            // Visits are named MZ200, MZ201 and so on, with the index padded to two digits; index
            // 7 gives MZ207.
            const QString visit = QStringLiteral("MZ2%1").arg(i, 2, 10, QLatin1Char('0'));
            // Each visit gets a logged front page, a head in out_jyd and a report row in out_jybgd
            // whose fourth value is 1 when sent(i) holds and 0 otherwise.
            script += QStringLiteral(
                          "insert into out_scrz values('%1','BA','2025-03-01',0);"
                          "insert into out_jyd(`就诊流水号`,`检查单号`,`姓名`,`个人编号`,"
                          "`医疗机构编码`,`检查日期`,jsrq2) values('%1','JY','某','P%1',"
                          "'H330105','2025-03-01 08:00:00','2025-03-01 09:00:00');"
                          "insert into out_jybgd values('%1','JY','2025-03-01 09:00:00',%2,0);")
                          .arg(visit)
                          .arg(sent && sent(i) ? 1 : 0);
        }
        // The whole script runs in one call instead of one per visit.
        ASSERT_TRUE(database->run(script));
    }

    std::unique_ptr<StandInGateway> gateway;
    std::unique_ptr<db::Query> work;
    std::unique_ptr<ProvincialReportUploads> uploads;
    QStringList memo;
};

} // namespace

TEST(PipeTexts, RecordsAndTheirProblems)
{
    const QStringList names = {"就诊流水号", "入院时间", "体温", "备注", "多余"};
    const QDateTime admitted(QDate(2025, 3, 1), QTime(8, 30, 5));
    const struct
    {
        const char *name;
        QVector<QVariant> values;
        int count;
        QMap<int, QString> required;
        PipeRecord::Problem problem;
        QString text;
    } cases[] = {
        {"fields each followed by |, dates in 14 digits, null as nothing",
         {"MZ1", admitted, "36.5", QVariant(), "x"},
         4,
         {},
         PipeRecord::None,
         "MZ1|20250301083005|36.5||"},
        {"every column",
         {"MZ1", admitted, "36.5", "", "x"},
         -1,
         {},
         PipeRecord::None,
         "MZ1|20250301083005|36.5||x|"},
        {"a view with fewer columns than the message takes",
         {"MZ1", admitted, "1", "", ""},
         6,
         {},
         PipeRecord::TooFewColumns,
         ""},
        {"a separator names its column",
         {"MZ1", admitted, "36|5", "", ""},
         4,
         {},
         PipeRecord::Separator,
         ""},
        {"a dollar too", {"MZ1", admitted, "36", "a$b", ""}, 4, {}, PipeRecord::Separator, ""},
        {"a required field left blank",
         {"MZ1", admitted, "  ", "", ""},
         4,
         {{3, "体温 非空"}},
         PipeRecord::MissingRequired,
         ""},
        {"a required position beyond the columns",
         {"MZ1", admitted, "1", "", ""},
         2,
         {{9, "x"}},
         PipeRecord::TooFewColumns,
         ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Built from the case's row through an in-memory query.
        const PipeRecord r = recordOf(names, c.values, c.count, c.required);
        EXPECT_EQ(r.problem, c.problem);
        // The text is compared only when no problem is reported.
        if (c.problem == PipeRecord::None) {
            EXPECT_EQ(r.text, c.text);
        }
    }
    // A separator problem names the offending column in detail.
    EXPECT_EQ(recordOf(names, {"MZ1", admitted, "36|5", "", ""}, 4).detail, "体温");
    // A blank required field reports the required map's text as detail.
    EXPECT_EQ(recordOf(names, {"MZ1", admitted, " ", "", ""}, 4, {{3, "体温 非空"}}).detail,
              "体温 非空");
    // batchRecordText appends $ to a record's text, so two records joined give a|b|$a|b|$.
    PipeRecord two;
    two.text = "a|b|";
    EXPECT_EQ(batchRecordText(two) + batchRecordText(two), "a|b|$a|b|$");
    // The front page requires 现病史 at position 49.
    EXPECT_EQ(frontPageRequiredFields().value(49), "现病史 varchar2(500) 非空");
    EXPECT_EQ(vitalSignsRequiredFields().size(), 13);
}

TEST_F(ReportUploadTest, TheFrontPageAndVitalSignsOfAVisit)
{
    // Answers are queued per transaction and taken in order. Each reply's second field is the
    // number that gets logged: BA101 for the front page, 1 for the vital signs.
    gateway->answer("3240", "MZ101|BA101|");
    gateway->answer("3260", "MZ101|1|");
    uploads->sendMedicalRecordPage("MZ101");
    const auto page = gateway->calls("3240");
    ASSERT_EQ(page.size(), 1);
    // The control text carries the transaction, institution 001 and the operator between bars.
    EXPECT_EQ(page[0].controlText(), "||3240||001|张医生|");
    const QStringList fields = page[0].dataText().split('|');
    // Splitting on | leaves an empty piece after the last bar, which gives 127 pieces for 126
    // fields.
    EXPECT_EQ(fields.size(), 127); // 126 fields, each followed by "|"
    EXPECT_EQ(fields.mid(0, 6),
              QStringList({"MZ101", "BA101", "P001", "王小明", "1", "19900101000000"}));
    // Times go out as 14 digits, as at index 26.
    EXPECT_EQ(fields.at(26), "20250301083000");
    const auto signs = gateway->calls("3260");
    ASSERT_EQ(signs.size(), 1);
    EXPECT_EQ(signs[0].controlText(), "||3260||001|张医生|");
    EXPECT_EQ(signs[0].dataText(), "MZ101|1|P001|H330105|MZ101|20250301083000|20250301093000|"
                                   "20250301084000|120|80|36.5|72|18||");
    // The front page is logged with lx 0 and the number BA101 from the 3240 reply. The vital signs
    // are logged with lx 1 and the 3260 reply's second field.
    EXPECT_EQ(database->column("select concat(jiuzhenid,'/',bah,'/',lx) from out_scrz order by lx"),
              QStringList({"MZ101/BA101/0", "MZ101/1/1"}));
    // Each reply text is also written to the log.
    EXPECT_EQ(memo, QStringList({"MZ101|BA101|", "MZ101|1|"}));

    // Both logged: nothing is sent again.
    uploads->sendMedicalRecordPage("MZ101");
    // Two calls in all: the second send found both logs and sent nothing.
    EXPECT_EQ(gateway->calls().size(), 2);
}

TEST_F(ReportUploadTest, FrontPageCases)
{
    const struct
    {
        const char *name;
        const char *visit;
        bool frontPageLogged;
        QList<std::pair<QString, int>> answers3240, answers3260;
        int sent3240, sent3260;
        QStringList logs;
        const char *memoLine;
        QStringList boxes;
    } cases[] = {
        {"an empty 现病史 sends neither",
         "MZ102",
         false,
         {},
         {},
         0,
         0,
         {},
         "警告：现病史 varchar2(500) 非空请先维护",
         {}},
        {"a logged front page sends only the vital signs",
         "MZ101",
         true,
         {},
         {{"MZ101|7|", 0}},
         0,
         1,
         {"MZ101/BA/0", "MZ101/7/1"},
         "MZ101|7|",
         {}},
        {"a failed 3240 still goes on to 3260",
         "MZ101",
         false,
         {{"病案号重复", 4}},
         {{"MZ101|1|", 0}},
         1,
         1,
         {"MZ101/1/1"},
         "病案号重复",
         {"病案号重复"}},
        {"a reply without the record number is logged without it",
         "MZ101",
         false,
         {{"OK", 0}},
         {{"MZ101|1|", 0}},
         1,
         1,
         {"MZ101//0", "MZ101/1/1"},
         "就诊号MZ101：省医保网关的应答中没有病案号，上传记录的病案号留空",
         {}},
    };
    // MZ102 lacks the required 现病史, so nothing goes and only a warning reaches the memo. A failed
    // 3240 writes no front page log row, but the vital signs still go.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping out_scrz per case removes earlier cases' log rows; logFrontPage recreates it
        // when a case needs one.
        database->run("drop table if exists out_scrz");
        if (c.frontPageLogged)
            logFrontPage(c.visit);
        // Each queued answer carries a reply text and a result; a non-zero result counts as a
        // failure.
        for (const auto &[text, result] : c.answers3240)
            gateway->answer("3240", text, result);
        for (const auto &[text, result] : c.answers3260)
            gateway->answer("3260", text, result);
        // The gateway keeps calls across cases, so counts are compared with their values before
        // this case.
        const int before3240 = int(gateway->calls("3240").size());
        const int before3260 = int(gateway->calls("3260").size());
        memo.clear();
        dialogs->clear();
        dialogs->acceptMessages();
        uploads->sendMedicalRecordPage(c.visit);
        EXPECT_EQ(gateway->calls("3240").size() - before3240, c.sent3240);
        EXPECT_EQ(gateway->calls("3260").size() - before3260, c.sent3260);
        EXPECT_EQ(database->column("select concat(jiuzhenid,'/',bah,'/',lx) from out_scrz "
                                   "order by lx"),
                  c.logs);
        // The memo only has to contain the expected line among others.
        EXPECT_TRUE(memo.contains(QString::fromUtf8(c.memoLine))) << memo.join('\n').toStdString();
        // In these cases only the failed 3240 shows a box, with its reply text.
        EXPECT_EQ(dialogs->messages(), c.boxes);
    }
}

TEST_F(ReportUploadTest, AnExaminationReportNeedsItsResultAndIsMarkedOnceAccepted)
{
    // JC02 has no report result, so the upload stops with a box before any call.
    EXPECT_NE(uploads->sendExamReport("MZ101", "JC02"), 0);
    EXPECT_EQ(dialogs->messages(), QStringList{"报告结果不能为空！！"});
    EXPECT_TRUE(gateway->calls().isEmpty());

    // A failed 3210 returns the gateway's result, 9, and leaves scflag at 0.
    gateway->answer("3210", "网关忙", 9);
    EXPECT_EQ(uploads->sendExamReport("MZ101", "JC01"), 9);
    EXPECT_EQ(scalar("select scflag from out_jcbgd where mxxh='JC01'"), "0");
    gateway->answer("3210", "MZ101|JC01|");
    EXPECT_EQ(uploads->sendExamReport("MZ101", "JC01"), 0);
    EXPECT_EQ(scalar("select scflag from out_jcbgd where mxxh='JC01'"), "1");
    const auto calls = gateway->calls("3210");
    ASSERT_EQ(calls.size(), 2);
    // The 3210 control text has one more field, 000000, after the operator.
    EXPECT_EQ(calls[1].controlText(), "||3210||001|张医生|000000|");
    // 20 bars, one after each of the 20 fields.
    EXPECT_EQ(calls[1].dataText().count('|'), 20);
    EXPECT_TRUE(calls[1].dataText().startsWith("王小明|MZ101|JC01|P001|"));
}

// A report the gateway took goes again only when the operator asks for it: a batch passes it
// by, a single upload asks first (no by default).
TEST_F(ReportUploadTest, AnUploadedExaminationReportIsSentAgainOnlyWhenAsked)
{
    // JC01 is marked uploaded before every case.
    ASSERT_TRUE(database->run("update out_jcbgd set scflag=1 where mxxh='JC01'"));
    const QString question = "检查报告JC01已上传，是否再次上传？";
    const struct
    {
        const char *name;
        bool batch;
        QVariant answer; // to the question; none: no question
        int sent;
        bool skipped;
    } cases[] = {
        {"a batch passes it by", true, {}, 0, true},
        {"a single upload, the operator says no", false, IDNO, 0, true},
        {"a single upload, the operator says yes", false, IDYES, 1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        // Only the single-upload cases ask the question, so only they queue an answer.
        if (c.answer.isValid())
            dialogs->answer(c.answer);
        gateway->answer("3210", "MZ101|JC01|");
        const int before = int(gateway->calls("3210").size());
        // batchMode is set per case and reset after the loop, so later tests start with single
        // uploads.
        uploads->batchMode = c.batch;
        // skipped starts opposite to the expected value, so the check proves sendExamReport wrote
        // it.
        bool skipped = !c.skipped;
        const int result = uploads->sendExamReport("MZ101", "JC01", &skipped);
        EXPECT_EQ(gateway->calls("3210").size() - before, c.sent);
        EXPECT_EQ(result == 0, c.sent == 1);
        EXPECT_EQ(skipped, c.skipped);
        const QList<test::RecordedDialog> shown = dialogs->dialogs();
        ASSERT_EQ(shown.size(), c.answer.isValid() ? 1 : 0);
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown[0].text, question);
            // The question's default button is No.
            EXPECT_EQ(shown[0].defaultButton, IDNO);
        }
        // The mark stays 1 whether or not the report went again.
        EXPECT_EQ(scalar("select scflag from out_jcbgd where mxxh='JC01'"), "1");
    }
    uploads->batchMode = false;
}

TEST_F(ReportUploadTest, ALaboratoryReportHeadThenItsLines)
{
    // A failed head gives headSent false.
    gateway->answer("3220", "头信息错误", 2);
    LabUploadOutcome o = uploads->sendLabReport("MZ101", "JY01");
    EXPECT_FALSE(o.headSent);
    EXPECT_TRUE(gateway->calls("3230").isEmpty()); // a 3220 failure sends no 3230
    EXPECT_EQ(dialogs->messages(), QStringList{"头信息错误"});

    // One 3230 answer per line; JY01 has two lines.
    gateway->answer("3220", "MZ101|JY01|");
    gateway->answer("3230", "MZ101|JY01|1|");
    gateway->answer("3230", "MZ101|JY01|2|");
    o = uploads->sendLabReport("MZ101", "JY01");
    EXPECT_TRUE(o.headSent);
    EXPECT_EQ(o.linesSent, 2);
    // scflag1 on the report row marks the head, and scflag on each out_jymx row marks that line.
    EXPECT_EQ(scalar("select scflag1 from out_jybgd where mxxh='JY01'"), "1");
    EXPECT_EQ(database->column("select scflag from out_jymx order by jylsh"),
              QStringList({"1", "1"}));
    const auto lines = gateway->calls("3230");
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].dataText(), "MZ101|JY01|1|0101|白细胞|6.5|10.0|4.0|10^9/L|0|"
                                   "20250301092000|H330105|P001|");

    // Without a report date nothing goes.
    dialogs->clear();
    // JY02 has no report date, so only a box is shown.
    uploads->sendLabReport("MZ102", "JY02");
    EXPECT_EQ(dialogs->messages(), QStringList{"报告日期不能为空！！"});
    // Still only the two earlier 3220 calls; nothing of JY02 went.
    EXPECT_EQ(gateway->calls("3220").size(), 2);
}

// A laboratory report the gateway took is not sent again by accident: with its head and every
// line marked, a single upload asks first; with its head marked and lines still pending, only
// those lines go.
TEST_F(ReportUploadTest, AnUploadedLaboratoryReportIsNotSentAgainByAccident)
{
    const QString question = "检验报告JY01已上传，是否再次上传？";
    const struct
    {
        const char *name;
        const char *linesMarked; // jylsh marked before the upload
        QVariant answer;         // to the question; none: no question
        int heads, lines;        // sent
    } cases[] = {
        {"all sent, the operator says no", "'1','2'", IDNO, 0, 0},
        {"all sent, the operator says yes", "'1','2'", IDYES, 1, 2},
        {"a line still pending goes alone", "'1'", {}, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The head is marked sent, and each line's scflag becomes the truth of its jylsh being
        // among the listed numbers, 1 or 0.
        ASSERT_TRUE(database->run(QString("update out_jybgd set scflag1=1 where mxxh='JY01';"
                                          "update out_jymx set scflag=(jylsh in (%1)) "
                                          "where mxxh='JY01'")
                                      .arg(c.linesMarked)));
        dialogs->clear();
        if (c.answer.isValid())
            dialogs->answer(c.answer);
        // Answers for what is expected to go: the head, then the lines not marked (or both).
        if (c.heads)
            gateway->answer("3220", "MZ101|JY01|");
        for (int line = 3 - c.lines; line <= 2 && c.lines; ++line)
            gateway->answer("3230", QString("MZ101|JY01|%1|").arg(line));
        const qsizetype heads = gateway->calls("3220").size();
        const qsizetype lines = gateway->calls("3230").size();
        uploads->sendLabReport("MZ101", "JY01");
        EXPECT_EQ(gateway->calls("3220").size() - heads, c.heads);
        EXPECT_EQ(gateway->calls("3230").size() - lines, c.lines);
        const QList<test::RecordedDialog> shown = dialogs->dialogs();
        ASSERT_EQ(shown.size(), c.answer.isValid() ? 1 : 0);
        if (!shown.isEmpty()) {
            EXPECT_EQ(shown[0].text, question);
            EXPECT_EQ(shown[0].defaultButton, IDNO);
        }
        EXPECT_EQ(database->column("select scflag from out_jymx where mxxh='JY01' order by jylsh"),
                  QStringList({"1", "1"}));
        // No queued answer is left over, so exactly the expected messages were sent.
        EXPECT_EQ(gateway->pending("3220") + gateway->pending("3230"), 0);
    }
}

// Batches carry 25 records at most; rows already sent are left out and do not shorten a message.
TEST_F(ReportUploadTest, LaboratoryBatchesOfTwentyFive)
{
    const struct
    {
        const char *name;
        int heads;
        std::function<bool(int)> sent;
        int lines;
        QList<int> headMessages, lineMessages;
    } cases[] = {
        {"40 unsent heads", 40, {}, 0, {25, 15}, {}},
        {"61 unsent lines", 0, {}, 61, {}, {25, 25, 11}},
        {"every third head sent already", 60, [](int i) { return i % 3 == 1; }, 0, {25, 15}, {}},
    };
    // 60 heads with every third (i%3==1) already sent leave 40 unsent. These go as 25 and 15, like
    // the 40 fresh heads, so sent rows take no places in a message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The laboratory tables are emptied and the log table dropped, so only this case's rows
        // exist.
        for (const char *table : {"out_jyd", "out_jybgd", "out_jymx"})
            database->run(QStringLiteral("delete from %1").arg(table));
        database->run("drop table if exists out_scrz");
        addLaboratoryHeads(c.heads, c.sent);
        if (c.lines > 0) {
            // The lines hang on a single head, MZ200, already sent, so only 3230 messages go.
            addLaboratoryHeads(1, [](int) { return true; });
            QString lines;
            // 61 lines give messages of 25, 25 and 11.
            for (int l = 1; l <= c.lines; ++l)
                lines += QStringLiteral("insert into out_jymx values('MZ200','JY','%1',"
                                        "'0101','白细胞','5','0',0);")
                             .arg(l);
            ASSERT_TRUE(database->run(lines));
        }
        const int before = int(gateway->calls().size());
        // Ten answers per transaction are queued, more than any case needs.
        for (int i = 0; i < 10; ++i) {
            gateway->answer("3220", "OK");
            gateway->answer("3230", "OK");
        }
        db::Query heads(main());
        listLaboratory(heads);
        const LabBatchOutcome o
            = uploads->sendLabReportBatch(heads, allRows(heads), ReportDay, ReportDay);
        EXPECT_FALSE(o.stopped);
        QList<int> headCounts, lineCounts;
        // Only the calls made after before belong to this case.
        for (const auto &call : gateway->calls().mid(before))
            (call.transaction == "3220" ? headCounts : lineCounts)
                << int(call.dataText().count(QLatin1Char('$')));
        EXPECT_EQ(headCounts, c.headMessages);
        EXPECT_EQ(lineCounts, c.lineMessages);
        EXPECT_EQ(scalar("select count(*) from out_jybgd where scflag1=0"), "0");
        EXPECT_EQ(scalar("select count(*) from out_jymx where scflag=0"), "0");
        if (c.lines > 0) { // every line of the report went
            // The report row's scflag2 is expected to be 1 once all its lines went.
            EXPECT_EQ(scalar("select scflag2 from out_jybgd where jiuzhenid='MZ200'"), "1");
        }
    }
}

// Records long enough to fill the gateway's buffer before 25 are gathered go in more messages,
// each within the buffer; every line is sent and marked.
TEST_F(ReportUploadTest, LaboratoryMessagesStayWithinTheGatewaysBuffer)
{
    for (const char *table : {"out_jyd", "out_jybgd", "out_jymx"})
        database->run(QStringLiteral("delete from %1").arg(table));
    // jyjg is widened so each result can hold 1000 characters.
    ASSERT_TRUE(database->run("alter table out_jymx modify jyjg varchar(2000)"));
    addLaboratoryHeads(1, [](int) { return true; });
    QString lines;
    // 20 lines, each with 1000 characters of 阴, which takes two bytes in GBK, so a few lines fill
    // the gateway's buffer.
    for (int l = 1; l <= 20; ++l)
        lines += QStringLiteral("insert into out_jymx values('MZ200','JY','%1','0101','白细胞',"
                                "repeat('阴',1000),'0',0);")
                     .arg(l);
    ASSERT_TRUE(database->run(lines));
    for (int i = 0; i < 5; ++i)
        gateway->answer("3230", "OK");
    db::Query heads(main());
    listLaboratory(heads);
    const LabBatchOutcome o
        = uploads->sendLabReportBatch(heads, allRows(heads), ReportDay, ReportDay);
    EXPECT_FALSE(o.stopped) << memo.join('\n').toStdString();
    EXPECT_EQ(o.linesSent, 20);
    const QList<int> counts = recordsPerMessage("3230");
    // More than one message, although 20 records are fewer than 25.
    EXPECT_GT(counts.size(), 1);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 20);
    // Each data text, once GBK-encoded, fits within GatewayTextLimit bytes.
    for (const auto &call : gateway->calls("3230"))
        EXPECT_LE(gbk::encode(call.dataText()).size(), GatewayTextLimit);
    EXPECT_EQ(scalar("select count(*) from out_jymx where scflag=0"), "0");
}

// A message the gateway does not accept stops the batch: what it carried and what follows
// stay unsent, and the log says how many went.
TEST_F(ReportUploadTest, AFailureInTheMiddleOfABatchLeavesTheRestPending)
{
    for (const char *table : {"out_jyd", "out_jybgd", "out_jymx"})
        database->run(QStringLiteral("delete from %1").arg(table));
    // 60 unsent heads, which would go as messages of 25, 25 and 10.
    addLaboratoryHeads(60);
    gateway->answer("3220", "OK");
    // The second 3220 call is answered with the failure kind named beside its number; the batch
    // stops there.
    gateway->answerBytes("3220", "lost", 0, 2 /* YBDLL_THROW */);
    db::Query heads(main());
    listLaboratory(heads);
    const LabBatchOutcome o
        = uploads->sendLabReportBatch(heads, allRows(heads), ReportDay, ReportDay);
    EXPECT_TRUE(o.stopped);
    // Only the first message's 25 heads count as sent and are marked.
    EXPECT_EQ(o.headsSent, 25);
    // Two calls, the accepted one and the failed one; no third is attempted, and no lines go.
    EXPECT_EQ(gateway->calls("3220").size(), 2);
    EXPECT_TRUE(gateway->calls("3230").isEmpty());
    EXPECT_EQ(scalar("select count(*) from out_jybgd where scflag1=1"), "25");
    EXPECT_TRUE(memo.last().contains("主单已上传25条，共60条")) << memo.last().toStdString();

    // The message whose outcome is unknown holds its 25 heads; the next run sends the other 10.
    gateway->answer("3220", "OK");
    gateway->answer("3230", "OK");
    memo.clear();
    // The list is reopened, so it reflects the marks of the first run.
    listLaboratory(heads);
    const LabBatchOutcome again
        = uploads->sendLabReportBatch(heads, allRows(heads), ReportDay, ReportDay);
    // The 25 heads of the message whose outcome is unknown are held back, not resent; only the
    // other 10 go, giving 25, 25 and 10 over both runs.
    EXPECT_EQ(again.headsSent, 10);
    EXPECT_EQ(recordsPerMessage("3220"), QList<int>({25, 25, 10}));
    EXPECT_TRUE(memo.contains("检验报告有25条的请求待确认，本次未上传"))
        << memo.join('\n').toStdString();
}

TEST_F(ReportUploadTest, ABatchRefusesRecordsHoldingSeparatorsAndNeedsTheFrontPages)
{
    // MZ101's diagnosis holds a bar, which a record must not contain.
    database->run("update out_jyd set `诊断名称`='咽炎|发热' where `就诊流水号`='MZ101'");
    // Every report row gets scflag2 1.
    database->run("update out_jybgd set scflag2=1");
    // Only MZ101's front page is logged.
    logFrontPage("MZ101");
    // MZ102 has no front page uploaded: nothing of the batch is sent.
    db::Query heads(main());
    listLaboratory(heads);
    uploads->sendLabReportBatch(heads, allRows(heads), ReportDay, ReportDay);
    EXPECT_EQ(dialogs->messages(), QStringList{"请先上传病案记录！"});
    EXPECT_TRUE(gateway->calls().isEmpty());

    // Without MZ102's row: MZ101's head is refused, naming the column.
    ASSERT_TRUE(heads.locate("就诊流水号", "MZ101"));
    uploads->sendLabReportBatch(heads, {heads.recNo()}, ReportDay, ReportDay);
    EXPECT_TRUE(memo.contains("检验报告 MZ101|JY01：“诊断名称”含有“|”或“$”，该记录未上传"))
        << memo.join('\n').toStdString();
    // The only head was refused, so no 3220 went.
    EXPECT_TRUE(gateway->calls("3220").isEmpty());
}

// The laboratory data dialog's lines: the saved ones, or those the catalogue proposes for the
// report's goods (by the goods' laboratory class); the report date it saves, kept once sent.
TEST_F(ReportUploadTest, TheLaboratoryDialogsLinesAndReportDate)
{
    // Goods 901 of class 01 is put on JY02's recipe. The code table gains the class 01 itself and
    // an item 0201 of another class; neither may be proposed.
    ASSERT_TRUE(database->run(
        "insert into tr_matecode_ext(gid,jgm_zhong) values(901,'01');"
        "insert into out_recipedetail(jiuzhenid,yaopinid,mxxh) values('MZ102','901','JY02');"
        "insert into yb_dmzd_new(dmlb,dmsb,dmmc) values('0130','01','血常规类'),"
        "('0130','0201','尿蛋白');"));
    db::ProvincialReportStore store(*work);
    // Opens a report's dialog lines and turns each into jylsh/jybm/jyjg/dw, closing the query
    // afterwards.
    const auto lines = [&](const char *visit, const char *number) {
        QStringList rows;
        EXPECT_EQ(store.openLaboratoryDialogLines(visit, number), 0);
        for (work->first(); !work->eof(); work->next())
            rows << QStringList({work->field("jylsh").asString(), work->field("jybm").asString(),
                                 work->field("jyjg").asString(), work->field("dw").asString()})
                        .join('/');
        work->close();
        return rows;
    };
    // JY01's saved lines come back as stored.
    EXPECT_EQ(lines("MZ101", "JY01"), QStringList({"1/0101/6.5/10^9/L", "2/0102/4.8/10^12/L"}));
    // Proposed: the class's items only (not the class itself, not another class).
    EXPECT_EQ(lines("MZ102", "JY02"), QStringList({"/0101//10^9/L", "/0102//10^12/L"}));

    const QDateTime reported(QDate(2025, 3, 2), QTime(10, 15, 30));
    const struct
    {
        const char *name;
        const char *visit, *number;
        const char *before;
        const char *after;
    } cases[] = {
        {"a new report head", "MZ102", "JY02", "", "2025-03-02 10:15:30"},
        {"a head not sent yet", "MZ101", "JY01", "update out_jybgd set scflag1=0",
         "2025-03-02 10:15:30"},
        {"a head sent keeps its date", "MZ101", "JY01",
         "update out_jybgd set scflag1=1, bgrq='2025-03-01 09:20:00'", "2025-03-01 09:20:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty before means no preparing statement for the case.
        if (*c.before) {
            ASSERT_TRUE(database->run(c.before));
        }
        // The head already sent keeps 09:20:00; the other cases take the new date.
        EXPECT_EQ(store.saveLaboratoryReportDate(c.visit, c.number, reported), 0);
        EXPECT_EQ(scalar(QStringLiteral("select bgrq from out_jybgd where jiuzhenid='%1' and "
                                        "mxxh='%2'")
                             .arg(c.visit, c.number)),
                  c.after);
    }
}

TEST(ProvincialReportStatements, SqlServerForms)
{
    // The session's database kind is switched to SQL Server for these statements, and the scope
    // guard restores it on every exit from the test.
    const int kind = dbSession().DbKind;
    dbSession().DbKind = 3; // SQL Server
    const auto restore = qScopeGuard([kind] { dbSession().DbKind = kind; });
    using db::ProvincialReportStore;
    using db::ReportList;
    // With the doctor flag true, a doctor condition is added. This form brackets names and formats
    // scrq with convert style 112.
    EXPECT_EQ(ProvincialReportStore::listSql(ReportList::RecordPages, true),
              "select a.*,scrq=convert(char(8),b.scrq,112) from [电子病历] a left join out_scrz b "
              "on b.jiuzhenid=a.[就诊流水号] and b.lx=0 where a.[入院时间] between :from and :to "
              "and a.[医师服务编码]=:doctor");
    // Without the flag there is no doctor condition.
    EXPECT_EQ(ProvincialReportStore::listSql(ReportList::Examinations, false),
              "select * from [检查单] where jsrq2 between :from and :to");
    EXPECT_EQ(ProvincialReportStore::listSql(ReportList::Laboratory, true),
              "select * from [检验单主单] where jsrq2 between :from and :to and "
              "[医师服务编码]=:doctor");
    // The log table's DDL creates out_scrz only when sysobjects does not list it.
    EXPECT_TRUE(ProvincialReportStore::uploadLogDdl().startsWith(
        "if not exists(select * from sysobjects where name='out_scrz' and xtype='U') create "
        "table out_scrz([jiuzhenid] [varchar](20),"));
}
