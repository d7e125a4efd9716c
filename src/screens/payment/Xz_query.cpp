/*
 * Builds the per-insurance-type fee statistics screen on PaymentScreen's bar, showing only the
 * period and the query button, and opens the statistics for the chosen dates into its grid.
 */
#include "payment/Xz_query.h"

#include "FormRegistry.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QPushButton>

namespace htsys {

Tfrm_xz_query::Tfrm_xz_query(QWidget *parent)
    : PaymentScreen(QStringLiteral("申请拨付时间："), QString(), parent)
{
    setObjectName(QStringLiteral("frm_xz_query"));
    setWindowTitle(QStringLiteral("各险种费用统计"));
    periodOnly(false);
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_xz_query::BitBtn1Click);
    FormCreate();
}

void Tfrm_xz_query::BitBtn1Click()
{
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (!openReport(ADOQuery1, [&](db::Query &q) {
            return db::PaymentTableStore(q).openInsuranceTypeStatistics(from, to);
        }))
        return;
    // setupGrid runs once, after the first query that opens; a failed open returns before this, so
    // a later successful query still sets the grid up.
    if (!gridReady) {
        gridReady = true;
        setupGrid(QStringLiteral("人次,个账支付,本年,历年,统筹,大病,公务员补助"));
    }
}

HTSYS_REGISTER_FORM(Tfrm_xz_query)

} // namespace htsys
