// The upload engine: the row rule by column type, the judgement of replies, the loop's
// stop, marks and progress, and the one-upload-at-a-time session.
#include "UploadEngine.h"

#include "Idb.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <QCoreApplication>
#include <QTimer>

using namespace htsys;
using nlohmann::ordered_json;

// Builds a table with one row of every column type and one all-null row, for RowToUploadObject.
class RowRuleTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        // n_big is 2^53 + 1, which a double cannot hold. The expected "9007199254740993" therefore
        // shows the integer is converted without passing through a double.
        ASSERT_TRUE(database->run(
            "create table row_rule (n_int int, n_big bigint, n_dec decimal(12,4), "
            "n_money decimal(10,2), n_double double, t_text varchar(20), d_date date);"
            "insert into row_rule values (12, 9007199254740993, 2.5, -3.1, 0.12345, '阿莫西林', "
            "'2024-06-01');"
            "insert into row_rule values (null, null, null, null, null, null, null);"));
    }
};

TEST_F(RowRuleTest, EachColumnBecomesAStringByItsType)
{
    // With :low = 0, ifnull turns the null row's n_int into 0, so both rows pass. The descending
    // order puts the filled row first and the null row last. The computed columns check typed
    // results: abs(2.5 - 4.5) = 2 gives "2.0000", and 12/5 gives "2.4000".
    const char *statement
        = "select n_int, n_big, n_dec, n_money, n_double, t_text, d_date, "
          "date_format(d_date,'%Y-%m-%d') manu_date, abs(n_dec - 4.5) cnt, "
          "cast(n_int/5 as decimal(12,4)) sel_cnt, case when n_int>0 then 0 else 1 end rx_flag, "
          "null stoout_no from row_rule where ifnull(n_int,0)>=:low order by n_int desc";
    // filled and empty are the expected objects for the first and second row. An empty of {} is
    // null and skips the second row.
    struct Case
    {
        int decimals;
        ordered_json filled, empty;
    } cases[] = {
        {4,
         {{"n_int", "12"},
          {"n_big", "9007199254740993"},
          {"n_dec", "2.5000"},
          {"n_money", "-3.1000"},
          {"n_double", "0.1235"},
          {"t_text", "阿莫西林"},
          {"d_date", "2024-06-01"},
          {"manu_date", "2024-06-01"},
          {"cnt", "2.0000"},
          {"sel_cnt", "2.4000"},
          {"rx_flag", "0"},
          {"stoout_no", ""}},
         {{"n_int", ""},
          {"n_big", ""},
          {"n_dec", "0.0000"},
          {"n_money", "0.0000"},
          {"n_double", "0.0000"},
          {"t_text", ""},
          {"d_date", ""},
          {"manu_date", ""},
          {"cnt", "0.0000"},
          {"sel_cnt", "0.0000"},
          {"rx_flag", "1"},
          {"stoout_no", ""}}},
        {6,
         {{"n_int", "12"},
          {"n_big", "9007199254740993"},
          {"n_dec", "2.500000"},
          {"n_money", "-3.100000"},
          {"n_double", "0.123450"},
          {"t_text", "阿莫西林"},
          {"d_date", "2024-06-01"},
          {"manu_date", "2024-06-01"},
          {"cnt", "2.000000"},
          {"sel_cnt", "2.400000"},
          {"rx_flag", "0"},
          {"stoout_no", ""}},
         {}},
    };
    // The same rows read as plain text and through a statement with bound values.
    for (bool bound : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "bound " << bound << ", decimals " << c.decimals);
            db::Query q(main());
            const QString sql = QString::fromUtf8(statement);
            // Both the text with the value spliced in and the bound statement must open and yield
            // the same objects, so the conversion does not depend on how the query was run.
            ASSERT_EQ(bound ? Idb::instance().Open(q, sql, {{":low", 0}})
                            : Idb::instance().Open(q, QString(sql).replace(":low", "0")),
                      0);
            ASSERT_EQ(q.recordCount(), 2);
            q.first();
            const ordered_json filled = RowToUploadObject(q, c.decimals);
            EXPECT_EQ(filled, c.filled);
            // Comparing the dumped text as well pins the member order to the statement's column
            // order.
            EXPECT_EQ(filled.dump(), c.filled.dump()); // member order as the statement's
            if (!c.empty.is_null()) {
                q.next();
                EXPECT_EQ(RowToUploadObject(q, c.decimals), c.empty);
            }
        }
    }
}

