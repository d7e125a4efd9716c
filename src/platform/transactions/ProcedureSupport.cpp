#include "transactions/ProcedureSupport.h"

#include "ModuleContext.h"
#include "TransactionTable.h"

namespace htsys {

nlohmann::ordered_json inputUnderNode(const QString &infNo, const nlohmann::ordered_json &content)
{
    const QString node = transactionRule(infNo).inputNode;
    if (node.isEmpty())
        return content;
    nlohmann::ordered_json input = nlohmann::ordered_json::object();
    input[node.toStdString()] = content;
    return input;
}

void applyAreaRule(const QString &infNo)
{
    ModuleContext &c = ctx();
    switch (transactionRule(infNo).area) {
    case AreaRule::PoolingArea:
        c.InsuredPerson.insuplc_admdvs.clear();
        break;
    case AreaRule::ProvincialService:
        c.InsuredPerson.insuplc_admdvs = QStringLiteral("330000");
        break;
    case AreaRule::ProvincialCrossRegion:
        c.InsuredPerson.insuplc_admdvs = QStringLiteral("330000");
        c.AreaMode = 3;
        break;
    case AreaRule::Standard:
    case AreaRule::CentralReceiver:
        break;
    }
}

} // namespace htsys
