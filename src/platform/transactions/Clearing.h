// Clearing with the insurance centre and the fund settlement lists: the clearing
// application of a month (3203) and its withdrawal (3204), kept in yb_clr_appy; the
// upload of a settlement's list (4101A) built from the host's view_jsqd and the visit's
// diagnoses, kept in yb_jsqd; the change of a list's review state (4102) and the query of
// what the centre holds (4103).
//
// Each takes the caller's query and the operator's work number first, passes the sign-in
// gate (-1, nothing sent) and returns 0 on success, -1 for a refusal or an answer that
// cannot be read, or a non-zero code of the call wrapper unchanged. A text member is sent
// only when it is not blank.
#pragma once

#include <QString>

namespace htsys {

namespace db {
class Query;
}

// The centre accepted the clearing application but it could not be recorded locally (no
// event id in the answer, or the insert failed): the operator has been told the event id,
// and the day log keeps it, since the application cannot be revoked from the screen.
constexpr int ClearingNotRecorded = -3;

// Sends the application ("data", every member a text) and, on success, records it in
// yb_clr_appy with the centre's "output.result.clr_appy_evt_id"; the answer is left in
// LastResponse. Refusals and failed exchanges are shown. ClearingNotRecorded as above.
int Tx3203LiquidationApply(db::Query &Query, const QString &OpterNo, const QString &clr_type,
                           const QString &clr_way, const QString &setlym, const QString &psntime,
                           const QString &medfee_sumamt, const QString &med_sumfee,
                           const QString &fund_appy_sum, const QString &cash_payamt,
                           const QString &acct_pay, const QString &begndate,
                           const QString &enddate);
// Withdraws an application and, on success, deletes its row. Refusals and failed
// exchanges are shown.
int Tx3204LiquidationApplyRepeal(db::Query &Query, const QString &OpterNo,
                                 const QString &clr_appy_evt_id);
// Uploads the list of the settlement SetlId: every column of its view_jsqd row but the
// last three, under its lower-cased name, as "setlinfo" (with the treatment type of its
// first valid diagnosis); the valid diagnoses as "diseinfo"; the insured area of the
// envelope is the row's xzqhm. The visit comes from the view row: MdtrtId is not read. On
// success the centre's list id is recorded unless the settlement has one (the first is
// kept). Shows nothing: every failure leaves its reason in LastErrMsg, which is emptied
// first.
int Tx4101ASetllistinfoupldA(db::Query &Query, const QString &OpterNo, const QString &MdtrtId,
                             const QString &SetlId);
// Changes the review state of an uploaded list and marks it changed (stas_type 1) locally.
// Shows nothing: a refusal leaves the answer in LastResponse, any other failure its text.
int Tx4102UpdateStats(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                      const QString &SetlId, const QString &StasType);
// Asks what the centre holds of a settlement's list and shows the answer. Refusals and
// failed exchanges are shown.
int Tx4103QuerySetlListInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                            const QString &SetlId);

} // namespace htsys
