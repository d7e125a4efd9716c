// The person and service queries of the platform: institutions (1201), a person's
// treatment eligibility (2001), the organisation's departments and practitioners (5101,
// 5102), a person's visits, diagnoses, settlements, fees, records and cumulative amounts
// (5201 to 5206) and chronic-disease registrations, designated institutions, stays and
// referrals (5301 to 5304).
//
// Each takes the caller's query and the operator's work number first and returns 0 with
// the whole reply in LastResponse; -1 when the sign-in gate refuses or the platform
// refuses (err_msg shown in an error box; 1201 shows nothing and leaves err_msg in
// LastResponse); any other non-zero CallPlatform code unchanged. A text member is sent only
// when it is not blank, unless noted.
#pragma once

#include <QDateTime>
#include <QString>

namespace htsys {

namespace db {
class Query;
}

// fixmedins_type is sent even when empty. No box on a refusal. Clears the person's insured
// area so the request carries the pooling area.
int Tx1201QueryFixMedIns(db::Query &Query, const QString &OpterNo, const QString &FixmedinsType,
                         const QString &FixmedinsName, const QString &FixmedinsCode);
// On success the treatments of "output.trtinfo" whose trt_enjymnt_flag is "1" replace the
// person's rows of yb_trtinfo (an answer without any still removes the old ones).
int Tx2001QueryPsnPriorityInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                               const QString &Insutype, const QString &FixmedinsCode,
                               const QString &MedType, const QString &Begntime,
                               const QString &Endtime, const QString &DiseCodg,
                               const QString &DiseName, const QString &OprnOprtCode,
                               const QString &OprnOprtName, const QString &MatnType,
                               const QString &BirctrlType, const QString &ExpContent);
// No sign-in gate: the call wrapper asks for the sign-in, and when the operator agrees the
// query goes out after one sign-in. An empty input.
int Tx5101QueryFixmedinsDept(db::Query &Query, const QString &OpterNo);
// As 5101; prac_psn_type always, prac_psn_name unless it is the empty text.
int Tx5102QueryFixmedinsPracPsn(db::Query &Query, const QString &OpterNo,
                                const QString &PracPsnType, const QString &PracPsnName);
int Tx5201QueryMdtrtInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                         const QString &Begntime, const QString &Endtime, const QString &MedType,
                         const QString &MdtrtId);
int Tx5202QuerySetlDiseList(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                            const QString &MdtrtId);
int Tx5203QuerySetlInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                        const QString &SetlId, const QString &MdtrtId);
int Tx5204QueryFeeList(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                       const QString &SetlId, const QString &MdtrtId);
int Tx5205Querypsnmedcrcd(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                          const QString &Begntime, const QString &Endtime);
int Tx5206QueryFixmedinsPracPsnSum(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                                   const QString &CumYm);
int Tx5301QueryPsnOpspReg(db::Query &Query, const QString &OpterNo, const QString &PsnNo);
int Tx5302Query(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                const QString &BizAppyType);
// The days from Begin 00:00:00 to End 23:59:59, both always sent.
int Tx5303QueryInhospInfo(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                          const QDateTime &Begin, const QDateTime &End);
int Tx5304QueryTranferhospRegis(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
                                const QDateTime &Begin, const QDateTime &End);

} // namespace htsys