// formatDecimal rounds from the decimal text, not from a double. "12.34565" goes to "12.3457", and
// a 19-digit value keeps all its digits ("...345.68"). Unparseable text ("-", "1.2.3") and a null
// variant give zero at the requested scale. A value that rounds to zero, such as "-0.00001", loses
// its sign.
TEST(FormatDecimal, RoundsTheExactTextHalfAwayFromZero)
{
    struct Case
    {
        QVariant value;
        int decimals;
        const char *text;
    } cases[] = {
        {QString("2.5"), 4, "2.5000"},
        {QString("12.34565"), 4, "12.3457"},
        {QString("-12.34565"), 4, "-12.3457"},
        {QString("0.99995"), 4, "1.0000"},
        {QString("-0.00001"), 4, "0.0000"},
        {QString("123456789012345.6789"), 2, "123456789012345.68"},
        {QString(".5"), 0, "1"},
        {QString("7"), 6, "7.000000"},
        {QString("1e3"), 4, "1000.0000"},
        {QString("+3.455"), 2, "3.46"},
        {QString("5."), 1, "5.0"},
        {QString(" -0.5 "), 0, "-1"},
        {QString("-"), 2, "0.00"},
        {QString("1.2.3"), 2, "0.00"},
        {QVariant(2.5), 4, "2.5000"},
        {QVariant(-0.125), 2, "-0.13"},
        {QVariant(), 4, "0.0000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatDecimal(c.value, c.decimals), c.text) << c.value.toString().toStdString();
}

// Only result 0 with a JSON reply carrying "infcode" is Accepted. A JSON refusal is Refused.
// Anything else, including a success code with HTML or an empty reply, is NotConfirmed. shown is
// true where the reply was already put before the operator, so the engine adds no box of its own.
TEST(JudgeUploadReply, OnlyAJsonSuccessAcceptsALine)
{
    struct Case
    {
        int result;
        bool requestMade;
        const char *reply;
        UploadVerdict verdict;
        bool shown;
    } cases[] = {
        {0, true, R"({"infcode":0,"output":{}})", UploadVerdict::Accepted, true},
        // A booking's answer without "infcode" proves nothing.
        {0, true, R"({"output":{}})", UploadVerdict::NotConfirmed, false},
        // A success code with a reply that proves nothing does not mark a line.
        {0, true, "<html>502 Bad Gateway</html>", UploadVerdict::NotConfirmed, false},
        {0, true, "", UploadVerdict::NotConfirmed, false},
        {-1, true, R"({"infcode":-1,"err_msg":"库存不足"})", UploadVerdict::Refused, true},
        {-1, true, "{\"infcode\":0,\"output\":", UploadVerdict::NotConfirmed, false},
        {-1, true, "Operation timed out after 300 milliseconds", UploadVerdict::NotConfirmed,
         false},
        // Nothing went out (sign-in declined, configuration missing): already told.
        {-1, false, "", UploadVerdict::NotConfirmed, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const UploadReply r = judgeUploadReply(c.result, c.requestMade, QString::fromUtf8(c.reply));
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.shown, c.shown);
        // An unconfirmed, unshown verdict must still carry text, so the engine's box never shows
        // an empty message even for an empty reply.
        if (c.verdict == UploadVerdict::NotConfirmed && !c.shown) {
            EXPECT_FALSE(r.text.isEmpty()); // an empty reply is still shown as something
        }
    }
}

// The loop over in-memory rows with a scripted platform.
class UploadLoopTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        // Three in-memory lines; gids 1001 to 1003 identify them in marks and sends.
        lines.setRows({"gid", "cnt"}, {{1001, "1.5"}, {1002, "2"}, {1003, "3"}});
    }
    // Each send answers from the list (a JSON reply text, or empty for no request made).
    UploadJob job(QStringList replies)
    {
        UploadJob j;
        j.transaction = "3505";
        // mutable lets takeFirst consume one scripted reply per send. Once the list is exhausted,
        // the reply is empty, which stands for a request never made. LastMsgId is set only when a
        // reply exists. The send returns 0 only if the reply text contains "infcode":0.
        j.send = [this, replies](ordered_json &object, std::optional<PlatformReply> &) mutable {
            sent.push_back(object);
            const QString reply = replies.isEmpty() ? QString() : replies.takeFirst();
            ctx().LastResponse = reply;
            if (!reply.isEmpty())
                ctx().LastMsgId = QString::number(sent.size());
            return reply.contains("\"infcode\":0") ? 0 : -1;
        };
        // Records every mark attempt; returns -1 only for the gid in failMarkOf, so one chosen
        // line's mark fails.
        j.mark = [this](const db::Query &row) {
            marked << row.field("gid").asInteger();
            return failMarkOf == row.field("gid").asInteger() ? -1 : 0;
        };
        // Records each progress call as "done/total".
        j.progress = [this](int done, int total) {
            progress << QString("%1/%2").arg(done).arg(total);
        };
        return j;
    }
    db::Query lines;
    std::vector<ordered_json> sent;
    QList<int> marked;
    QStringList progress;
    int failMarkOf = 0;
};

