/*
 * Tests for the platform day log, the mapping of replies to result codes, and the CallPlatform
 * family of calls, run against the fixture's simulator `sim` or a raw HTTP server. A call builds
 * an envelope from `ctx()` and the configuration, sends it through a loaded transport library, and
 * writes start, request, reply, elapsed and end lines to the day log plus a row in ybrz.ybrz. It
 * then maps the outcome to a code and to `ctx().LastResponse`. The fixture's `ctx()`, `database`,
 * `dialogs`, `home` and `sim` persist across the cases of a loop, so tests clear requests, log
 * rows, the day file or open records before each case.
 */
#include "PlatformFixture.h"

#include "AppPaths.h"
#include "Envelope.h"
#include "InsuranceConfig.h"
#include "Query.h"
#include "SqliteStore.h"
#include "TransactionTable.h"
#include "Transport.h"
#include "support/RawHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include <dlfcn.h>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

// Adds readers for the two logs a call leaves behind, so tests can compare them with what the
// simulator received.
class PlatformCallTest : public test::PlatformTest
{
protected:
    // One stored exchange: the interface number, the request text and the reply text.
    struct LogRow
    {
        QString jyh, instr, outstr;
    };
    // Reads every ybrz.ybrz row through the context's SQLite connection, ordered by `_id`, so rows
    // come in the order the calls were made. EXPECT is used rather than ASSERT because gtest's
    // ASSERT macros can only be used in functions returning void.
    QList<LogRow> ybrzRows()
    {
        QList<LogRow> rows;
        db::Query q(ctx().SqliteConnection);
        q.setSql("select jyh,instr,outstr from ybrz.ybrz order by _id");
        EXPECT_TRUE(q.open());
        for (q.first(); !q.eof(); q.next())
            rows.append({q.field("jyh").asString(), q.field("instr").asString(),
                         q.field("outstr").asString()});
        return rows;
    }
    // Turns a day log into one letter per recognised line, e.g. a plain call gives K, I, O, H, E.
    // Banners are tested first. The generic "==> " test comes last because every marker line
    // contains it, so G catches only marker lines of no named kind, such as the request address.
    // Continuation lines, like the request body written under the 入参 line, carry no marker and add
    // no letter.
    static QStringList kinds(const QString &log)
    {
        // The kind of each line: K/E by their banners, the others by their markers.
        QStringList out;
        for (const QString &line : log.split("\r\n", Qt::SkipEmptyParts)) {
            if (line.contains("交易开始"))
                out << "K";
            else if (line.contains("交易结束"))
                out << "E";
            else if (line.contains("==> 入参："))
                out << "I";
            else if (line.contains("==> 出参："))
                out << "O";
            else if (line.contains("==> 耗时："))
                out << "H";
            else if (line.contains("==> "))
                out << "G";
        }
        return out;
    }
};

} // namespace

// Each known kind is written in its own fixed shape and the file is compared byte for byte with
// the expected lines. The cases show that lower-case g and h, and Kx, are accepted and written as
// the address, elapsed and start lines.
TEST(PlatformDayLog, LinesOfEachKind)
{
    test::TempHome home;
    // A fixed time of day makes the "08:05:09" prefix of the marker lines predictable.
    const QDateTime moment(QDate::currentDate(), QTime(8, 5, 9));
    // Start and end banners are 39 '=' before and 44 '=' after the number and its text.
    const QString bar39(39, '='), bar44(44, '=');
    struct Case
    {
        const char *kind;
        const char *text;
        QString line;
    } cases[] = {
        {"K", "3505", bar39 + "3505交易开始" + bar44},
        {"g", "请求地址", "08:05:09==> 请求地址"},
        {"I", "{\"a\":1}", "08:05:09==> 入参：\r\n{\"a\":1}"},
        {"O", "{\"infcode\":0}", "08:05:09==> 出参：{\"infcode\":0}"},
        {"h", "0秒15毫秒", "08:05:09==> 耗时：0秒15毫秒"},
        {"E", "3505", bar39 + "3505交易结束" + bar44},
        {"Kx", "9001", bar39 + "9001交易开始" + bar44},
    };
    // Lines are expected in write order, each ending in CR LF, so each write appends to the same
    // day file.
    QString expected;
    for (const Case &c : cases) {
        WritePlatformLog(QString::fromUtf8(c.kind), QString::fromUtf8(c.text), moment);
        expected += c.line + "\r\n";
    }
    // Unknown kinds write nothing.
    WritePlatformLog("X", "nothing", moment);
    // An empty kind is treated like an unknown one; the byte comparison below proves neither added
    // anything.
    WritePlatformLog("", "nothing", moment);
    // The day file is `new_` plus the date as yyMMdd plus `.log`, in the LOG folder under the home
    // directory.
    const QString path = platformLogPath(QDate::currentDate());
    EXPECT_EQ(QFileInfo(path).fileName(),
              "new_" + QDate::currentDate().toString("yyMMdd") + ".log");
    EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(home.path()).filePath("LOG"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_EQ(bytes, gbk::encode(expected)); // GBK with CR LF
}

// ASCII runs go to the file as their bytes and only the rest through the codec; a request is
// written as the bytes that were sent; a file removed while held open is made again.
TEST(PlatformDayLog, TextRunsRequestBytesAndARemovedFile)
{
    // A batch collects lines and writes them on `flush`; the expected bytes show plain-text and
    // already-encoded lines side by side.
    test::TempHome home;
    const QDateTime moment(QDate::currentDate(), QTime(8, 5, 9));
    const QByteArray sent = gbk::encode(QStringLiteral("{\"name\":\"张三\"}"));
    PlatformLogBatch batch;
    batch.add("O", QStringLiteral("ab张三cd\u00e9\uD55Ce\r\nf"), moment);
    // Already-encoded request bytes are written as they are, under the 入参 marker on a line of
    // their own.
    batch.addEncoded("I", sent, moment);
    batch.flush();
    const QString path = platformLogPath(QDate::currentDate());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              gbk::encode(QStringLiteral("08:05:09==> 出参：ab张三cd\u00e9?e\r\nf\r\n"
                                         "08:05:09==> 入参：\r\n{\"name\":\"张三\"}\r\n")));
    f.close();
    // After removal, one write must make the file again. The reread holds only the E banner, so
    // the new file starts empty.
    ASSERT_TRUE(QFile::remove(path));
    WritePlatformLog("E", "3505", moment);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              gbk::encode(QString(39, '=') + "3505交易结束" + QString(44, '=') + "\r\n"));
}

