// The reconciliation procedures against the simulator: what 3201, 3202, 9101 and 9102 send,
// how each answer is judged, and the direct family for another institution.
#include "transactions/Reconciliation.h"

#include "AppPaths.h"
#include "Envelope.h"
#include "platform/PlatformFixture.h"
#include "transactions/SignIn.h"

#include <QDir>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

class ReconciliationCallTest : public test::PlatformTest
{
protected:
    // Sends a 3201 total with a fixed organisation, clearing type, area, one-day period, amounts
    // and count "3", so a case can vary only the insurance type and the refund flag. It returns
    // the procedure's own result code unchanged.
    int total(const QString &insutype = "310", const QString &refund = "")
    {
        return Tx3201StmtTotal(work, "001", insutype, "11", "330100", "2024-04-12", "2024-04-12",
                               "112.00", "60.00", "10.00", "3", refund);
    }
    // Returns the input of the newest request the simulator received under that number. When
    // nothing arrived it returns a null JSON instead of indexing an empty list, so a test that
    // expects no request can still call it.
    ordered_json lastInput(const char *infno) const
    {
        const auto sent = sim.requests(infno);
        return sent.empty() ? ordered_json() : sent.back().input();
    }
    // Replaces the 3201 handler with one whose answer holds only stmtinfo's result code and
    // description. The lambda captures std::string copies, so it keeps working after the char
    // pointers it was given go out of scope.
    void answer3201(const char *rslt, const char *dscr)
    {
        const std::string r = rslt, d = dscr;
        sim.setHandler("3201", [r, d](const sim::Request &) {
            return ordered_json{
                {"output", {{"stmtinfo", {{"stmt_rslt", r}, {"stmt_rslt_dscr", d}}}}}};
        });
    }

    // Query handle built from nullptr; it is the first argument of every procedure called in these
    // tests.
    db::Query work{nullptr};
};

} // namespace

// How the 3201 answer maps to a result. Result "0" gives StmtTotalBalanced. Result "1" with the
// no-totals description gives StmtTotalNoCentreTotal without a box. Result "1" with any other
// description gives -1 and one box. Refusals and unreadable answers give -1.
TEST_F(ReconciliationCallTest, TotalReconciliationResults)
{
    openSignIn();
    // One row per scenario: the setup that scripts the simulator, then the expected return,
    // LastErrMsg and number of message boxes.
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        int result;
        const char *lastErrMsg;
        int boxes;
    } cases[] = {
        {"balanced", [&] { answer3201("0", "平"); }, StmtTotalBalanced, "", 0},
        {"no centre total", [&] { answer3201("1", "该机构未检索到总对账信息"); },
         StmtTotalNoCentreTotal, "该机构未检索到总对账信息", 0},
        {"unbalanced", [&] { answer3201("1", "总额不平"); }, -1, "总额不平", 1},
        // A refusal is a failure of the platform, not a centre without totals.
        {"refused",
         [&] {
             // The refusal text must be set before failNext, because the refused exchange carries
             // that text into LastErrMsg.
             sim.setRefuseMessage("对账服务暂停");
             sim.failNext(Failure::Refuse);
         },
         -1, "对账服务暂停", 0},
        // An answer that cannot be read never counts as balanced.
        {"HTML", [&] { sim.failNext(Failure::NotJsonHtml); }, -1, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        dialogs->acceptMessages();
        // LastErrMsg is seeded with an earlier text each round, so a case expecting "" proves the
        // procedure cleared it rather than left it.
        ctx().LastErrMsg = QStringLiteral("前一次");
        c.arrange();
        EXPECT_EQ(total(), c.result);
        EXPECT_EQ(ctx().LastErrMsg, QString::fromUtf8(c.lastErrMsg));
        // Only the unbalanced case shows a box, and the box's text is the platform's description.
        EXPECT_EQ(dialogs->messages().size(), c.boxes);
        if (c.boxes) {
            EXPECT_EQ(dialogs->messages().first(), "总额不平");
        }
    }
}

