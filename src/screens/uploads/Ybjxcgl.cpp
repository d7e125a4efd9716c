/*
 * Shows the initialisation row of the unit, or the organisation's rows when there is no unit. It
 * runs the two-step initial stock upload, the two-step withdrawal of that upload, and the
 * cancelling of stock upload. FormCreate creates the table and the unit row when they are missing,
 * and refresh reopens ADOQuery1 and decides whether initialisation may start. Uploads hold an
 * UploadSession and set the uploading flag, which disables the buttons and blocks reject and close
 * until they finish. A double click opens the shared line view on the row's snapshot, and
 * FormDestroy frees that view.
 */
#include "uploads/Ybjxcgl.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "RunGuard.h"
#include "stores/StockUploadStore.h"
#include "transactions/InitialStock.h"
#include "transactions/SignIn.h"
#include "uploads/LookData.h"
#include "uploads/Pdsj.h"
#include "widgets/Controls.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace htsys {

namespace {

// Caption of both password prompts.
const QString CodeCaption = QStringLiteral("取消进销存密码验证");

} // namespace

Tfrm_ybjxcgl::Tfrm_ybjxcgl(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_ybjxcgl"));
    setWindowTitle(QStringLiteral("医保进销存管理"));
    // The explicit flag list leaves out the context-help button and asks for a fixed-size frame.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    resize(800, 420);

    ADOQuery1 = new db::Query(nullptr, this);
    // qTemp serves the reads and writes of the unit table; qTemp2 holds the snapshot list handed
    // to the picker.
    qTemp = new db::Query(nullptr, this);
    qTemp2 = new db::Query(nullptr, this);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({
        ui::gridColumn("hoscode", "机构编码", 111),
        ui::gridColumn("hosname", "机构名称", 222),
        ui::gridColumn("cshsj", "初始化时间", 110),
        ui::gridColumn("cshzt", "初始化状态", 85, {{"0", ""}, {"1", "已完成"}}),
        ui::gridColumn("pdid", "初始化ID", 78),
        ui::gridColumn("nd", "年度", 57),
    });
    Label1 = ui::makeLabel(this, QStringLiteral("Label1"), QString());
    Label2 = ui::makeLabel(this, QStringLiteral("Label2"), QString());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    ProgressBar1->hide();
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("初始化盘存"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("删除初始化数据"));
    BitBtn3 = ui::makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("取消进销存上传"));

    auto *status = new QHBoxLayout;
    status->addWidget(Label1);
    status->addWidget(Label2);
    status->addWidget(ProgressBar1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(status);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_ybjxcgl::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_ybjxcgl::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_ybjxcgl::BitBtn3Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_ybjxcgl::DBGridEh1DblClick);
    FormCreate();
}

Tfrm_ybjxcgl::~Tfrm_ybjxcgl()
{
    FormDestroy();
}

int Tfrm_ybjxcgl::showModal()
{
    int result = 0;
    if (respondToCustomDialog(QStringLiteral("Tfrm_ybjxcgl"), windowTitle(), &result))
        return result;
    return exec();
}

int Tfrm_ybjxcgl::unitId() const
{
    return ctx().UserInfo.uid;
}

void Tfrm_ybjxcgl::FormCreate()
{
    ModuleContext &c = ctx();
    for (db::Query *q : {ADOQuery1, qTemp, qTemp2})
        q->setConnection(c.MainConnection);
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table is created before ensureUnitRow and readUnit use it.
    if (!StockUploadStore::tableExists())
        StockUploadStore::createTable(*qTemp);
    EnsureInsuranceConfig(c.WorkNo);
    ensureUnitRow();
    const std::optional<StockUploadUnit> unit = StockUploadStore::readUnit(*qTemp, unitId());
    // Initialisation is offered only for a non-zero unit whose state is not 1; refresh applies the
    // same rule again from the grid row.
    BitBtn1->setEnabled(!(unit && unit->state == 1) && unitId() != 0);
    Label1->clear();
    Label2->clear();
}