// The day file exists, at size 0, even when the only write had an unknown kind.
TEST(PlatformDayLog, AnUnknownKindStillCreatesTheFile)
{
    test::TempHome home;
    WritePlatformLog("Z", "x", QDateTime::currentDateTime());
    const QString path = platformLogPath(QDate::currentDate());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    // A second start of the day appends.
    WritePlatformLog("K", "1", QDateTime::currentDateTime());
    WritePlatformLog("K", "2", QDateTime::currentDateTime());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().count("\r\n"), 2);
}

// A first call on a signed-in operator fills the context's institution code and sign-in number. It
// then sends one envelope and records the same exchange in both logs.
TEST_F(PlatformCallTest, FirstRequestLoadsTheConfigurationSendsAndLogs)
{
    // Opens a sign-in for operator 001; its number must reach the envelope's sign_no.
    const QString signNo = openSignIn();
    QString answer;
    // The last response is streamed only to explain a failing code.
    ASSERT_EQ(CallPlatform("5101", "001", ordered_json::object(), answer), 0)
        << ctx().LastResponse.toStdString();
    EXPECT_EQ(ctx().InstitutionCode, InstitutionCode);
    EXPECT_EQ(ctx().SignInNo, signNo);

    const auto requests = sim.requests("5101");
    ASSERT_EQ(requests.size(), 1u);
    const ordered_json &e = requests[0].json;
    // The envelope's msgid, `LastMsgId` and the operator record's msgid must all agree, so the id
    // is kept with the exchange.
    EXPECT_EQ(e["msgid"], ctx().LastMsgId.toStdString());
    EXPECT_EQ(ctx().OperatorInfo.msgid, ctx().LastMsgId);
    EXPECT_EQ(e["fixmedins_code"], InstitutionCode);
    EXPECT_EQ(e["fixmedins_name"], "城东诊所");
    EXPECT_EQ(e["opter"], "001");
    EXPECT_EQ(e["opter_name"], "张三");
    EXPECT_EQ(e["sign_no"], signNo.toStdString());
    // With the configuration as loaded, both area fields and the context's insured area are
    // 330100.
    EXPECT_EQ(e["mdtrtarea_admvs"], "330100");
    EXPECT_EQ(e["insuplc_admdvs"], "330100");
    EXPECT_EQ(ctx().InsuredAreaCode, "330100");
    EXPECT_EQ(answer.toStdString(), requests[0].answer);
    EXPECT_EQ(ctx().LastResponse, answer);

    const QString log = dayLog();
    // A plain call writes no address line, so its kinds are exactly K, I, O, H, E.
    EXPECT_EQ(kinds(log), QStringList({"K", "I", "O", "H", "E"}));
    // The day log holds the request body exactly as the simulator received it.
    EXPECT_TRUE(log.contains(QString::fromStdString(requests[0].body)));
    EXPECT_TRUE(log.contains("==> 出参：" + answer));

    const auto rows = ybrzRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].jyh, "5101");
    // The ybrz row stores the same request body and the reply text returned to the caller.
    EXPECT_EQ(rows[0].instr.toStdString(), requests[0].body);
    EXPECT_EQ(rows[0].outstr, answer);
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// With tr_unit's note emptied, no institution code can be found. The call warns once with caption
// tarnsoft and returns -1. It sends nothing and creates no day file, so the check comes before any
// logging.
TEST_F(PlatformCallTest, AUnitWithoutInstitutionCodeWarnsAndSendsNothing)
{
    ASSERT_TRUE(database->run("update tr_unit set note=''"));
    // Queues the button the warning dialog will return.
    dialogs->answer(IDOK);
    QString answer;
    EXPECT_EQ(CallPlatform("5101", "001", ordered_json::object(), answer), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "获取机构编码出错！");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_FALSE(QFileInfo::exists(platformLogPath(QDate::currentDate())));
}

// A table of which interface numbers, under which settings, keep the reply line (O), the ybrz row
// and the request address line (G). For example, 1312 drops the reply line when `NoCatalogueLog`
// is 1 and never gets a row. 5201 shows the reply and address lines only with `SystemEnvMode` 99.
// `NoCatalogueLog` 1 changes nothing for 1901 or 3505.
TEST_F(PlatformCallTest, WhichRepliesTheLogsKeep)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    struct Case
    {
        const char *infNo;
        int noCatalogueLog;
        int systemEnvMode;
        bool replyInDayLog;
        bool ybrzRow;
        bool addressLine;
    } cases[] = {
        {"1312", 1, 0, false, false, false}, {"1312", 0, 0, true, false, false},
        {"1901", 1, 0, true, true, false},   {"5201", 0, 0, false, true, false},
        {"5201", 0, 99, true, true, true},   {"5206", 0, 0, true, true, false},
        {"3505", 1, 0, true, true, false},
    };
    for (const Case &c : cases) {
        // Each case starts from no day file and no ybrz rows, so the counts below belong to that
        // case alone.
        QFile::remove(platformLogPath(QDate::currentDate()));
        ExecSqliteShared("delete from ybrz.ybrz");
        ctx().NoCatalogueLog = c.noCatalogueLog;
        ctx().SystemEnvMode = c.systemEnvMode;
        QString answer;
        ASSERT_EQ(CallPlatform(c.infNo, "001", ordered_json::object(), answer), 0) << c.infNo;
        // The expected order is K, then G if any, I, then O if any, H, E.
        QStringList expected{"K"};
        if (c.addressLine)
            expected << "G";
        expected << "I";
        if (c.replyInDayLog)
            expected << "O";
        expected << "H"
                 << "E";
        const QString log = dayLog();
        EXPECT_EQ(kinds(log), expected) << c.infNo << " " << log.toStdString();
        if (c.addressLine) {
            // The address line spans three lines (marker, URL from `GetTransactionUrl`, API
            // version); only its first carries a marker, so `kinds` still sees one G.
            EXPECT_TRUE(log.contains("请求地址： \r\n"
                                     + GetTransactionUrl(c.infNo, ctx().PlatformUrl)
                                     + "\r\n_api_version： V1.0"));
        }
        EXPECT_EQ(ybrzRows().size(), c.ybrzRow ? 1 : 0) << c.infNo;
    }
}

