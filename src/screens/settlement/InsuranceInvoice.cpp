/*
 * Prints one settlement's insurance invoice. The settlement is read into adqry1 and its item
 * lines, keyed by the settlement's yylsh, into qtemp. The template is chosen from the invoice mode
 * and the number of lines.
 */
#include "settlement/InsuranceInvoice.h"

#include "Dialogs.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "Query.h"
#include "stores/SettlementStore.h"
#include "transactions/SignIn.h"

namespace htsys {

QString invoiceTemplateName(int fpMode, int lineCount)
{
    const QString name = fpMode == 0   ? QStringLiteral("医保发票打印new1")
                         : fpMode == 1 ? QStringLiteral("医保发票打印杭州")
                                       : QStringLiteral("医保发票打印其它");
    // Mode 1 with 12 lines gives "中药医保发票打印杭州", while exactly 10 lines keeps the plain name. Any
    // mode other than 0 or 1 takes the "其它" template.
    return lineCount > 10 ? QStringLiteral("中药") + name : name;
}

int PrintInsuranceInvoice(const QString &Jslsh, int Mode, int OutputMode)
{
    ModuleContext &c = ctx();
    // Both queries are the procedure's own and go with it; the module's shared query is
    // never pointed at them.
    db::Query qtemp(c.MainConnection);
    qtemp.setObjectName(QStringLiteral("qtemp"));
    db::Query adqry1(c.MainConnection);
    adqry1.setObjectName(QStringLiteral("adqry1"));
    EnsureInsuranceConfig(c.WorkNo);

    if (db::SettlementStore(adqry1).openInvoice(Jslsh) != 0)
        return -1;
    if (adqry1.isEmpty()) {
        ShowMessageBox(QStringLiteral("未找到结算记录：") + Jslsh, QStringLiteral("提示"),
                       QStringLiteral("wring"), 1);
        return -1;
    }
    // Only the first settlement row is used; its yylsh keys the item lines.
    adqry1.first();
    if (db::SettlementStore(qtemp).openInvoiceLines(
            adqry1.field(QStringLiteral("yylsh")).asString())
        != 0)
        return -1;
    // The line count is known only once qtemp is open, so the template is chosen after both reads.
    PrintListReport({&adqry1, &qtemp}, Mode, OutputMode,
                    invoiceTemplateName(c.FpMode, qtemp.recordCount()));
    return 0;
}

} // namespace htsys