void Tfrm_ybjxcgl::FormShow()
{
    refresh();
}

void Tfrm_ybjxcgl::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow runs once, on the first show; later shows, such as after minimising, do not
    // refresh.
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void Tfrm_ybjxcgl::ensureUnitRow()
{
    if (unitId() == 0)
        return;
    // A non-zero result from openUnitRows counts as failure and inserts nothing, and an existing
    // row also stops the insert, so repeated calls add no duplicate.
    if (StockUploadStore::openUnitRows(*qTemp, unitId()) != 0 || !qTemp->isEmpty())
        return;
    const ModuleContext &c = ctx();
    StockUploadStore::insertUnit(*qTemp, c.InstitutionCode, c.UnitName, c.UserInfo.orgid, unitId());
}

void Tfrm_ybjxcgl::refresh()
{
    // The button is re-enabled on each refresh unless an upload runs, then disabled again below
    // when the row is complete.
    BitBtn1->setEnabled(!uploading);
    if (unitId() != 0) {
        StockUploadStore::openUnitRows(*ADOQuery1, unitId());
        // When the list is open but empty, the row is added and the list is reopened once.
        if (ADOQuery1->isOpen() && ADOQuery1->isEmpty()) {
            ensureUnitRow();
            StockUploadStore::openUnitRows(*ADOQuery1, unitId());
        }
        if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty()
            && ADOQuery1->field(QStringLiteral("cshzt")).asInteger() == 1)
            BitBtn1->setEnabled(false);
    } else {
        // With unit 0 the organisation's rows are listed and initialisation stays disabled.
        StockUploadStore::openOrganisationRows(*ADOQuery1, ctx().UserInfo.orgid);
        BitBtn1->setEnabled(false);
    }
    DBGridEh1->refresh();
    Label1->clear();
    Label2->clear();
}

void Tfrm_ybjxcgl::setUploading(bool on)
{
    uploading = on;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setEnabled(!on);
    ProgressBar1->setVisible(on);
    // The bar is reset at the finish, whereas the status screen resets it at the start.
    if (!on)
        ProgressBar1->reset();
}

void Tfrm_ybjxcgl::showStep(int step)
{
    // Both the upload and the withdrawal run in two steps, hence the fixed "共 2 个进程".
    Label1->setText(QStringLiteral("第 %1 个进程，共 2 个进程 ").arg(step));
    Label2->clear();
}

void Tfrm_ybjxcgl::showProgress(int done, int total)
{
    ProgressBar1->setRange(0, qMax(total, 1));
    ProgressBar1->setValue(done);
    // Example: 37 of 150 gives 100*37/150 = 24.67, which lround makes 25, shown as "已完成 25  %".
    if (done > 0 && total > 0)
        Label2->setText(QStringLiteral("已完成 %1 ").arg(std::lround(100.0 * done / total))
                        + QStringLiteral(" %"));
}

void Tfrm_ybjxcgl::BitBtn1Click()
{
    UploadSession session;
    if (!session.acquired()) {
        ShowUploadBusy();
        return;
    }
    const ui::RunGuard guard(this, QStringLiteral("期初库存上传"));
    setUploading(true);
    const int unit = unitId();
    // A null head ends the run with a refresh and no question asked.
    const std::optional<StockSnapshotHead> head = PrepareInitialStock(unit);
    if (!head) {
        setUploading(false);
        refresh();
        return;
    }
    const auto progress = [this](int done, int total) {
        showProgress(done, total);
    };
    // Declining skips both steps, but OpenWhenInitialStockComplete below still runs.
    if (ShowMessageBox(QStringLiteral("确定要上传 %1 年度的期初库存数据吗？").arg(head->year),
                       messageCaption(), QStringLiteral("question"), 2)
        == 1) {
        showStep(1);
        // Only a zero result from SetInitialStockMoment lets the two steps run.
        if (SetInitialStockMoment(unit, *head) == 0) {
            UploadInitialInventory(*head, progress);
            // The gains follow for the lines whose inventory went through, even after a
            // refusal.
            showStep(2);
            UploadInitialGain(*head, progress);
        }
    }
    OpenWhenInitialStockComplete(unit, head->id);
    setUploading(false);
    refresh();
}