// What the operator's procedure gets back for each way the exchange can go wrong.
TEST_F(PlatformCallTest, TransportAndPlatformFailures)
{
    // Each simulated failure must give a fixed code and a recognisable last response, and every
    // request is sent exactly once.
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // The 2000 ms delay applies only to the Delay case, whose 400 ms time-out below it exceeds, so
    // that case ends as a request sent with no answer.
    sim.setDelay(std::chrono::milliseconds(2000));
    sim.setRefuseMessage("参数错误");
    const QString keyText = "密钥错误导致数据签名失败，请核对密钥输入是否正确";
    struct Case
    {
        // The failure the simulator applies to the next request only.
        Failure failure;
        // A refusal returns 0 because the platform answered and the procedure reads the refusal. A
        // 404 returns -401 with the unknown-API text. Reset and delay return -501.
        int code;
        const char *lastResponseHas; // empty: the reply itself
    } cases[] = {
        {Failure::Refuse, 0, "参数错误"},
        {Failure::NotJsonHtml, -1, "502 Bad Gateway"},
        {Failure::NotJsonEmpty, -1, ""},
        {Failure::NotJsonTruncated, -1, ""},
        {Failure::Http401, -401, "密钥错误导致数据签名失败"},
        {Failure::Http404, -401, "未知道的API或网络错误"},
        {Failure::Http500, -1, "HTTP/1.1 500"},
        // The request reached the platform and no answer came back: it may have been booked.
        {Failure::Reset, -501, "请先在医保平台查询该笔交易的办理结果"},
        {Failure::Delay, -501, "请先在医保平台查询该笔交易的办理结果"},
        {Failure::Oversized, 0, ""},
    };
    for (const Case &c : cases) {
        // Only the delay case wants a short time-out; a busy machine needs the others' full one.
        home->write("ferrylink.ini", c.failure == Failure::Delay ? "[http]\ntimeout_ms=400\n"
                                                                 : "[http]\ntimeout_ms=30000\n");
        sim.clearRequests();
        sim.failNext(c.failure);
        QString answer;
        // A query: a booking's unknown outcomes are the record's (RequestRecords_test).
        const int code = CallPlatform("1101", "001", ordered_json{{"data", {{"a", 1}}}}, answer);
        // Sent once and never again, whatever became of it.
        EXPECT_EQ(sim.requests().size(), 1u) << int(c.failure);
        const QString failure = QString::number(int(c.failure));
        EXPECT_EQ(code, c.code) << "failure " << failure.toStdString() << ": "
                                << ctx().LastResponse.left(200).toStdString();
        // With an empty expectation, the last response must equal the reply exactly, with nothing
        // added.
        if (*c.lastResponseHas) {
            EXPECT_TRUE(ctx().LastResponse.contains(QString::fromUtf8(c.lastResponseHas)))
                << failure.toStdString() << ": " << ctx().LastResponse.toStdString();
        } else {
            EXPECT_EQ(ctx().LastResponse, answer) << failure.toStdString();
        }
        // An oversized reply still returns 0 and comes back whole, longer than 2097152 (2 × 1024 ×
        // 1024) characters.
        if (c.failure == Failure::Oversized) {
            EXPECT_GT(answer.size(), 2097152); // no fixed reply limit
        }
        // For a 401 the key advice is appended after the reply, so the last response ends with it.
        if (c.failure == Failure::Http401) {
            EXPECT_TRUE(ctx().LastResponse.endsWith(keyText));
        }
    }
    // A wrong secret is refused like a 401.
    ctx().PlatformKeyJson = R"({"key":"sim-key","secret":"wrong"})";
    sim.clearRequests();
    QString answer;
    // A wrong secret in `PlatformKeyJson` still sends once and returns -401, without a dialog.
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), -401);
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// When the platform asks for the sign-in again, the call returns -2 and clears `SignInNo`, so the
// next call must sign in anew. It adds the retry note to the last response and shows that same
// text once.
TEST_F(PlatformCallTest, ThePlatformAsksForTheSignInAgain)
{
    openSignIn();
    sim.failNext(Failure::SignInQuery);
    dialogs->answer(IDOK);
    QString answer;
    EXPECT_EQ(
        CallPlatform("3505", "001", ordered_json{{"selinfo", ordered_json::object()}}, answer), -2);
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_TRUE(ctx().SignInNo.isEmpty());
    EXPECT_TRUE(ctx().LastResponse.endsWith("\r\n【请重新按系统提示再次操作！】"));
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, ctx().LastResponse);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
}

