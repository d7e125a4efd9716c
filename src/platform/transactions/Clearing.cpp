/*
 * Carries out the clearing procedures: the month's clearing application (3203) and its withdrawal
 * (3204), the upload of a settlement list (4101A), the change of its review state (4102) and the
 * query of it (4103). 3203 and 4101A open a request record before sending, and on success store
 * their local row and close the record accepted in one database transaction; when that fails, the
 * record is kept as unrecorded. A writer registered for each record kind ("clearing",
 * "settlement-list") stores the same row later from the record's kept data and answer. The
 * procedures report through the shared module context: LastResponse, LastErrMsg, and the insured
 * area of the envelope, which 4101A sets before sending.
 */
#include "transactions/Clearing.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "PlatformLog.h"
#include "Query.h"
#include "RequestRecords.h"
#include "stores/ClearingStore.h"
#include "stores/SettlementListStore.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"

namespace htsys {

using nlohmann::ordered_json;

namespace {

// The centre has the application; without its local row it cannot be revoked from the
// screen, so the operator and the day log get the event id.
int reportApplicationNotRecorded(const QString &evtId, const QString &answer)
{
    // A blank event id gives the text that quotes the first 500 characters of the answer;
    // otherwise the text names the id, so the operator has it either way.
    const QString text
        = evtId.trimmed().isEmpty()
              ? QStringLiteral("医保中心已受理清算申请，但应答中没有清算申请事件ID"
                               "（clr_appy_evt_id），本地未记录该申请，无法在本界面撤消。"
                               "应答：%1\r\n")
                        .arg(answer.left(500))
                    + waitingForConfirmationText()
              : QStringLiteral("医保中心已受理清算申请（清算申请事件ID：%1），但本地清算申请"
                               "记录未能保存，无法在本界面撤消。")
                        .arg(evtId)
                    + waitingForConfirmationText(true);
    // The same text goes to the "G" log and to the error box, so the event id is kept after the
    // box is closed.
    WritePlatformLog(QStringLiteral("G"), text, QDateTime::currentDateTime());
    ShowMessageBox(text, messageCaption(), QStringLiteral("error"), 1);
    return ClearingNotRecorded;
}

// The application as the local row keeps it, from the members sent and the centre's event id.
db::ClearingApplication applicationOf(const ordered_json &data, const QString &evtId)
{
    // Each member is read as text from the kept data, whether it came from the request (3203) or
    // from a record settled later.
    const auto member = [&data](const char *name) {
        return memberText(data, name);
    };
    // The order of the values is the order of the ClearingApplication fields, with the centre's
    // event id last.
    return {member("clr_type"),      member("clr_way"),       member("setlym"),
            member("psntime"),       member("medfee_sumamt"), member("med_sumfee"),
            member("fund_appy_sum"), member("cash_payamt"),   member("acct_pay"),
            member("begndate"),      member("enddate"),       evtId};
}

// Settled as booked: the application's row, when the answer kept its event id; without it the
// application cannot be recorded here (the operator has the centre's word).
[[maybe_unused]] const bool clearingWriter
    = (registerBookedWriter(
           QStringLiteral("clearing"),
           [](db::Query &query, const db::RequestRecordRow &, const ordered_json &data,
              const PlatformReply &answer) {
               // The same answer path as 3203 reads; a blank id gives 0 and writes no row.
               const QString evtId = answer.text(QStringLiteral("output.result.clr_appy_evt_id"));
               if (evtId.trimmed().isEmpty())
                   return 0;
               // The store's result is the writer's result.
               return db::ClearingStore(query).addApplication(applicationOf(data, evtId));
           }),
       true);

// The setlinfo member of each column of the view row but the last three (local ones),
// named in lower case; blank texts are not sent.
ordered_json settlementListInfo(const db::Query &row)
{
    // Starts as an object, so a row whose columns are all blank still sends "setlinfo" as {}.
    ordered_json setlinfo = ordered_json::object();
    // The last three columns are never sent: with 40 columns, indices 0 to 36 go out. With fewer
    // than four columns nothing goes out.
    for (int i = 0; i < row.fieldCount() - 3; ++i) {
        const QString value = row.field(i).asString();
        // The blank test trims the value, but the value is sent untrimmed.
        if (!value.trimmed().isEmpty())
            setlinfo[row.fieldNames().at(i).toLower().toStdString()] = value.toStdString();
    }
    return setlinfo;
}

// The diagnoses of the visit; the first one gives the treatment type of the list.
ordered_json diagnoses(db::Query &rows, ordered_json &setlinfo)
{
    // With no diagnosis rows the list stays [] and setlinfo gets no treatment members.
    ordered_json list = ordered_json::array();
    for (rows.first(); !rows.eof(); rows.next()) {
        // Checked before the push, so only the first row counts as the main diagnosis.
        const bool first = list.empty();
        const QString type = rows.field(QStringLiteral("diag_type")).asString();
        const QString code = rows.field(QStringLiteral("diag_code")).asString();
        const QString name = rows.field(QStringLiteral("diag_name")).asString();
        ordered_json d = ordered_json::object();
        d["diag_type"] = type.toStdString();
        d["diag_code"] = code.toStdString();
        d["diag_name"] = name.toStdString();
        // Every entry carries adm_cond_type "1".
        d["adm_cond_type"] = "1";
        // Only the first entry is flagged "1"; every later one is "0".
        d["maindiag_flag"] = first ? "1" : "0";
        list.push_back(std::move(d));
        // Only the first diagnosis sets the treatment members of setlinfo.
        if (!first)
            continue;
        // Western medicine (1) or traditional Chinese medicine (2, 3); other kinds say
        // nothing of the treatment.
        const int kind = rows.field(QStringLiteral("diag_type")).asInteger();
        // diag_type is read again as a number. "1" gives trt_type "10" with the western disease
        // members, "2" or "3" gives "21" with the traditional ones, and any other value leaves
        // setlinfo as it was.
        if (kind == 1) {
            setlinfo["trt_type"] = "10";
            setlinfo["otp_wm_dise"] = name.toStdString();
            setlinfo["wm_dise_code"] = code.toStdString();
        } else if (kind == 2 || kind == 3) {
            setlinfo["trt_type"] = "21";
            setlinfo["otptcmdise"] = name.toStdString();
            setlinfo["tcmdisecode"] = code.toStdString();
        }
    }
    return list;
}

// The 4101A failure texts the caller shows.
int listFailure(const QString &reason)
{
    // Each 4101A failure path ends here, so each one returns -1 with its own text in LastErrMsg.
    ctx().LastErrMsg = reason;
    return -1;
}

} // namespace

int Tx3203LiquidationApply(db::Query &Query, const QString &OpterNo, const QString &clr_type,
                           const QString &clr_way, const QString &setlym, const QString &psntime,
                           const QString &medfee_sumamt, const QString &med_sumfee,
                           const QString &fund_appy_sum, const QString &cash_payamt,
                           const QString &acct_pay, const QString &begndate, const QString &enddate)
{
    // Blank inputs are dropped from the request, but item.data below keeps all eleven, so the
    // local row also stores the blank ones.
    const ordered_json input
        = inputUnderNode(QStringLiteral("3203"), nonBlankMembers({{"clr_type", clr_type},
                                                                  {"clr_way", clr_way},
                                                                  {"setlym", setlym},
                                                                  {"psntime", psntime},
                                                                  {"medfee_sumamt", medfee_sumamt},
                                                                  {"med_sumfee", med_sumfee},
                                                                  {"fund_appy_sum", fund_appy_sum},
                                                                  {"cash_payamt", cash_payamt},
                                                                  {"acct_pay", acct_pay},
                                                                  {"begndate", begndate},
                                                                  {"enddate", enddate}}));
    BookedItem item;
    // The record's key joins the month, the clearing type and the way with '/', for example
    // "M/T/W".
    item.key = QStringList{setlym, clr_type, clr_way}.join(QLatin1Char('/'));
    item.kind = QStringLiteral("clearing");
    item.data = {{"clr_type", clr_type.toStdString()},
                 {"clr_way", clr_way.toStdString()},
                 {"setlym", setlym.toStdString()},
                 {"psntime", psntime.toStdString()},
                 {"medfee_sumamt", medfee_sumamt.toStdString()},
                 {"med_sumfee", med_sumfee.toStdString()},
                 {"fund_appy_sum", fund_appy_sum.toStdString()},
                 {"cash_payamt", cash_payamt.toStdString()},
                 {"acct_pay", acct_pay.toStdString()},
                 {"begndate", begndate.toStdString()},
                 {"enddate", enddate.toStdString()}};
    item.text
        = QStringLiteral("%1清算申请（清算类别%2，清算方式%3）").arg(setlym, clr_type, clr_way);
    // The record is opened before sending, and this function closes it itself: accepted after the
    // row is stored, or kept unrecorded.
    RequestRecord record(QStringLiteral("3203"), item, RequestRecord::Follow::ByCaller);
    PlatformOutcome sent;
    // A refusal or a failed exchange is shown by sendGatedQuery, and its code is returned as it
    // is.
    if (const int result
        = sendGatedQuery(Query, OpterNo, QStringLiteral("3203"), input, QueryRefusal::Shown, &sent);
        result != 0)
        return result;

    const QString evtId = sent.answer.text(QStringLiteral("output.result.clr_appy_evt_id"));
    // A blank event id skips the transaction. Otherwise both the insert and the close must return
    // 0; && skips the close when the insert fails, and a non-zero InTransaction result means
    // neither is kept.
    if (evtId.trimmed().isEmpty() || Idb::instance().InTransaction(Query, [&] {
            return db::ClearingStore(Query).addApplication(applicationOf(item.data, evtId)) == 0
                   && record.closeAccepted(Query) == 0;
        }) != 0) {
        record.keepUnrecorded(QStringLiteral("医保中心已受理，但本地清算申请记录未能保存"));
        // Returns ClearingNotRecorded (-3), so the caller can tell this case from a refusal (-1).
        return reportApplicationNotRecorded(evtId, sent.reply);
    }
    // LastResponse is set only when the application has been recorded.
    ctx().LastResponse = sent.reply;
    return 0;
}

int Tx3204LiquidationApplyRepeal(db::Query &Query, const QString &OpterNo,
                                 const QString &clr_appy_evt_id)
{
    // A blank id is dropped from "data".
    const ordered_json input = inputUnderNode(
        QStringLiteral("3204"), nonBlankMembers({{"clr_appy_evt_id", clr_appy_evt_id}}));
    PlatformOutcome sent;
    if (const int result
        = sendGatedQuery(Query, OpterNo, QStringLiteral("3204"), input, QueryRefusal::Shown, &sent);
        result != 0)
        return result;
    // A failed delete has been shown; the centre has withdrawn the application either way.
    db::ClearingStore(Query).deleteApplication(clr_appy_evt_id);
    // Reached whatever the delete returned, since the centre accepted the withdrawal.
    ctx().LastResponse = sent.reply;
    return 0;
}

int Tx4101ASetllistinfoupldA(db::Query &Query, const QString &OpterNo, const QString &MdtrtId,
                             const QString &SetlId)
{
    Q_UNUSED(MdtrtId) // the visit is the view row's
    ModuleContext &c = ctx();
    // Whatever the reason of a failure, the caller shows this call's text, never an
    // earlier one.
    c.LastErrMsg.clear();
    // The gate is checked once here; the send below goes through callPlatform directly.
    if (CheckSignIn(Query, OpterNo) != 0)
        return listFailure(QStringLiteral("未签到，结算清单未上传"));

    db::SettlementListStore lists(Query);
    // Opens the view row in the caller's Query, which the next lines read from.
    if (lists.openSettlement(SetlId) != 0)
        return listFailure(QStringLiteral("读取结算清单数据失败"));
    if (Query.isEmpty())
        return listFailure(QStringLiteral("结算清单数据(view_jsqd)中没有该结算：") + SetlId);
    // Read from Query's current row before anything else moves it.
    ordered_json setlinfo = settlementListInfo(Query);
    const QString mdtrtId = Query.field(QStringLiteral("mdtrt_id")).asString();
    // The envelope carries the insured area of this settlement's person.
    c.InsuredPerson.insuplc_admdvs = Query.field(QStringLiteral("xzqhm")).asString();

    // A separate query on the main connection, so that reading the diagnoses leaves Query's row in
    // place.
    db::Query diagnosisRows(c.MainConnection);
    if (db::SettlementListStore(diagnosisRows).openValidDiagnoses(mdtrtId) != 0)
        return listFailure(QStringLiteral("读取就诊诊断信息失败"));
    // Must run before the next line, because diagnoses() writes the treatment members into
    // setlinfo.
    const ordered_json diseinfo = diagnoses(diagnosisRows, setlinfo);
    ordered_json input = inputUnderNode(QStringLiteral("4101A"), setlinfo);
    input["diseinfo"] = diseinfo;
    // These four lists are always sent, and always empty.
    for (const char *empty : {"opspdiseinfo", "oprninfo", "icuinfo", "bldinfo"})
        input[empty] = ordered_json::array();

    BookedItem item;
    item.key = SetlId;
    item.kind = QStringLiteral("settlement-list");
    item.data = {{"setl_id", SetlId.toStdString()}};
    item.text = QStringLiteral("结算清单 %1").arg(SetlId);
    RequestRecord record(QStringLiteral("4101A"), item, RequestRecord::Follow::ByCaller);
    const PlatformOutcome sent = callPlatform(QStringLiteral("4101A"), OpterNo, input);
    if (sent.code != 0) {
        // The wrapper's text in LastResponse becomes the failure text; when there is none, a fixed
        // "not sent" text is used.
        c.LastErrMsg = c.LastResponse.isEmpty() ? QStringLiteral("结算清单未发送") : c.LastResponse;
        return sent.code;
    }
    // Any non-zero judgement becomes -1, whatever judgeOutcome returned.
    if (judgeOutcome(sent, RefusalBox::Quiet) != 0)
        return -1; // the refusal's err_msg is in LastErrMsg
    // The list id sits at output.setl_list_id, not under output.result as in 3203.
    const QString listId = sent.answer.text(QStringLiteral("output.setl_list_id"));
    // Without an id nothing is stored and the record is neither closed nor kept unrecorded here.
    if (listId.trimmed().isEmpty())
        return listFailure(QStringLiteral("医保平台应答中没有清单流水号(setl_list_id)。")
                           + waitingForConfirmationText());
    // The list row and the record's close are committed together; if either fails, neither is
    // kept.
    if (Idb::instance().InTransaction(
            Query,
            [&] { return lists.addList(listId, SetlId) == 0 && record.closeAccepted(Query) == 0; })
        != 0) {
        record.keepUnrecorded(QStringLiteral("平台已接收，但本地清单记录未能保存"));
        return listFailure(
            QStringLiteral("医保平台已接收结算清单（清单流水号：%1），但本地记录未能保存。")
                .arg(listId)
            + waitingForConfirmationText(true));
    }
    return 0;
}

namespace {

// Settled as booked: the list's id from the answer the record kept.
[[maybe_unused]] const bool listWriter
    = (registerBookedWriter(
           QStringLiteral("settlement-list"),
           [](db::Query &query, const db::RequestRecordRow &, const ordered_json &data,
              const PlatformReply &answer) {
               // Settles a kept 4101A record: the list id from its answer, the settlement from its
               // data ("setl_id").
               const QString listId = answer.text(QStringLiteral("output.setl_list_id"));
               if (listId.trimmed().isEmpty())
                   return 0;
               return db::SettlementListStore(query).addList(listId, memberText(data, "setl_id"));
           }),
       true);

} // namespace

int Tx4102UpdateStats(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                      const QString &SetlId, const QString &StasType)
{
    ModuleContext &c = ctx();
    // Cleared first, so any text left after a failure comes from this call.
    c.LastResponse.clear();
    if (CheckSignIn(Query, OpterNo) != 0) {
        c.LastResponse = QStringLiteral("未签到，审核状态未变更");
        return -1;
    }
    ordered_json data = ordered_json::object();
    // stastinfo wraps the three members, blank ones dropped.
    data["stastinfo"]
        = nonBlankMembers({{"psn_no", PsnNo}, {"setl_id", SetlId}, {"stas_type", StasType}});
    const PlatformOutcome sent = callPlatform(QStringLiteral("4102"), OpterNo,
                                              inputUnderNode(QStringLiteral("4102"), data));
    // LastResponse holds the answer, or the wrapper's text; a refusal's err_msg is in LastErrMsg.
    if (const int result = judgeOutcome(sent, RefusalBox::Quiet); result != 0)
        return result;
    // The local state follows the centre's whatever state was sent (the callers send "1").
    if (db::SettlementListStore(Query).markStateChanged(SetlId) != 0) {
        // The centre's state has changed at this point, so this text says the local mark alone
        // failed.
        c.LastResponse = QStringLiteral("医保平台已变更审核状态，但本地状态未能保存：") + SetlId;
        return -1;
    }
    return 0;
}

int Tx4103QuerySetlListInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                            const QString &SetlId)
{
    PlatformOutcome sent;
    if (const int result
        = sendGatedQuery(Query, OpterNo, QStringLiteral("4103"),
                         inputUnderNode(QStringLiteral("4103"),
                                        nonBlankMembers({{"psn_no", PsnNo}, {"setl_id", SetlId}})),
                         QueryRefusal::Shown, &sent);
        result != 0)
        return result;
    // The whole reply is shown as an information box, and nothing is stored.
    ShowMessageBox(sent.reply, messageCaption(), QStringLiteral("info"), 1);
    return 0;
}

} // namespace htsys
