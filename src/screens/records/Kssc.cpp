/*
 * Uploads, modifies, cancels and queries the institution's departments on one tab, and queries
 * practitioners on the other. Refresh opens the department list, filtered by the name in Edit3,
 * into ADOQuery1 and shows it in gridDZSC; every transaction runs on ADOQuery2, so the list keeps
 * its rows and position. department() turns the list's current row into a JSON object. The single
 * actions therefore need a current row, while batch upload and modify-all walk every row. Each
 * outcome goes to Memo1 through report, and the practitioner query writes its response to Memo2.
 */
#include "records/Kssc.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RowObjects.h"
#include "RunGuard.h"
#include "stores/DepartmentStore.h"
#include "transactions/Departments.h"
#include "transactions/ServiceQueries.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::makeButton;

namespace {

// The run name given to RunGuard for both the batch upload and the modify-all loop.
const QString RunName = QStringLiteral("科室信息上传");
// Caption and width pairs, such as 科室编码 at 80, applied to the grid after a successful refresh.
const QString ColumnSpec = QStringLiteral(
    "科室编码~80%1$科别~80%1$科室名称~120%1$开始时间~130%1$简介~100%1$科室负责人~100%1$"
    "科室负责人电话~100%1$服务范围~100%1$科室成立时间~120%1$床位数~80%1$医保床位数~80%1$"
    "医师人数~80%1$药师人数~80%1$护士人数~80%1$技师人数~80%1");

} // namespace

Tfrm_kssc::Tfrm_kssc(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_kssc"));
    setWindowTitle(QStringLiteral("科室上传与查询及人员查询"));
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery2->setObjectName(QStringLiteral("ADOQuery2"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    buildDepartmentPage(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("科室管理")));
    buildStaffPage(
        ui::addSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("人员管理")));
    FormCreate();
}

void Tfrm_kssc::buildDepartmentPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    top->addWidget(ui::makeLabel(page, QStringLiteral("Label1"), QStringLiteral("科室名称：")));
    Edit3 = ui::makeEdit(page, QStringLiteral("Edit3"));
    top->addWidget(Edit3);
    BitBtn57 = makeButton(page, QStringLiteral("BitBtn57"), QStringLiteral("刷新数据"));
    BitBtn24 = makeButton(page, QStringLiteral("BitBtn24"), QStringLiteral("批量上传"));
    BitBtn25 = makeButton(page, QStringLiteral("BitBtn25"), QStringLiteral("修改科室"));
    BitBtn58 = makeButton(page, QStringLiteral("BitBtn58"), QStringLiteral("单条修改"));
    BitBtn26 = makeButton(page, QStringLiteral("BitBtn26"), QStringLiteral("科室撤消"));
    BitBtn1 = makeButton(page, QStringLiteral("BitBtn1"), QStringLiteral("单条上传"));
    BitBtn2 = makeButton(page, QStringLiteral("BitBtn2"), QStringLiteral("科室查询"));
    for (QPushButton *b : {BitBtn57, BitBtn24, BitBtn25, BitBtn58, BitBtn26, BitBtn1, BitBtn2})
        top->addWidget(b);
    // One pending-requests button covers every department code sent from this tab: 3401, 3401A,
    // 3402 and 3403.
    top->addWidget(makePendingRequestsButton(page, QStringLiteral("BitBtn120"),
                                             {"3401", "3401A", "3402", "3403"}));
    top->addStretch();
    layout->addLayout(top);
    gridDZSC = new ui::DataGrid(page);
    gridDZSC->setObjectName(QStringLiteral("gridDZSC"));
    gridDZSC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(gridDZSC, 3);
    Memo1 = ui::makeMemo(page, QStringLiteral("Memo1"), true);
    layout->addWidget(Memo1, 1);

    connect(BitBtn57, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn57Click);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn1Click);
    connect(BitBtn24, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn24Click);
    connect(BitBtn58, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn58Click);
    connect(BitBtn25, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn25Click);
    connect(BitBtn26, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn26Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn2Click);
}