// `mapPlatformReply` is checked alone: from the reply text, the wrapper kind and what the
// transport reports, it derives the code and the text.
TEST(ReplyMapping, RowsInOrderForEachWrapper)
{
    const QString key = "密钥错误导致数据签名失败，请核对密钥输入是否正确";
    // The text appended for a request that left without an answer starts on a new line.
    const QString noAnswer = "\r\n" + sentWithoutAnswerText();
    const TransportStatus notSent{TransportStatus::NotSent};
    const TransportStatus sentNoAnswer{TransportStatus::NoAnswer};
    // A default status is used where the mapping must decide from the reply text alone.
    const TransportStatus unknown{};
    // Pairs the Answered state with an HTTP status code.
    auto answered = [](int http) {
        return TransportStatus{TransportStatus::Answered, http};
    };
    // Words of the failure table inside the platform's own answer.
    const char *busyAnswer = R"({"infcode":0,"output":{"memo":"Socket Error; HTTP/1.1 404 )"
                             R"(Not Found; Unauthorized; Connect timed out; 调用签到信息查询"}})";
    // For the Call wrapper the transport status takes precedence over the words: "Connect timed
    // out" after sending gives -501, not the -500 it gives when not sent. JSON with an integer or
    // absent infcode gives 0. infcode 0.5 gives -1. Failure words inside a JSON answer, as in
    // busyAnswer, are ignored. An HTML body saying Unauthorized under HTTP 200 stays -1.
    struct Case
    {
        // The wrappers differ. Direct has no -500 and no -2: a time-out gives -1 and sign-in words
        // outside JSON give -1. Download gives -404 for a 404 and -1 for a request sent with no
        // answer. Its 401 and socket-error texts replace the reply, e.g. "Socket Error # 7"
        // becomes "Socket Error" plus the unknown-API text.
        ReplyMapping mapping;
        const char *reply;
        TransportStatus status;
        // -2 comes only from a JSON refusal whose err_msg asks for the sign-in query, and its text
        // gets the retry note appended.
        int code;
        QString text; // empty: the reply
    } cases[] = {
        {ReplyMapping::Call, "Unauthorized; Connect timed out", notSent, -401,
         "Unauthorized; Connect timed out" + key},
        {ReplyMapping::Call, "Connect timed out (x)", notSent, -500,
         "Connect timed out (x)\r\n连接网络超时，请联系网络运营商检查网络"},
        {ReplyMapping::Call, "No answer after sending: timed out", sentNoAnswer, -501,
         "No answer after sending: timed out" + noAnswer},
        {ReplyMapping::Call, "Connect timed out", sentNoAnswer, -501,
         "Connect timed out" + noAnswer},
        {ReplyMapping::Call, "Socket Error # 6 Could not resolve host", notSent, -1, ""},
        {ReplyMapping::Call, "Socket Error # 60 SSL certificate problem", notSent, -1, ""},
        {ReplyMapping::Call, "HTTP/1.1 503 Service Unavailable\r\n\r\n", answered(503), -1, ""},
        {ReplyMapping::Call, "HTTP/1.1 401 Unauthorized", answered(401), -401,
         "HTTP/1.1 401 Unauthorized" + key},
        {ReplyMapping::Call, R"({"infcode":-1,"err_msg":"x"})", answered(200), 0, ""},
        {ReplyMapping::Call, R"({"output":{}})", answered(200), 0, ""},
        {ReplyMapping::Call, R"({"output":{}})", unknown, 0, ""},
        {ReplyMapping::Call, R"({"infcode":0.5})", answered(200), -1, ""},
        {ReplyMapping::Call, busyAnswer, answered(200), 0, ""},
        {ReplyMapping::Call, busyAnswer, unknown, 0, ""},
        {ReplyMapping::Call, R"({"infcode":-1,"err_msg":"请重新调用签到信息查询"})", answered(200),
         -2,
         R"({"infcode":-1,"err_msg":"请重新调用签到信息查询"})"
         "\r\n【请重新按系统提示再次操作！】"},
        {ReplyMapping::Call, "<html>Unauthorized</html>", answered(200), -1, ""},
        {ReplyMapping::Call, "动态库文件不存在！", unknown, -1, ""},
        {ReplyMapping::Direct, "Connect timed out", notSent, -1, ""},
        {ReplyMapping::Direct, "No answer after sending: reset", sentNoAnswer, -501,
         "No answer after sending: reset" + noAnswer},
        {ReplyMapping::Direct, "x 调用签到信息查询", answered(200), -1, ""},
        {ReplyMapping::Direct, busyAnswer, answered(200), 0, ""},
        {ReplyMapping::Direct, "HTTP/1.1 404 Not Found", answered(404), -401,
         "未知道的API或网络错误"},
        {ReplyMapping::Download, "Socket Error # 7", notSent, -1,
         "Socket Error未知道的API或网络错误"},
        {ReplyMapping::Download, "HTTP/1.1 404 Not Found", answered(404), -404,
         "未知道的API或网络错误"},
        {ReplyMapping::Download, "HTTP/1.1 401 Unauthorized", answered(401), -401,
         "未知的Unauthorized，请确认授权配置正确"},
        {ReplyMapping::Download, "No answer after sending: reset", sentNoAnswer, -1, ""},
        {ReplyMapping::Download, R"({"infcode":0,"file":"Unauthorized.zip"})", answered(200), 0,
         ""},
    };
    // Each case is traced by its reply, since several codes repeat across rows.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reply);
        const QString reply = QString::fromUtf8(c.reply);
        const MappedReply m = mapPlatformReply(reply, c.mapping, c.status);
        EXPECT_EQ(m.code, c.code);
        EXPECT_EQ(m.text, c.text.isEmpty() ? reply : c.text);
    }
}

// A library that is missing, is not a library, or lacks the needed exports must all fail the same
// way: -1, the library-missing text, and nothing sent.
TEST_F(PlatformCallTest, ATransportThatCannotBeLoadedIsAFailure)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // Drops the loaded library so the next call looks for it again in the folders set below.
    unloadTransport();
    // A folder without the library, one with a file that is no library, and one whose
    // library lacks the exports (a copy of zlib).
    void *zlib = dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    Dl_info info{};
    ASSERT_TRUE(zlib && dladdr(dlsym(zlib, "zlibVersion"), &info));
    const QString folders[] = {home->file("nolib"), home->file("garbage"), home->file("noexport")};
    for (const QString &folder : folders)
        QDir().mkpath(folder);
    home->write("garbage/libferrylink.so", "not a library");
    // The copy takes the transport's file name, so loading succeeds and only the symbol lookup can
    // fail.
    ASSERT_TRUE(
        QFile::copy(QString::fromLocal8Bit(info.dli_fname), folders[2] + "/libferrylink.so"));
    for (const QString &folder : folders) {
        setTransportFolders({folder});
        QString answer;
        EXPECT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), -1);
        EXPECT_EQ(ctx().LastResponse, "动态库文件不存在！");
        EXPECT_TRUE(sim.requests().empty());
    }
    // With the folder list emptied, the call finds the library again and sends one request.
    setTransportFolders({});
    QString answer;
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), 0);
    EXPECT_EQ(sim.requests().size(), 1u);
}

