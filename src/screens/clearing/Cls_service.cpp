/*
 * Builds a monthly clearing screen: a top panel with the date range, clearing type, clearing way
 * and city or province choice, above two report grids. The upper grid lists past applications and
 * the lower one shows the sums generated for this application. Generating runs a sums query into
 * ADOQuery1, and applying sends that one row through Tx3203LiquidationApply. Revoking sends the
 * selected application's id from ADOQuery2 through Tx3204LiquidationApplyRepeal and then requeries
 * the list. ADOQuery3 is lent to the code lookups and to both transactions, and setAreaMode runs
 * before each transaction so the shared context carries the chosen area.
 */
#include "clearing/Cls_service.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "Query.h"
#include "stores/ClearingStore.h"
#include "stores/CodeDictionaryStore.h"
#include "transactions/Clearing.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

namespace {

// The clearing institution of the provincial level.
const QString ProvincialOptins = QStringLiteral("339900");

// Column layouts that ApplyGridColumnSpec applies once the matching query opens: SumsColumns for
// the generated sums grid and ApplicationColumns for the applications grid.
const QString SumsColumns = QStringLiteral(
    "清算人次~100%1$医疗费总额~100%1$医保认可费用总额~100%1$基金申报总额~100%1$"
    "现金支付金额~100%1$个人账户支出~100%1$开始日期~100%1$结束日期~100%1$清算类别~100%1$"
    "清算方式~100%1$清算年月~100%1");
const QString ApplicationColumns = QStringLiteral(
    "清算类别~100%1$清算方式~100%1$清算年月~100%1$清算人次~100%1$医疗费总额~100%1$"
    "医保认可费用总额~100%1$基金申报总额~100%1$现金支付金额~100%1$个人账户支出~100%1$"
    "开始日期~100%1$结束日期~100%1$清单号~100%1");

} // namespace

// The queries are made before the grids that bind to them. FormCreate runs last because it fills
// the lookups and opens the applications list through BitBtn83Click, which needs both ADOQuery2
// and gridDZSC.
Tfrm_cls_service::Tfrm_cls_service(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_cls_service"));
    setWindowTitle(QStringLiteral("清算服务"));
    buildPanel();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
    ADOQuery3 = makeQuery(QStringLiteral("ADOQuery3"));
    layout()->addWidget(
        makeLabel(this, QStringLiteral("Label5"), QStringLiteral("已清算数据列表：")));
    gridDZSC = makeGrid(QStringLiteral("gridDZSC"), ADOQuery2);
    layout()->addWidget(
        makeLabel(this, QStringLiteral("Label6"), QStringLiteral("本次上报清算数据：")));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    // The applications grid gets three parts of the spare height for every one part the sums grid
    // gets.
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(gridDZSC, 3);
    static_cast<QVBoxLayout *>(layout())->setStretchFactor(DBGridEh1, 1);

    connect(BitBtn59, &QPushButton::clicked, this, &Tfrm_cls_service::BitBtn59Click);
    connect(BitBtn83, &QPushButton::clicked, this, &Tfrm_cls_service::BitBtn83Click);
    connect(BitBtn27, &QPushButton::clicked, this, &Tfrm_cls_service::BitBtn27Click);
    connect(BitBtn28, &QPushButton::clicked, this, &Tfrm_cls_service::BitBtn28Click);
    FormCreate();
}

void Tfrm_cls_service::buildPanel()
{
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    ComboBox6 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox6"));
    ComboBox7 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox7"));
    // Index 0 is the city and index 1 the province; provincial() depends on this order.
    ComboBox34 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox34"),
                                  {QStringLiteral("市医保"), QStringLiteral("省医保")});
    BitBtn59 = makeButton(TopPanel, QStringLiteral("BitBtn59"), QStringLiteral("生成数据"));
    BitBtn83 = makeButton(TopPanel, QStringLiteral("BitBtn83"), QStringLiteral("查询已清算"));
    BitBtn27 = makeButton(TopPanel, QStringLiteral("BitBtn27"), QStringLiteral("清算申请"));
    BitBtn28 = makeButton(TopPanel, QStringLiteral("BitBtn28"), QStringLiteral("清算撤消"));
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "清算开始日期：")),
                       static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(makeLabel(TopPanel, "Label2", "清算结束日期：")),
                       static_cast<QWidget *>(DateTimePicker2),
                       static_cast<QWidget *>(makeLabel(TopPanel, "Label3", "清算类别：")),
                       static_cast<QWidget *>(ComboBox6),
                       static_cast<QWidget *>(makeLabel(TopPanel, "Label4", "清算方式：")),
                       static_cast<QWidget *>(ComboBox7), static_cast<QWidget *>(ComboBox34),
                       static_cast<QWidget *>(BitBtn59), static_cast<QWidget *>(BitBtn83),
                       static_cast<QWidget *>(BitBtn27), static_cast<QWidget *>(BitBtn28)})
        TopLayout->addWidget(w);
    // Added after the fixed controls, with the two transaction codes this screen sends.
    TopLayout->addWidget(
        makePendingRequestsButton(TopPanel, QStringLiteral("BitBtn120"), {"3203", "3204"}));
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

// ---- creation -----------------------------------------------------------------------

void Tfrm_cls_service::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(gridDZSC);
    setupReportGrid(DBGridEh1);
    ComboBox34->setCurrentIndex(0);
    // Only a stale end date is reset. When the end date lies before today, both pickers move to
    // today; a range ending today or later is kept as it is.
    if (DateTimePicker2->date() < QDate::currentDate()) {
        DateTimePicker1->setDate(QDate::currentDate());
        DateTimePicker2->setDate(QDate::currentDate());
    }
    // The lookups are filled only while the type list is empty, so a second FormCreate does not
    // add the codes twice.
    if (ComboBox6->count() == 0)
        fillCodes();
    BitBtn83Click();
}

