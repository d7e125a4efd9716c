/*
 * Reverses pharmacy settlements (2103) and clinic settlements (2208) and sends centre reversals
 * (2601), keeping the local database in step with what the platform did. Each entry point loads
 * the insured person and the revoked settlement row and checks sign-in. It then builds the request
 * data and passes it to revoke, or for 2601 handles it inline. A RequestRecord is created before
 * sending. After the platform accepts, ctx().SettlementInfo is filled from output.setlinfo, and
 * the reversal rows are written in one database transaction together with closing that record. On
 * failure the record is kept as unrecorded and the operator is warned. The registered booked
 * writers replay the same writes from a kept record's stored answer. fillSettlementInfo overwrites
 * the shared SettlementInfo, so it must run before reversalRow, fundParts and setLastResponse read
 * it.
 */
#include "transactions/SettlementReversal.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "ExactDecimal.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "Query.h"
#include "RequestRecords.h"
#include "stores/KeyedWrite.h"
#include "stores/ReconciliationStore.h"
#include "stores/SettlementStore.h"
#include "transactions/InsuredPerson.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"

#include <QRegularExpression>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// An amount of the platform (a number or a numeric text) in hundredths, half away from
// zero; anything else is 0.
qint64 centsOf(const ordered_json &value)
{
    return jsonAmount(value).toCents();
}

// A platform amount as the decimal text it was sent in; "0" when it is not a number.
QString decimalText(const ordered_json &value)
{
    // Examples: "12.50", "3." and ".5" are kept as sent; "1e3", "abc" and an empty text become
    // "0".
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    const QString text = jsonText(value).trimmed();
    return decimal.match(text).hasMatch() ? text : QStringLiteral("0");
}

// Used only for the amounts placed in LastResponse.
QString centsText(qint64 cents)
{
    return Decimal::fromCents(cents).toString();
}

// Pharmacy is used for 2103 and Clinic for 2208, both in revoke and in the booked writer.
enum class Kind { Pharmacy, Clinic };

// SettlementInfo from output.setlinfo; the personal and cash parts are named differently
// in the two answers.
void fillSettlementInfo(const PlatformReply &reply, Kind kind)
{
    const ordered_json &setl = reply.node(QStringLiteral("output.setlinfo"));
    TYBJSXX &info = ctx().SettlementInfo;
    // Resetting first means no value from an earlier settlement survives when this answer lacks a
    // member.
    info = TYBJSXX{};
    info.setl_id = memberText(setl, "setl_id");
    info.mdtrt_id = memberText(setl, "mdtrt_id");
    info.setl_time = ParsePlatformTime(memberText(setl, "setl_time"));
    info.medfee_sumamt = centsOf(jsonMember(setl, "medfee_sumamt"));
    info.fulamt_ownpay_amt = centsOf(jsonMember(setl, "fulamt_ownpay_amt"));
    info.overlmt_selfpay = centsOf(jsonMember(setl, "overlmt_selfpay"));
    info.preselfpay_amt = centsOf(jsonMember(setl, "preselfpay_amt"));
    info.inscp_scp_amt = centsOf(jsonMember(setl, "inscp_scp_amt"));
    info.act_pay_dedc = centsOf(jsonMember(setl, "act_pay_dedc"));
    info.hifp_pay = centsOf(jsonMember(setl, "hifp_pay"));
    info.pool_prop_selfpay = centsOf(jsonMember(setl, "pool_prop_selfpay"));
    info.cvlserv_pay = centsOf(jsonMember(setl, "cvlserv_pay"));
    info.hifes_pay = centsOf(jsonMember(setl, "hifes_pay"));
    info.hifmi_pay = centsOf(jsonMember(setl, "hifmi_pay"));
    info.hifob_pay = centsOf(jsonMember(setl, "hifob_pay"));
    info.maf_pay = centsOf(jsonMember(setl, "maf_pay"));
    info.oth_pay = centsOf(jsonMember(setl, "oth_pay"));
    info.fund_pay_sumamt = centsOf(jsonMember(setl, "fund_pay_sumamt"));
    // Pharmacy answers call the personal part psn_pay and the cash part cash_payamt. Clinic
    // answers use psn_part_amt and psn_cash_pay.
    info.psn_pay = centsOf(jsonMember(setl, kind == Kind::Pharmacy ? "psn_pay" : "psn_part_amt"));
    info.acct_pay = centsOf(jsonMember(setl, "acct_pay"));
    info.cash_payamt
        = centsOf(jsonMember(setl, kind == Kind::Pharmacy ? "cash_payamt" : "psn_cash_pay"));
    info.balc = centsOf(jsonMember(setl, "balc"));
    info.acct_mulaid_pay = centsOf(jsonMember(setl, "acct_mulaid_pay"));
    info.medins_setl_id = memberText(setl, "medins_setl_id");
    // Only the first six characters of clr_optins are kept.
    info.clr_optins = memberText(setl, "clr_optins").left(6);
    info.clr_way = memberText(setl, "clr_way");
    info.clr_type = memberText(setl, "clr_type");
    // Ten-thousandths to hundredths, half away from zero.
    const qint64 cumulative = ctx().InsuredPerson.cumulativeAmount10k;
    // Adding ±50 before the integer division rounds half away from zero. 12345 gives 12395 / 100 =
    // 123; 12350 gives 124; -12350 gives (-12400) / 100 = -124, because C++ division truncates
    // toward zero.
    info.zhzflj_amt = (cumulative + (cumulative < 0 ? -50 : 50)) / 100;
}