// Interface 2101 has no address, so the call fails before sending. It returns -1 with the
// unknown-API text naming the number, and writes no ybrz row.
TEST_F(PlatformCallTest, ANumberWithoutAddressSendsNothing)
{
    openSignIn();
    QString answer;
    EXPECT_EQ(CallPlatform("2101", "001", ordered_json::object(), answer), -1);
    // The wrapper's text of an unknown interface, with the number.
    EXPECT_TRUE(ctx().LastResponse.startsWith("未知道的API或网络错误"))
        << ctx().LastResponse.toStdString();
    EXPECT_TRUE(ctx().LastResponse.contains("2101"));
    // The caller's answer and the last response carry the same text.
    EXPECT_EQ(answer, ctx().LastResponse);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(ybrzRows().isEmpty());
}

// `CheckSignInRecord` and a call through it must agree. An open sign-in row passes with 0 and no
// question. Without one the operator is asked: yes gives 9001 and no gives -9001 from the check. A
// call then returns 9001 or -1 and sends nothing.
TEST_F(PlatformCallTest, TheSignInRecordGate)
{
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    struct Case
    {
        bool openRow;
        int signInMode;
        QVariant answer; // invalid: no question expected
        int gate;
        int call;
    } cases[] = {
        {true, 0, QVariant(), 0, 0},
        {true, 1, QVariant(), 0, 0},
        {false, 0, IDYES, 9001, 9001},
        {false, 1, IDNO, -9001, -1},
    };
    for (const Case &c : cases) {
        // Each case starts with no sign-in rows, so only the rows added in that case count.
        ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
        QString signNo;
        if (c.openRow)
            signNo = openSignIn();
        // A closed row of the operator does not count.
        ASSERT_TRUE(database->run("insert into yb_qdjl_new(czgh,ywzq,zzbz) values('001','OLD',1)"));
        ctx().SignInMode = c.signInMode;
        ctx().SignInNo.clear();
        // Round 0 runs the check alone and round 1 the full call; both must ask the same single
        // question.
        for (int round = 0; round < 2; ++round) {
            dialogs->clear();
            if (c.answer.isValid())
                dialogs->answer(c.answer);
            ctx().SignInNo.clear();
            sim.clearRequests();
            QString answer;
            const int result = round == 0
                                   ? CheckSignInRecord("3505", "001")
                                   : CallPlatform("3505", "001", ordered_json::object(), answer);
            EXPECT_EQ(result, round == 0 ? c.gate : c.call);
            EXPECT_EQ(ctx().SignInNo, signNo);
            EXPECT_EQ(dialogs->dialogs().size(), c.answer.isValid() ? 1 : 0);
            if (c.answer.isValid()) {
                EXPECT_EQ(dialogs->dialogs()[0].text, "无签到记录，是否签到？");
                // The low four bits of the MessageBox style select the button set, here yes and
                // no.
                EXPECT_EQ(dialogs->dialogs()[0].buttons & 0xF, MB_YESNO);
            }
            // A request is sent only when the gate passed and the round is the full call.
            EXPECT_EQ(sim.requests().size(), c.call == 0 && round == 1 ? 1u : 0u);
        }
    }
    // The sign-in itself never asks.
    ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
    dialogs->clear();
    // Interface 9001 passes the gate with no sign-in rows at all; the call then succeeds and asks
    // nothing.
    EXPECT_EQ(CheckSignInRecord("9001", "001"), 0);
    QString answer;
    EXPECT_EQ(
        CallPlatform("9001", "001",
                     ordered_json{{"signin", {{"opter_no", "001"}, {"mac", "m"}, {"ip", "i"}}}},
                     answer),
        0);
    EXPECT_TRUE(parsePlatformReply(answer).succeeded()) << answer.toStdString();
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// How `AreaMode` and the insured person's area fill the two envelope area fields. Mode 1 sends
// 330100 for both. Mode 2 sends treatment area 330000 with insured 330100. Mode 3 sends treatment
// 339900 and the person's own 331000. An empty person area falls back to 330100 in modes 1 and 2.
TEST_F(PlatformCallTest, AreasOfTheEnvelope)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    struct Case
    {
        int areaMode;
        const char *insured;
        const char *treatment;
        const char *insuredSent;
    } cases[] = {
        {1, "", "330100", "330100"},
        {2, "", "330000", "330100"},
        {3, "331000", "339900", "331000"},
    };
    for (const Case &c : cases) {
        ctx().AreaMode = c.areaMode;
        ctx().InsuredPerson.insuplc_admdvs = c.insured;
        sim.clearRequests();
        QString answer;
        ASSERT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), 0);
        const ordered_json e = sim.requests().at(0).json;
        EXPECT_EQ(e["mdtrtarea_admvs"], c.treatment);
        EXPECT_EQ(e["insuplc_admdvs"], c.insuredSent);
        EXPECT_EQ(ctx().AreaMode, c.areaMode); // the everyday call keeps it
    }
}

// A download counts as done only when the file is written under home's dl folder. A JSON answer
// instead of a file returns -1 and writes nothing.
TEST_F(PlatformCallTest, DownloadsCountOnlyWhenTheFileArrives)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // The length is given so the file content is exactly these ten bytes.
    sim.addFile("stmt.zip", std::string("PK\x03\x04 bytes", 10));
    // Mode 2 is set first; afterwards the mode is 1 and the envelope carried 330000, so the
    // download call sets the mode back to 1 after sending.
    ctx().AreaMode = 2;
    // The answer goes in holding the target file name and comes back holding the reply.
    QString answer = "stmt.zip";
    const ordered_json input = {{"fsdownloadin",
                                 {{"file_qury_no", "stmt.zip"},
                                  {"filename", "stmt.zip"},
                                  {"fixmedins_code", InstitutionCode}}}};
    ASSERT_EQ(CallPlatformPost2("9102", "001", input, answer), 0) << answer.toStdString();
    EXPECT_EQ(ctx().AreaMode, 1);
    EXPECT_EQ(sim.requests("9102").at(0).json["mdtrtarea_admvs"], "330000");
    EXPECT_EQ(home->read("dl/stmt.zip"), QByteArray("PK\x03\x04 bytes", 10));
    // A download writes the day log lines but no ybrz row.
    EXPECT_EQ(kinds(dayLog()), QStringList({"K", "I", "O", "H", "E"}));
    EXPECT_TRUE(ybrzRows().isEmpty());

    // The platform has no such file: it answers with JSON and nothing is written.
    answer = "missing.zip";
    ordered_json other = input;
    other["fsdownloadin"]["file_qury_no"] = "missing.zip";
    other["fsdownloadin"]["filename"] = "missing.zip";
    sim.clearRequests();
    EXPECT_EQ(CallPlatformPost2("9102", "001", other, answer), -1);
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(home->file("dl/missing.zip")));
    // The simulator's refusal reaches the last response, while no file appears under dl.
    EXPECT_TRUE(ctx().LastResponse.contains("文件不存在"));

    // The same for another institution under its own sign-in, without logs.
    sim.addInstitution("H33010000099");
    // A second institution with its own sign-in number, used by the Direct form.
    const QString otherSign = QString::fromStdString(sim.openSignIn("001", "H33010000099"));
    QFile::remove(platformLogPath(QDate::currentDate()));
    answer = "stmt.zip";
    EXPECT_EQ(
        CallPlatformPost2Direct("9102", "001", "H33010000099", "别家", otherSign, input, answer),
        0);
    EXPECT_EQ(sim.requests("9102").back().json["fixmedins_code"], "H33010000099");
    // The Direct download writes no day log.
    EXPECT_FALSE(QFileInfo::exists(platformLogPath(QDate::currentDate())));
    // Under the Download mapping a 404 gives -404, after exactly one request.
    sim.failNext(Failure::Http404);
    answer = "stmt.zip";
    sim.clearRequests();
    EXPECT_EQ(
        CallPlatformPost2Direct("9102", "001", "H33010000099", "别家", otherSign, input, answer),
        -404);
    EXPECT_EQ(sim.requests().size(), 1u);
}

