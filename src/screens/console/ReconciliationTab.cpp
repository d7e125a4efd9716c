/*
 * Runs the console's reconciliation tab. The total page loads per-insurance-type totals from the
 * local database into a memory table and checks each row against the platform (3201). The detail
 * page writes the local settlements to a file, uploads it (9101), asks for a detail check (3202),
 * then downloads and shows the result file (9102). The cross-region page is left to
 * CrossRegionPage. setRunning creates and drops the run guard that long runs serve through
 * keepAlive. ADOQuery2 holds the local detail list, ADOQuery1 and ADOQuery3 carry requests and
 * store writes, and both memory tables are created on first need.
 */
#include "console/ReconciliationTab.h"
#include "catalogue/SecondCode.h"
#include "console/CentreReversal.h"
#include "console/CrossRegionPage.h"

#include "AppPaths.h"
#include "AuxLibraries.h"
#include "Dialogs.h"
#include "Envelope.h"
#include "ExactDecimal.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "ReconciliationFiles.h"
#include "RowObjects.h"
#include "RunGuard.h"
#include "Settings.h"
#include "stores/ReconciliationStore.h"
#include "transactions/Reconciliation.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::labelled;
using ui::makeButton;
using ui::makeLabel;

namespace {

// The format of every date sent or stored; dayOf also parses text dates with it.
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// Column order of the totals memory table. loadTotals copies rows field by field in this order, so
// column 0 is insutype, which BitBtn60Click scans. dzzt is 0 before a check, 1 when passed and 2
// when failed.
const QList<ui::MemField> TotalsFields = {
    {"insutype", ui::FieldType::String, 10},
    {"clr_type", ui::FieldType::String, 20},
    {"medfee_sumamt", ui::FieldType::Float, 0},
    {"setl_optins", ui::FieldType::String, 10},
    {"fund_pay_sumamt", ui::FieldType::Float, 0},
    {"acct_pay", ui::FieldType::Float, 0},
    {"fixmedins_setl_cnt", ui::FieldType::Integer, 0},
    {"stmt_begndate", ui::FieldType::Date, 0},
    {"stmt_enddate", ui::FieldType::Date, 0},
    {"dzzt", ui::FieldType::Integer, 0},
    {"msg", ui::FieldType::String, 300},
};

// Columns of the centre result table; the rows read from the result file are appended to it as
// they are.
const QList<ui::MemField> ResultFields = {
    {"psn_no", ui::FieldType::String, 30},        {"mdtrt_id", ui::FieldType::String, 30},
    {"setl_id", ui::FieldType::String, 30},       {"msgid", ui::FieldType::String, 30},
    {"stmt_rslt", ui::FieldType::String, 6},      {"refd_setl_flag", ui::FieldType::String, 3},
    {"memo", ui::FieldType::String, 500},         {"medfee_sumamt", ui::FieldType::Float, 0},
    {"fund_pay_sumamt", ui::FieldType::Float, 0}, {"acct_pay", ui::FieldType::Float, 0},
};

// Applied after every open of the local detail list.
const QString DetailColumnSpec = QStringLiteral(
    "结算单ID~150%1$就诊ID~150%1$个人编码~120%1$总金额~90%1$基金支付~100%1$个人账户支付~90%1$"
    "退费标志~60%1$删除标志~60%1");

// Amounts move through the run as integer cents and become text only for the log and the request.
QString amountText(qint64 cents)
{
    return Decimal::fromCents(cents).toString();
}

// Text that does not start with a day in DayFormat gives an invalid date, whose toString is an
// empty string.
QDate dayOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().date();
    return QDate::fromString(value.toString().left(10), DayFormat);
}

} // namespace

// Only the widgets are built here; both memory tables are created the first time they are needed.
ReconciliationTab::ReconciliationTab(QTabWidget *PageControl5, QWidget *TabSheet22,
                                     QWidget *TabSheet23, QWidget *TabSheet25, db::Query *ADOQuery1,
                                     db::Query *ADOQuery2, db::Query *ADOQuery3)
    : QObject(PageControl5)
    , PageControl5(PageControl5)
    , TabSheet22(TabSheet22)
    , TabSheet23(TabSheet23)
    , TabSheet25(TabSheet25)
    , ADOQuery1(ADOQuery1)
    , ADOQuery2(ADOQuery2)
    , ADOQuery3(ADOQuery3)
{
    buildTotalPage(TabSheet22);
    buildDetailPage(TabSheet23);
    crossRegion = new CrossRegionPage(TabSheet25, ADOQuery1);
}

ReconciliationTab::~ReconciliationTab() = default;

// Also true while the cross-region page runs, so the correction buttons wait for either.
bool ReconciliationTab::busy() const
{
    return running || crossRegion->busy();
}

// ---- construction -------------------------------------------------------------------

void ReconciliationTab::buildTotalPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    DateTimePicker10 = ui::makeDatePicker(page, "DateTimePicker10");
    DateTimePicker11 = ui::makeDatePicker(page, "DateTimePicker11");
    Edit16 = ui::makeEdit(page, "Edit16");
    ComboBox12 = ui::makeDropDown(page, "ComboBox12");
    ComboBox42 = ui::makeDropDown(page, "ComboBox42", {"市医保对账", "省医保对账", "省市医保对账"});
    BitBtn60 = makeButton(page, "BitBtn60", "获取对账数据");
    BitBtn46 = makeButton(page, "BitBtn46", "开始总对账");
    BitBtn87 = makeButton(page, "BitBtn87", "连续对账");
    BitBtn78 = makeButton(page, "BitBtn78", "明细对账");
    BitBtn105 = makeButton(page, "BitBtn105", "添加险种");
    BitBtn106 = makeButton(page, "BitBtn106", "删除险种");
    BitBtn86 = makeButton(page, "BitBtn86", "查询已对账信息");
    // Stays disabled until BitBtn60Click has loaded totals.
    BitBtn46->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addLayout(labelled(page, QStringLiteral("开始日期："), DateTimePicker10));
    top->addLayout(labelled(page, QStringLiteral("结束日期："), DateTimePicker11));
    top->addLayout(labelled(page, QStringLiteral("清算机构"), Edit16));
    top->addLayout(labelled(page, QStringLiteral("包含退费："), ComboBox12));
    top->addWidget(ComboBox42);
    top->addStretch();
    layout->addLayout(top);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn60, BitBtn46, BitBtn87, BitBtn78, BitBtn105, BitBtn106, BitBtn86})
        buttons->addWidget(b);
    // The progress bar and the stop button are shown only during a run.
    totalProgress = new QProgressBar(page);
    totalProgress->setObjectName(QStringLiteral("totalProgress"));
    totalProgress->setVisible(false);
    buttons->addWidget(totalProgress, 1);
    stopRun = makeButton(page, "stopRun", "停止");
    stopRun->setVisible(false);
    buttons->addWidget(stopRun);
    buttons->addStretch();
    layout->addLayout(buttons);

    GroupBox1 = new QGroupBox(QStringLiteral("本地数据"), page);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *box = new QVBoxLayout(GroupBox1);
    grid_ZEDZ = new ui::DataGrid(GroupBox1);
    grid_ZEDZ->setObjectName(QStringLiteral("grid_ZEDZ"));
    box->addWidget(grid_ZEDZ);
    layout->addWidget(GroupBox1, 3);
    Memo9 = ui::makeMemo(page, "Memo9", true);
    layout->addWidget(Memo9, 1);

    // activated fires only on the operator's choice, so the setCurrentIndex in
    // setProvincialChoices is not written to the ini file.
    connect(ComboBox42, &QComboBox::activated, this, &ReconciliationTab::ComboBox42Change);
    connect(BitBtn60, &QPushButton::clicked, this, &ReconciliationTab::BitBtn60Click);
    connect(BitBtn46, &QPushButton::clicked, this, &ReconciliationTab::BitBtn46Click);
    connect(BitBtn87, &QPushButton::clicked, this, &ReconciliationTab::BitBtn87Click);
    connect(BitBtn78, &QPushButton::clicked, this, &ReconciliationTab::BitBtn78Click);
    // Double-clicking a totals row opens its detail, the same as BitBtn78.
    connect(grid_ZEDZ, &QAbstractItemView::doubleClicked, this, &ReconciliationTab::BitBtn78Click);
    connect(BitBtn105, &QPushButton::clicked, this, &ReconciliationTab::BitBtn105Click);
    connect(BitBtn106, &QPushButton::clicked, this, &ReconciliationTab::BitBtn106Click);
}

