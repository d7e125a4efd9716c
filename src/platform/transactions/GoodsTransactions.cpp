#include "transactions/GoodsTransactions.h"

#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "transactions/ProcedureSupport.h"
#include "transactions/SignIn.h"

namespace htsys {

namespace {

int sendGoods(const char *infNo, db::Query &Query, const QString &OpterNo,
              const nlohmann::ordered_json &Node)
{
    ModuleContext &c = ctx();
    if (c.InstitutionCode.isEmpty())
        LoadInsuranceConfig(OpterNo);
    const QString transaction = QString::fromLatin1(infNo);
    return judgeOutcome(
        callPlatformSigningInOnce(Query, transaction, OpterNo, inputUnderNode(transaction, Node)),
        RefusalBox::Shown);
}

} // namespace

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
