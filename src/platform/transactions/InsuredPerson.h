// The insured person the module is working for (ctx().InsuredPerson): identified with the
// platform's person query 1101, or reloaded from the host table yb_prn_baseinfo.
#pragma once

#include <QString>

namespace htsys {

namespace db {
class Query;
}

// Sends 1101 with the non-blank arguments under "data" (no sign-in gate; when the
// operator chooses to sign in, one sign-in and one resend), fills InsuredPerson from the
// answer, asks 5206 for this year's "Q1100" cumulative amount and stores the person in
// yb_prn_baseinfo, yb_insuinfo and yb_idetinfo. A card read ("03") without the card's
// inner number is refused before anything is sent. 0 on success (LastResponse then holds
// the 5206 answer); -1 refused (err_msg shown); any other CallPlatform code unchanged (a
// failed exchange shown).
int Tx1101QueryPsnInfo(db::Query &Query, const QString &OpterNo, const QString &MdtrtCertType,
                       const QString &MdtrtCertNo, const QString &CardSn, const QString &Begntime,
                       const QString &PsnCertType, const QString &Certno, const QString &PsnName);

// Fills InsuredPerson from the stored row of PsnNo without asking the platform; without a
// row shows "人员信息获取失败，请先读卡！" and returns -1.
int LoadInsuredPerson(const QString &PsnNo);

} // namespace htsys