void ReconciliationTab::buildDetailPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    ComboBox39 = ui::makeComboEdit(page, "ComboBox39");
    Edit7 = ui::makeEdit(page, "Edit7");
    Edit17 = ui::makeEdit(page, "Edit17");
    Edit18 = ui::makeEdit(page, "Edit18");
    ComboBox15 = ui::makeDropDown(page, "ComboBox15");
    BitBtn47 = makeButton(page, "BitBtn47", "明细对账");
    BitBtn48 = makeButton(page, "BitBtn48", "刷新数据");
    BitBtn88 = makeButton(page, "BitBtn88", "导入文件");
    BitBtn51 = makeButton(page, "BitBtn51", "冲正中心数据");
    BitBtn82 = makeButton(page, "BitBtn82", "删除本地数据");
    BitBtn85 = makeButton(page, "BitBtn85", "添加数据到本地");
    // Enabled once LoadLocalDetailRows has found local rows.
    BitBtn47->setEnabled(false);

    auto *top = new QHBoxLayout;
    top->addLayout(labelled(page, QStringLiteral("清算机构："), ComboBox39));
    top->addLayout(labelled(page, QStringLiteral("清算类别："), Edit7));
    top->addLayout(labelled(page, QStringLiteral("对账开始日期："), Edit17));
    top->addLayout(labelled(page, QStringLiteral("对账结束日期："), Edit18));
    top->addLayout(labelled(page, QStringLiteral("交易号列表："), ComboBox15));
    top->addStretch();
    layout->addLayout(top);
    auto *buttons = new QHBoxLayout;
    // Lists the unconfirmed requests of transaction 2601.
    BitBtn120 = makePendingRequestsButton(page, QStringLiteral("BitBtn120"), {"2601"});
    for (QPushButton *b : {BitBtn47, BitBtn48, BitBtn88, BitBtn51, BitBtn82, BitBtn85, BitBtn120})
        buttons->addWidget(b);
    detailProgress = new QProgressBar(page);
    detailProgress->setObjectName(QStringLiteral("detailProgress"));
    detailProgress->setVisible(false);
    buttons->addWidget(detailProgress, 1);
    buttons->addStretch();
    layout->addLayout(buttons);
    Label103 = makeLabel(
        page, "Label103",
        "点  明细对账  获取本地与中心不一致的数据，下面对账状态为101的  "
        "则表示本地不存在而中心已经结算成功的数据。如果打算作废该笔数据，需要点击上面[冲正中心数据]"
        "  将中心这笔数据作废掉相当于  给患者作了退费，金额会自动回到患者医保帐户。");
    Label103->setWordWrap(true);
    Label103->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    layout->addWidget(Label103);

    GroupBox3 = new QGroupBox(QStringLiteral("本地数据"), page);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    grid_MXDZ = new ui::DataGrid(GroupBox3);
    grid_MXDZ->setObjectName(QStringLiteral("grid_MXDZ"));
    (new QVBoxLayout(GroupBox3))->addWidget(grid_MXDZ);
    GroupBox2 = new QGroupBox(QStringLiteral("中心数据"), page);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GridDZMX = new ui::DataGrid(GroupBox2);
    GridDZMX->setObjectName(QStringLiteral("GridDZMX"));
    (new QVBoxLayout(GroupBox2))->addWidget(GridDZMX);
    layout->addWidget(GroupBox3, 1);
    layout->addWidget(GroupBox2, 1);

    // A settlement removed locally: red background, bold.
    grid_MXDZ->setRowStyle([](const db::Query &q, int row) {
        ui::RowStyle style;
        if (q.valueAt(row, q.fieldIndex(QStringLiteral("czbz"))).toInt() == -1) {
            style.background = QColor(255, 0, 0);
            style.bold = true;
        }
        return style;
    });
    // A settlement the centre has and the organisation lacks: red, bold and italic.
    GridDZMX->setRowStyle([](const db::Query &q, int row) {
        ui::RowStyle style;
        if (q.valueAt(row, q.fieldIndex(QStringLiteral("refd_setl_flag"))).toString()
            == QLatin1String("101")) {
            style.foreground = QColor(255, 0, 0);
            style.bold = style.italic = true;
        }
        return style;
    });

    connect(BitBtn47, &QPushButton::clicked, this, &ReconciliationTab::BitBtn47Click);
    connect(BitBtn48, &QPushButton::clicked, this, &ReconciliationTab::BitBtn48Click);
    connect(BitBtn88, &QPushButton::clicked, this, &ReconciliationTab::BitBtn88Click);
    connect(BitBtn51, &QPushButton::clicked, this, &ReconciliationTab::BitBtn51Click);
    connect(BitBtn82, &QPushButton::clicked, this, &ReconciliationTab::BitBtn82Click);
    connect(BitBtn85, &QPushButton::clicked, this, &ReconciliationTab::BitBtn85Click);
    connect(grid_MXDZ, &QAbstractItemView::clicked, this, &ReconciliationTab::grid_MXDZCellClick);
    // Tag 0 means the button deletes and -1 means it restores; grid_MXDZCellClick keeps it in step
    // with the current row.
    BitBtn82->setProperty("tag", 0);
}