// Makes one part per element of output.setldetail, each tagged with the reversal's ids from
// SettlementInfo. If setldetail is not an array, the list is empty. Amounts stay as decimal text
// through decimalText, not cents.
QList<db::FundPart> fundParts(const PlatformReply &reply)
{
    const TYBJSXX &info = ctx().SettlementInfo;
    QList<db::FundPart> parts;
    const ordered_json &detail = reply.node(QStringLiteral("output.setldetail"));
    if (!detail.is_array())
        return parts;
    for (const ordered_json &e : detail) {
        db::FundPart p;
        p.msgid = info.medins_setl_id;
        p.setlId = info.setl_id;
        p.fundPayType = memberText(e, "fund_pay_type");
        p.inscpScpAmt = decimalText(jsonMember(e, "inscp_scp_amt"));
        p.crtPaybLmtAmt = decimalText(jsonMember(e, "crt_payb_lmt_amt"));
        p.fundPayamt = decimalText(jsonMember(e, "fund_payamt"));
        p.fundPayTypeName = memberText(e, "fund_pay_type_name");
        parts << p;
    }
    return parts;
}

// The amounts and the new ids come from SettlementInfo, which holds the reversal's answer: yylsh
// is the new medins_setl_id and jslsh the new setl_id. The classification fields, the visit serial
// and the person number are copied from the revoked row. ywzqh is the current sign-in number.
db::ReversalRow reversalRow(const db::SettlementRow &revoked, const QString &mdtrtId)
{
    const ModuleContext &c = ctx();
    const TYBJSXX &info = c.SettlementInfo;
    db::ReversalRow r;
    r.orgid = c.UserInfo.orgid;
    r.uid = c.UserInfo.uid;
    r.yylsh = info.medins_setl_id;
    r.jzlsh = revoked.jzlsh;
    r.mdtrt_id = mdtrtId;
    r.jslsh = info.setl_id;
    r.hoscode = c.InstitutionCode;
    r.ylfze = info.medfee_sumamt;
    r.jsrq2 = info.setl_time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    r.zfje = info.fulamt_ownpay_amt;
    r.cxjzf = info.overlmt_selfpay;
    r.zlje = info.preselfpay_amt;
    r.lzylf = info.inscp_scp_amt;
    r.qfbzzf = info.act_pay_dedc;
    r.zhzflj = info.zhzflj_amt;
    r.tcjj = info.hifp_pay;
    r.cvlserv_pay = info.cvlserv_pay;
    r.hifes_pay = info.hifes_pay;
    r.hifmi_pay = info.hifmi_pay;
    r.hifob_pay = info.hifob_pay;
    r.maf_pay = info.maf_pay;
    r.oth_pay = info.oth_pay;
    r.ybjjzf = info.fund_pay_sumamt;
    r.grzfje = info.psn_pay;
    r.acct_pay = info.acct_pay;
    r.xjzf = info.cash_payamt;
    r.balc = info.balc;
    r.acct_mulaid_pay = info.acct_mulaid_pay;
    r.insutype = revoked.insutype;
    r.clr_type = revoked.clr_type;
    r.yllb = revoked.yllb;
    r.clr_optins = revoked.clr_optins;
    r.psn_type = revoked.psn_type;
    r.cvlserv_flag = revoked.cvlserv_flag;
    r.certno = revoked.certno;
    r.yycdfy = info.yycdfy_amt;
    r.ywzqh = c.SignInNo;
    r.grbh = revoked.grbh;
    return r;
}