TEST_F(ReconciliationCallTest, TotalRequestSendsTheAmountsAlwaysAndOtherTextsWhenNotBlank)
{
    openSignIn();
    answer3201("0", "平");
    // The empty insurance type and a refund flag of a single space are both left out of data. The
    // four empty amount texts and the empty count are still sent, in the key order the dump shows.
    EXPECT_EQ(Tx3201StmtTotal(work, "001", "", "11", "330100", "2024-04-01", "2024-04-30", "", "",
                              "", "", " "),
              0);
    EXPECT_EQ(lastInput("3201").dump(),
              R"({"data":{"clr_type":"11","setl_optins":"330100","stmt_begndate":"2024-04-01",)"
              R"("stmt_enddate":"2024-04-30","medfee_sumamt":"","fund_pay_sumamt":"",)"
              R"("acct_pay":"","fixmedins_setl_cnt":""}})");
    // With non-blank values the omitted members appear: insutype "390" and refd_setl_flag "1". The
    // count stays the text "3" that total() passes.
    EXPECT_EQ(total("390", "1"), 0);
    EXPECT_EQ(lastInput("3201")["data"]["insutype"], "390");
    EXPECT_EQ(lastInput("3201")["data"]["refd_setl_flag"], "1");
    EXPECT_EQ(lastInput("3201")["data"]["fixmedins_setl_cnt"], "3");
}

TEST_F(ReconciliationCallTest, WithoutSignInNothingIsSent)
{
    dialogs->acceptMessages();
    // With no openSignIn beforehand, the call fails with -1 before any request reaches the
    // simulator.
    EXPECT_EQ(total(), -1);
    EXPECT_TRUE(sim.requests("3201").empty());
}

TEST_F(ReconciliationCallTest, FileBytesTravelAsSignedIntegers)
{
    // fileBytesAsJson writes each byte as its signed 8-bit value, and the result is the same in
    // both envelope modes. Per the expected text, 0x80 becomes -128 and 0xc8 becomes -56.
    for (int mode : {0, 1}) // both character modes of the envelope
        EXPECT_EQ(
            writeEnvelopeJson(fileBytesAsJson(QByteArray("\x00\x41\x7f\x80\xc8\xff", 6)), mode),
            "[0,65,127,-128,-56,-1]");
    // An empty buffer yields an empty array, not null.
    EXPECT_EQ(writeEnvelopeJson(fileBytesAsJson(QByteArray()), 0), "[]");
    QByteArray every;
    std::string expected = "[";
    // Builds every byte value with its expected signed form. For example, b=200 casts to int8 -56
    // and b=255 to -1, while 0..127 stay as they are.
    for (int b = 0; b < 256; ++b) {
        every.append(char(b));
        if (b > 0)
            expected += ',';
        expected += std::to_string(int(std::int8_t(b)));
    }
    expected += "]";
    for (int mode : {0, 1})
        EXPECT_EQ(writeEnvelopeJson(fileBytesAsJson(every), mode).toStdString(), expected);

    openSignIn();
    // The answer carries file_qury_no FQ1, so the later check on LastResponse shows the raw answer
    // is kept.
    sim.setHandler("9101", [](const sim::Request &) {
        return ordered_json{{"output", {{"file_qury_no", "FQ1"}, {"filename", "a.zip"}}}};
    });
    EXPECT_EQ(Tx9101Upload(work, "001", "H33010000001", fileBytesAsJson(QByteArray("\xc8\x7f", 2)),
                           "a.zip"),
              0);
    EXPECT_EQ(
        lastInput("9101").dump(),
        R"({"fsuploadin":{"in":[-56,127],"filename":"a.zip","fixmedins_code":"H33010000001"}})");
    EXPECT_TRUE(ctx().LastResponse.contains("FQ1"));

    // A refusal is shown and its answer kept.
    sim.setRefuseMessage("文件过大");
    sim.failNext(Failure::Refuse);
    dialogs->acceptMessages();
    EXPECT_EQ(Tx9101Upload(work, "001", "H33010000001", fileBytesAsJson("x"), "a.zip"), -1);
    EXPECT_EQ(dialogs->messages(), QStringList{"文件过大"});
    EXPECT_TRUE(ctx().LastResponse.contains("文件过大"));
}

