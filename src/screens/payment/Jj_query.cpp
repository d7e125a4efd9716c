/*
 * Period-only screen: periodOnly(true) hides the unit, area and type choices and the print button
 * but keeps export. BitBtn1Click passes the two dates, the pooling area code and the user id to
 * openFundStatistics through openReport, and sets up the grid after the first open that succeeds.
 */
#include "payment/Jj_query.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QPushButton>

namespace htsys {

Tfrm_jj_query::Tfrm_jj_query(QWidget *parent)
    : PaymentScreen(QStringLiteral("申请拨付时间："), QString(), parent)
{
    setObjectName(QStringLiteral("frm_jj_query"));
    setWindowTitle(QStringLiteral("frm_jj_query"));
    periodOnly(true);
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    // Export uses this grid and gridprint.ini instead of PaymentScreen's grid.ini, without the
    // unit name title.
    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("gridprint.ini");
    exportVariant.unitNameTitle = false;
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_jj_query::BitBtn1Click);
    FormCreate();
}

void Tfrm_jj_query::BitBtn1Click()
{
    const ModuleContext &c = ctx();
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (!openReport(ADOQuery1, [&](db::Query &q) {
            return db::PaymentTableStore(q).openFundStatistics(from, to, c.PoolingAreaCode,
                                                               c.UserInfo.uid);
        }))
        return;
    // gridReady makes the setup run once; a failed open returns before it, so the next successful
    // open does it.
    if (!gridReady) {
        gridReady = true;
        setupGrid(QStringLiteral("总费用,统筹基金支付,个账基金支付,本年账户支付,历年账户支付,"
                                 "大病保险基金支付,救助基金支付,公务员补助支付,其他基金支付,"
                                 "现金支付,共济账户支付,基金支付总额,人头数,人次数"));
    }
}

HTSYS_REGISTER_FORM(Tfrm_jj_query)

} // namespace htsys