// A call that did not come back with an answer: the platform may or may not have
// reversed, so the operator checks before anything is done again.
int reportCallFailure(const QString &infNo, int code)
{
    if (code == PlatformSignInRequery)
        return code; // the call wrapper has said it
    if (code == PlatformRequestWaiting) {
        // A waiting request shows LastResponse as a warning and returns the code unchanged.
        ShowMessageBox(ctx().LastResponse, messageCaption(), QStringLiteral("wring"), 1);
        return code;
    }
    // Any other failure names the transaction and LastResponse, says nothing was recorded locally,
    // and asks the operator to check the settlement on the platform before refunding again.
    ShowMessageBox(
        QStringLiteral("%1撤销交易未完成：%2\n本地未做任何记录。若平台已收到请求，该结算可能"
                       "已被撤销，请先在医保平台核实结算状态，不要直接重复退费。")
            .arg(infNo, ctx().LastResponse),
        messageCaption(), QStringLiteral("error"), 1);
    return code;
}

// Sends a reversal: 0 when the platform accepted it; -1 for a refusal (err_msg shown and
// in LastErrMsg); a failed call's code, shown. The outcome goes to *outcome.
int sendAccepted(const QString &infNo, const QString &OpterNo, const ordered_json &input,
                 PlatformOutcome &outcome)
{
    // The outcome is stored before any check, so the caller holds it whatever the result.
    outcome = callPlatform(infNo, OpterNo, input);
    if (outcome.code != 0)
        return reportCallFailure(infNo, outcome.code);
    // A call that returned is then judged on the platform's answer, with a refusal shown in a box.
    return judgeOutcome(outcome, RefusalBox::Shown);
}

// The platform accepted the reversal; the local record failed (and was rolled back) or cannot
// be made. An answer without the reversal's settlement id does not say what was reversed.
int reportNotRecorded(const QString &infNo, const QString &revokedSetlId)
{
    // With no reversal settlement id in SettlementInfo, the message says the reversal cannot be
    // confirmed. Otherwise it gives the original id, the reversal id and the reversal serial, and
    // warns against refunding again.
    const TYBJSXX &info = ctx().SettlementInfo;
    const QString text
        = info.setl_id.isEmpty()
              ? QStringLiteral("医保平台接受了%1撤销请求，但应答中没有撤销结算号，无法确认结算"
                               "是否已撤销，本地未做任何记录。原结算号：%2。")
                        .arg(infNo, revokedSetlId)
                    + waitingForConfirmationText(false)
              : QStringLiteral("医保平台已撤销结算（%1），但本地退费记录未能保存，本地数据已全部"
                               "撤回。原结算号：%2，撤销结算号：%3，撤销流水号：%4。请勿重复退费。")
                        .arg(infNo, revokedSetlId, info.setl_id, info.medins_setl_id)
                    + waitingForConfirmationText(true);
    // The same text is both logged and shown, and the function returns ReversalNotRecorded rather
    // than -1.
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
    ShowMessageBox(text, messageCaption(), QStringLiteral("error"), 1);
    return ReversalNotRecorded;
}

void setLastResponse()
{
    ModuleContext &c = ctx();
    const TYBJSXX &info = c.SettlementInfo;
    // Six '|'-separated fields: the reversal's setl_id, an empty field, the person number, then
    // the total, fund and cash amounts as decimal text.
    c.LastResponse = QStringList{info.setl_id,
                                 QString(),
                                 c.InsuredPerson.psn_no,
                                 centsText(info.medfee_sumamt),
                                 centsText(info.fund_pay_sumamt),
                                 centsText(info.cash_payamt)}
                         .join(QLatin1Char('|'));
}

// Sends a settlement reversal and checks its answer: 0 with SettlementInfo filled.
int sendReversal(const QString &infNo, Kind kind, const QString &OpterNo, const ordered_json &input,
                 PlatformReply &reply)
{
    PlatformOutcome sent;
    // Failure and refusal codes pass through unchanged; reply and SettlementInfo are touched only
    // when the platform accepted.
    if (const int result = sendAccepted(infNo, OpterNo, input, sent); result != 0)
        return result;
    reply = std::move(sent.answer);
    fillSettlementInfo(reply, kind);
    return 0;
}

