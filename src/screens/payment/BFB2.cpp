/*
 * Shows the province table straight from the query MEHBFB: BitBtn1Click takes filter(), adds
 * ComboBox4's province choice and ComboBox5's summary flag, and lets openReport run
 * PaymentTableStore::openProvinceTable with them. BitBtn2 stores the start date's month in the
 * context and prints.
 */
#include "payment/BFB2.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

TfrmBFB2::TfrmBFB2(QWidget *parent)
    : PaymentScreen(QStringLiteral("拨付时间："), QStringLiteral("申请机构："), parent)
{
    setObjectName(QStringLiteral("frmBFB2"));
    setWindowTitle(QStringLiteral("拨付表2"));
    Label6 = ui::makeLabel(TopPanel, QStringLiteral("Label6"), QStringLiteral("省内省外："));
    ComboBox4 = ui::makeDropDown(
        TopPanel, QStringLiteral("ComboBox4"),
        {QStringLiteral("全部"), QStringLiteral("省内"), QStringLiteral("省外")});
    ComboBox5 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox5"),
                                 {QStringLiteral("不汇总"), QStringLiteral("汇总")});
    // Each goes before BitBtn1, so the bar shows them in this order.
    for (QWidget *w : std::initializer_list<QWidget *>{Label6, ComboBox4, ComboBox5})
        addToBar(w);
    Label7 = ui::makeLabel(this, QStringLiteral("Label7"),
                           QStringLiteral("填报说明：清算省 33  表示是浙江省内异地；其它数字代表"
                                          "是省外，表示省外异地区域的前两位。"));
    // The note is added to the screen's own layout, not to the top bar.
    layout()->addWidget(Label7);
    MEHBFB = makeQuery(QStringLiteral("MEHBFB"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), MEHBFB);
    DBGridEh1->setColumns(
        {ui::gridColumn("clr_optins", "清算省", 60), ui::gridColumn("insutype", "险种代码", 58),
         ui::gridColumn("dmmc", "险种名称", 144), ui::gridColumn("ylfze", "总金额", 82),
         ui::gridColumn("jjzf", "拨付金额", 79), ui::gridColumn("rc", "人次数", 67)});
    setReportName(QStringLiteral("医保费用申请拨付表2"));
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBFB2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmBFB2::BitBtn2Click);
    FormCreate();
    // The total, fund payment and count columns are passed as footer fields.
    setupGrid(QStringLiteral("ylfze,jjzf,rc"));
}

void TfrmBFB2::BitBtn1Click()
{
    const ModuleContext &c = ctx();
    db::PaymentFilter f = filter();
    // Index 0 leaves the province fields as filter() set them.
    if (ComboBox4->currentIndex() > 0) {
        f.province = ComboBox4->currentIndex() == 1 ? db::ProvinceChoice::Inside
                                                    : db::ProvinceChoice::Outside;
        // Without the cross-region interface its area code is empty: the province is the
        // pooling area's.
        f.provincePrefix = c.CrossRegionAreaCode.trimmed().isEmpty()
                               ? c.PoolingAreaCode.left(2)
                               : c.CrossRegionAreaCode.left(2);
    }
    // Index 1 asks for the summarised table.
    const bool summarised = ComboBox5->currentIndex() == 1;
    openReport(MEHBFB, [&](db::Query &q) {
        return db::PaymentTableStore(q).openProvinceTable(f, summarised);
    });
}

void TfrmBFB2::BitBtn2Click()
{
    ctx().ReportDateText = monthText();
    printReport();
}

HTSYS_REGISTER_FORM(TfrmBFB2)

} // namespace htsys
