/*
 * Builds platform requests from the module-wide context, sends them through sendToPlatform and
 * writes the outcome back into that context. The own-institution wrappers (callPlatform,
 * CallPlatformPost2) first make sure the institution code is loaded and an open sign-in is known,
 * asking the operator when none is found. The Direct wrappers take the institution and sign-in
 * from the caller and skip both checks. Each request gets a new message id that is also kept in
 * LastMsgId, and LastResponse is cleared before the exchange and set after it. For booking
 * transactions callPlatform opens a request record before sending and lets it judge the outcome
 * afterwards.
 */
#include "PlatformCall.h"

#include "Dialogs.h"
#include "Idb.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "RequestRecords.h"
#include "TransactionTable.h"
#include "stores/SignInStore.h"

#include <optional>

namespace htsys {

using nlohmann::ordered_json;

namespace {

// Loads the insurance configuration only while the institution code is blank, so a configuration
// already loaded is not read again; a code still blank after loading shows a warning and ends the
// call.
bool configurationLoaded(const QString &opterNo)
{
    ModuleContext &c = ctx();
    if (c.InstitutionCode.trimmed().isEmpty())
        LoadInsuranceConfig(opterNo);
    if (!c.InstitutionCode.trimmed().isEmpty())
        return true;
    ShowApiMessageBox(QStringLiteral("获取机构编码出错！"), messageCaption(), MB_ICONWARNING);
    return false;
}

// The insured area of the envelope: the insured person's, or the pooling area.
void refreshInsuredArea()
{
    ModuleContext &c = ctx();
    c.InsuredAreaCode = c.InsuredPerson.insuplc_admdvs.isEmpty() ? c.PoolingAreaCode
                                                                 : c.InsuredPerson.insuplc_admdvs;
}

// The treatment area of an everyday request by AreaMode.
QString treatmentArea()
{
    const ModuleContext &c = ctx();
    // AreaMode 2 is the province and 3 is cross-region; any other value falls back to the pooling
    // area, including 1, which CallPlatformPost2 restores.
    switch (c.AreaMode) {
    case 2:
        return c.ProvinceAreaCode;
    case 3:
        return c.CrossRegionAreaCode;
    default:
        return c.PoolingAreaCode;
    }
}

// A request of this organisation under its open sign-in, with a new message id.
PlatformRequest ownRequest(const QString &infNo, const QString &opterNo, const ordered_json &input)
{
    ModuleContext &c = ctx();
    PlatformRequest r;
    r.infNo = infNo;
    r.opterNo = opterNo;
    r.input = input;
    r.fixmedinsCode = c.InstitutionCode;
    r.fixmedinsName = c.UnitName;
    r.signNo = c.SignInNo;
    // The same id goes to the request and to LastMsgId, so the module-wide value names the last
    // request built, even one a booking record then keeps from being sent.
    r.msgId = c.LastMsgId = NewMsgId(c.InstitutionCode);
    return r;
}

// A request for another institution, under the sign-in the caller gives; no logs.
PlatformRequest otherInstitutionRequest(const QString &infNo, const QString &opterNo,
                                        const QString &code, const QString &name,
                                        const QString &signNo, const ordered_json &input)
{
    ModuleContext &c = ctx();
    PlatformRequest r;
    r.infNo = infNo;
    r.opterNo = opterNo;
    r.input = input;
    r.fixmedinsCode = code;
    r.fixmedinsName = name;
    r.signNo = signNo;
    r.msgId = c.LastMsgId = NewMsgId(code);
    r.treatmentArea = c.PoolingAreaCode;
    r.dayLog = r.localLog = false;
    return r;
}

PlatformOutcome stopped(int code)
{
    PlatformOutcome o;
    o.code = code;
    return o;
}

} // namespace

PlatformOutcome callPlatform(const QString &InfNo, const QString &OpterNo,
                             const ordered_json &Input, qint64 maxReplyBytes,
                             db::CatalogueRows *rows)
{
    ModuleContext &c = ctx();
    // Cleared first so that an early return leaves no text from an earlier call in LastResponse.
    c.LastResponse.clear();
    if (!configurationLoaded(OpterNo))
        return stopped(PlatformFailed);
    // Without a known sign-in number the operator's open sign-in is looked up. A nonzero gate
    // stops the call unsent: only the operator's choice to sign in is passed on, and anything else
    // (No, or an unreadable table) becomes PlatformFailed.
    if (c.SignInNo.trimmed().isEmpty()) {
        const int gate = CheckSignInRecord(InfNo, OpterNo);
        if (gate != 0)
            return stopped(gate == PlatformSignInChosen ? PlatformSignInChosen : PlatformFailed);
    }
    PlatformRequest r = ownRequest(InfNo, OpterNo, Input);
    c.OperatorInfo.msgid = r.msgId;
    // The insured area comes from the insured person currently held in the context, or the pooling
    // area when that person has none.
    refreshInsuredArea();
    r.insuredArea = c.InsuredAreaCode;
    r.treatmentArea = treatmentArea();
    // The address line is asked for in environment mode 99 here, while CallPlatformPost2 asks for
    // it in mode 1.
    r.addressLine = c.SystemEnvMode == 99;
    r.maxReplyBytes = maxReplyBytes;
    r.rows = rows;

    // A booking is recorded, with its message id, before it leaves.
    std::optional<RequestRecord> ownRecord;
    RequestRecord *record = nullptr;
    // A record that a transaction procedure has made current is reused. Otherwise a local one
    // lives in ownRecord for the length of this call, so record points into storage that lasts
    // until the return.
    if (transactionRule(InfNo).books) {
        record = RequestRecord::current(InfNo);
        if (!record)
            record = &ownRecord.emplace(InfNo, itemOfInput(InfNo, Input));
        // A nonzero answer from open means the request must not leave. The call returns that code
        // with a reply text of its own (waiting, done by another workstation, or failed), and
        // nothing is sent.
        if (const int held = record->open(OpterNo, r.msgId, Input); held != 0) {
            PlatformOutcome o = stopped(held);
            o.hasReply = true;
            o.reply = o.message = held == PlatformRequestWaiting ? record->heldText()
                                  : held == PlatformItemDone
                                      ? QStringLiteral("该项已由其他工作站上传，本次未发送")
                                      : record->failedText();
            c.LastResponse = o.message;
            return o;
        }
    }
    PlatformOutcome o = sendToPlatform(r);
    // judge sees every outcome, failures included, after the exchange.
    if (record)
        record->judge(o);
    c.LastResponse = o.message;
    // When the platform asks for the sign-in again, the sign-in number is dropped so that the next
    // call goes through CheckSignInRecord, and the reply is shown as an error.
    if (o.signInRequery) {
        c.SignInNo.clear();
        ShowApiMessageBox(c.LastResponse, messageCaption(), MB_ICONERROR);
    }
    return o;
}

int CallPlatform(const QString &InfNo, const QString &OpterNo, const ordered_json &Input,
                 QString &Answer)
{
    const PlatformOutcome o = callPlatform(InfNo, OpterNo, Input);
    // Answer keeps the caller's value when the outcome carries no reply, for example a call
    // stopped because no institution code could be loaded.
    if (o.hasReply)
        Answer = o.reply;
    return o.code;
}

PlatformOutcome callPlatformDirect(const QString &InfNo, const QString &OpterNo,
                                   const QString &FixmedinsCode, const QString &FixmedinsName,
                                   const QString &SignNo, const ordered_json &Input)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    PlatformRequest r
        = otherInstitutionRequest(InfNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo, Input);
    c.OperatorInfo.msgid = r.msgId;
    refreshInsuredArea();
    r.insuredArea = c.InsuredAreaCode;
    r.mapping = ReplyMapping::Direct;
    PlatformOutcome o = sendToPlatform(r);
    c.LastResponse = o.message;
    return o;
}