// A settlement's reversal as its record names it: by the settlement id.
BookedItem reversalItem(const QString &setlId, const QString &mdtrtId,
                        const db::SettlementRow &revoked)
{
    BookedItem item;
    // The key is the id of the settlement being revoked. The kind "reversal" matches the name
    // reversalWriter is registered under. data carries the setl_id and mdtrt_id that writer reads
    // back.
    item.key = setlId;
    item.kind = QStringLiteral("reversal");
    item.data = {{"setl_id", setlId.toStdString()},
                 {"mdtrt_id", mdtrtId.toStdString()},
                 {"psn_no", revoked.grbh.toStdString()}};
    item.text = QStringLiteral("撤销结算 %1（%2）").arg(setlId, revoked.num);
    return item;
}

// The local record of a reversal the platform made, from its answer: the reversal row, the
// fund parts, the card kind and the refund flag of the revoked row, and for 2103 the negated
// fee lines and drug-class totals. The statements of the caller's transaction; false when
// one failed or the answer lacks the reversal's ids.
bool writeReversal(Kind kind, db::SettlementStore &store, const db::SettlementRow &revoked,
                   const QString &mdtrtId, const PlatformReply &reply)
{
    // SettlementInfo is refilled from reply here, so the same write works for a fresh answer and
    // for one a kept record stored.
    fillSettlementInfo(reply, kind);
    const ModuleContext &c = ctx();
    const TYBJSXX &info = c.SettlementInfo;
    db::ReversalRow row = reversalRow(revoked, mdtrtId);
    const QList<db::FundPart> parts = fundParts(reply);
    // The && chain stops at the first step that fails, and an empty setl_id fails before any
    // write. A clinic reversal records the old visit serial, replaces the fund parts under the new
    // setl_id, and flags the revoked row by its settlement and visit ids.
    if (kind == Kind::Clinic) {
        row.oldjzlsh = revoked.jzlsh;
        return !info.setl_id.isEmpty() && store.addReversalRow(row) == 0
               && store.setCardKind(info.setl_id, c.InsuredPerson.cardtype,
                                    c.InsuredPerson.insuplc_admdvs)
                      == 0
               && store.replaceFundParts(c.UserInfo.orgid, c.UserInfo.uid, info.setl_id, parts) == 0
               && store.markRefundedBySettlementId(revoked.jslsh, revoked.jzlsh) == 0;
    }
    // A pharmacy reversal row's num is the revoked num with ":1" appended, so "123" becomes
    // "123:1".
    row.num = revoked.num + QStringLiteral(":1");
    row.oldyylsh = revoked.yylsh;
    // A pharmacy reversal needs both new ids. Fund parts are upserted only when there are some.
    // The revoked serial's fee lines and drug-class totals are copied negated under the new serial
    // before the revoked row is flagged.
    return !info.setl_id.isEmpty() && !info.medins_setl_id.isEmpty()
           && (parts.isEmpty()
               || store.upsertFundParts(c.UserInfo.orgid, c.UserInfo.uid, parts) == 0)
           && store.addReversalRow(row) == 0
           && store.setCardKind(info.setl_id, c.InsuredPerson.cardtype,
                                c.InsuredPerson.insuplc_admdvs)
                  == 0
           && store.copyNegatedFeeLines(info.medins_setl_id, revoked.yylsh) == 0
           && store.copyNegatedClassTotals(c.UserInfo.orgid, c.UserInfo.uid, info.medins_setl_id,
                                           revoked.yylsh)
                  == 0
           && store.markRefundedBySerial(revoked.yylsh, info.medins_setl_id) == 0;
}

// Whether an answer accepts a reversal and names it (its settlement id and, for 2103, the
// serial number of its lines): what its local record needs.
bool namesReversal(const PlatformReply &reply, Kind kind)
{
    // A reply that failed or has no infcode never names a reversal.
    if (!reply.succeeded() || !reply.hasInfcode)
        return false;
    // This also overwrites SettlementInfo as a side effect, even when the check then fails.
    fillSettlementInfo(reply, kind);
    const TYBJSXX &info = ctx().SettlementInfo;
    return !info.setl_id.isEmpty() && (kind == Kind::Clinic || !info.medins_setl_id.isEmpty());
}