void ReconciliationTab::createTotalsList()
{
    // Owned by the tab; it stays empty until loadTotals fills it.
    MEH_ZEDZ = new ui::MemTable(this);
    MEH_ZEDZ->setObjectName(QStringLiteral("MEH_ZEDZ"));
    MEH_ZEDZ->setFields(TotalsFields);
    MEH_ZEDZ->createTable();
    ui::GridColumn status = gridColumn("dzzt", "对账状态", 66);
    // Maps the stored dzzt codes to their captions in the grid.
    status.valueNames = {{"0", ""}, {"1", "通过"}, {"2", "未通过"}, {"99", "无须对账"}};
    grid_ZEDZ->setColumns(
        {gridColumn("insutype", "险种", 74), gridColumn("clr_type", "清算类别", 73),
         gridColumn("medfee_sumamt", "总金额", 85), gridColumn("setl_optins", "清算机构", 77),
         gridColumn("fund_pay_sumamt", "基金支付", 78), gridColumn("acct_pay", "账户支付", 74),
         gridColumn("fixmedins_setl_cnt", "总笔数", 58),
         gridColumn("stmt_begndate", "开始时间", 92), gridColumn("stmt_enddate", "结束时间", 83),
         status, gridColumn("msg", "对账信息", 171), gridColumn("dzrq", "对账日期", 118)});
    grid_ZEDZ->setQuery(MEH_ZEDZ);
    SetupGrid(grid_ZEDZ, false, true, true);
    // Footer totals for the three amount columns and the count column.
    SetGridFooter(grid_ZEDZ,
                  QStringLiteral("medfee_sumamt,fund_pay_sumamt,acct_pay,fixmedins_setl_cnt"), 3,
                  1);
}

void ReconciliationTab::createResultList()
{
    MemDZMX = new ui::MemTable(this);
    MemDZMX->setObjectName(QStringLiteral("MemDZMX"));
    MemDZMX->setFields(ResultFields);
    MemDZMX->createTable();
    GridDZMX->setColumns(
        {gridColumn("psn_no", "个人编码", 108), gridColumn("mdtrt_id", "就诊ID", 118),
         gridColumn("setl_id", "结算单ID", 121), gridColumn("msgid", "发送报文ID", 136),
         gridColumn("stmt_rslt", "对账结果", 105), gridColumn("refd_setl_flag", "退费标志", 68),
         gridColumn("memo", "备注", 112), gridColumn("medfee_sumamt", "总金额", 75),
         gridColumn("fund_pay_sumamt", "基金支付", 69), gridColumn("acct_pay", "个账支付", 69)});
    GridDZMX->setQuery(MemDZMX);
    SetupGrid(GridDZMX, false, true, true);
}

// ---- entering the tab ----------------------------------------------------------------

void ReconciliationTab::enterTab()
{
    ModuleContext &c = ctx();
    // Every entry starts on the totals page.
    PageControl5->setCurrentWidget(TabSheet22);
    EnsureInsuranceConfig(c.WorkNo);
    defaultClearingInstitution();
    // Done once per tab object: both dates are set to today and the store makes sure its status
    // column exists.
    if (!prepared) {
        prepared = true;
        DateTimePicker10->setDate(QDate::currentDate());
        DateTimePicker11->setDate(QDate::currentDate());
        db::ReconciliationStore(*ADOQuery3).ensureStatusColumn();
    }
    if (!MEH_ZEDZ)
        createTotalsList();
    // The transaction codes follow the institution code's first letter: P gets 2102/2103, H gets
    // 2207/2208. Any other code leaves the list empty for fillTransactionList.
    if (ComboBox15->count() == 0) {
        if (c.InstitutionCode.startsWith(QLatin1Char('P'))) {
            ui::addCodeItem(ComboBox15, QStringLiteral("2102"), QStringLiteral("药店结算"));
            ui::addCodeItem(ComboBox15, QStringLiteral("2103"), QStringLiteral("药店结算撤销"));
        } else if (c.InstitutionCode.startsWith(QLatin1Char('H'))) {
            ui::addCodeItem(ComboBox15, QStringLiteral("2207"), QStringLiteral("门诊结算"));
            ui::addCodeItem(ComboBox15, QStringLiteral("2208"), QStringLiteral("门诊结算撤销"));
        }
        ui::selectIndex(ComboBox15, 0);
    }
    // The local detail list is closed on every entry.
    ADOQuery2->close();
    setProvincialChoices();
    // Filled once. The index order is what loadTotals casts to a RefundChoice and what
    // detailRefundFlag maps.
    if (ComboBox12->count() == 0) {
        ui::addCodeItem(ComboBox12, QString(), QStringLiteral("全部数据"));
        ui::addCodeItem(ComboBox12, QStringLiteral("0"), QStringLiteral("不对退费数据"));
        ui::addCodeItem(ComboBox12, QStringLiteral("1"), QStringLiteral("只对退费数据"));
        ui::selectIndex(ComboBox12, 0);
    }
}

// The province choices need the provincial interface: without it they are not offered
// (their statement would have no clearing institution).
void ReconciliationTab::setProvincialChoices()
{
    const ModuleContext &c = ctx();
    // Items 1 and 2 are the two province scopes; they are disabled, not removed, so indexes keep
    // their meaning.
    const bool provincial = c.ProvincialFlag == 1;
    if (auto *model = qobject_cast<QStandardItemModel *>(ComboBox42->model()))
        for (int i : {1, 2})
            if (QStandardItem *item = model->item(i))
                item->setEnabled(provincial);
    // Index 2 (city and province) is the default only with a six-character province area code;
    // otherwise index 0 (city) is.
    ComboBox42->setCurrentIndex(provincial && c.ProvinceAreaCode.size() == 6 ? 2 : 0);
}

void ReconciliationTab::fillTransactionList()
{
    // Once filled, by enterTab or by an earlier call, the list is left as it is. Otherwise all
    // four codes are offered with none chosen.
    if (ComboBox15->count() > 0)
        return;
    ui::addCodeItem(ComboBox15, QStringLiteral("2102"), QStringLiteral("药店结算"));
    ui::addCodeItem(ComboBox15, QStringLiteral("2103"), QStringLiteral("药店结算撤销"));
    ui::addCodeItem(ComboBox15, QStringLiteral("2207"), QStringLiteral("门诊结算"));
    ui::addCodeItem(ComboBox15, QStringLiteral("2208"), QStringLiteral("门诊结算撤销"));
    ui::selectIndex(ComboBox15, -1);
}

void ReconciliationTab::enterDetailPage()
{
    fillTransactionList();
}

void ReconciliationTab::enterCrossRegionPage()
{
    crossRegion->enterPage();
}

void ReconciliationTab::enterTotalPage()
{
    fillTransactionList();
    // Leaving for the totals page hides the detail tab again until BitBtn78Click reopens it.
    const int index = PageControl5->indexOf(TabSheet23);
    if (index >= 0 && PageControl5->isTabVisible(index)) {
        // Blocked so that hiding the tab fires no page-change handler.
        const QSignalBlocker block(PageControl5);
        PageControl5->setTabVisible(index, false);
    }
}

void ReconciliationTab::ComboBox42Change(int index)
{
    // Stores the chosen index under section "医保对账", key "省市分开", in new_yb.ini.
    WriteIniInteger(QStringLiteral("医保对账"), QStringLiteral("省市分开"), index,
                    QStringLiteral("new_yb.ini"));
}

