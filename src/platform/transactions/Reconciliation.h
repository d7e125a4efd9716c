// Reconciliation with the insurance centre and the file transfer it needs: the total
// reconciliation 3201, the detail reconciliation 3202 over a file uploaded with 9101 and the
// centre's result downloaded with 9102; and the same chain for another institution than the
// configured one (the "direct" family: the caller's institution and sign-in, no gate, no logs).
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// Results of Tx3201StmtTotal besides 0 (balanced), -1 and the call wrapper's codes.
enum StmtTotalResult {
    StmtTotalBalanced = 0,
    // The centre holds no total for the row ("未检索到总对账信息"); the description in LastErrMsg.
    StmtTotalNoCentreTotal = 99,
};
inline const QString NoCentreTotalText = QStringLiteral("未检索到总对账信息");

// The bytes of a file as the platform takes them in "in": one integer per byte, the byte's
// value as a signed 8-bit number (200 travels as -56). The value holds the bytes (a JSON
// binary value); the envelope writes it as that array.
nlohmann::ordered_json fileBytesAsJson(const QByteArray &bytes);

// 3201. The amounts are the caller's texts (two decimals), the count a whole number; blank
// texts among insutype, clr_type, setl_optins, the dates and refd_setl_flag are not sent.
// 0 balanced; StmtTotalNoCentreTotal; -1 for a failed gate, an unbalanced answer (its
// description shown and left in LastErrMsg) or a refusal (err_msg in LastErrMsg, nothing
// shown); any other code of the call wrapper unchanged. LastResponse keeps the answer.
int Tx3201StmtTotal(db::Query &Query, const QString &OpterNo, const QString &insutype,
                    const QString &clr_type, const QString &setl_optins,
                    const QString &stmt_begndate, const QString &stmt_enddate,
                    const QString &medfee_sumamt, const QString &fund_pay_sumamt,
                    const QString &acct_pay, const QString &fixmedins_setl_cnt,
                    const QString &refd_setl_flag);

// 3202. Amounts in hundredths (sent "%0.2f"), the count as a JSON integer. 0 with the answer
// in LastResponse; -1 after the refusal was shown (or a failed gate); a call-wrapper code
// (a failed exchange shown).
int Tx3202StmtDetail(db::Query &Query, const QString &OpterNo, const QString &setl_optins,
                     const QString &file_qury_no, const QString &stmt_begndate,
                     const QString &stmt_enddate, qint64 medfee_sumamt_cents,
                     qint64 fund_pay_sumamt_cents, qint64 cash_payamt_cents, int fixmedins_setl_cnt,
                     const QString &clr_type, const QString &refd_setl_flag);

// 9101: uploads a file's bytes (fileBytesAsJson) under FileName. 0 with the answer (its
// output.file_qury_no) in LastResponse; -1 after the refusal was shown; a call-wrapper code.
int Tx9101Upload(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                 const nlohmann::ordered_json &Bytes, const QString &FileName);

// 9102: downloads the file the platform prepared into "dl" under FileName (a bare name).
// The result of CallPlatformPost2 (0 only when the file arrived), -1 for a failed gate.
int Tx9102Download(db::Query &Query, const QString &OpterNo, const QString &FileQuryNo,
                   const QString &FileName, const QString &FixmedinsCode);

// The direct family: another institution, under the sign-in the caller holds for it.
// The fixed address the direct sign-in reports as its own.
inline const QString DirectSignInMac = QStringLiteral("12:34:56:78:90:12");
inline const QString DirectSignInIp = QStringLiteral("192.168.100.100");

// 9001 for the institution: 0 with SignNo set; -1 (the reason in LastResponse, nothing shown)
// for a refusal or an answer that is not JSON; a call-wrapper code. Nothing is stored and the
// module's own sign-in is not touched.
int Tx9001SignInDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, QString &SignNo);
int Tx5201QueryMdtrtInfoDirect(db::Query &Query, const QString &OpterNo,
                               const QString &FixmedinsCode, const QString &FixmedinsName,
                               const QString &SignNo, const QString &psn_no,
                               const QString &begntime, const QString &endtime,
                               const QString &med_type, const QString &mdtrt_id);
int Tx9101UploadDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const nlohmann::ordered_json &Bytes, const QString &FileName);
// As Tx3202StmtDetail without refd_setl_flag, which the direct request never carries.
int Tx3202StmtDetailDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                           const QString &FixmedinsName, const QString &SignNo,
                           const QString &setl_optins, const QString &file_qury_no,
                           const QString &stmt_begndate, const QString &stmt_enddate,
                           qint64 medfee_sumamt_cents, qint64 fund_pay_sumamt_cents,
                           qint64 cash_payamt_cents, int fixmedins_setl_cnt,
                           const QString &clr_type);
int Tx9102DownloadDirect(db::Query &Query, const QString &OpterNo, const QString &FixmedinsCode,
                         const QString &FixmedinsName, const QString &SignNo,
                         const QString &file_qury_no, const QString &FileName);

} // namespace htsys