void Tfrm_cls_service::fillCodes()
{
    // Both code lists are read through ADOQuery3. A nonzero result from openCodes leaves that list
    // without codes.
    if (stores::openCodes(*ADOQuery3, QStringLiteral("clr_type")) == 0)
        for (ADOQuery3->first(); !ADOQuery3->eof(); ADOQuery3->next())
            ui::addCodeItem(ComboBox6, ADOQuery3->field(QStringLiteral("dmsb")).asString(),
                            ADOQuery3->field(QStringLiteral("dmmc")).asString());
    // The way list always starts with this empty-coded 全部 entry, so index 1 is the first real way.
    ui::addCodeItem(ComboBox7, QString(), QStringLiteral("全部"));
    if (stores::openCodes(*ADOQuery3, QStringLiteral("clr_way")) == 0)
        for (ADOQuery3->first(); !ADOQuery3->eof(); ADOQuery3->next())
            ui::addCodeItem(ComboBox7, ADOQuery3->field(QStringLiteral("dmsb")).asString(),
                            ADOQuery3->field(QStringLiteral("dmmc")).asString());
    ADOQuery3->close();
    ui::selectIndex(ComboBox6, 0);
    ui::selectIndex(ComboBox7, 1); // the first clearing way
}

bool Tfrm_cls_service::provincial() const
{
    return ComboBox34->currentIndex() == 1;
}

void Tfrm_cls_service::setAreaMode() const
{
    ctx().AreaMode = provincial() ? 2 : 1;
}

// ---- the month's sums and the application ---------------------------------------------

void Tfrm_cls_service::BitBtn59Click()
{
    const QDate from = DateTimePicker1->date();
    const QDate to = DateTimePicker2->date();
    // The range must lie within one calendar month. The yyyyMM strings of both ends are compared,
    // so the last day of one month to the first of the next is refused, while any two days of the
    // same month pass.
    if (from.toString(QStringLiteral("yyyyMM")) != to.toString(QStringLiteral("yyyyMM"))) {
        ShowMessageBox(QStringLiteral("清算月份不一致，请确保是一整月数据！"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return;
    }
    ModuleContext &c = ctx();
    EnsureInsuranceConfig(c.WorkNo);
    db::ClearingSumsFilter f;
    // The filter spans whole days, from the start of the first day to the end of the last, and the
    // settlement month is taken from the start date.
    f.from = dayStart(from);
    f.to = dayEnd(to);
    f.clrType = ui::currentCode(ComboBox6);
    f.clrWay = ui::currentCode(ComboBox7);
    f.setlym = from.toString(QStringLiteral("yyyyMM"));
    // Province mode filters on the fixed provincial institution; city mode instead filters on the
    // first four characters of the pooling area code.
    if (provincial())
        f.provincialOptins = ProvincialOptins;
    else
        f.cityPrefix = c.PoolingAreaCode.left(4);
    f.hoscode = c.InstitutionCode;
    // The column layout is applied only when openReport reports success.
    if (openReport(ADOQuery1, [&f](db::Query &q) { return db::ClearingStore(q).openSums(f); }))
        ApplyGridColumnSpec(DBGridEh1, SumsColumns);
}

void Tfrm_cls_service::BitBtn27Click()
{
    // Nothing is applied without a generated sums row; every field read below comes from
    // ADOQuery1's current row.
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty())
        return;
    auto text = [this](const char *field) {
        return ADOQuery1->field(QString::fromLatin1(field)).asString();
    };
    // An application of nothing is sent only when the operator means it.
    if (text("psntime").toInt() == 0
        && ShowMessageBox(
               QStringLiteral("所选期间没有结算数据（清算人次为0），确定要提交清算申请吗？"),
               messageCaption(), QStringLiteral("question"), 2)
               != 1)
        return;
    // The area must be set before the transaction reads the shared context. The dates sent come
    // from the pickers in yyyy-MM-dd form, not from the sums row.
    setAreaMode();
    Tx3203LiquidationApply(*ADOQuery3, ctx().WorkNo, text("clr_type"), text("clr_way"),
                           text("setlym"), text("psntime"), text("medfee_sumamt"),
                           text("med_sumfee"), text("fund_appy_sum"), text("cash_payamt"),
                           text("acct_pay"),
                           DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")),
                           DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd")));
}

// ---- the applications -----------------------------------------------------------------

void Tfrm_cls_service::BitBtn83Click()
{
    // Runs from FormCreate and after each revocation, as well as from its own button.
    if (openReport(ADOQuery2,
                   [](db::Query &q) { return db::ClearingStore(q).openLatestApplications(); }))
        ApplyGridColumnSpec(gridDZSC, ApplicationColumns);
}

void Tfrm_cls_service::BitBtn28Click()
{
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty())
        return;
    setAreaMode();
    // The revocation targets the application on ADOQuery2's current row. A nonzero result leaves
    // both grids as they were.
    const QString id = ADOQuery2->field(QStringLiteral("clr_appy_evt_id")).asString();
    if (Tx3204LiquidationApplyRepeal(*ADOQuery3, ctx().WorkNo, id) != 0)
        return;
    // The procedure has deleted the application; the sums shown no longer stand.
    ADOQuery1->close();
    BitBtn83Click();
}

HTSYS_REGISTER_FORM(Tfrm_cls_service)

} // namespace htsys