qint64 Tfrm_ybjxcgl::snapshotToWithdraw()
{
    const std::optional<StockUploadUnit> unit = StockUploadStore::readUnit(*qTemp, unitId());
    // A snapshot id recorded on the unit is used without asking.
    if (unit && unit->snapshotId != 0)
        return unit->snapshotId;
    // No snapshot recorded for the unit: the operator picks one of its snapshots.
    if (StockUploadStore::openSnapshotHeads(*qTemp2, unitId()) != 0)
        return 0;
    Tfrm_pdsj picker(this);
    picker.setDataSource(qTemp2);
    if (picker.showModal() != QDialog::Accepted || qTemp2->isEmpty())
        return 0;
    // The picker leaves the chosen row current in qTemp2.
    return qTemp2->field(QStringLiteral("id")).asLargeInt();
}

void Tfrm_ybjxcgl::BitBtn2Click()
{
    const QString code = ShowInputBox(
        CodeCaption, QStringLiteral("确定要删除初始化数据吗，需要密码验证   "), QString());
    // A wrong code or a cancelled prompt returns silently.
    if (code != access::StockUploadCode)
        return;
    // Without a snapshot nothing is withdrawn, so uploading stays as it is.
    const qint64 snapshot = snapshotToWithdraw();
    if (snapshot == 0)
        return;
    // The session is taken after the snapshot is chosen, so nothing is withdrawn while another
    // upload holds it.
    UploadSession session;
    if (!session.acquired()) {
        ShowUploadBusy();
        return;
    }
    const ui::RunGuard guard(this, QStringLiteral("期初库存上传"));
    setUploading(true);
    const auto progress = [this](int done, int total) {
        showProgress(done, total);
    };
    showStep(1);
    // Kind 2 is withdrawn before kind 1, and the second call runs whatever the first one did.
    WithdrawInitialStock(snapshot, 2, progress);
    showStep(2);
    WithdrawInitialStock(snapshot, 1, progress);
    CloseWhenInitialStockWithdrawn(unitId(), snapshot);
    setUploading(false);
    refresh();
}

void Tfrm_ybjxcgl::BitBtn3Click()
{
    const QString code = ShowInputBox(
        CodeCaption, QStringLiteral("确定要取消进销存数据上传功能需要密码验证   "), QString());
    if (code != access::StockUploadCode)
        return;
    // A failed delete has been shown; the unit stays as it was.
    if (StockUploadStore::tableExists() && StockUploadStore::deleteUnit(*qTemp, unitId()) != 0)
        return;
    // When the table does not exist, nothing is deleted and success is still reported.
    ShowMessageBox(QStringLiteral("取消成功"), QStringLiteral("提示"), QStringLiteral("ok"), 1);
    refresh();
}

void Tfrm_ybjxcgl::DBGridEh1DblClick()
{
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty())
        return;
    Tfrm_look_data *view = lookDataForm(this);
    // The view shows the snapshot named by the row's pdid.
    StockUploadStore::openSnapshotView(*view->UniQuery1,
                                       ADOQuery1->field(QStringLiteral("pdid")).asLargeInt());
    view->DBGridEh1->refresh();
    view->showModal();
}

void Tfrm_ybjxcgl::FormDestroy()
{
    // Frees the shared view whichever screen made it, so the next double click anywhere makes a
    // new view.
    freeLookDataForm();
}

void Tfrm_ybjxcgl::reject()
{
    // Escape and any other path to reject are ignored while an upload runs.
    if (!uploading)
        QDialog::reject();
}

void Tfrm_ybjxcgl::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar is refused while an upload runs.
    if (uploading)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

} // namespace htsys
