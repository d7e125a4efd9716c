/*
 * Builds and sends the reconciliation requests 3201 and 3202 and the file transfers 9101 and 9102
 * in two families. The gated family checks the module's sign-in and uses callPlatform. The direct
 * family uses callPlatformDirect with the institution code, name and sign number the caller
 * passes, and has no gate. Bodies are ordered JSON wrapped by inputUnderNode, and both 3202
 * variants share one body builder. Most replies go through judgeQueryReply. 3201 and 9001 read
 * answer members themselves, and the downloads rely on CallPlatformPost2, whose in-out text starts
 * as the file name.
 */
#include "transactions/Reconciliation.h"

#include "Dialogs.h"
#include "ExactDecimal.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Hundredths go to decimal text through Decimal rather than floating point, e.g. 12345 becomes
// 123.45.
std::string amountText(qint64 cents)
{
    return Decimal::fromCents(cents).toString().toStdString();
}

// The 3202 request; the direct variant has no refd_setl_flag.
ordered_json stmtDetailData(const QString &setl_optins, const QString &file_qury_no,
                            const QString &stmt_begndate, const QString &stmt_enddate,
                            qint64 medfee, qint64 fund, qint64 cash, int count,
                            const QString &clr_type)
{
    // setl_optins, file_qury_no and clr_type are sent even when blank, but the two dates only when
    // non-blank. Amounts go as strings and the count as a JSON integer. ordered_json keeps this
    // insertion order in the message.
    ordered_json data = ordered_json::object();
    data["setl_optins"] = setl_optins.toStdString();
    data["file_qury_no"] = file_qury_no.toStdString();
    addNonBlank(data, "stmt_begndate", stmt_begndate);
    addNonBlank(data, "stmt_enddate", stmt_enddate);
    data["medfee_sumamt"] = amountText(medfee);
    data["fund_pay_sumamt"] = amountText(fund);
    data["cash_payamt"] = amountText(cash);
    data["fixmedins_setl_cnt"] = count;
    data["clr_type"] = clr_type.toStdString();
    return data;
}

ordered_json uploadInput(const QString &FixmedinsCode, const ordered_json &Bytes,
                         const QString &FileName)
{
    ordered_json in = ordered_json::object();
    in["in"] = Bytes;
    in["filename"] = FileName.toStdString();
    in["fixmedins_code"] = FixmedinsCode.toStdString();
    return inputUnderNode(QStringLiteral("9101"), in);
}

ordered_json downloadInput(const QString &FileQuryNo, const QString &FileName,
                           const QString &FixmedinsCode)
{
    // Shared by both download variants, with the same insertion-ordered members.
    ordered_json in = ordered_json::object();
    in["file_qury_no"] = FileQuryNo.toStdString();
    in["filename"] = FileName.toStdString();
    in["fixmedins_code"] = FixmedinsCode.toStdString();
    return inputUnderNode(QStringLiteral("9102"), in);
}

int sendDirect(const QString &infNo, const QString &OpterNo, const QString &code,
               const QString &name, const QString &signNo, const ordered_json &input)
{
    // The area rule is applied before the call, and there is no sign-in gate; refusals and failed
    // exchanges are shown.
    applyAreaRule(infNo);
    return judgeQueryReply(callPlatformDirect(infNo, OpterNo, code, name, signNo, input),
                           QueryRefusal::Shown);
}

} // namespace

// Copies the bytes into a vector held as a JSON binary value; an empty QByteArray gives an empty
// binary value.
ordered_json fileBytesAsJson(const QByteArray &bytes)
{
    // Kept as the bytes themselves: the envelope writes them as an array of signed integers,
    // so a large file costs its own size, not a JSON value per byte.
    return ordered_json::binary(std::vector<std::uint8_t>(
        reinterpret_cast<const std::uint8_t *>(bytes.constData()),
        reinterpret_cast<const std::uint8_t *>(bytes.constData()) + bytes.size()));
}

