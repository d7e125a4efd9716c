/*
 * Builds its table in two steps: ADOQuery1 runs openMonthlyFundTable with filter() and the
 * operator's user id, unit code and unit name, then its rows are copied into the memory table
 * MEHBFB, which the grid and report use. ADOQuery1 is closed once copied. BitBtn2 stores the start
 * date's month in the context and prints.
 */
#include "payment/BFB3.h"

#include "ExactDecimal.h"
#include "FormRegistry.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QPushButton>

namespace htsys {

TFrmBFB3::TFrmBFB3(QWidget *parent)
    : PaymentScreen(QStringLiteral("申请拨付时间："), QStringLiteral("申请拨付机构："), parent)
{
    setObjectName(QStringLiteral("FrmBFB3"));
    setWindowTitle(QStringLiteral("嘉兴拨付表"));
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    MEHBFB = new ui::MemTable(this);
    MEHBFB->setObjectName(QStringLiteral("MEHBFB"));
    // These names are read from ADOQuery1 when rows are copied, so each must be a column of the
    // statement.
    MEHBFB->setFields({{"rq", ui::FieldType::String, 6},
                       {"scode", ui::FieldType::String, 50},
                       {"uname", ui::FieldType::String, 100},
                       {"fund_pay_type", ui::FieldType::String, 30},
                       {"fund_pay_type_name", ui::FieldType::String, 100},
                       {"fund_payamt", ui::FieldType::Currency, 0}});
    MEHBFB->createTable();
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), MEHBFB);
    DBGridEh1->setColumns(
        {ui::gridColumn("rq", "月份", 70), ui::gridColumn("scode", "机构编码", 106),
         ui::gridColumn("uname", "机构名称", 115), ui::gridColumn("fund_pay_type", "基金", 69),
         ui::gridColumn("fund_pay_type_name", "基金名称", 181),
         ui::gridColumn("fund_payamt", "预付金额", 57)});
    setReportName(QStringLiteral("医保费用申请拨付表3"));
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmBFB3::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmBFB3::BitBtn2Click);
    FormCreate();
    setupGrid();
}

void TFrmBFB3::BitBtn1Click()
{
    const ModuleContext &c = ctx();
    // A failed statement has been shown: the table keeps what it showed.
    if (db::PaymentTableStore(*ADOQuery1)
            .openMonthlyFundTable(filter(), c.UserInfo.uid, c.UserInfo.unit_code,
                                  c.UserInfo.unit_name)
        != 0)
        return;
    QVector<QVector<QVariant>> rows;
    for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
        QVector<QVariant> row;
        // Values follow MEHBFB's field order; Currency fields are read as cents and written as
        // decimal text, the others as strings.
        for (const ui::MemField &f : MEHBFB->fields())
            row << (f.type == ui::FieldType::Currency
                        ? QVariant(
                            Decimal::fromCents(ADOQuery1->field(f.name).asCents()).toString())
                        : QVariant(ADOQuery1->field(f.name).asString()));
        rows << row;
    }
    ADOQuery1->close();
    MEHBFB->clearRows();
    MEHBFB->appendRows(std::move(rows));
    // The first copied row becomes current.
    MEHBFB->first();
}

void TFrmBFB3::BitBtn2Click()
{
    ctx().ReportDateText = monthText();
    printReport();
}

HTSYS_REGISTER_FORM(TFrmBFB3)

} // namespace htsys