// `CallPlatformDirect` puts the given institution code, name and sign-in number in the envelope.
// The msgid starts with that code. It writes neither log and asks no sign-in question, even
// without a local sign-in.
TEST_F(PlatformCallTest, AnotherInstitutionsRequestIsNotLogged)
{
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    sim.addInstitution("H33010000099");
    const QString otherSign = QString::fromStdString(sim.openSignIn("001", "H33010000099"));
    ctx().AreaMode = 3;
    QString answer;
    ASSERT_EQ(CallPlatformDirect("3201", "001", "H33010000099", "别家诊所", otherSign,
                                 ordered_json{{"data", {{"setl_optins", "330100"}}}}, answer),
              0);
    const ordered_json e = sim.requests("3201").at(0).json;
    EXPECT_EQ(e["fixmedins_code"], "H33010000099");
    EXPECT_EQ(e["fixmedins_name"], "别家诊所");
    EXPECT_EQ(e["sign_no"], otherSign.toStdString());
    // With `AreaMode` 3 set beforehand, the treatment area sent is 330100.
    EXPECT_EQ(e["mdtrtarea_admvs"], "330100");
    EXPECT_TRUE(QString::fromStdString(e["msgid"]).startsWith("H33010000099"));
    EXPECT_FALSE(QFileInfo::exists(platformLogPath(QDate::currentDate())));
    EXPECT_TRUE(ybrzRows().isEmpty());
    // No sign-in question either.
    EXPECT_TRUE(dialogs->shown().isEmpty());
    // A non-JSON HTML answer makes the Direct call return -1 after one request.
    sim.failNext(Failure::NotJsonHtml);
    sim.clearRequests();
    EXPECT_EQ(CallPlatformDirect("3201", "001", "H33010000099", "别家诊所", otherSign,
                                 ordered_json::object(), answer),
              -1);
    EXPECT_EQ(sim.requests().size(), 1u);
}

// With tr_unit's unicode flag set, names outside GBK and escape characters must travel intact. The
// simulator is told to accept non-ASCII bodies.
TEST_F(PlatformCallTest, PlainCharacterModeCarriesEveryName)
{
    openSignIn();
    ASSERT_TRUE(database->run("update tr_unit set `unicode`=1"));
    ASSERT_TRUE(database->run("update tr_person set pname='王镕'"));
    sim.setRequireAscii(false);
    const ordered_json input = {{"selinfo", {{"psn_name", "朴한결"}, {"memo", "a\"b\\c/d\te"}}}};
    QString answer;
    ASSERT_EQ(CallPlatform("3505", "001", input, answer), 0) << answer.toStdString();
    const auto request = sim.requests("3505").at(0);
    EXPECT_EQ(request.json["opter_name"], "王镕");
    // The parsed input equals what was passed, so quotes, backslash, slash and tab round-trip.
    EXPECT_EQ(request.json["input"], input);
    EXPECT_TRUE(parsePlatformReply(answer).succeeded()) << answer.toStdString();
    // The day log and the local log hold the same request text.
    const auto rows = ybrzRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].instr.contains("王镕"));
    // The ybrz request text is found in the day log as is, so both logs hold the same text.
    EXPECT_TRUE(dayLog().contains(rows[0].instr));
}

