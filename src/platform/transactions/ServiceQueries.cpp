/*
 * Builds the request bodies for the platform's institution, person and service queries and sends
 * them through shared helpers. Most queries go through sendGated, which hands the body to
 * sendGatedQuery with refusals shown. 1201 calls sendGatedQuery itself with refusals quiet, and
 * 5101 and 5102 go through sendUngated, which lets the call wrapper handle sign-in. Most bodies
 * are {"data": {...}} built by members. 5303 and 5304 turn their two date-times into a whole-day
 * window through stayQuery. Only 2001 reads its answer: after a success it replaces the person's
 * stored treatments.
 */
#include "transactions/ServiceQueries.h"

#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "stores/TreatmentStore.h"
#include "transactions/QueryReply.h"
#include "transactions/SignIn.h"

#include <QRegularExpression>

#include <initializer_list>
#include <utility>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Short names for the procedures below.
ordered_json members(std::initializer_list<std::pair<const char *, QString>> list)
{
    return nonBlankMembers(list);
}

// Wraps a member object as {"data": node}, the envelope every query here uses except 1201, which
// puts its members under "medinsinfo".
ordered_json underData(ordered_json node)
{
    ordered_json input;
    input["data"] = std::move(node);
    return input;
}

// The common procedure: gate, area rule, send, judge (refusals shown).
int sendGated(db::Query &Query, const QString &OpterNo, const char *infNo,
              const ordered_json &input, PlatformOutcome *outcome = nullptr)
{
    // outcome is optional; only 2001 passes one, because it needs the answer after a success to
    // store treatments.
    return sendGatedQuery(Query, OpterNo, QString::fromLatin1(infNo), input, QueryRefusal::Shown,
                          outcome);
}

// 5101 and 5102 rely on the wrapper's own sign-in check instead of the gate: when the
// operator chooses to sign in there, the query goes out after the sign-in.
int sendUngated(db::Query &Query, const QString &OpterNo, const char *infNo,
                const ordered_json &input)
{
    // The config is loaded only while no institution code is held, so later calls skip it. This
    // path does not go through sendGatedQuery.
    if (ctx().InstitutionCode.isEmpty())
        LoadInsuranceConfig(OpterNo);
    // callPlatformSigningInOnce sends the body, and judgeQueryReply turns its result into this
    // file's return code, showing a refusal.
    return judgeQueryReply(
        callPlatformSigningInOnce(Query, QString::fromLatin1(infNo), OpterNo, input),
        QueryRefusal::Shown);
}

QString dayStart(const QDateTime &moment)
{
    // The time part is a literal, so whatever hour Begin carries, the window starts at midnight of
    // its own day.
    return moment.toString(QStringLiteral("yyyy-MM-dd 00:00:00"));
}

QString dayEnd(const QDateTime &moment)
{
    // The day of End is closed at 23:59:59, so a Begin and End on the same day cover that whole
    // day.
    return moment.toString(QStringLiteral("yyyy-MM-dd 23:59:59"));
}

// psn_no goes through members, but begntime and endtime are set directly, so both are always
// present.
ordered_json stayQuery(const QString &PsnNo, const QDateTime &Begin, const QDateTime &End)
{
    ordered_json node = members({{"psn_no", PsnNo}});
    node["begntime"] = dayStart(Begin).toStdString();
    node["endtime"] = dayEnd(End).toStdString();
    return underData(std::move(node));
}

QString withoutBlanks(QString text)
{
    // "\\s" matches every whitespace character and remove drops all matches, so " 1 " and "1\n"
    // both compare equal to "1" below.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    return text.remove(blanks);
}

void storeTreatments(db::Query &Query, const QString &PsnNo, const PlatformReply &reply)
{
    QList<stores::TreatmentRow> rows;
    // When output.trtinfo is missing or not an array, rows stays empty.
    const ordered_json &list = reply.node(QStringLiteral("output.trtinfo"));
    if (list.is_array()) {
        for (const ordered_json &e : list) {
            const QString flag = memberText(e, "trt_enjymnt_flag");
            // Only entries whose flag is "1" after stripping are kept. The row stores the flag as
            // received, blanks included.
            if (withoutBlanks(flag) != QLatin1String("1"))
                continue;
            rows.append({memberText(e, "psn_no"), memberText(e, "trt_chk_type"),
                         memberText(e, "fund_pay_type"), flag, memberText(e, "begndate"),
                         memberTextOrNull(e, "enddate"), memberText(e, "trt_chk_rslt")});
        }
    }
    // Called even with an empty list, so what is stored for PsnNo follows this answer even when
    // the answer lists none.
    stores::replaceTreatments(Query, PsnNo, rows);
}

} // namespace

int Tx1201QueryFixMedIns(db::Query &Query, const QString &OpterNo, const QString &FixmedinsType,
                         const QString &FixmedinsName, const QString &FixmedinsCode)
{
    ordered_json node = ordered_json::object();
    node["fixmedins_type"] = FixmedinsType.toStdString();
    node.update(members({{"fixmedins_name", FixmedinsName}, {"fixmedins_code", FixmedinsCode}}));
    ordered_json input;
    input["medinsinfo"] = std::move(node);
    // An institution query is not about the held person: its area rule sends the pooling area.
    return sendGatedQuery(Query, OpterNo, QStringLiteral("1201"), input, QueryRefusal::Quiet);
}