TEST_F(UploadLoopTest, EveryAcceptedLineIsMarkedInOrder)
{
    const QString ok = R"({"infcode":0})";
    const UploadOutcome out = RunUpload(lines, job({ok, ok, ok}));
    EXPECT_TRUE(out.ok());
    EXPECT_EQ(out.marked, 3);
    EXPECT_EQ(marked, (QList<int>{1001, 1002, 1003}));
    // Progress is reported once before the first line ("0/3") and once after each, so total + 1
    // calls in all.
    EXPECT_EQ(progress, (QStringList{"0/3", "1/3", "2/3", "3/3"}));
    ASSERT_EQ(sent.size(), 3u);
    // Column values go out as strings, the integer gid included.
    EXPECT_EQ(sent[0], (ordered_json{{"gid", "1001"}, {"cnt", "1.5"}}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(UploadLoopTest, TheFirstLineNotTakenStopsTheDocument)
{
    const QString ok = R"({"infcode":0})";
    struct Case
    {
        QString reply;
        UploadOutcome::Status status;
        // The first reply is always ok, so failedLine 2 is the second line. Only 1001 is marked,
        // and nothing after the stop is sent or resent.
        int boxes; // shown by the engine (a refusal was shown by the procedure)
    } cases[] = {
        {R"({"infcode":-1,"err_msg":"商品不存在"})", UploadOutcome::Refused, 0},
        {"<html><body>502 Bad Gateway</body></html>", UploadOutcome::Failed, 1},
        {"Recv failure: Connection reset by peer", UploadOutcome::Failed, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        sent.clear();
        marked.clear();
        dialogs->clear();
        dialogs->acceptMessages();
        const UploadOutcome out = RunUpload(lines, job({ok, c.reply, ok}));
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.failedLine, 2);
        EXPECT_EQ(sent.size(), 2u); // nothing after the stop, nothing resent
        EXPECT_EQ(marked, QList<int>{1001});
        ASSERT_EQ(dialogs->messages().size(), c.boxes);
        if (c.boxes) {
            // The engine's own box quotes the raw reply, so an unparseable answer is visible to
            // the operator.
            EXPECT_TRUE(dialogs->messages()[0].contains(c.reply));
        }
    }
}

TEST_F(UploadLoopTest, AMarkThatFailsStopsTheDocumentAndSaysSo)
{
    const QString ok = R"({"infcode":0})";
    failMarkOf = 1002;
    dialogs->answer(1);
    const UploadOutcome out = RunUpload(lines, job({ok, ok, ok}));
    EXPECT_EQ(out.status, UploadOutcome::MarkFailed);
    EXPECT_EQ(out.failedLine, 2);
    EXPECT_EQ(sent.size(), 2u);
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].contains("上传标志未能写入"));
}

TEST_F(UploadLoopTest, ALineNeverSentIsNotShownAgain)
{
    // The procedure made no request (the operator declined to sign in).
    const UploadOutcome out = RunUpload(lines, job({QString()}));
    EXPECT_EQ(out.status, UploadOutcome::Failed);
    EXPECT_TRUE(marked.isEmpty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST(UploadSessionTest, ASecondStartWhileTheScreenIsServedIsRefused)
{
    // The first session on the stack acquires the upload.
    UploadSession outer;
    ASSERT_TRUE(outer.acquired());
    {
        UploadSession nested; // an uploader called by the running upload itself
        // A session nested in the same call chain also acquires, so an uploader called by the
        // running upload is not blocked.
        EXPECT_TRUE(nested.acquired());
    }
    bool refused = false;
    // The timer callback runs only from the event loop, so it models a click served between two
    // lines. That later start must be refused.
    QTimer::singleShot(0, [&] {
        UploadSession clicked; // a button served between two lines
        refused = !clicked.acquired();
    });
    // Serves events up to five times, stopping as soon as the refusal is seen; outer is still
    // alive, so UploadRunning stays true.
    for (int i = 0; i < 5 && !refused; ++i)
        ServeEventsDuringUpload();
    EXPECT_TRUE(refused);
    EXPECT_TRUE(UploadRunning());
}