TEST_F(ReconciliationCallTest, DetailRequestAndDownload)
{
    openSignIn();
    // Amounts given as integers in hundredths are sent as two-decimal texts: 11200 as "112.00",
    // 6000 as "60.00", -5 as "-0.05". The count 3 goes out as a JSON number, and the empty end
    // date is dropped from data.
    EXPECT_EQ(Tx3202StmtDetail(work, "001", "330100", "FQ1", "2024-04-12", "", 11200, 6000, -5, 3,
                               "11", "1"),
              0);
    EXPECT_EQ(
        lastInput("3202").dump(),
        R"({"data":{"setl_optins":"330100","file_qury_no":"FQ1","stmt_begndate":"2024-04-12",)"
        R"("medfee_sumamt":"112.00","fund_pay_sumamt":"60.00","cash_payamt":"-0.05",)"
        R"("fixmedins_setl_cnt":3,"clr_type":"11","refd_setl_flag":"1"}})");

    // The simulator holds "PK result" under RQ1. The download writes it to dl/result.zip under
    // AppPaths, where the test reads it back.
    sim.addFile("RQ1", "PK result");
    EXPECT_EQ(Tx9102Download(work, "001", "RQ1", "result.zip", "H33010000001"), 0);
    EXPECT_EQ(
        lastInput("9102").dump(),
        R"({"fsdownloadin":{"file_qury_no":"RQ1","filename":"result.zip","fixmedins_code":"H33010000001"}})");
    QFile file(AppPaths::file("dl/result.zip"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "PK result");
    // A query number the simulator does not know gives a non-zero result.
    EXPECT_NE(Tx9102Download(work, "001", "RQ9", "missing.zip", "H33010000001"), 0);
}

TEST_F(ReconciliationCallTest, DirectFamilyUsesTheOtherInstitutionsSignIn)
{
    const std::string other = "H33010000077";
    sim.addInstitution(other);
    // The platform's key and address are the configured organisation's.
    ASSERT_EQ(EnsureInsuranceConfig("001"), 0);
    QString signNo;
    // The other institution's sign-in number comes back through signNo. On failure the raw
    // response is printed to help diagnosis.
    EXPECT_EQ(Tx9001SignInDirect(work, "001", QString::fromStdString(other), "他院", signNo), 0)
        << ctx().LastResponse.toStdString();
    ASSERT_FALSE(signNo.isEmpty());
    EXPECT_EQ(lastInput("9001")["signin"]["mac"], DirectSignInMac.toStdString());
    EXPECT_EQ(sim.requests("9001").back().json["fixmedins_code"], other);
    EXPECT_TRUE(ctx().SignInNo.isEmpty()); // the module's own sign-in is untouched

    // The direct 3202 takes the sign-in number returned above and puts it in the envelope's
    // sign_no. It has no refund-flag parameter, so refd_setl_flag never appears.
    EXPECT_EQ(Tx3202StmtDetailDirect(work, "001", QString::fromStdString(other), "他院", signNo,
                                     "330100", "FQ1", "2024-04-12", "2024-04-12", 100, 50, 100, 1,
                                     "11"),
              0);
    EXPECT_FALSE(lastInput("3202")["data"].contains("refd_setl_flag"));
    EXPECT_EQ(sim.requests("3202").back().json["sign_no"], signNo.toStdString());

    EXPECT_EQ(Tx5201QueryMdtrtInfoDirect(work, "001", QString::fromStdString(other), "他院", signNo,
                                         "P1", "", "", "", ""),
              0);
    // Empty 5201 filters are omitted, leaving only psn_no.
    EXPECT_EQ(lastInput("5201").dump(), R"({"data":{"psn_no":"P1"}})");

    // A page instead of an answer: -1 with the page kept for the caller.
    sim.failNext(Failure::NotJsonHtml);
    // A fresh string, so the check below shows that a failed direct sign-in leaves its output
    // empty.
    QString again;
    EXPECT_EQ(Tx9001SignInDirect(work, "001", QString::fromStdString(other), "他院", again), -1);
    EXPECT_TRUE(again.isEmpty());
    EXPECT_TRUE(ctx().LastResponse.contains("<html", Qt::CaseInsensitive));
}