// What reached the platform decides: a request that never left may be sent again, one that
// left without an answer may have been booked and is never reported as a connection failure.
TEST_F(PlatformCallTest, WhetherTheRequestLeftDecidesTheCode)
{
    using Behaviour = test::RawHttpServer::Behaviour;
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // A 300 ms connect time-out keeps the never-accepting case short; 2000 ms bounds waiting for
    // an answer.
    home->write("ferrylink.ini", "[http]\nconnect_timeout_ms=300\ntimeout_ms=2000\n");
    struct Case
    {
        // With no peer, a simulator is started and dropped at the end of its block, leaving an
        // address nobody listens on.
        std::optional<Behaviour> peer; // none: nobody listens
        // Only the closed and reset cases read the request, and only those return -501.
        int code;
        const char *lastResponseHas;
        int requestsRead;
    } cases[] = {
        {std::nullopt, -1, "Socket Error", 0},
        {Behaviour::NeverAccept, -500, "连接网络超时，请联系网络运营商检查网络", 0},
        {Behaviour::CloseAfterRequest, -501, "请先在医保平台查询该笔交易的办理结果", 1},
        {Behaviour::ResetAfterRequest, -501, "请先在医保平台查询该笔交易的办理结果", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lastResponseHas);
        test::RawHttpServer peer;
        if (c.peer) {
            ASSERT_TRUE(peer.start(*c.peer));
            ctx().PlatformUrl = QString::fromStdString(peer.url(""));
        } else {
            // `gone` lives only inside this block; the call below uses the address it had.
            sim::PlatformSimulator gone;
            ASSERT_GT(gone.start(), 0);
            ctx().PlatformUrl = QString::fromStdString(gone.baseUrl());
        }
        ExecSqliteShared("delete from ybrz.ybrz");
        forgetOpenRecords(); // each case is a line of its own
        QString answer;
        EXPECT_EQ(CallPlatform("3505", "001", ordered_json{{"selinfo", {{"a", 1}}}}, answer),
                  c.code);
        EXPECT_TRUE(ctx().LastResponse.contains(QString::fromUtf8(c.lastResponseHas)))
            << ctx().LastResponse.toStdString();
        // The answer is the raw reply, and the last response may append the explanation after it.
        EXPECT_TRUE(ctx().LastResponse.startsWith(answer));
        EXPECT_EQ(ybrzRows().size(), 1); // the exchange is on record either way
        // The peer is stopped before counting, so the count is final.
        peer.stop();
        EXPECT_EQ(peer.requestCount(), c.requestsRead);
    }
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

// A transport library with only the five-buffer call (no reply length, no status of its
// own) gives what the other call gives: the whole reply, a NUL in it included, so the reader
// refuses it; and a request that left without an answer as such, never as a failure to send.
TEST_F(PlatformCallTest, AFiveBufferLibraryIsReadAndJudgedAsTheOther)
{
    using Behaviour = test::RawHttpServer::Behaviour;
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    home->write("ferrylink.ini", "[http]\nconnect_timeout_ms=300\ntimeout_ms=2000\n");
    unloadTransport();
    // Points the loader at the fake library in the build tree.
    setTransportFolders({QStringLiteral(HTSYS_BINARY_DIR "/fakes/five-buffer-transport")});
    // The simulator's address is kept to restore for simulator cases and the download at the end.
    const QString platform = ctx().PlatformUrl;
    struct Case
    {
        const char *name;
        std::optional<Behaviour> peer; // none: the simulator, failing as said
        // Body the raw server answers with; the NUL case gives length 42 so the NUL and the text
        // after it stay in the string.
        std::string body;
        std::optional<Failure> failure;
        int code;
        const char *lastResponseHas; // empty: the reply is the body, whole
    } cases[] = {
        {"an answer", Behaviour::Answer, R"({"infcode":0,"output":{}})", {}, 0, ""},
        // Read whole, it is no success: a booking's outcome is then unknown.
        {"a NUL after a success body",
         Behaviour::Answer,
         std::string("{\"infcode\":0}\0{\"infcode\":-1,\"err_msg\":\"x\"}", 42),
         {},
         -501,
         "请先在医保平台查询该笔交易的办理结果"},
        {"closed after the request",
         Behaviour::CloseAfterRequest,
         "",
         {},
         -501,
         "请先在医保平台查询该笔交易的办理结果"},
        {"reset after the request",
         Behaviour::ResetAfterRequest,
         "",
         {},
         -501,
         "请先在医保平台查询该笔交易的办理结果"},
        {"a reply over the library's buffer",
         {},
         "",
         Failure::Oversized,
         -501,
         "请先在医保平台查询该笔交易的办理结果"},
        {"nobody listens", Behaviour::NeverAccept, "", {}, -500, "连接网络超时"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::RawHttpServer peer;
        sim.clearRequests();
        if (c.peer) {
            ASSERT_TRUE(peer.start(*c.peer));
            peer.setAnswer(c.body);
            ctx().PlatformUrl = QString::fromStdString(peer.url(""));
        } else {
            ctx().PlatformUrl = platform;
            sim.failNext(*c.failure);
        }
        forgetOpenRecords(); // each case is a booking of its own
        QString answer;
        EXPECT_EQ(CallPlatform("3505", "001", ordered_json{{"selinfo", {{"a", 1}}}}, answer),
                  c.code)
            << ctx().LastResponse.left(300).toStdString();
        if (*c.lastResponseHas) {
            EXPECT_TRUE(ctx().LastResponse.contains(QString::fromUtf8(c.lastResponseHas)))
                << ctx().LastResponse.left(300).toStdString();
            // Only for answered cases is the body checked at the start of the last response.
            if (c.peer == Behaviour::Answer) { // the reply as it came, with what follows the NUL
                EXPECT_TRUE(ctx().LastResponse.startsWith(QString::fromStdString(c.body)));
            }
        } else {
            EXPECT_EQ(answer.toStdString(), c.body);
            EXPECT_EQ(ctx().LastResponse, answer);
        }
        peer.stop();
    }
    // A download's refusal shorter than the target name it was written over is read whole.
    ctx().PlatformUrl = platform;
    sim.setRefuseMessage("文件不存在");
    sim.failNext(Failure::Refuse);
    // The answer is pre-filled with a 124-character name, longer than the refusal. The refusal
    // must still parse alone and contain its text, so only the reply's own bytes are taken.
    QString answer = QString(120, QLatin1Char('n')) + QStringLiteral(".zip");
    EXPECT_NE(CallPlatformPost2("9102", "001", ordered_json{{"fsdownloadin", {{"a", 1}}}}, answer),
              0);
    EXPECT_TRUE(parsePlatformReply(answer).refused()) << answer.toStdString();
    EXPECT_TRUE(answer.contains("文件不存在"));
    // Confirms the call really went through the five-buffer library.
    EXPECT_TRUE(transportLibraryPath().contains("five-buffer-transport"));
    // Restores default folders and unloads, so later tests load the default library.
    setTransportFolders({});
    unloadTransport();
}

// Words of the failure table inside a processed transaction are the platform's data.
TEST_F(PlatformCallTest, APlatformAnswerIsNeverReadAsATransportFailure)
{
    const QString signNo = openSignIn();
    const ordered_json output
        = {{"memo", "Socket Error / HTTP/1.1 404 Not Found / HTTP/1.1 401 Unauthorized / "
                    "Connect timed out / 请重新调用签到信息查询"}};
    // Both interfaces answer with the same output.
    sim.setHandler("3505", [&](const sim::Request &) { return ordered_json{{"output", output}}; });
    sim.setHandler("3201", [&](const sim::Request &) { return ordered_json{{"output", output}}; });
    QString answer;
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), 0);
    EXPECT_EQ(ctx().LastResponse, answer);
    EXPECT_EQ(ctx().SignInNo, signNo);
    EXPECT_EQ(CallPlatformDirect("3201", "001", InstitutionCode, "诊所", signNo,
                                 ordered_json::object(), answer),
              0);
    EXPECT_EQ(ctx().LastResponse, answer);
    EXPECT_TRUE(dialogs->shown().isEmpty());
    EXPECT_EQ(sim.requests().size(), 2u);
}

