/*
 * Wraps each platform request for the transaction procedures using the transaction table's rules.
 * inputUnderNode places the content under the row's input node, and applyAreaRule adjusts the
 * insured area before sending. sendJudged applies the area rule, calls callPlatform and reduces
 * the outcome to 0, -1 or the call's code through judgeOutcome. sendGatedTransaction runs that
 * path only after CheckSignIn passes. All of these share the ModuleContext fields LastErrMsg and
 * InsuredPerson.
 */
#include "transactions/ProcedureSupport.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "TransactionTable.h"
#include "transactions/SignIn.h"

namespace htsys {

nlohmann::ordered_json inputUnderNode(const QString &infNo, const nlohmann::ordered_json &content)
{
    // An empty input node means the transaction takes its content bare, with no wrapping object.
    const QString node = transactionRule(infNo).inputNode;
    if (node.isEmpty())
        return content;
    nlohmann::ordered_json input = nlohmann::ordered_json::object();
    input[node.toStdString()] = content;
    return input;
}

nlohmann::ordered_json inputUnderNode(const QString &infNo, nlohmann::ordered_json &&content)
{
    const QString node = transactionRule(infNo).inputNode;
    if (node.isEmpty())
        return std::move(content);
    nlohmann::ordered_json input = nlohmann::ordered_json::object();
    // The rvalue overload moves the content into the node instead of copying a possibly large
    // tree.
    input[node.toStdString()] = std::move(content);
    return input;
}

void applyAreaRule(const QString &infNo)
{
    ModuleContext &c = ctx();
    // The Standard and CentralReceiver rules leave both InsuredPerson.insuplc_admdvs and AreaMode
    // as they were.
    switch (transactionRule(infNo).area) {
    case AreaRule::PoolingArea:
        c.InsuredPerson.insuplc_admdvs.clear();
        break;
    case AreaRule::ProvincialService:
        c.InsuredPerson.insuplc_admdvs = QStringLiteral("330000");
        break;
    case AreaRule::ProvincialCrossRegion:
        c.InsuredPerson.insuplc_admdvs = QStringLiteral("330000");
        // Only the cross-region rule touches AreaMode; the other rules never reset it, so a value
        // of 3 stays until something else changes it.
        c.AreaMode = 3;
        break;
    case AreaRule::Standard:
    case AreaRule::CentralReceiver:
        break;
    }
}

int sendGatedTransaction(db::Query &Query, const QString &OpterNo, const QString &InfNo,
                         const nlohmann::ordered_json &Content, RefusalBox box,
                         PlatformOutcome *outcome)
{
    ModuleContext &c = ctx();
    c.LastResponse.clear();
    c.LastErrMsg.clear();
    if (CheckSignIn(Query, OpterNo) != 0)
        return -1;
    return sendJudged(OpterNo, InfNo, Content, box, outcome);
}

int judgeOutcome(const PlatformOutcome &sent, RefusalBox box)
{
    // The call code is checked before the answer, so a failed exchange is never read as a refusal.
    if (sent.code != 0)
        return sent.code;
    if (sent.answer.succeeded())
        return 0;
    if (!sent.answer.refused())
        return PlatformFailed; // no answer to judge: nothing counts as accepted
    ctx().LastErrMsg = sent.answer.errMsg;
    if (box == RefusalBox::Shown)
        ShowMessageBox(sent.answer.errMsg, messageCaption(), QStringLiteral("error"), 1);
    return -1;
}

int sendJudged(const QString &OpterNo, const QString &InfNo, const nlohmann::ordered_json &Content,
               RefusalBox box, PlatformOutcome *outcome)
{
    // The area rule is applied before callPlatform so the request is sent with the area this
    // transaction needs.
    applyAreaRule(InfNo);
    PlatformOutcome sent = callPlatform(InfNo, OpterNo, inputUnderNode(InfNo, Content));
    const int result = judgeOutcome(sent, box);
    // The outcome is moved out only after judgeOutcome has read it.
    if (outcome)
        *outcome = std::move(sent);
    return result;
}

nlohmann::ordered_json signedByteArray(const QByteArray &bytes)
{
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    values.get_ref<nlohmann::ordered_json::array_t &>().reserve(size_t(bytes.size()));
    // The cast keeps the platform's signed form, so byte 0xC8 (200) is pushed as -56 and byte 0x41
    // as 65.
    for (const char byte : bytes)
        values.push_back(int(static_cast<signed char>(byte)));
    return values;
}

} // namespace htsys
