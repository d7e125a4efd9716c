/*
 * Exercises the module's platform services against real loopback servers: statement execution with
 * its error dialog and mysql trade log, the choice between the read and main connections, numbered
 * transactions sent to the simulator, plain HTTP posts and reachability checks, the size bounds on
 * answers and downloads, and two text helpers. Fixture tests run with the simulator started,
 * HTSYS_HOME pointing at the temporary home, and the organisation rows loaded. The httplib tests
 * start their own server on a thread, and stop and join it before returning. Dialog answers are
 * queued with dialogs->answer before the call that shows the dialog.
 */
#include "PlatformFixture.h"

#include "Envelope.h"
#include "PlatformServices.h"
#include "Query.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <httplib.h>
#include <thread>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

class PlatformServicesTest : public test::PlatformTest
{
protected:
    // Reads today's mysql trade log, decoded from GBK. When no statement has been logged yet there
    // is no file, so the result is an empty text and contains() checks fail.
    QString mysqlLog() const
    {
        QFile f(tradeLogPath("mysql", QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? gbk::decode(f.readAll()) : QString();
    }
    // The checks look for a statement in the log as Base64 of its UTF-8 bytes.
    static QString base64(const QString &sql)
    {
        return QString::fromLatin1(sql.toUtf8().toBase64());
    }
    // A loopback port on which nothing listens.
    static int closedPort()
    {
        // The server listens on a port the system chooses and closes when it goes out of scope, so
        // nothing listens on the returned port.
        QTcpServer s;
        s.listen(QHostAddress::LocalHost);
        return s.serverPort();
    }
};

} // namespace

TEST_F(PlatformServicesTest, StatementsReportTheirErrors)
{
    db::Query q;
    const QString good = "insert into tw_group(_id,orgname) values(2,'X')";
    // A statement that succeeds returns 0, runs on main() and does not appear in the log.
    EXPECT_EQ(ExecSqlShowError(q, good), 0);
    EXPECT_EQ(q.connection(), main());
    EXPECT_EQ(database->scalar("select orgname from tw_group where _id=2"), "X");
    EXPECT_FALSE(mysqlLog().contains(base64(good)));

    const QString bad = "insert into no_such_table values(1)";
    // The failure shows a dialog, which takes this queued answer.
    dialogs->answer(IDOK);
    EXPECT_EQ(ExecSqlShowError(q, bad), -1);
    // Dialogs accumulate over the test: this one is at index 0, and the one for the unreachable
    // server at index 1.
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
    EXPECT_TRUE(dialogs->dialogs()[0].text.startsWith(
        "数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n"));
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains("no_such_table"));
    EXPECT_TRUE(mysqlLog().contains(base64(bad)));

    // With the debug switch every statement is logged before it runs.
    ctx().DebugSqlLog = true;
    const QString read = "select * from tw_group";
    EXPECT_EQ(OpenQueryShowError(q, read), 0);
    // Two rows: the fixture's group 1 and group 2 inserted above.
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_TRUE(mysqlLog().contains(base64(read)));

