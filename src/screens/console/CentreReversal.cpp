#include "console/CentreReversal.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "ModuleContext.h"
#include "stores/ReconciliationStore.h"
#include "transactions/SettlementReversal.h"
#include "widgets/Controls.h"

#include <QComboBox>

namespace htsys {

namespace {

// A row with a local settlement (of its message id, or of its settlement id when it has none)
// is reversed only with the override code.
// True when the reversal may go on; a wrong or cancelled code is said.
bool overrideAccepted(const CentreRow &row, CentreReversalPage page, db::Query &query)
{
    bool local = false;
    if (db::ReconciliationStore(query).hasSettlementOfCentreRow(row.msgid, row.setlId, local) != 0)
        return false;
    if (!local)
        return true;
    ShowMessageBox(QStringLiteral("本地已经存在该结算数据，不允许冲正中心数据，如有疑问请联系开发商"
                                  "或者输入密码后强制冲正！"),
                   messageCaption(), QStringLiteral("wring"), 1);
    QString code;
    if (!ShowInputQuery(QStringLiteral("强制冲正数据后将不能恢复数据，并且需要输入密码校验！"),
                        QStringLiteral("请输入密码"), code,
                        page == CentreReversalPage::CrossRegion)) {
        ShowMessageBox(QStringLiteral("已取消，未冲正中心数据。"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return false;
    }
    if (code != access::MaintenanceCode) {
        ShowMessageBox(QStringLiteral("密码错误，未冲正中心数据。"), messageCaption(),
                       QStringLiteral("error"), 1);
        return false;
    }
    return true;
}

} // namespace

bool ReverseCentreSettlement(const CentreRow &row, QComboBox *transactions, CentreReversalPage page,
                             db::Query &query)
{
    const CentreReversalMark mark{row.msgid, row.setlId};
    if (!centreMarkNamesSettlement(mark) || !overrideAccepted(row, page, query))
        return false;
    if (transactions->currentIndex() < 0) {
        ShowMessageBox(QStringLiteral("请到交易号列表选择对应的原交易号 药店和门诊选择方式不一样，"
                                      "请注意区别，如有疑问请联系开发商！"),
                       messageCaption(), QStringLiteral("wring"), 1);
        transactions->setFocus();
        return false;
    }
    if (ShowMessageBox(QStringLiteral("确定要冲正中心数据吗？"), messageCaption(),
                       QStringLiteral("question"), 2)
        != 1)
        return false;
    // A refund undoes an earlier settlement, named by its message id.
    QString omsgid;
    if (row.feeCents < 0)
        omsgid = ShowInputBox(QStringLiteral("请输入原结算id"), QStringLiteral("提示"), QString());
    if (omsgid.isEmpty())
        omsgid = row.msgid;
    ModuleContext &c = ctx();
    if (page == CentreReversalPage::CrossRegion) {
        c.InsuredPerson.insuplc_admdvs = row.insuredArea;
        c.AreaMode = 3;
    }
    const int result = Tx2601RevsMethod(query, c.WorkNo, omsgid, row.psnNo,
                                        ui::currentCode(transactions), &mark);
    return result == 0 || result == ReversalNotRecorded;
}

} // namespace htsys