// Answers that cannot be read by the one rule are failures of the call, whatever they start with.
TEST_F(PlatformCallTest, UnreadableAnswersAreFailures)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    test::RawHttpServer peer;
    ASSERT_TRUE(peer.start(test::RawHttpServer::Behaviour::Answer));
    ctx().PlatformUrl = QString::fromStdString(peer.url(""));
    std::string deep = R"({"infcode":-1,"err_msg":)";
    // 45000 nested brackets inside err_msg.
    deep += std::string(45000, '[') + std::string(45000, ']') + "}";
    struct Case
    {
        std::string body;
        int code;
    } cases[] = {
        {R"({"infcode":"0","output":{}})", 0},
        {R"({"infcode":-1,"err_msg":"x"})", 0}, // a refusal: the procedure reads it
        {R"({"infcode":0.5})", -1},
        {R"({"infcode":true})", -1},
        {R"({"infcode":""})", -1},
        {R"({"infcode":1e10})", -1},
        {R"({"infcode":[-1]})", -1},
        {std::string("{\"infcode\":0}\0{\"infcode\":-1}", 29), -1},
        {R"({"infcode":0}{"infcode":-1})", -1},
        {deep, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.substr(0, 60));
        peer.setAnswer(c.body);
        QString answer;
        // A query: the one rule as it stands for answers that are only read.
        EXPECT_EQ(CallPlatform("1101", "001", ordered_json::object(), answer), c.code);
        // The answer is the body exactly, whatever the code.
        EXPECT_EQ(answer.toStdString(), c.body);
        EXPECT_EQ(ctx().LastResponse, answer);
    }
    // Each case reached the server exactly once.
    EXPECT_EQ(peer.requestCount(), int(std::size(cases)));
}

// The module caps what it takes from the transport, whatever the library's own limit.
TEST_F(PlatformCallTest, AReplyOverTheModulesLimitIsRefusedAfterSending)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    // Caps replies at 1 MB in the module's configuration.
    home->write("config.ini", "[platform]\nmax_reply_mb=1\n");
    // The limit is read when the library loads, so it is unloaded here to take effect.
    unloadTransport(); // the limit is read when the library loads
    sim.failNext(Failure::Oversized);
    QString answer;
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json{{"selinfo", {{"a", 1}}}}, answer), -501);
    // The answer holds a short "reply too large" note of under 1000 characters instead of the
    // reply.
    EXPECT_TRUE(answer.contains("reply too large")) << answer.left(200).toStdString();
    EXPECT_LT(answer.size(), 1000);
    EXPECT_TRUE(ctx().LastResponse.contains("请先在医保平台查询该笔交易的办理结果"));
    EXPECT_EQ(sim.requests("3505").size(), 1u);
    // The same line waits for the operator; another one goes.
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json{{"selinfo", {{"a", 1}}}}, answer),
              PlatformRequestWaiting);
    EXPECT_EQ(sim.requests("3505").size(), 1u);
    EXPECT_EQ(CallPlatform("3505", "001", ordered_json{{"selinfo", {{"a", 2}}}}, answer), 0);
    // Unloads so the library loaded under this limit is not reused.
    unloadTransport();
}

// A file whose name holds Chinese characters is saved under dl with that same name.
TEST_F(PlatformCallTest, ADownloadUnderAChineseNameIsFound)
{
    openSignIn();
    ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    const QString name = QStringLiteral("对账明细_330100.zip");
    sim.addFile(name.toStdString(), "PK bytes");
    QString answer = name;
    const ordered_json input = {{"fsdownloadin",
                                 {{"file_qury_no", name.toStdString()},
                                  {"filename", name.toStdString()},
                                  {"fixmedins_code", InstitutionCode}}}};
    ASSERT_EQ(CallPlatformPost2("9102", "001", input, answer), 0) << answer.toStdString();
    EXPECT_EQ(home->read("dl/" + name), "PK bytes");
}

// `decodeReplyBytes` turns a bad byte into U+FFFD and keeps its neighbours. The expected texts
// show one replacement for a single 0xff byte, two for a cut-off trailing sequence, and plain
// ASCII unchanged.
TEST(ReplyBytes, OneBadByteSpoilsOnlyItself)
{
    struct Case
    {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"{\"a\":\"\xe4\xb8\xad\xe6\x96\x87\"}", QStringLiteral("{\"a\":\"中文\"}")},
        {"{\"a\":\"\xe4\xb8\xad\xff\xe6\x96\x87\"}", QStringLiteral("{\"a\":\"中\uFFFD文\"}")},
        {"\xe4\xb8\xad\xe6\x96", QStringLiteral("中\uFFFD\uFFFD")},
        {"plain", QStringLiteral("plain")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(decodeReplyBytes(c.bytes), c.text) << c.bytes.toStdString();
}

// The day log and the local request log hold names and identity numbers.
TEST_F(PlatformCallTest, TheLogsAreNotReadableByOthers)
{
    openSignIn();
    QString answer;
    ASSERT_EQ(CallPlatform("3505", "001", ordered_json::object(), answer), 0);
    // The -wal file is expected to exist, so the request store runs in SQLite's WAL mode.
    for (const QString &path : {platformLogPath(QDate::currentDate()), home->file("db/ybrz.db"),
                                home->file("db/ybrz.db-wal")}) {
        SCOPED_TRACE(path.toStdString());
        ASSERT_TRUE(QFileInfo::exists(path));
        const QFile::Permissions p = QFileInfo(path).permissions();
        EXPECT_FALSE(p & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        EXPECT_TRUE(p & QFile::ReadOwner);
    }
}