void Tfrm_kssc::buildStaffPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    auto *top = new QHBoxLayout;
    top->addWidget(ui::makeLabel(page, QStringLiteral("Label2"), QStringLiteral("医执人员分类：")));
    ComboBox1 = ui::makeDropDown(page, QStringLiteral("ComboBox1"),
                                 {QStringLiteral("选择分类"), QStringLiteral("医师"),
                                  QStringLiteral("护师"), QStringLiteral("药师"),
                                  QStringLiteral("医技人员")});
    top->addWidget(ComboBox1);
    top->addWidget(ui::makeLabel(page, QStringLiteral("Label3"), QStringLiteral("姓名：")));
    Edit1 = ui::makeEdit(page, QStringLiteral("Edit1"));
    top->addWidget(Edit1);
    BitBtn3 = makeButton(page, QStringLiteral("BitBtn3"), QStringLiteral("查询"));
    top->addWidget(BitBtn3);
    top->addStretch();
    layout->addLayout(top);
    Memo2 = ui::makeMemo(page, QStringLiteral("Memo2"), true);
    layout->addWidget(Memo2, 1);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_kssc::BitBtn3Click);
}

void Tfrm_kssc::FormCreate()
{
    Tf_base::FormCreate();
    ADOQuery1->setConnection(ctx().MainConnection);
    ADOQuery2->setConnection(ctx().MainConnection);
}

// ---- the department list ------------------------------------------------------------

void Tfrm_kssc::BitBtn57Click()
{
    // The grid is bound and set up before the query opens; when opening fails, the column spec is
    // not applied.
    gridDZSC->setQuery(ADOQuery1);
    SetupGrid(gridDZSC, false, true, true);
    if (stores::openDepartments(*ADOQuery1, Edit3->text()) != 0)
        return;
    ApplyGridColumnSpec(gridDZSC, ColumnSpec);
}