// Settled as booked: the local record from the answer the record kept; without one that names
// the reversal (no answer, or none readable) the revoked settlement is only flagged as refunded,
// so that it is not refunded again.
[[maybe_unused]] const bool reversalWriter
    = (registerBookedWriter(
           QStringLiteral("reversal"),
           [](db::Query &query, const db::RequestRecordRow &record, const ordered_json &data,
              const PlatformReply &answer) {
               // The revoked settlement is found again by the setl_id that reversalItem stored; a
               // failed lookup returns -1.
               const QString setlId = QString::fromStdString(data.value("setl_id", ""));
               db::SettlementStore store(query);
               db::SettlementRow revoked;
               if (store.findBySettlementId(setlId, revoked) != 0)
                   return -1;
               // Only an infno of "2103" is treated as pharmacy; any other infno takes the clinic
               // path.
               const Kind kind
                   = record.infno == QLatin1String("2103") ? Kind::Pharmacy : Kind::Clinic;
               // Without an answer that names the reversal, only the refunded flag is set. A
               // pharmacy row is flagged with the record's msgid, because no serial came back.
               if (!namesReversal(answer, kind)) {
                   if (!revoked.found)
                       return 0; // nothing here to flag
                   return kind == Kind::Pharmacy
                              ? store.markRefundedBySerial(revoked.yylsh, record.msgid)
                              : store.markRefundedBySettlementId(setlId, revoked.jzlsh);
               }
               // The person is loaded because writeReversal reads the card type and insured area
               // from ctx().InsuredPerson.
               if (LoadInsuredPerson(revoked.grbh) != 0)
                   return -1;
               return writeReversal(kind, store, revoked,
                                    QString::fromStdString(data.value("mdtrt_id", "")), answer)
                          ? 0
                          : -1;
           }),
       true);

// Settled as booked: the marks of a centre settlement's reversal.
[[maybe_unused]] const bool centreReversalWriter
    = (registerBookedWriter(QStringLiteral("centreReversal"),
                            [](db::Query &query, const db::RequestRecordRow &,
                               const ordered_json &data, const PlatformReply &) {
                                // The msgid and setl_id are those Tx2601RevsMethod put in the
                                // item's data when a mark was given.
                                return db::ReconciliationStore(query).markReversedAtCentre(
                                    QString::fromStdString(data.value("msgid", "")),
                                    QString::fromStdString(data.value("setl_id", "")));
                            }),
       true);

// Sends a reversal of the revoked settlement, recorded before it leaves, and writes its local
// record in one transaction with the closing of that record.
int revoke(Kind kind, db::Query &Query, const QString &OpterNo, const QString &setlId,
           const db::SettlementRow &revoked, const QString &mdtrtId, const ordered_json &data)
{
    const QString infNo = kind == Kind::Pharmacy ? QStringLiteral("2103") : QStringLiteral("2208");
    // With Follow::ByCaller, this function closes the record itself, through closeAccepted in the
    // transaction or keepUnrecorded after it.
    RequestRecord record(infNo, reversalItem(setlId, mdtrtId, revoked),
                         RequestRecord::Follow::ByCaller);
    PlatformReply reply;
    // The member object is sent under "data".
    if (const int sent = sendReversal(infNo, kind, OpterNo, {{"data", data}}, reply); sent != 0)
        return sent;
    db::SettlementStore store(Query);
    // A non-zero result from InTransaction means the writes or the closing failed together. A
    // record closed as accepted therefore always comes with its local rows.
    if (Idb::instance().InTransaction(Query,
                                      [&] {
                                          return writeReversal(kind, store, revoked, mdtrtId, reply)
                                                 && record.closeAccepted(Query) == 0;
                                      })
        != 0) {
        // The record is kept with this reason before the operator is told. A reversal the platform
        // accepted is never silently dropped.
        record.keepUnrecorded(QStringLiteral("平台已撤销，但本地退费记录未能保存"));
        return reportNotRecorded(infNo, setlId);
    }
    // LastResponse is set only after the local record was saved.
    setLastResponse();
    return 0;
}

} // namespace

bool centreMarkNamesSettlement(const CentreReversalMark &mark)
{
    // Either key alone is enough to mark the local settlement after the reversal.
    if (!stores::keyMissing(mark.msgid) || !stores::keyMissing(mark.setlId))
        return true;
    // The box is shown before anything is sent, and the caller gets false.
    ShowMessageBox(QStringLiteral("该行既没有发送报文ID也没有结算ID，冲正后无法标记本地结算；"
                                  "未向医保中心发送冲正请求。"),
                   messageCaption(), QStringLiteral("error"), 1);
    return false;
}

