/*
 * Builds the screen that lists the stored outcomes of one month's total reconciliation and prints
 * or exports them. The constructor lays out the bar (design box, month, insurance type, clearing
 * institution, three buttons) and a grid bound to ADOQuery1, wires the buttons, then calls
 * FormCreate, which prepares the grid and fills the type list. BitBtn86Click opens ADOQuery1
 * through ReconciliationStore from the bar's values. Printing needs an open, non-empty result,
 * while export goes straight to ReportScreen::exportReport on grid_ZEDZ.
 */
#include "payment/Query_dz.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/ReconciliationStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

Tfrm_query_dz::Tfrm_query_dz(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_query_dz"));
    setWindowTitle(QStringLiteral("查询对账数据"));
    CheckBox1 = ui::makeCheckBox(TopPanel, QStringLiteral("CheckBox1"), QString());
    DateTimePicker10 = makeDatePicker(QStringLiteral("DateTimePicker10"));
    // Only the year and month are shown, and BitBtn86Click formats the date as yyyyMM, so every
    // day of one month queries the same month.
    DateTimePicker10->setDisplayFormat(QStringLiteral("yyyy年MM月"));
    ComboBox10 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox10"));
    ComboBox10->setMinimumWidth(160);
    Edit30 = ui::makeEdit(TopPanel, QStringLiteral("Edit30"));
    BitBtn86 = makeButton(TopPanel, QStringLiteral("BitBtn86"), QStringLiteral("查询已对账信息"));
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("导出"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    TopLayout->addWidget(CheckBox1);
    TopLayout->addLayout(ui::labelled(TopPanel, QStringLiteral("开始日期："), DateTimePicker10));
    TopLayout->addLayout(ui::labelled(TopPanel, QStringLiteral("险种："), ComboBox10));
    TopLayout->addLayout(ui::labelled(TopPanel, QStringLiteral("清算机构："), Edit30));
    for (QWidget *w : std::initializer_list<QWidget *>{BitBtn86, BitBtn1, BitBtn2})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    // A Maximum vertical policy keeps the bar at its preferred height, so the group box below
    // takes the spare space.
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    GroupBox1 = new QGroupBox(QStringLiteral("本地数据"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    grid_ZEDZ = new ui::DataGrid(GroupBox1);
    grid_ZEDZ->setObjectName(QStringLiteral("grid_ZEDZ"));
    grid_ZEDZ->setQuery(ADOQuery1);
    (new QVBoxLayout(GroupBox1))->addWidget(grid_ZEDZ);
    layout()->addWidget(GroupBox1);
    ui::GridColumn status = ui::gridColumn("dzzt", "对账状态", 66);
    // The stored dzzt codes are shown by name, with code 0 as an empty cell.
    status.valueNames = {{"0", ""}, {"1", "通过"}, {"2", "未通过"}, {"99", "无须对账"}};
    grid_ZEDZ->setColumns(
        {ui::gridColumn("insutype", "险种", 74), ui::gridColumn("clr_type", "清算类别", 73),
         ui::gridColumn("medfee_sumamt", "总金额", 85),
         ui::gridColumn("setl_optins", "清算机构", 77),
         ui::gridColumn("fund_pay_sumamt", "基金支付", 78),
         ui::gridColumn("acct_pay", "账户支付", 74),
         ui::gridColumn("fixmedins_setl_cnt", "总笔数", 58),
         ui::gridColumn("stmt_begndate", "结账日期", 92), status,
         ui::gridColumn("msg", "对账信息", 171), ui::gridColumn("dzrq", "对账日期", 118)});
    setReportName(QStringLiteral("省医保对账数据"));
    // Pairs CheckBox1 with the print button, which is what gives the captionless box its meaning.
    setDesignAccess(DesignAccess::CheckBox, BitBtn2, CheckBox1);
    exportVariant.fixedGrid = grid_ZEDZ;
    exportVariant.unitNameTitle = false;
    connect(BitBtn86, &QPushButton::clicked, this, &Tfrm_query_dz::BitBtn86Click);
    connect(BitBtn1, &QPushButton::clicked, this, &ReportScreen::exportReport);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_query_dz::BitBtn2Click);
    FormCreate();
}

void Tfrm_query_dz::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(grid_ZEDZ, QStringLiteral("medfee_sumamt,fund_pay_sumamt,acct_pay,"
                                              "fixmedins_setl_cnt"));
    grid_ZEDZ->setEditable(false);
    // The constructor calls FormCreate, and it may run again later; the type list is filled only
    // while it is empty, so a second run does not add its items twice.
    if (ComboBox10->count() > 0)
        return;
    db::Query codes(ctx().MainConnection);
    // The empty first item stands for every type: BitBtn86Click sends an empty insutype while
    // index 0 is chosen.
    ui::addCodeItem(ComboBox10, QString(), QString());
    // Rows are read only when openCodes returns 0; otherwise the list keeps just the empty item.
    if (stores::openCodes(codes, QStringLiteral("insutype")) == 0)
        for (codes.first(); !codes.eof(); codes.next())
            ui::addCodeItem(ComboBox10, codes.field(QStringLiteral("dmsb")).asString(),
                            codes.field(QStringLiteral("dmmc")).asString());
    ui::selectIndex(ComboBox10, 0);
}

void Tfrm_query_dz::BitBtn86Click()
{
    const ModuleContext &c = ctx();
    const QString month = DateTimePicker10->date().toString(QStringLiteral("yyyyMM"));
    const QString insutype
        = ComboBox10->currentIndex() > 0 ? ui::currentCode(ComboBox10) : QString();
    // The code the console set for its page wins; an empty one falls back to the module context's
    // institution.
    const QString hoscode = InstitutionCode.isEmpty() ? c.InstitutionCode : InstitutionCode;
    openReport(ADOQuery1, [&](db::Query &q) {
        // The clearing institution text goes as typed, and the operator's uid goes along with the
        // filter.
        return db::ReconciliationStore(q).openOutcomes(hoscode, month, insutype, Edit30->text(),
                                                       c.UserInfo.uid);
    });
}

void Tfrm_query_dz::BitBtn2Click()
{
    // With nothing open or no rows the click does nothing, so no empty report is printed.
    if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty())
        printReport();
}

HTSYS_REGISTER_FORM(Tfrm_query_dz)

} // namespace htsys