bool Tfrm_kssc::listed() const
{
    // True for an open list with at least one row, wherever the cursor is.
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

bool Tfrm_kssc::onDepartment() const
{
    // Also needs the cursor to be on a row, which the single-row actions rely on.
    return listed() && !ADOQuery1->eof();
}

ordered_json Tfrm_kssc::department() const
{
    // Member names are the row's field names in lower case. poolarea_no is then set from the
    // context, replacing any field of that name.
    ordered_json object = rowTextObject(*ADOQuery1, MemberNames::LowerCase);
    object["poolarea_no"] = ctx().PoolingAreaCode.toStdString();
    return object;
}

void Tfrm_kssc::report(int result, const QString &success)
{
    // On failure the memo gets the platform's last response instead of the success text.
    Memo1->appendPlainText(result == 0 ? success : ctx().LastResponse);
}

void Tfrm_kssc::BitBtn1Click()
{
    if (!onDepartment())
        return;
    // Prepares the insurance configuration for the current work number before the upload.
    EnsureInsuranceConfig(ctx().WorkNo);
    report(Tx3401SaveDepartmentManageInfo(*ADOQuery2, ctx().WorkNo, department()),
           QStringLiteral("上传成功"));
}

void Tfrm_kssc::sendBatch(const ordered_json &batch)
{
    // Called by sendRowBatches once per batch; the caller has already prepared the configuration.
    report(Tx3401ASaveDepartmentManageBatch(*ADOQuery2, ctx().WorkNo, batch),
           QStringLiteral("上传成功"));
}

void Tfrm_kssc::BitBtn24Click()
{
    if (!listed())
        return;
    EnsureInsuranceConfig(ctx().WorkNo);
    // The guard and the frozen grid last until the method returns, so they cover the whole batch
    // run.
    const ui::RunGuard guard(this, RunName);
    const ui::FrozenGrid frozen(gridDZSC);
    // A failed batch does not stop the run: each batch has its own memo line.
    static const BatchRecord record{
        QStringLiteral("3401A"),
        [](const db::Query &row) { return row.field(QStringLiteral("hosp_dept_codg")).asString(); },
        QString(), QStringLiteral("科室批量上传")};
    // sendRowBatches walks ADOQuery1 in groups of BatchSize and turns each row into JSON with
    // department(). It returns the hosp_dept_codg values it held back, those whose earlier 3401A
    // result is still unconfirmed.
    const QStringList held = sendRowBatches(
        *ADOQuery1, BatchSize, [this](const db::Query &) { return department(); },
        [this](const ordered_json &batch) { sendBatch(batch); }, &record);
    // The held codes are joined with commas into one memo line.
    if (!held.isEmpty())
        Memo1->appendPlainText(QStringLiteral("以下科室上次上传的结果尚未确认，本次未发送，"
                                              "请先在“待确认的请求”中确认：")
                               + held.join(QLatin1Char(',')));
}

void Tfrm_kssc::BitBtn58Click()
{
    if (!onDepartment())
        return;
    EnsureInsuranceConfig(ctx().WorkNo);
    report(Tx3402ModifyDepartmentInfo(*ADOQuery2, ctx().WorkNo, department()),
           QStringLiteral("更新成功"));
}

void Tfrm_kssc::BitBtn25Click()
{
    if (!listed())
        return;
    EnsureInsuranceConfig(ctx().WorkNo);
    // The loop moves the cursor, so the current row is kept here and restored afterwards.
    const int current = ADOQuery1->recNo();
    {
        ui::RunGuard guard(this, RunName);
        const ui::FrozenGrid frozen(gridDZSC);
        // Makes one 3402 call per department, each with its own memo line; a failure does not stop
        // the loop.
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
            report(Tx3402ModifyDepartmentInfo(*ADOQuery2, ctx().WorkNo, department()),
                   QStringLiteral("更新成功"));
            // Gives the guard its turn once after each row.
            guard.serve();
        }
    }
    // Restored after the inner block ends, that is, after the guard and the frozen grid are
    // released.
    ADOQuery1->setRecNo(current);
}

void Tfrm_kssc::BitBtn26Click()
{
    if (!onDepartment())
        return;
    // Cancels the current department by its code and name, with today as the date.
    report(Tx3403PauseDepartmentInfo(*ADOQuery2, ctx().WorkNo,
                                     ADOQuery1->field(QStringLiteral("hosp_dept_codg")).asString(),
                                     ADOQuery1->field(QStringLiteral("hosp_dept_name")).asString(),
                                     QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))),
           QStringLiteral("撤消成功！"));
}

void Tfrm_kssc::BitBtn2Click()
{
    // The response is written whether or not the query succeeded.
    Tx5101QueryFixmedinsDept(*ADOQuery2, ctx().WorkNo);
    Memo1->appendPlainText(ctx().LastResponse);
}

// ---- the practitioners ----------------------------------------------------------------

void Tfrm_kssc::BitBtn3Click()
{
    // Items 1 to 4 are the platform's categories "1" to "4".
    const int category = ComboBox1->currentIndex();
    // Index 0 is the placeholder 选择分类 and -1 means nothing is chosen; both stop here. Other
    // indexes are sent as text, so 药师 at index 3 gives "3".
    if (category <= 0) {
        ShowMessageBox(QStringLiteral("请选择医执人员分类"), messageCaption(),
                       QStringLiteral("wring"), 1);
        ComboBox1->setFocus();
        return;
    }
    // The name field is not read: the platform is asked for the whole category.
    Tx5102QueryFixmedinsPracPsn(*ADOQuery2, ctx().WorkNo, QString::number(category), QString());
    Memo2->appendPlainText(ctx().LastResponse);
}

HTSYS_REGISTER_FORM(Tfrm_kssc)

} // namespace htsys
