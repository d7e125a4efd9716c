/*
 * Sends the goods transactions 3501 to 3507. callGoods loads the insurance configuration when the
 * institution code is still empty, then calls the platform with one automatic sign-in. sendGoods
 * puts the caller's object under its transaction number and judges the outcome, showing refusals.
 * SendGoodsLine does the same for an upload line, moving the line into the request and handing
 * back the parsed answer.
 */
#include "transactions/GoodsTransactions.h"

#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

namespace htsys {

namespace {

PlatformOutcome callGoods(db::Query &Query, const QString &InfNo, const QString &OpterNo,
                          const nlohmann::ordered_json &Input)
{
    ModuleContext &c = ctx();
    // The configuration is loaded only while the institution code is empty, so it is loaded on the
    // first call and skipped after that.
    if (c.InstitutionCode.isEmpty())
        LoadInsuranceConfig(OpterNo);
    return callPlatformSigningInOnce(Query, InfNo, OpterNo, Input);
}

int sendGoods(const char *infNo, db::Query &Query, const QString &OpterNo,
              const nlohmann::ordered_json &Node)
{
    const QString transaction = QString::fromLatin1(infNo);
    // Each Tx35xx only picks the transaction number; the request and the judgement are the same
    // for all of them.
    return judgeOutcome(callGoods(Query, transaction, OpterNo, inputUnderNode(transaction, Node)),
                        RefusalBox::Shown);
}

} // namespace

int SendGoodsLine(const QString &InfNo, db::Query &Query, const QString &OpterNo,
                  nlohmann::ordered_json &&Line, std::optional<PlatformReply> &answer)
{
    PlatformOutcome sent = callGoods(Query, InfNo, OpterNo, inputUnderNode(InfNo, std::move(Line)));
    // The outcome is judged before its answer is moved out below.
    const int result = judgeOutcome(sent, RefusalBox::Shown);
    // Reset first, so that a failed exchange never leaves an earlier line's answer behind.
    answer.reset();
    // A refusal still has code 0, so the answer is handed over while the result is -1.
    if (sent.code == 0)
        answer = std::move(sent.answer);
    return result;
}

int Tx3501GoodsUpload(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3501", Query, OpterNo, Node);
}

int Tx3502GoodsUpdate(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3502", Query, OpterNo, Node);
}

int Tx3503GoodsBuy(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3503", Query, OpterNo, Node);
}

int Tx3504GoodsBuyReturn(db::Query &Query, const QString &OpterNo,
                         const nlohmann::ordered_json &Node)
{
    return sendGoods("3504", Query, OpterNo, Node);
}

int Tx3505GoodsSell(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3505", Query, OpterNo, Node);
}

int Tx3506GoodsSellReturn(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Node)
{
    return sendGoods("3506", Query, OpterNo, Node);
}

int Tx3507GoodsInfoDelete(db::Query &Query, const QString &OpterNo,
                          const nlohmann::ordered_json &Node)
{
    return sendGoods("3507", Query, OpterNo, Node);
}

} // namespace htsys