int CallPlatformDirect(const QString &InfNo, const QString &OpterNo, const QString &FixmedinsCode,
                       const QString &FixmedinsName, const QString &SignNo,
                       const ordered_json &Input, QString &Answer)
{
    const PlatformOutcome o
        = callPlatformDirect(InfNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo, Input);
    // Unlike CallPlatform, this wrapper replaces Answer even when the outcome has no reply.
    Answer = o.reply;
    return o.code;
}

int CallPlatformPost2(const QString &InfNo, const QString &OpterNo, const ordered_json &Input,
                      QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    if (!configurationLoaded(OpterNo))
        return PlatformFailed;
    PlatformRequest r = ownRequest(InfNo, OpterNo, Input);
    // Any nonzero answer ends the download as PlatformFailed, including the operator's choice to
    // sign in.
    if (c.SignInNo.trimmed().isEmpty() && CheckSignInRecord(InfNo, OpterNo) != 0)
        return PlatformFailed;
    // Set again because ownRequest copied SignInNo before CheckSignInRecord could fill it.
    r.signNo = c.SignInNo;
    // The insured area is not refreshed here; the value from the last refresh is used.
    r.insuredArea = c.InsuredAreaCode;
    r.treatmentArea = c.AreaMode == 2 ? c.ProvinceAreaCode : c.PoolingAreaCode;
    r.kind = PlatformRequest::Kind::Download;
    // target takes the file name the caller passed in Answer; Answer is overwritten with the reply
    // afterwards.
    r.target = Answer;
    r.mapping = ReplyMapping::Download;
    r.addressLine = c.SystemEnvMode == 1;
    r.localLog = false;
    const PlatformOutcome o = sendToPlatform(r);
    // AreaMode goes back to 1 after every download, so a province mode set for one download
    // applies to that call only, unless it is set again.
    c.AreaMode = 1;
    Answer = o.reply;
    // LastResponse is set only on failure; a successful download leaves it empty.
    if (o.code != 0)
        c.LastResponse = o.message;
    return o.code;
}