void ReconciliationTab::defaultClearingInstitution()
{
    // Only an empty field takes the pooling area code, so the operator's own entry is kept.
    if (Edit16->text().isEmpty())
        Edit16->setText(ctx().PoolingAreaCode);
}

void ReconciliationTab::addLog(const QString &line)
{
    Memo9->appendPlainText(line);
}

// A true result is taken by the loops as a request to stop. Without a guard, events are still
// served but no stop is ever reported.
bool ReconciliationTab::keepAlive()
{
    if (guard)
        return guard->serve();
    ui::RunGuard::serveCurrent();
    return false;
}

// The guard lives exactly as long as running is true; passing a stop button lets the operator end
// the run with it.
void ReconciliationTab::setRunning(bool on, QWidget *page, QPushButton *stop)
{
    running = on;
    if (on)
        guard = std::make_unique<ui::RunGuard>(page, QStringLiteral("对账"), stop);
    else
        guard.reset();
    for (QPushButton *b :
         {BitBtn60, BitBtn87, BitBtn78, BitBtn105, BitBtn106, BitBtn47, BitBtn48, BitBtn88})
        b->setEnabled(!on);
    // The total check comes back only if totals are loaded.
    BitBtn46->setEnabled(!on && MEH_ZEDZ && MEH_ZEDZ->isOpen());
    // The detail check comes back only if the local detail list has rows.
    if (on)
        BitBtn47->setEnabled(false);
    else
        BitBtn47->setEnabled(ADOQuery2->isOpen() && !ADOQuery2->isEmpty());
}

// ---- total reconciliation -------------------------------------------------------------