int Tx2001QueryPsnPriorityInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                               const QString &Insutype, const QString &FixmedinsCode,
                               const QString &MedType, const QString &Begntime,
                               const QString &Endtime, const QString &DiseCodg,
                               const QString &DiseName, const QString &OprnOprtCode,
                               const QString &OprnOprtName, const QString &MatnType,
                               const QString &BirctrlType, const QString &ExpContent)
{
    // All thirteen members go through members, then under "data".
    const ordered_json input = underData(members({{"psn_no", PsnNo},
                                                  {"insutype", Insutype},
                                                  {"fixmedins_code", FixmedinsCode},
                                                  {"med_type", MedType},
                                                  {"begntime", Begntime},
                                                  {"endtime", Endtime},
                                                  {"dise_codg", DiseCodg},
                                                  {"dise_name", DiseName},
                                                  {"oprn_oprt_code", OprnOprtCode},
                                                  {"oprn_oprt_name", OprnOprtName},
                                                  {"matn_type", MatnType},
                                                  {"birctrl_type", BirctrlType},
                                                  {"exp_content", ExpContent}}));
    PlatformOutcome sent;
    const int result = sendGated(Query, OpterNo, "2001", input, &sent);
    // Treatments are stored only when the query returned 0; refusals and failed calls leave the
    // stored rows as they were.
    if (result == 0)
        storeTreatments(Query, PsnNo, sent.answer);
    return result;
}

int Tx5101QueryFixmedinsDept(db::Query &Query, const QString &OpterNo)
{
    // An empty object is sent as the body, not even a "data" wrapper.
    return sendUngated(Query, OpterNo, "5101", ordered_json::object());
}

int Tx5102QueryFixmedinsPracPsn(db::Query &Query, const QString &OpterNo,
                                const QString &PracPsnType, const QString &PracPsnName)
{
    ordered_json node = ordered_json::object();
    node["prac_psn_type"] = PracPsnType.toStdString();
    // A name of blanks is a name here.
    if (!PracPsnName.isEmpty())
        node["prac_psn_name"] = PracPsnName.toStdString();
    // Unlike the other queries, the name is tested with isEmpty, not through members.
    return sendUngated(Query, OpterNo, "5102", underData(std::move(node)));
}

int Tx5201QueryMdtrtInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                         const QString &Begntime, const QString &Endtime, const QString &MedType,
                         const QString &MdtrtId)
{
    // 5201 to 5206 differ only in their transaction number and the member names passed to members.
    return sendGated(Query, OpterNo, "5201",
                     underData(members({{"psn_no", PsnNo},
                                        {"begntime", Begntime},
                                        {"endtime", Endtime},
                                        {"med_type", MedType},
                                        {"mdtrt_id", MdtrtId}})));
}

int Tx5202QuerySetlDiseList(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                            const QString &MdtrtId)
{
    return sendGated(Query, OpterNo, "5202",
                     underData(members({{"psn_no", PsnNo}, {"mdtrt_id", MdtrtId}})));
}

int Tx5203QuerySetlInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                        const QString &SetlId, const QString &MdtrtId)
{
    return sendGated(
        Query, OpterNo, "5203",
        underData(members({{"psn_no", PsnNo}, {"setl_id", SetlId}, {"mdtrt_id", MdtrtId}})));
}

int Tx5204QueryFeeList(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                       const QString &SetlId, const QString &MdtrtId)
{
    return sendGated(
        Query, OpterNo, "5204",
        underData(members({{"psn_no", PsnNo}, {"setl_id", SetlId}, {"mdtrt_id", MdtrtId}})));
}

int Tx5205Querypsnmedcrcd(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                          const QString &Begntime, const QString &Endtime)
{
    return sendGated(
        Query, OpterNo, "5205",
        underData(members({{"psn_no", PsnNo}, {"begntime", Begntime}, {"endtime", Endtime}})));
}

int Tx5206QueryFixmedinsPracPsnSum(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                                   const QString &CumYm)
{
    return sendGated(Query, OpterNo, "5206",
                     underData(members({{"psn_no", PsnNo}, {"cum_ym", CumYm}})));
}

int Tx5301QueryPsnOpspReg(db::Query &Query, const QString &OpterNo, const QString &PsnNo)
{
    return sendGated(Query, OpterNo, "5301", underData(members({{"psn_no", PsnNo}})));
}

int Tx5302Query(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                const QString &BizAppyType)
{
    return sendGated(Query, OpterNo, "5302",
                     underData(members({{"psn_no", PsnNo}, {"biz_appy_type", BizAppyType}})));
}

int Tx5303QueryInhospInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                          const QDateTime &Begin, const QDateTime &End)
{
    // 5303 and 5304 send the same body shape, differing only in transaction number.
    return sendGated(Query, OpterNo, "5303", stayQuery(PsnNo, Begin, End));
}

int Tx5304QueryTranferhospRegis(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                                const QDateTime &Begin, const QDateTime &End)
{
    return sendGated(Query, OpterNo, "5304", stayQuery(PsnNo, Begin, End));
}

} // namespace htsys