int CallPlatformPost2Direct(const QString &InfNo, const QString &OpterNo,
                            const QString &FixmedinsCode, const QString &FixmedinsName,
                            const QString &SignNo, const ordered_json &Input, QString &Answer)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    PlatformRequest r
        = otherInstitutionRequest(InfNo, OpterNo, FixmedinsCode, FixmedinsName, SignNo, Input);
    // Uses whatever insured area the context holds, with no refresh and no configuration or
    // sign-in check.
    r.insuredArea = c.InsuredAreaCode;
    r.kind = PlatformRequest::Kind::Download;
    r.target = Answer;
    r.mapping = ReplyMapping::Download;
    const PlatformOutcome o = sendToPlatform(r);
    Answer = o.reply;
    if (o.code != 0)
        c.LastResponse = o.message;
    return o.code;
}

int CheckSignInRecord(const QString &InfNo, const QString &OpterNo)
{
    // The sign-in transaction itself needs no open sign-in.
    if (transactionRule(InfNo).gate == SignInGate::IsSignIn)
        return 0;
    ModuleContext &c = ctx();
    db::OpenSignIn open;
    // A table that cannot be read (the error has been shown) is no reason to sign in again.
    if (db::SignInStore(sharedWorkQuery()).findOpen(OpterNo, open) != 0)
        return PlatformFailed;
    if (open.exists()) {
        c.SignInNo = open.signNo;
        c.SignInTime = open.signInTime;
        return 0;
    }
    // Yes hands PlatformSignInChosen to the caller so it can start a sign-in; No gives -9001,
    // which callPlatform and CallPlatformPost2 turn into PlatformFailed.
    const int answer = ShowApiMessageBox(QStringLiteral("无签到记录，是否签到？"), messageCaption(),
                                         MB_YESNO | MB_ICONQUESTION);
    return answer == IDYES ? PlatformSignInChosen : -9001;
}

} // namespace htsys