bool ReconciliationTab::loadTotals(const QString &from, const QString &to)
{
    const ModuleContext &c = ctx();
    if (!MEH_ZEDZ)
        createTotalsList();
    // Cleared first, so a refused scope or a failed statement leaves an empty table rather than
    // the previous totals.
    MEH_ZEDZ->clearRows();
    db::TotalsRequest r;
    r.from = from;
    r.to = to;
    // P institutions default to clearing type 41; every other institution defaults to 11.
    r.defaultClrType = c.InstitutionCode.startsWith(QLatin1Char('P')) ? QStringLiteral("41")
                                                                      : QStringLiteral("11");
    r.cityOptins = Edit16->text();
    r.provinceOptins = c.ProvinceAreaCode;
    r.hoscode = c.InstitutionCode;
    // qBound turns an index of -1 (nothing chosen) into 0.
    r.refunds = static_cast<db::RefundChoice>(qBound(0, ComboBox12->currentIndex(), 2));
    r.scope = static_cast<db::ClearingScope>(qBound(0, ComboBox42->currentIndex(), 2));
    // Both province scopes need the provincial flag to be 1. Otherwise the load stops with a
    // warning and the table stays cleared.
    if (r.scope != db::ClearingScope::City && c.ProvincialFlag != 1) {
        ShowMessageBox(QStringLiteral("未开通省医保，只能选择市医保对账！"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return false;
    }
    // A query of its own on the main connection, so the tab's three queries keep their state.
    db::Query totals;
    totals.setConnection(c.MainConnection);
    if (db::ReconciliationStore(totals).openTotals(r) != 0)
        return false;
    QVector<QVector<QVariant>> rows;
    rows.reserve(totals.recordCount());
    for (int i = 0; i < totals.recordCount(); ++i) {
        QVector<QVariant> row;
        for (const ui::MemField &f : TotalsFields) {
            // Dates are normalised through dayOf and counts forced to int; strings and amounts are
            // copied as they are.
            const QVariant value = totals.valueAt(i, totals.fieldIndex(f.name));
            if (f.type == ui::FieldType::Date)
                row << QVariant(dayOf(value));
            else if (f.type == ui::FieldType::Integer)
                row << QVariant(value.toInt());
            else
                row << value;
        }
        rows << row;
    }
    MEH_ZEDZ->appendRows(std::move(rows));
    // The first row becomes current, which the detail button reads.
    MEH_ZEDZ->first();
    return true;
}

void ReconciliationTab::BitBtn60Click()
{
    // Done before loading because loadTotals reads Edit16 and the insurance configuration.
    EnsureInsuranceConfig(ctx().WorkNo);
    defaultClearingInstitution();
    if (!loadTotals(DateTimePicker10->date().toString(DayFormat),
                    DateTimePicker11->date().toString(DayFormat)))
        return;
    db::ReconciliationStore store(*ADOQuery3);
    // The insurance types are a dictionary shared with every other screen: it is cut back
    // only when the operator agrees.
    if (MEH_ZEDZ->recordCount() > 6
        && ShowMessageBox(
               QStringLiteral("参与对账的险种超过6个，是否只保留310、340、390、391"
                              "四个险种参与以后的对账？（其余险种可以点添加险种再次增加）"),
               messageCaption(), QStringLiteral("question"), 2)
               == 1)
        store.cutInsuranceTypesBack();
    bool has310 = false;
    // Scans column 0, which is insutype by TotalsFields' order.
    for (int i = 0; i < MEH_ZEDZ->recordCount(); ++i)
        has310 = has310 || MEH_ZEDZ->valueAt(i, 0).toString() == QLatin1String("310");
    if (!has310) {
        ShowMessageBox(QStringLiteral("险种数据缺失，系统已自动添加了职工医疗保险，如还是失败，"
                                      "请到基础信息－－二级代码－－添加险种"),
                       messageCaption(), QStringLiteral("ok"), 1);
        // The defaults are restored in the store; the loaded table is not changed here.
        store.restoreDefaultInsuranceTypes();
    }
    // Enabled even when the table has no rows; RunTotalReconciliation then sends nothing.
    BitBtn46->setEnabled(true);
    // The reconciliation date column is hidden after each load.
    grid_ZEDZ->column(grid_ZEDZ->columnOfField(QStringLiteral("dzrq"))).visible = false;
    grid_ZEDZ->applyColumns();
}

void ReconciliationTab::BitBtn46Click()
{
    RunTotalReconciliation();
}

// Returns the number of rows checked: all of them, or fewer after a stop or after the tab was
// destroyed.
int ReconciliationTab::RunTotalReconciliation()
{
    if (!MEH_ZEDZ || !MEH_ZEDZ->isOpen())
        return 0;
    ModuleContext &c = ctx();
    // keepAlive serves events, during which the tab may be destroyed; alive turns null then.
    const QPointer<ReconciliationTab> alive(this);
    const bool outer = !running; // a continuous run keeps its own state
    if (outer)
        setRunning(true, TabSheet22, stopRun);
    const int rows = MEH_ZEDZ->recordCount();
    // In a continuous run the bar counts days and is left to BitBtn87Click.
    if (outer) {
        totalProgress->setRange(0, rows);
        totalProgress->setVisible(true);
    }
    int sent = 0;
    for (int i = 0; i < rows; ++i) {
        // The current record follows the row being checked, so the grid shows where the run is.
        MEH_ZEDZ->setRecNo(i);
        const auto value = [&](const char *field) {
            return MEH_ZEDZ->valueAt(i, MEH_ZEDZ->fieldIndex(QString::fromLatin1(field)));
        };
        const QString insutype = value("insutype").toString();
        const QString clrType = value("clr_type").toString();
        const QString setlOptins = value("setl_optins").toString();
        const QString begin = dayOf(value("stmt_begndate")).toString(DayFormat);
        const QString end = dayOf(value("stmt_enddate")).toString(DayFormat);
        // Converted to cents once; the log and the request both use the same converted values.
        const qint64 medfee = amountCents(value("medfee_sumamt"));
        const qint64 fund = amountCents(value("fund_pay_sumamt"));
        const qint64 acct = amountCents(value("acct_pay"));
        const int count = value("fixmedins_setl_cnt").toInt();

        addLog(QStringLiteral("险种：") + insutype + QLatin1Char('\t')
               + QStringLiteral("清算类别：") + clrType);
        addLog(QStringLiteral("本次对账数据：医疗费总额=%1基金支付总额=%2个人账户支付金额=%3"
                              "定点医药机构结算笔数=%4")
                   .arg(amountText(medfee), amountText(fund), amountText(acct))
                   .arg(count));
        // The refund filter sent is the code of ComboBox12's item: empty, "0" or "1".
        const int result
            = Tx3201StmtTotal(*ADOQuery1, c.WorkNo, insutype, clrType, setlOptins, begin, end,
                              amountText(medfee), amountText(fund), amountText(acct),
                              QString::number(count), ui::currentCode(ComboBox12));
        // Only a balanced total, or a centre without totals for a type that has nothing
        // locally, passes; what is stored is what the row shows.
        const bool noneOnEitherSide = result == StmtTotalNoCentreTotal && medfee == 0;
        // A row with no centre total and a zero fee passes with status 1. The same answer for a
        // row with 12.34 in fees fails with status 2.
        const bool passed = result == StmtTotalBalanced || noneOnEitherSide;
        db::StatementOutcome outcome;
        outcome.orgid = c.UserInfo.orgid;
        outcome.uid = c.UserInfo.uid;
        outcome.hoscode = c.InstitutionCode;
        outcome.insutype = insutype;
        outcome.clrType = clrType;
        outcome.setlOptins = setlOptins;
        outcome.begin = begin;
        // A single-day period is stored with an empty end date.
        outcome.end = begin == end ? QString() : end;
        outcome.medfeeCents = medfee;
        outcome.fundCents = fund;
        outcome.acctCents = acct;
        outcome.count = count;
        outcome.status = passed ? 1 : 2;
        // Balanced rows clear their message. Rows without a centre total show the platform's error
        // message. Any other result also replaces records across organisations and shows the error
        // message, or the raw response when the message is empty.
        if (result == StmtTotalBalanced) {
            addLog(QStringLiteral("================================================成功"
                                  "========================================="));
            MEH_ZEDZ->setValue(i, QStringLiteral("msg"), QStringLiteral(""));
        } else if (result == StmtTotalNoCentreTotal) {
            addLog(QStringLiteral("对账信息：") + c.LastErrMsg);
            MEH_ZEDZ->setValue(i, QStringLiteral("msg"), c.LastErrMsg);
        } else {
            outcome.replaceAcrossOrganisations = true;
            addLog(QStringLiteral("对账失败：") + c.LastResponse);
            MEH_ZEDZ->setValue(i, QStringLiteral("msg"),
                               c.LastErrMsg.isEmpty() ? c.LastResponse : c.LastErrMsg);
        }
        MEH_ZEDZ->setValue(i, QStringLiteral("dzzt"), outcome.status);
        // A passed period of several days is shown only; the rest is stored.
        if (!passed || begin == end)
            db::ReconciliationStore(*ADOQuery3).storeOutcome(outcome);
        // Cleared so that the next row does not show this row's error.
        c.LastErrMsg.clear();
        if (outer)
            totalProgress->setValue(i + 1);
        sent = i + 1;
        // A stop only ends the loop while rows remain; a stop after the last row is an ordinary
        // end.
        if (keepAlive() && sent < rows) {
            addLog(QStringLiteral("对账已停止：已对账 %1 条，共 %2 条").arg(sent).arg(rows));
            break;
        }
        // Returns at once if the tab was destroyed, touching no widget.
        if (!alive)
            return sent;
    }
    // The message column is widened to 450 after every run.
    const int msg = grid_ZEDZ->columnOfField(QStringLiteral("msg"));
    grid_ZEDZ->column(msg).width = 450;
    grid_ZEDZ->applyColumns();
    if (outer) {
        totalProgress->setVisible(false);
        setRunning(false);
    }
    return sent;
}

void ReconciliationTab::BitBtn87Click()
{
    // A range whose end lies before its start starts nothing.
    const QDate last = DateTimePicker11->date();
    const QDate first = DateTimePicker10->date();
    if (last < first)
        return;
    EnsureInsuranceConfig(ctx().WorkNo);
    defaultClearingInstitution();
    const QPointer<ReconciliationTab> alive(this);
    setRunning(true, TabSheet22, stopRun);
    // One step per day: a three-day range gives a range of 0 to 3, reaching 1, 2 and 3 as the days
    // finish.
    totalProgress->setRange(0, int(first.daysTo(last)) + 1);
    totalProgress->setValue(0);
    totalProgress->setVisible(true);
    // The start picker is the cursor of the loop; it is moved a day at a time and put back at the
    // end.
    while (DateTimePicker10->date() <= last) {
        const QDate date = DateTimePicker10->date();
        const QString day = date.toString(DayFormat);
        // A refused scope or a failed statement ends the loop for all remaining days.
        if (!loadTotals(day, day))
            break;
        // running is already true, so the inner run uses this run's guard and leaves the buttons
        // and the bar alone.
        RunTotalReconciliation();
        if (!alive)
            return;
        grid_ZEDZ->column(grid_ZEDZ->columnOfField(QStringLiteral("dzrq"))).visible = false;
        grid_ZEDZ->applyColumns();
        DateTimePicker10->setDate(date.addDays(1));
        totalProgress->setValue(int(first.daysTo(DateTimePicker10->date())));
        // The guard's stop request is asked as well as keepAlive, so a stop that ended the inner
        // run also ends the day loop. As with rows, a stop on the last day just finishes.
        if ((guard->stopRequested() || keepAlive()) && date < last) {
            addLog(QStringLiteral("连续对账已停止：对账到 %1，之后的日期未对账").arg(day));
            break;
        }
        if (!alive)
            return;
    }
    // Runs after a stop too, so the picker shows the range's first day again.
    DateTimePicker10->setDate(first);
    totalProgress->setVisible(false);
    setRunning(false);
}

void ReconciliationTab::BitBtn105Click()
{
    // The totals are reloaded only when the editor reports 1.
    if (ShowInsuranceTypeEditor(PageControl5->window()) == 1)
        BitBtn60Click();
}

void ReconciliationTab::BitBtn106Click()
{
    if (!MEH_ZEDZ || !MEH_ZEDZ->isOpen() || MEH_ZEDZ->isEmpty())
        return;
    if (ShowMessageBox(
            QStringLiteral("险种删除错误可以点添加险种再次增加，确定要删除此对账险种吗？"),
            messageCaption(), QStringLiteral("question"), 2)
        != 1)
        return;
    // The current totals row names the type that is deactivated; the totals are then reloaded
    // without it.
    const QString insutype = MEH_ZEDZ->field(QStringLiteral("insutype")).asString();
    db::ReconciliationStore(*ADOQuery3).deactivateInsuranceType(insutype);
    BitBtn60Click();
}

// ---- detail reconciliation ------------------------------------------------------------

QString ReconciliationTab::detailRefundFlag() const
{
    // Maps the refund choice to the detail flag: "全部数据" gives "1", "不对退费数据" gives "0", and
    // "只对退费数据" gives an empty flag, for which every caller does nothing.
    switch (ComboBox12->currentIndex()) {
    case 0:
        return QStringLiteral("1");
    case 1:
        return QStringLiteral("0");
    default:
        return QString();
    }
}

void ReconciliationTab::BitBtn78Click()
{
    if (!MEH_ZEDZ || !MEH_ZEDZ->isOpen())
        return;
    const QString F = detailRefundFlag();
    if (F.isEmpty())
        return;
    ModuleContext &c = ctx();
    QString from, to, optins = Edit16->text();
    // With no totals rows, the detail uses clearing type 11 and the pickers' dates. Otherwise it
    // uses the current row's type and period.
    if (MEH_ZEDZ->isEmpty()) {
        Edit7->setText(QStringLiteral("11"));
        from = DateTimePicker10->date().toString(DayFormat);
        to = DateTimePicker11->date().toString(DayFormat);
    } else {
        Edit7->setText(MEH_ZEDZ->field(QStringLiteral("clr_type")).asString());
        from = dayOf(MEH_ZEDZ->field(QStringLiteral("stmt_begndate")).value()).toString(DayFormat);
        to = dayOf(MEH_ZEDZ->field(QStringLiteral("stmt_enddate")).value()).toString(DayFormat);
        // The row's own clearing institution: a province row lists the province's settlements.
        const QString rowOptins = MEH_ZEDZ->field(QStringLiteral("setl_optins")).asString();
        if (!rowOptins.isEmpty())
            optins = rowOptins;
    }
    // The box is editable, so setCurrentText shows the chosen institution even when it is not one
    // of the two items added.
    ComboBox39->clear();
    ComboBox39->addItem(Edit16->text());
    if (!c.ProvinceAreaCode.isEmpty())
        ComboBox39->addItem(c.ProvinceAreaCode);
    ComboBox39->setCurrentText(optins);
    Edit17->setText(from);
    Edit18->setText(to);
    LoadLocalDetailRows(from, to, F, Edit7->text(), ComboBox39->currentText());
    const int index = PageControl5->indexOf(TabSheet23);
    {
        // The tab is made visible without signals; the switch below emits its change as usual.
        const QSignalBlocker block(PageControl5);
        PageControl5->setTabVisible(index, true);
    }
    PageControl5->setCurrentWidget(TabSheet23);
}

bool ReconciliationTab::openLocalDetail(const QString &From, const QString &To, const QString &F,
                                        const QString &ClrType, const QString &ClrOptins)
{
    ModuleContext &c = ctx();
    // Bound to the main connection before each open.
    ADOQuery2->setConnection(c.MainConnection);
    // Flag "0" becomes true here: the list is opened without refunds.
    if (db::ReconciliationStore(*ADOQuery2)
            .openDetailList(From, To, F == QLatin1String("0"), ClrType, ClrOptins,
                            c.InstitutionCode)
        != 0)
        return false;
    // The grid is set up again on every open, since the query was reopened.
    grid_MXDZ->setQuery(ADOQuery2);
    SetupGrid(grid_MXDZ, false, true, true);
    ApplyGridColumnSpec(grid_MXDZ, DetailColumnSpec);
    return true;
}

void ReconciliationTab::LoadLocalDetailRows(const QString &From, const QString &To,
                                            const QString &F, const QString &ClrType,
                                            const QString &ClrOptins)
{
    if (!openLocalDetail(From, To, F, ClrType, ClrOptins))
        return;
    // Only a list with rows enables the detail check.
    if (ADOQuery2->isEmpty())
        ShowMessageBox(QStringLiteral("没有要对账的明细数据！"), messageCaption(),
                       QStringLiteral("wring"), 1);
    else
        BitBtn47->setEnabled(true);
    // Old centre results are cleared so they never sit beside a different local list.
    if (MemDZMX)
        MemDZMX->clearRows();
}

void ReconciliationTab::BitBtn48Click()
{
    const QString F = detailRefundFlag();
    if (F.isEmpty())
        return;
    // The refresh reuses the detail page's own fields, which BitBtn78Click or the operator filled.
    LoadLocalDetailRows(Edit17->text(), Edit18->text(), F, Edit7->text(),
                        ComboBox39->currentText());
}

// Writes the detail file, zips it and uploads the archive (9101); the detail file and the
// archive are removed afterwards whatever happened. True with the file query number.
bool ReconciliationTab::buildAndUpload(const QString &base, qint64 &medfee, qint64 &fund,
                                       qint64 &cash, int &count, QString &fileQuryNo)
{
    ModuleContext &c = ctx();
    const QString folder = AppPaths::file(ReconciliationFolder);
    QDir().mkpath(folder);
    const QString textName = base + QStringLiteral(".txt");
    QString archiveName;
    // Cleanup's destructor runs on every return below. It holds the archive name by pointer
    // because ZipFile only sets the name later. It also removes the text file's base name with
    // ".zip".
    struct Cleanup
    {
        QString folder, text;
        QString *archive;
        ~Cleanup()
        {
            QFile::remove(QDir(folder).filePath(text));
            // A name that isPlainFileName rejects is not used to build a path for removal.
            if (!archive->isEmpty() && isPlainFileName(folder, *archive))
                QFile::remove(QDir(folder).filePath(*archive));
            QFile::remove(
                QDir(folder).filePath(QFileInfo(text).completeBaseName() + QStringLiteral(".zip")));
        }
    } cleanup{folder, textName, &archiveName};

    DetailFileTotals totals;
    QString error;
    // At least 1, because a 0 to 0 range makes the bar show a busy indicator.
    detailProgress->setRange(0, qMax(1, ADOQuery2->recordCount()));
    detailProgress->setVisible(true);
    const QPointer<ReconciliationTab> alive(this);
    // Each progress callback also serves events, so the tab may be destroyed while the file is
    // written.
    const bool written = writeDetailFile(*ADOQuery2, QDir(folder).filePath(textName), totals,
                                         &error, [&](int done, int) {
                                             detailProgress->setValue(done);
                                             keepAlive();
                                         });
    if (!alive)
        return false;
    detailProgress->setVisible(false);
    if (!written) {
        ShowMessageBox(QStringLiteral("对账明细文件生成失败：") + error, messageCaption(),
                       QStringLiteral("error"), 1);
        return false;
    }
    // The totals of the file as written are passed back; 3202 sends them with the file query
    // number.
    medfee = totals.medfeeCents;
    fund = totals.fundCents;
    cash = totals.cashCents;
    count = totals.count;

    // The archive library's own result, and the archive itself, decide.
    const int zipped = ZipFile(textName, archiveName, ReconciliationFolder);
    // The archive is looked up by the name ZipFile reported, inside the reconciliation folder.
    QFile archive(QDir(folder).filePath(archiveName));
    if (zipped != 0 || !isPlainFileName(folder, archiveName) || !archive.exists()
        || !archive.open(QIODevice::ReadOnly)) {
        ShowMessageBox(QStringLiteral("数据包压缩失败，请重新生成对账明细！"), messageCaption(),
                       QStringLiteral("error"), 1);
        return false;
    }
    // The archive's whole content becomes the JSON payload of 9101.
    const nlohmann::ordered_json bytes = fileBytesAsJson(archive.readAll());
    archive.close();
    if (Tx9101Upload(*ADOQuery3, c.WorkNo, c.InstitutionCode, bytes, archiveName) != 0)
        return false;
    // A call that returns 0 still fails here when the reply is unsuccessful or carries no file
    // query number.
    const PlatformReply reply = parsePlatformReply(c.LastResponse);
    fileQuryNo = reply.text(QStringLiteral("output.file_qury_no"));
    if (!reply.succeeded() || fileQuryNo.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("对账明细已上传，但医保平台未返回文件查询号：")
                           + c.LastResponse.left(500),
                       messageCaption(), QStringLiteral("error"), 1);
        return false;
    }
    return true;
}

void ReconciliationTab::BitBtn47Click()
{
    const QString F = detailRefundFlag();
    if (F.isEmpty() || !ADOQuery2->isOpen() || running)
        return;
    ModuleContext &c = ctx();
    const QString from = Edit17->text(), to = Edit18->text();
    // The file's base name is built from the institution code and the period, so both files are
    // named from those inputs alone.
    const QString base = detailFileBaseName(c.InstitutionCode, from, to);
    const QPointer<ReconciliationTab> alive(this);
    // No stop button is passed, so the operator cannot stop this run.
    setRunning(true, TabSheet23);
    // Every exit below goes through finish, which touches widgets only while the tab still exists.
    const auto finish = [&] {
        if (alive) {
            detailProgress->setVisible(false);
            setRunning(false);
        }
    };
    qint64 medfee = 0, fund = 0, cash = 0;
    int count = 0;
    QString fileQuryNo;
    if (!buildAndUpload(base, medfee, fund, cash, count, fileQuryNo))
        return finish();
    // The clearing institution is the text shown in ComboBox39, and the period is the one from the
    // detail page.
    if (Tx3202StmtDetail(*ADOQuery1, c.WorkNo, ComboBox39->currentText(), fileQuryNo, from, to,
                         medfee, fund, cash, count, Edit7->text(), F)
        != 0)
        return finish();
    const PlatformReply reply = parsePlatformReply(c.LastResponse);
    // The result file's query number and name both come from the 3202 reply; either one missing
    // ends the run.
    const QString resultQuryNo = reply.text(QStringLiteral("output.fileinfo.file_qury_no"));
    const QString fileName = reply.text(QStringLiteral("output.fileinfo.filename"));
    if (!reply.succeeded() || resultQuryNo.trimmed().isEmpty() || fileName.trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("明细对账的应答中没有结果文件：") + c.LastResponse.left(500),
                       messageCaption(), QStringLiteral("error"), 1);
        return finish();
    }
    QString reason;
    // The file name comes from the platform, so it is checked before anything is downloaded under
    // it.
    if (!isPlainFileName(AppPaths::file(ReconciliationFolder), fileName, &reason)) {
        ShowMessageBox(QStringLiteral("医保平台返回的结果文件名无效，未下载：") + reason,
                       messageCaption(), QStringLiteral("error"), 1);
        return finish();
    }
    if (Tx9102Download(*ADOQuery1, c.WorkNo, resultQuryNo, fileName, c.InstitutionCode) != 0) {
        ShowMessageBox(QStringLiteral("对账结果文件下载失败：") + c.LastResponse.left(500),
                       messageCaption(), QStringLiteral("error"), 1);
        return finish();
    }
    // Its result is not used: LoadDetailResultFile shows its own errors.
    LoadDetailResultFile(fileName);
    finish();
}