    // A server that cannot be reached is reported like any failure.
    db::Connection gone(QStringLiteral("Provider Name=MySQL;Server=127.0.0.1;Port=%1;"
                                       "Database=x;User ID=u;Password=p")
                            .arg(closedPort()));
    db::Query lost(&gone);
    dialogs->answer(IDOK);
    // An unreachable server also gives -1, so the result alone does not tell a lost server from a
    // bad statement.
    EXPECT_EQ(ExecSqlShowError(lost, good), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_TRUE(dialogs->dialogs()[1].text.startsWith(
        "数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n"));
}

TEST_F(PlatformServicesTest, ReadsGoToTheReadConnectionWritesToTheMainOne)
{
    // A second connection to the same database, so every statement succeeds wherever it goes; only
    // the connection chosen differs.
    db::Connection reader(database->connectionString());
    ctx().QueryConnection = &reader;
    db::Query q;
    struct Case
    {
        const char *sql;
        bool onReader;
    } cases[] = {
        {"select * from tr_unit where note <> 'delete me'", true},
        {"select 1 as `update`", true},
        {"update tr_unit set uname='x' where 1=0", false},
        {"select * from tr_unit for update", false},
    };
    // A plain select goes to the reader even with "delete" inside a literal or "update" as a
    // column alias. An update, or a select ... for update, goes to main.
    for (const Case &c : cases) {
        ASSERT_EQ(OpenQueryShowError(q, c.sql), 0) << c.sql;
        EXPECT_EQ(q.connection(), c.onReader ? &reader : main()) << c.sql;
    }
    // The pointer is cleared before reader goes out of scope, so the context keeps no pointer to a
    // destroyed connection.
    ctx().QueryConnection = nullptr;
}

TEST_F(PlatformServicesTest, SendTransactionEndToEnd)
{
    // The transaction goes out under operator 001's open sign-in, which is recorded at the
    // simulator and in yb_qdjl_new.
    openSignIn();
    // The name "nobody" gets a refusal with infcode -1 and an err_msg. Any other name gets a
    // psnlist with one entry.
    sim.setHandler("5102", [](const sim::Request &r) {
        if (r.input()["data"]["prac_psn_name"] == "nobody")
            return ordered_json{{"infcode", -1}, {"err_msg", "查无此人"}};
        return ordered_json{{"output", {{"psnlist", {{{"prac_psn_name", "王医生"}}}}}}};
    });
    db::Query q;
    // Setting a stale message first shows that a success clears it.
    ctx().LastErrMsg = "old";
    const ordered_json input = {{"data", {{"prac_psn_type", "1"}, {"prac_psn_name", "王"}}}};
    ASSERT_EQ(SendTransaction(q, "001", input, "5102"), 0);
    EXPECT_TRUE(ctx().LastErrMsg.isEmpty());
    // LastResponse holds the raw reply text. The input the simulator received is compared whole
    // with what was sent.
    const PlatformReply reply = parsePlatformReply(ctx().LastResponse);
    EXPECT_EQ(reply.node("output.psnlist")[0]["prac_psn_name"], "王医生");
    EXPECT_EQ(sim.requests("5102").at(0).json["input"], input);

    // Refusals and failures: each request reached the platform once and was not repeated.
    sim.clearRequests();
    const ordered_json nobody = {{"data", {{"prac_psn_name", "nobody"}}}};
    // On a refusal the platform's err_msg becomes LastErrMsg, and the reply is still kept in
    // LastResponse.
    EXPECT_EQ(SendTransaction(q, "001", nobody, "5102"), -1);
    EXPECT_EQ(ctx().LastErrMsg, "查无此人");
    EXPECT_TRUE(ctx().LastResponse.contains("查无此人"));
    EXPECT_EQ(sim.requests().size(), 1u);

    // failNext affects only the next request. An HTML body gives -1 and a 404 gives -401, and the
    // request counts of 2 and 3 show that neither was retried.
    sim.failNext(Failure::NotJsonHtml);
    EXPECT_EQ(SendTransaction(q, "001", input, "5102"), -1);
    EXPECT_EQ(sim.requests().size(), 2u);
    sim.failNext(Failure::Http404);
    EXPECT_EQ(SendTransaction(q, "001", input, "5102"), -401);
    EXPECT_EQ(sim.requests().size(), 3u);

    // A number without an address fails without sending.
    sim.clearRequests();
    // Nothing reaches the simulator and no dialog is shown; the failure is only in the result.
    EXPECT_EQ(SendTransaction(q, "001", input, "2203"), -1);
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(dialogs->shown().isEmpty());
}

TEST_F(PlatformServicesTest, HttpPostAndReachability)
{
    httplib::Server server;
    std::string seenBody, seenType, seenCharset;
    // Records the body, Content-Type and charset header, so the checks can see what the client
    // sent.
    server.Post("/yibao/get_yb_pric.php", [&](const httplib::Request &req, httplib::Response &res) {
        seenBody = req.body;
        seenType = req.get_header_value("Content-Type");
        seenCharset = req.get_header_value("charset");
        res.set_content(R"({"code":0,"name":"阿莫西林"})", "application/json;charset=utf-8");
    });
    server.Post("/empty", [](const httplib::Request &, httplib::Response &res) {
        res.set_content("", "text/plain");
    });
    server.Post("/broken", [](const httplib::Request &, httplib::Response &res) {
        res.status = 500;
        res.set_content("<html>error</html>", "text/html");
    });
    // The server binds before the thread starts, so the port is known and connections are accepted
    // from the first request. listen_after_bind blocks its thread until stop().
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread loop([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Presetting the answer shows that each call overwrites it.
    QString answer = "stale";
    EXPECT_TRUE(PostXmlHttp(base + "/yibao/get_yb_pric.php", R"({"ybbm":"药品一"})",
                            "application/json", answer));
    EXPECT_EQ(answer, R"({"code":0,"name":"阿莫西林"})");
    EXPECT_EQ(seenBody, R"({"ybbm":"药品一"})"); // UTF-8, whole
    EXPECT_EQ(seenType, "application/json");
    // A separate charset header of UTF-8 is sent alongside the caller's content type.
    EXPECT_EQ(seenCharset, "UTF-8");
    // An empty answer is an answer; a failed request is told apart from it.
    answer = "stale";
    EXPECT_TRUE(PostXmlHttp(base + "/empty", "{}", "application/json", answer));
    EXPECT_TRUE(answer.isEmpty());
    // A 500 with an HTML body gives false and an empty answer, not the HTML.
    EXPECT_FALSE(PostXmlHttp(base + "/broken", "{}", "application/json", answer));
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_FALSE(PostXmlHttp(QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort()), "{}",
                             "application/json", answer));
    EXPECT_TRUE(answer.isEmpty());

    // A server that answers counts as reachable even at a path it has no handler for; a closed
    // port does not.
    EXPECT_TRUE(CheckInternetConnection(base + "/"));
    EXPECT_TRUE(CheckInternetConnection(QString::fromStdString(sim.baseUrl())));
    EXPECT_FALSE(CheckInternetConnection(QStringLiteral("http://127.0.0.1:%1/").arg(closedPort())));
    // listen_after_bind loops until stop(), so joining the thread without stopping the server
    // would block.
    server.stop();
    loop.join();
}

// What a web server sends is bounded: an answer past MaxAnswerBytes and a download past its
// bound end the transfer, announced or not, and the caller hears why.
TEST_F(PlatformServicesTest, AnAnswerOrADownloadPastItsBoundEndsTheTransfer)
{
    httplib::Server server;
    // One byte past MaxAnswerBytes, the smallest excess.
    const std::string big(size_t(MaxAnswerBytes) + 1, 'x');
    server.Get("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(big, "text/plain");
    });
    server.Post("/big", [&](const httplib::Request &, httplib::Response &res) {
        res.set_content(big, "application/json");
    });
    // No length announced, and no end before 64 MB.
    server.Get("/endless", [](const httplib::Request &, httplib::Response &res) {
        // A chunked reply announces no length, so the client can only stop by counting bytes as
        // they arrive: pieces of 64 KiB, up to 64 MiB.
        res.set_chunked_content_provider(
            "text/plain", [sent = size_t(0)](size_t, httplib::DataSink &sink) mutable {
                static const std::string piece(64 * 1024, 'y');
                // After 1024 pieces, 64 MiB in all, done() ends the body.
                if (sent >= size_t(64) * 1024 * 1024) {
                    sink.done();
                    return true;
                }
                sent += piece.size();
                // write() returns false once the client has closed the connection, which ends the
                // provider.
                return sink.write(piece.data(), piece.size());
            });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread loop([&] { server.listen_after_bind(); });
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QString answer, error;
    // The error names a 16MB bound, and the answer is left empty rather than cut.
    EXPECT_FALSE(GetHttpText(base + "/big", answer, error));
    EXPECT_TRUE(error.contains("超过16MB")) << error.toStdString();
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_FALSE(PostXmlHttp(base + "/big", "{}", "application/json", answer));
    EXPECT_TRUE(answer.isEmpty());

    const QString path = home->file("download.txt");
    for (const char *url : {"/big", "/endless"}) {
        SCOPED_TRACE(url);
        // The 1 MiB bound is passed in. The announced /big and the unannounced /endless stop with
        // the same message and leave no partial file.
        EXPECT_FALSE(DownloadToFile(base + url, path, error, 1024 * 1024));
        EXPECT_EQ(error, "文件超过1MB，已停止下载");
        EXPECT_FALSE(QFile::exists(path));
    }
    // The download bound is the caller's, separate from the answer bound: a body exactly at the
    // bound completes.
    EXPECT_TRUE(DownloadToFile(base + "/big", path, error, MaxAnswerBytes + 1));
    EXPECT_EQ(QFileInfo(path).size(), MaxAnswerBytes + 1);
    server.stop();
    loop.join();
}

TEST(ListFilesByMask, FirstFoundThenTheRestByNameDescending)
{
    test::TempHome home;
    // b.txt does not match the mask, and a10.log sorts as text between a1.log and a2.log.
    for (const char *name : {"a1.log", "a3.log", "a2.log", "a10.log", "b.txt"})
        home.write(QString::fromLatin1("LOG/") + name, "x");
    const QString folder = home.file("LOG") + "/";
    // Entries already in the list are kept; the matches are appended after them.
    QStringList list{"kept"};
    ListFilesByMask(folder, list, "*.log");
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list.first(), "kept");
    // The first appended name is whichever the search meets first, so descending name order is
    // checked only from index 2.
    QStringList rest = list.mid(2);
    QStringList sorted = rest;
    std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
    EXPECT_EQ(rest, sorted);
    QStringList all = list.mid(1);
    all.sort();
    EXPECT_EQ(all, QStringList({folder + "a1.log", folder + "a10.log", folder + "a2.log",
                                folder + "a3.log"}));
    // A mask with no match leaves the list as it was.
    ListFilesByMask(folder, list, "*.zip");
    EXPECT_EQ(list.size(), 5);
}

TEST(CompactTimeToText, DigitsBecomeADateTime)
{
    struct Case
    {
        const char *text;
        const char *result;
    } cases[] = {
        {"20240102030405", "2024-01-02 03:04:05"},
        {"20240102", "2024-01-02 00:00:00"},
        {"202401020304", "2024-01-02 03:04:00"},
        {"20240102030405123", "2024-01-02 03:04:05"},
        {"2024-01-02 03:04:05", "2024-01-02 03:04:05"},
        {"2024/1/2", "2024/1/2"},
        {"not a time", "unchanged"},
        {"20241399", "unchanged"},
    };
    // Compact digits of 8, 12 or 14 characters become yyyy-MM-dd hh:mm:ss, with missing time parts
    // as 00 and digits past the fourteenth dropped. Texts already written as dates are copied as
    // they stand. Anything else, including month 13, leaves result untouched.
    for (const Case &c : cases) {
        // Presetting result shows whether the call wrote it.
        QString result = "unchanged";
        CompactTimeToText(QString::fromUtf8(c.text), result);
        EXPECT_EQ(result, c.result) << c.text;
    }
}