int Tx3201StmtTotal(db::Query &Query, const QString &OpterNo, const QString &insutype,
                    const QString &clr_type, const QString &setl_optins,
                    const QString &stmt_begndate, const QString &stmt_enddate,
                    const QString &medfee_sumamt, const QString &fund_pay_sumamt,
                    const QString &acct_pay, const QString &fixmedins_setl_cnt,
                    const QString &refd_setl_flag)
{
    ModuleContext &c = ctx();
    // Cleared first so a message from an earlier call cannot survive; callers read LastErrMsg
    // after -1 and StmtTotalNoCentreTotal.
    c.LastErrMsg.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    // The four amount and count texts are always sent, even blank; the five other members go only
    // when non-blank.
    ordered_json data = ordered_json::object();
    addNonBlank(data, "insutype", insutype);
    addNonBlank(data, "clr_type", clr_type);
    addNonBlank(data, "setl_optins", setl_optins);
    addNonBlank(data, "stmt_begndate", stmt_begndate);
    addNonBlank(data, "stmt_enddate", stmt_enddate);
    data["medfee_sumamt"] = medfee_sumamt.toStdString();
    data["fund_pay_sumamt"] = fund_pay_sumamt.toStdString();
    data["acct_pay"] = acct_pay.toStdString();
    data["fixmedins_setl_cnt"] = fixmedins_setl_cnt.toStdString();
    addNonBlank(data, "refd_setl_flag", refd_setl_flag);

    const QString infNo = QStringLiteral("3201");
    applyAreaRule(infNo);
    const PlatformOutcome sent = callPlatform(infNo, OpterNo, inputUnderNode(infNo, data));
    // Unlike judgeQueryReply, nothing is shown here for a wrapper failure, and LastResponse is not
    // set.
    if (sent.code != 0)
        return sent.code; // unreadable answers included: never balanced
    // Set before the refusal check, so every path past the wrapper leaves the answer in
    // LastResponse.
    c.LastResponse = sent.reply;
    if (sent.answer.refused()) {
        // A refusal is the platform's failure, not the centre's missing total.
        c.LastErrMsg = sent.answer.errMsg;
        return -1;
    }
    // Only the text "0" counts as balanced. Any other value, including a missing member, falls
    // through to the description.
    if (sent.answer.text(QStringLiteral("output.stmtinfo.stmt_rslt")) == QLatin1String("0"))
        return StmtTotalBalanced;
    c.LastErrMsg = sent.answer.text(QStringLiteral("output.stmtinfo.stmt_rslt_dscr"));
    // A substring match on the description returns 99 without a box, so the caller handles a
    // missing centre total itself; any other unbalanced description is shown and gives -1.
    if (c.LastErrMsg.contains(NoCentreTotalText))
        return StmtTotalNoCentreTotal;
    ShowApiMessageBox(c.LastErrMsg, messageCaption(), MB_ICONERROR);
    return -1;
}

int Tx3202StmtDetail(db::Query &Query, const QString &OpterNo, const QString &setl_optins,
                     const QString &file_qury_no, const QString &stmt_begndate,
                     const QString &stmt_enddate, qint64 medfee_sumamt_cents,
                     qint64 fund_pay_sumamt_cents, qint64 cash_payamt_cents, int fixmedins_setl_cnt,
                     const QString &clr_type, const QString &refd_setl_flag)
{
    ordered_json data = stmtDetailData(setl_optins, file_qury_no, stmt_begndate, stmt_enddate,
                                       medfee_sumamt_cents, fund_pay_sumamt_cents,
                                       cash_payamt_cents, fixmedins_setl_cnt, clr_type);
    // Added after the shared members even when blank, so refd_setl_flag is always the last member
    // of the gated 3202 body.
    data["refd_setl_flag"] = refd_setl_flag.toStdString();
    const QString infNo = QStringLiteral("3202");
    return sendGatedQuery(Query, OpterNo, infNo, inputUnderNode(infNo, data), QueryRefusal::Shown);
}

int Tx9101Upload(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                 const ordered_json &Bytes, const QString &FileName)
{
    return sendGatedQuery(Query, OpterNo, QStringLiteral("9101"),
                          uploadInput(FixmedinsCode, Bytes, FileName), QueryRefusal::Shown);
}

int Tx9102Download(db::Query &Query, const QString &OpterNo, const QString &FileQuryNo,
                   const QString &FileName, const QString &FixmedinsCode)
{
    // Gated by hand because CallPlatformPost2 is not routed through sendGatedQuery; no area rule
    // is applied on this path.
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    // answer goes in holding the file name. Only on success does LastResponse receive what the
    // call left in it; on failure this function leaves LastResponse alone.
    QString answer = FileName;
    const int result
        = CallPlatformPost2(QStringLiteral("9102"), OpterNo,
                            downloadInput(FileQuryNo, FileName, FixmedinsCode), answer);
    if (result == 0)
        ctx().LastResponse = answer;
    return result;
}