int ReconciliationTab::LoadDetailResultFile(const QString &ArchiveName)
{
    const QString folder = AppPaths::file(ReconciliationFolder);
    QString reason;
    // Returns 0 once the rows are shown; every failure shows a message and returns -1.
    if (!isPlainFileName(folder, ArchiveName, &reason)) {
        ShowMessageBox(QStringLiteral("数据包解压失败，请重新下载！") + QLatin1Char('\n') + reason,
                       messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }
    QString unpacked;
    // UnzipFile reports the name of the unpacked file through unpacked.
    if (UnzipFile(ArchiveName, unpacked, ReconciliationFolder) != 0) {
        ShowMessageBox(QStringLiteral("数据包解压失败，请重新下载！"), messageCaption(),
                       QStringLiteral("error"), 1);
        return -1;
    }
    if (unpacked.trimmed().isEmpty()) {
        ShowMessageBox(
            QStringLiteral("数据包解压失败，请到程序目录下 打开dl目录下修复刚下载的压缩包后"
                           "点导入文件获取数据"),
            messageCaption(), QStringLiteral("error"), 1);
        return -1;
    }
    if (!isPlainFileName(folder, unpacked, &reason)) {
        ShowMessageBox(QStringLiteral("数据包中的文件不予读取：") + reason, messageCaption(),
                       QStringLiteral("error"), 1);
        return -1;
    }
    QVector<QVector<QVariant>> rows;
    QString error;
    const QPointer<ReconciliationTab> alive(this);
    // The row count is unknown while reading, so the bar shows a busy indicator.
    detailProgress->setRange(0, 0);
    detailProgress->setVisible(true);
    // Each callback serves events; alive is checked right after reading.
    const bool read = readDetailResultFile(QDir(folder).filePath(unpacked.trimmed()), rows, &error,
                                           [&](int) { keepAlive(); });
    if (!alive)
        return -1;
    detailProgress->setVisible(false);
    if (!read) {
        ShowMessageBox(QStringLiteral("读取对账结果文件失败：") + error, messageCaption(),
                       QStringLiteral("error"), 1);
        return -1;
    }
    // The result table and its grid are created on the first load.
    if (!MemDZMX)
        createResultList();
    // All rows in one go: the grid is refreshed once, not per row.
    MemDZMX->clearRows();
    MemDZMX->appendRows(std::move(rows));
    MemDZMX->first();
    return 0;
}

void ReconciliationTab::BitBtn88Click()
{
    const QString path = ChooseOpenFile(QStringLiteral("导入文件"), QString());
    if (path.trimmed().isEmpty())
        return;
    // Only the chosen file's name is passed on; LoadDetailResultFile checks and unpacks it
    // relative to the reconciliation folder.
    LoadDetailResultFile(QFileInfo(path).fileName());
}

// ---- corrections ----------------------------------------------------------------------

void ReconciliationTab::BitBtn51Click()
{
    if (!MemDZMX || !MemDZMX->isOpen() || MemDZMX->isEmpty() || busy())
        return;
    // The row number is taken before the reversal, which can show dialogs and serve events. The
    // row is deleted only if the reversal succeeded and the tab still exists.
    const int current = MemDZMX->recNo();
    CentreRow row;
    row.msgid = MemDZMX->field(QStringLiteral("msgid")).asString();
    row.feeCents = amountCents(MemDZMX->field(QStringLiteral("medfee_sumamt")).value());
    row.psnNo = MemDZMX->field(QStringLiteral("psn_no")).asString();
    row.setlId = MemDZMX->field(QStringLiteral("setl_id")).asString();
    const QPointer<ReconciliationTab> alive(this);
    // ComboBox15 is handed over for the transaction code of the reversal.
    if (ReverseCentreSettlement(row, ComboBox15, CentreReversalPage::Detail, *ADOQuery3) && alive)
        MemDZMX->deleteRow(current);
}

void ReconciliationTab::grid_MXDZCellClick()
{
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty() || ADOQuery2->eof())
        return;
    // czbz -1 marks a settlement removed locally, the same mark the row style paints red.
    const bool removed = ADOQuery2->field(QStringLiteral("czbz")).asInteger() == -1;
    BitBtn82->setText(removed ? QStringLiteral("恢复本地数据") : QStringLiteral("删除本地数据"));
    BitBtn82->setProperty("tag", removed ? -1 : 0);
}

