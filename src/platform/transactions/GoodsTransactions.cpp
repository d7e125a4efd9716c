#include "transactions/GoodsTransactions.h"

#include "Dialogs.h"
#include "Envelope.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "transactions/SignIn.h"

namespace htsys {

namespace {

const QString Caption = QStringLiteral("tarnsoft");

// The answer of one goods request: accepted, or the platform's refusal shown.
int judgeAnswer(const QString &answer)
{
    const PlatformReply reply = parsePlatformReply(answer);
    if (!reply.isJson) {
        // Nothing proves the platform took the line: the caller must not mark it uploaded.
        ctx().LastResponse = answer;
        return -1;
    }
    if (reply.infcode != 0) {
        ctx().LastErrMsg = reply.errMsg;
        ShowMessageBox(reply.errMsg, Caption, QStringLiteral("error"), 1);
        return -1;
    }
    return 0;
}

int sendGoods(const char *infNo, const char *node, db::Query &Query, const QString &OpterNo,
              const nlohmann::ordered_json &Node)
{
    if (ctx().InstitutionCode.isEmpty())
        LoadInsuranceConfig(OpterNo);
    nlohmann::ordered_json input;
    input[node] = Node;
    QString answer;
    const int result
        = CallPlatformSigningInOnce(Query, QString::fromLatin1(infNo), OpterNo, input, answer);
    if (result != 0)
        return result;
    return judgeAnswer(answer);
}

} // namespace

int Tx3501GoodsUpload(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3501", "invinfo", Query, OpterNo, Node);
}

int Tx3502GoodsUpdate(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3502", "invinfo", Query, OpterNo, Node);
}

int Tx3503GoodsBuy(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3503", "purcinfo", Query, OpterNo, Node);
}

int Tx3504GoodsBuyReturn(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3504", "purcinfo", Query, OpterNo, Node);
}

int Tx3505GoodsSell(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3505", "selinfo", Query, OpterNo, Node);
}

int Tx3506GoodsSellReturn(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3506", "selinfo", Query, OpterNo, Node);
}

int Tx3507GoodsInfoDelete(db::Query &Query, const QString &OpterNo, const nlohmann::ordered_json &Node)
{
    return sendGoods("3507", "data", Query, OpterNo, Node);
}

} // namespace htsys