int Tx2601RevsMethod(db::Query &Query, const QString &OpterNo, const QString &omsgid,
                     const QString &psn_no, const QString &oinfno, const CentreReversalMark *mark)
{
    // The mark is checked before sign-in, so a mark with neither key sends nothing.
    if (mark && !centreMarkNamesSettlement(*mark))
        return -1;
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    const ordered_json data
        = nonBlankMembers({{"omsgid", omsgid}, {"psn_no", psn_no}, {"oinfno", oinfno}});
    BookedItem item;
    // The key joins the original message id and transaction number: omsgid "M1" with oinfno "2207"
    // gives "M1/2207".
    item.key = omsgid + QLatin1Char('/') + oinfno;
    item.text = QStringLiteral("冲正交易%1（原报文ID %2）").arg(oinfno, omsgid);
    if (mark) {
        item.kind = QStringLiteral("centreReversal");
        item.data = {{"msgid", mark->msgid.toStdString()}, {"setl_id", mark->setlId.toStdString()}};
    }
    // Without a mark there is no local write, so the record needs no follow-up.
    RequestRecord record(QStringLiteral("2601"), item,
                         mark ? RequestRecord::Follow::ByCaller : RequestRecord::Follow::Nothing);
    PlatformOutcome sent;
    if (const int result = sendAccepted(QStringLiteral("2601"), OpterNo, {{"data", data}}, sent);
        result != 0)
        return result;
    // The centre's raw reply becomes LastResponse as soon as the reversal is accepted, before any
    // local marking.
    ctx().LastResponse = sent.reply;
    if (!mark)
        return 0;
    db::ReconciliationStore store(Query);
    // The mark and the record's closing are committed together, as in revoke.
    if (Idb::instance().InTransaction(
            Query,
            [&] {
                return store.markReversedAtCentre(mark->msgid, mark->setlId) == 0
                       && record.closeAccepted(Query) == 0;
            })
        == 0)
        return 0;
    record.keepUnrecorded(QStringLiteral("中心已冲正，但本地标记未能保存"));
    const QString text
        = QStringLiteral("医保中心已冲正交易%1（原报文ID %2），但本地的冲正标记未能保存。"
                         "结算流水号：%3，结算ID：%4。请勿重复冲正。")
              .arg(oinfno, omsgid, mark->msgid, mark->setlId)
          + waitingForConfirmationText(true);
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
    ShowMessageBox(text, messageCaption(), QStringLiteral("error"), 1);
    ctx().LastResponse = sent.reply;
    return ReversalNotRecorded;
}

int Tx2103DrugstoreSettleRevoke(db::Query &Query, const QString &OpterNo, const QString &setl_id,
                                const QString &exp_content, const QString &psn_no,
                                const QString &mdtrt_id)
{
    // The person is loaded from the psn_no argument, and sign-in is checked before the settlement
    // is looked up.
    if (LoadInsuredPerson(psn_no) != 0 || CheckSignIn(Query, OpterNo) != 0)
        return -1;
    db::SettlementStore store(Query);
    db::SettlementRow revoked;
    if (store.findBySettlementId(setl_id, revoked) != 0)
        return -1;
    // The local lines and the settlement are found by its serial: without one the reversal
    // could not be recorded.
    if (revoked.yylsh.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("本地没有结算号为%1的结算记录或其流水号为空，不能撤销；"
                                      "未向医保平台发送撤销请求。")
                           .arg(setl_id),
                       messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }

    // Each of the four members is included only when it is not blank.
    const ordered_json data = nonBlankMembers({{"setl_id", setl_id},
                                               {"mdtrt_id", mdtrt_id},
                                               {"psn_no", psn_no},
                                               {"exp_content", exp_content}});
    return revoke(Kind::Pharmacy, Query, OpterNo, setl_id, revoked, mdtrt_id, data);
}

int Tx2208CancleSettletment(db::Query &Query, const QString &OpterNo, const QString &setl_id,
                            const QString &exp_content, const QString &mdtrt_id)
{
    db::SettlementStore store(Query);
    db::SettlementRow revoked;
    if (store.findBySettlementId(setl_id, revoked) != 0)
        return -1;
    // Here the person comes from the stored row's grbh, not from an argument. That same grbh is
    // always sent as psn_no.
    if (LoadInsuredPerson(revoked.grbh) != 0 || CheckSignIn(Query, OpterNo) != 0)
        return -1;

    ordered_json data = ordered_json::object();
    addNonBlank(data, "setl_id", setl_id);
    addNonBlank(data, "mdtrt_id", mdtrt_id);
    data["psn_no"] = revoked.grbh.toStdString();
    addNonBlank(data, "exp_content", exp_content);
    return revoke(Kind::Clinic, Query, OpterNo, setl_id, revoked, mdtrt_id, data);
}

} // namespace htsys