void ReconciliationTab::BitBtn82Click()
{
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty() || ADOQuery2->eof() || busy())
        return;
    // The button's tag decides the action: 0 removes and -1 restores.
    const bool remove = BitBtn82->property("tag").toInt() == 0;
    if (ShowMessageBox(remove ? QStringLiteral("确定要删除本地数据吗？")
                              : QStringLiteral("确定要恢复本地数据吗？"),
                       messageCaption(), QStringLiteral("question"), 2)
        != 1)
        return;
    const QString setlId = ADOQuery2->field(QStringLiteral("setl_id")).asString();
    // A failed store write ends here, leaving the list as it was.
    if (db::ReconciliationStore(*ADOQuery3).setRemoved(setlId, remove) != 0)
        return;
    const QString F = detailRefundFlag();
    // The list is reopened with the detail page's filters so the new state shows. An empty refund
    // flag ends here without reopening.
    if (F.isEmpty()
        || !openLocalDetail(Edit17->text(), Edit18->text(), F, Edit7->text(),
                            ComboBox39->currentText()))
        return;
    // The same settlement stays the current row, its button following its new state.
    if (ADOQuery2->locate(QStringLiteral("setl_id"), setlId))
        grid_MXDZCellClick();
}

void ReconciliationTab::BitBtn85Click()
{
    if (!MemDZMX || !MemDZMX->isOpen() || MemDZMX->isEmpty() || busy())
        return;
    if (ShowMessageBox(QStringLiteral("确定要添加明细到本地吗？"), messageCaption(),
                       QStringLiteral("question"), 2)
        != 1)
        return;
    const auto field = [this](const char *name) {
        return MemDZMX->field(QString::fromLatin1(name));
    };
    // stmt_rslt "0" is a balanced row, which needs a second confirmation.
    if (field("stmt_rslt").asString() == QLatin1String("0")
        && ShowMessageBox(QStringLiteral("对账结果为平的数据也要添加到本地吗?"), messageCaption(),
                          QStringLiteral("question"), 2)
               != 1)
        return;
    QString typed;
    if (!ShowInputQuery(
            QStringLiteral("请先确认添加单据的险种 险种代码 只能是 310 或 390 ，错了不能修改！"),
            QStringLiteral("输入险种代码 "), typed))
        return;
    typed = typed.trimmed();
    // Text that is no number counts as 0.
    const int code = typed.toInt();
    // "310" passes. "abc" becomes 0 and is refused.
    if (code != 310 && code != 340 && code != 390) {
        ShowMessageBox(QStringLiteral("险种代码 只能是 310 或 390 "), messageCaption(),
                       QStringLiteral("error"), 1);
        return;
    }
    const QString memo = field("memo").asString();
    // The typed code must appear in the row's memo text: "390" is refused unless the memo contains
    // "390".
    if (!memo.contains(typed)) {
        ShowMessageBox(QStringLiteral("险种代码 错误，") + memo, messageCaption(),
                       QStringLiteral("error"), 1);
        return;
    }
    ModuleContext &c = ctx();
    db::ReconciliationStore store(*ADOQuery1);
    QString unitNo;
    // The operator's unit number starts the record number; a failed lookup stops here.
    if (store.unitNumber(c.UserInfo.uid, unitNo) != 0)
        return;
    // Here H institutions take clearing type 11 and every other institution takes 41.
    const QString clrType = c.InstitutionCode.startsWith(QLatin1Char('H')) ? QStringLiteral("11")
                                                                           : QStringLiteral("41");
    db::CentreSettlement s;
    s.orgid = c.UserInfo.orgid;
    s.uid = c.UserInfo.uid;
    s.setlId = field("setl_id").asString();
    s.mdtrtId = field("mdtrt_id").asString();
    s.psnNo = field("psn_no").asString();
    s.medfee = formatDecimal(field("medfee_sumamt").value(), 2);
    s.acctPay = formatDecimal(field("acct_pay").value(), 2);
    s.fundPay = formatDecimal(field("fund_pay_sumamt").value(), 2);
    s.clrType = clrType;
    // The clearing institution and the settlement date are taken from the detail page; the date is
    // its start date.
    s.clrOptins = ComboBox39->currentText();
    s.settledOn = Edit17->text();
    // "101" marks a settlement the organisation lacks, not a refund: the local refund flag
    // (one character) takes only a refund flag.
    const QString refundFlag = field("refd_setl_flag").asString().trimmed();
    s.refundFlag = refundFlag == QLatin1String("101") ? QString() : refundFlag;
    s.hoscode = c.InstitutionCode;
    // A unit number "U7" gives "U7-" followed by the current time as twelve digits, yyMMddHHmmss.
    s.num = unitNo + QLatin1Char('-')
            + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss"));
    s.msgid = field("msgid").asString();
    s.insutype = typed;
    if (store.recordCentreSettlement(s) != 0)
        return;
    // Reloads the local list so the added settlement shows.
    BitBtn48Click();
}

} // namespace htsys