int Tx9001SignInDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, QString &SignNo)
{
    // The direct family never uses the query: there is no gate and nothing is read from the
    // module's tables.
    Q_UNUSED(Query);
    ModuleContext &c = ctx();
    // The body carries the operator and the fixed mac and ip constants, not the machine's own.
    ordered_json signin = ordered_json::object();
    signin["opter_no"] = OpterNo.toStdString();
    signin["mac"] = DirectSignInMac.toStdString();
    signin["ip"] = DirectSignInIp.toStdString();
    const QString infNo = QStringLiteral("9001");
    applyAreaRule(infNo);
    const PlatformOutcome sent = callPlatformDirect(infNo, OpterNo, FixmedinsCode, FixmedinsName,
                                                    SignNo, inputUnderNode(infNo, signin));
    if (sent.code != 0)
        return sent.code; // an HTML page or any other unreadable answer included, in LastResponse
    // A refusal keeps only err_msg in LastResponse and shows nothing.
    if (sent.answer.refused()) {
        c.LastResponse = sent.answer.errMsg;
        return -1;
    }
    const QString signNo = sent.answer.text(QStringLiteral("output.signinoutb.sign_no"));
    // An answer that did not succeed, or that carries a blank sign_no, gives -1 with the whole
    // reply in LastResponse. SignNo changes only on the success path.
    if (!sent.answer.succeeded() || signNo.isEmpty()) {
        c.LastResponse = sent.reply;
        return -1;
    }
    SignNo = signNo;
    return 0;
}

int Tx5201QueryMdtrtInfoDirect(db::Query &Query, const QString &OpterNo,
                               const QString &FixmedinsCode, const QString &FixmedinsName,
                               const QString &SignNo, const QString &psn_no,
                               const QString &begntime, const QString &endtime,
                               const QString &med_type, const QString &mdtrt_id)
{
    Q_UNUSED(Query);
    const QString infNo = QStringLiteral("5201");
    // Blank filters are dropped, e.g. giving only psn_no sends a body with that single member.
    const ordered_json data = nonBlankMembers({{"psn_no", psn_no},
                                               {"begntime", begntime},
                                               {"endtime", endtime},
                                               {"med_type", med_type},
                                               {"mdtrt_id", mdtrt_id}});
    return sendDirect(infNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo,
                      inputUnderNode(infNo, data));
}

int Tx9101UploadDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const ordered_json &Bytes, const QString &FileName)
{
    Q_UNUSED(Query);
    return sendDirect(QStringLiteral("9101"), OpterNo, FixmedinsCode, FixmedinsName, SignNo,
                      uploadInput(FixmedinsCode, Bytes, FileName));
}

int Tx3202StmtDetailDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                           const QString &FixmedinsName, const QString &SignNo,
                           const QString &setl_optins, const QString &file_qury_no,
                           const QString &stmt_begndate, const QString &stmt_enddate,
                           qint64 medfee_sumamt_cents, qint64 fund_pay_sumamt_cents,
                           qint64 cash_payamt_cents, int fixmedins_setl_cnt,
                           const QString &clr_type)
{
    Q_UNUSED(Query);
    const QString infNo = QStringLiteral("3202");
    // Same body as the gated 3202 but never extended with refd_setl_flag.
    const ordered_json data = stmtDetailData(setl_optins, file_qury_no, stmt_begndate, stmt_enddate,
                                             medfee_sumamt_cents, fund_pay_sumamt_cents,
                                             cash_payamt_cents, fixmedins_setl_cnt, clr_type);
    return sendDirect(infNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo,
                      inputUnderNode(infNo, data));
}

int Tx9102DownloadDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                         const QString &FixmedinsName, const QString &SignNo,
                         const QString &file_qury_no, const QString &FileName)
{
    Q_UNUSED(Query);
    // Same in-out handling as Tx9102Download, under the caller's institution and sign number.
    QString answer = FileName;
    const int result = CallPlatformPost2Direct(
        QStringLiteral("9102"), OpterNo, FixmedinsCode, FixmedinsName, SignNo,
        downloadInput(file_qury_no, FileName, FixmedinsCode), answer);
    if (result == 0)
        ctx().LastResponse = answer;
    return result;
}

} // namespace htsys
