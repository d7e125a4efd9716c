/*
 * Builds each record upload's request input and hands it to a shared sender: most go through
 * sendGatedTransaction, 4301 through callPlatformSigningInOnce and judgeOutcome, and 4701 through
 * sendJudged after reading one row of a host view. Outcomes reach callers through the
 * ModuleContext from ctx(), whose LastErrMsg and LastResponse these functions clear or fill.
 */
#include "transactions/RecordUploads.h"

#include "Dialogs.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "RowObjects.h"
#include "stores/MedicalRecordStore.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Builds a JSON object whose members keep the order of the list, each QString converted to a
// std::string; a name given twice keeps its first place with the later value.
ordered_json texts(std::initializer_list<std::pair<const char *, QString>> members)
{
    ordered_json node = ordered_json::object();
    for (const auto &[name, value] : members)
        node[name] = value.toStdString();
    return node;
}

} // namespace

int Tx4301AddFixmedinsOtpTrt(db::Query &Query, const QString &OpterNo, const ordered_json &Input)
{
    ModuleContext &c = ctx();
    // Cleared first so a reason left by an earlier transaction is not read as this call's.
    c.LastErrMsg.clear();
    // The configuration is loaded only while the institution code is empty, so later calls skip
    // the load.
    if (c.InstitutionCode.isEmpty())
        LoadInsuranceConfig(OpterNo);
    const PlatformOutcome sent
        = callPlatformSigningInOnce(Query, QStringLiteral("4301"), OpterNo, Input);
    // Nothing on the screen tells of this upload: a failed exchange is said here. A request
    // that never left (no configuration, no sign-in) has said why already.
    if (sent.code != 0 && sent.hasReply && !c.LastResponse.isEmpty())
        ShowMessageBox(c.LastResponse, messageCaption(), QStringLiteral("error"), 1);
    return judgeOutcome(sent, RefusalBox::Shown);
}

int Tx4501Clncexamrcdupld(db::Query &Query, const QString &OpterNo, const ordered_json &Input)
{
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("4501"), Input, RefusalBox::Shown);
}

int Tx4502Clnctestrcdupld(db::Query &Query, const QString &OpterNo, const ordered_json &Input)
{
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("4502"), Input, RefusalBox::Shown);
}

int Tx4701InsertFixmedinsMedrcdInfo(db::Query &Query, const QString &OpterNo,
                                    const QString &MdtrtSn)
{
    ModuleContext &c = ctx();
    // Both texts are cleared so that, after a failed send, the fallback below copies only this
    // call's LastResponse.
    c.LastResponse.clear();
    c.LastErrMsg.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    if (stores::openMedicalRecordView(Query, MdtrtSn) != 0) {
        c.LastErrMsg = QStringLiteral("读取电子病历视图insertfixmedinsmedrcdinfo失败");
        return -1;
    }
    if (Query.isEmpty()) {
        c.LastErrMsg = QStringLiteral("电子病历视图insertfixmedinsmedrcdinfo中没有该就诊记录");
        return -1;
    }
    // Every column of the current row becomes a text member named after the column, so the view's
    // columns decide the request's members; the query is closed only after this copy is made.
    const ordered_json adminfo = rowTextObject(Query, MemberNames::AsColumn);
    Query.close();
    PlatformOutcome sent;
    // Quiet keeps sendJudged from showing a refusal; the outcome returns only through result, sent
    // and the context texts.
    const int result
        = sendJudged(OpterNo, QStringLiteral("4701"), adminfo, RefusalBox::Quiet, &sent);
    // On success LastErrMsg takes the answer's err_msg; on failure a reason already set is kept
    // and only an empty one falls back to LastResponse.
    if (result == 0)
        c.LastErrMsg = sent.answer.errMsg;
    else if (c.LastErrMsg.isEmpty())
        c.LastErrMsg = c.LastResponse;
    return result;
}

int Tx7011Opsp(db::Query &Query, const QString &OpterNo, const QByteArray &FileBytes,
               const QString &FixmedinsCode, const QString &FileName)
{
    ordered_json data = ordered_json::object();
    data["in"] = signedByteArray(FileBytes);
    data["filename"] = FileName.toStdString();
    data["fixmedins_code"] = FixmedinsCode.toStdString();
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("7011"), data, RefusalBox::Shown);
}

int Tx7012Opsp(db::Query &Query, const QString &OpterNo, const QString &PsnNo,
               const QString &Insutype, const QString &OpspDiseCode, const QString &OpspDiseName,
               const QString &Tel, const QString &Addr, const QString &InsuOptins,
               const QString &IdeFixmedinsNo, const QString &IdeFixmedinsName,
               const QString &HospIdeDate, const QString &DiagDrCodg, const QString &DiagDrName,
               const QString &Begndate, const QString &Enddate, const QString &FileNo)
{
    // Members are sent in this order, and an empty argument still gives its member as an empty
    // string rather than leaving it out.
    const ordered_json data = texts({{"psn_no", PsnNo},
                                     {"insutype", Insutype},
                                     {"opsp_dise_code", OpspDiseCode},
                                     {"opsp_dise_name", OpspDiseName},
                                     {"tel", Tel},
                                     {"addr", Addr},
                                     {"insu_optins", InsuOptins},
                                     {"ide_fixmedins_no", IdeFixmedinsNo},
                                     {"ide_fixmedins_name", IdeFixmedinsName},
                                     {"hosp_ide_date", HospIdeDate},
                                     {"diag_dr_codg", DiagDrCodg},
                                     {"diag_dr_name", DiagDrName},
                                     {"begndate", Begndate},
                                     {"enddate", Enddate},
                                     {"file_no", FileNo}});
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("7012"), data, RefusalBox::Shown);
}

int Tx7013Opsp(db::Query &Query, const QString &OpterNo, const QString &TrtDclaDetlSn,
               const QString &PsnNo, const QString &Memo)
{
    // psn_no comes before trt_dcla_detl_sn here, the reverse of the parameter order; the list, not
    // the arguments, decides member order.
    const ordered_json data
        = texts({{"psn_no", PsnNo}, {"trt_dcla_detl_sn", TrtDclaDetlSn}, {"memo", Memo}});
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("7013"), data, RefusalBox::Shown);
}

int Tx1505Medicine(db::Query &Query, const QString &OpterNo, const ordered_json &Data)
{
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("1505"), Data, RefusalBox::Quiet);
}

int Tx1812Medicine(db::Query &Query, const QString &OpterNo, const QString &Locldataver,
                   const QString &Fixmedinsno, const QString &Begndate, const QString &Enddate)
{
    const ordered_json data = texts({{"locldataver", Locldataver},
                                     {"fixmedinsno", Fixmedinsno},
                                     {"begndate", Begndate},
                                     {"enddate", Enddate}});
    return sendGatedTransaction(Query, OpterNo, QStringLiteral("1812"), data, RefusalBox::Shown);
}

} // namespace htsys
