// What the organisation files with the platform besides goods and settlements: an
// outpatient treatment record (4301), examination and laboratory reports (4501, 4502), a
// visit's medical record (4701), a chronic-disease filing with its material file (7011,
// 7012, 7013), and the provincial cross-region services (1505, 1812).
//
// Unless noted, each passes the sign-in gate (-1, nothing sent) and returns 0 when the
// platform accepted, with its answer in LastResponse; -1 when it refused, the answer in
// LastResponse, err_msg in LastErrMsg and in an error box; any other CallPlatform code
// unchanged, with the call's text in LastResponse.
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

namespace htsys {

namespace db {
class Query;
}

// No sign-in gate: loads the configuration when it is not loaded and sends under the open
// sign-in the call finds; when there is none and the operator chooses to sign in, one
// sign-in and one resend. Input is the request's input as it is. A failed exchange is
// shown too (the screens show nothing of this one).
int Tx4301AddFixmedinsOtpTrt(db::Query &Query, const QString &OpterNo,
                             const nlohmann::ordered_json &Input);
// Input is the request's input as it is.
int Tx4501Clncexamrcdupld(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Input);
int Tx4502Clnctestrcdupld(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Input);
// The visit's row of the host view insertfixmedinsmedrcdinfo as "adminfo", every column a
// text member named as the column (empty ones too). Shows nothing of its own: -1 for a
// visit the view lacks, a refusal or a failed exchange, with the reason in LastErrMsg
// (err_msg, or the call's text); 0 with the answer's err_msg (usually empty) in LastErrMsg.
int Tx4701InsertFixmedinsMedrcdInfo(db::Query &Query, const QString &OpterNo,
                                    const QString &MdtrtSn);
// The material file of a filing: each byte as a signed integer ("in"), its name and the
// institution. The answer holds output.data.file_no.
int Tx7011Opsp(db::Query &Query, const QString &OpterNo, const QByteArray &FileBytes,
               const QString &FixmedinsCode, const QString &FileName);
// The filing; all fifteen members always. The answer holds output.result.trt_dcla_detl_sn.
int Tx7012Opsp(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
               const QString &Insutype, const QString &OpspDiseCode, const QString &OpspDiseName,
               const QString &Tel, const QString &Addr, const QString &InsuOptins,
               const QString &IdeFixmedinsNo, const QString &IdeFixmedinsName,
               const QString &HospIdeDate, const QString &DiagDrCodg, const QString &DiagDrName,
               const QString &Begndate, const QString &Enddate, const QString &FileNo);
// Revokes the filing of a serial number of a person; the three members always.
int Tx7013Opsp(db::Query &Query, const QString &OpterNo, const QString &TrtDclaDetlSn,
               const QString &PsnNo, const QString &Memo);
// Cross-region settlement records for reconciliation, {"data": Data} with the insured area
// "330000" (which stays). A refusal shows nothing: the caller logs LastResponse.
int Tx1505Medicine(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Data);
// The unreconciled cross-region settlements; sends the cross-region treatment area (AreaMode
// 3) and the insured area "330000", which stay. The four members always.
int Tx1812Medicine(db::Query &Query, const QString &OpterNo, const QString &Locldataver,
                   const QString &Fixmedinsno, const QString &Begndate, const QString &Enddate);

} // namespace htsys
