/*
 * Lists the self-pay visits handled since a chosen day and sends them to the gateway one at a time
 * or as a batch, and downloads the gateway's visits from a proposed day. The list lives in
 * ADOQuery1, which the grid shows; uploads, the proposed day and the download all go through
 * qTemp, which leaves the list's cursor alone. Both upload handlers need an open, non-empty list.
 * They work inside a run guard, with every button except the pending-requests one disabled, and
 * afterwards reopen the list so the upload marks are read from the table again.
 */
#include "selfpay/Zfsc.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "Query.h"
#include "RunGuard.h"
#include "stores/SelfPayStore.h"
#include "transactions/SelfPayExchange.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;

namespace {

const QString Prompt = QStringLiteral("提示");
// Both upload run guards use this name; the download's guard has its own.
const QString RunName = QStringLiteral("上传自费病人信息");

} // namespace

TFrmDownTime::TFrmDownTime(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmDownTime"));
    setWindowTitle(QStringLiteral("下载时间设定"));
    // No maximise hint is set, so the dialog has a title, system menu, minimise and close but
    // cannot be maximised.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    DateTimePicker1 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker1"));
    // Today is only a fallback: BitBtn5Click replaces it with the proposed day before the dialog
    // is shown.
    DateTimePicker1->setDate(QDate::currentDate());
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("确定[&O]"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消[&C]"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(ui::labelled(this, QStringLiteral("下载开始时间："), DateTimePicker1));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    // BitBtn5Click tests these results. Only 1 goes on to the download; 2, or a dialog closed any
    // other way, stops it.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { done(1); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(2); });
}

TFrmZFSC::TFrmZFSC(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("FrmZFSC"));
    setWindowTitle(QStringLiteral("自费病人信息上传"));
    // Both queries use the main connection. ADOQuery1 holds the listed visits behind the grid.
    // qTemp carries each upload, the proposed day and the download.
    ADOQuery1 = new db::Query(ctx().MainConnection, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    qTemp = new db::Query(ctx().MainConnection, this);
    qTemp->setObjectName(QStringLiteral("qTemp"));

    DateTimePicker1 = ui::makeDatePicker(this, QStringLiteral("DateTimePicker1"));
    BitBtn1 = makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("刷新[&R]"));
    BitBtn3 = makeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("逐条上传"));
    BitBtn4 = makeButton(this, QStringLiteral("BitBtn4"), QStringLiteral("全部上传"));
    BitBtn5 = makeButton(this, QStringLiteral("BitBtn5"), QStringLiteral("下载自费病人信息"));
    BitBtn6 = makeButton(this, QStringLiteral("BitBtn6"), QStringLiteral("操作说明"));
    BitBtn2 = makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("退出"));
    Label2 = ui::makeLabel(this, QStringLiteral("Label2"), QString());
    PB = new QProgressBar(this);
    PB->setObjectName(QStringLiteral("PB"));
    PB->setValue(0);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    ui::GridColumn flag = gridColumn("上传标志", "上传标志", 70);
    // The flag column shows "0" as blank and "1" as "已上传". BitBtn4Click skips any row whose
    // trimmed flag is "1".
    flag.valueNames
        = {{QStringLiteral("0"), QString()}, {QStringLiteral("1"), QStringLiteral("已上传")}};
    DBGridEh1->setColumns({
        gridColumn("发票号", "发票号", 100),
        gridColumn("身份证号", "身份证号", 150),
        gridColumn("姓名", "姓名", 70),
        gridColumn("个人编号", "个人编号", 100),
        gridColumn("入院时间", "入院时间", 130),
        gridColumn("出院时间", "出院时间", 130),
        gridColumn("医疗类别", "医疗类别", 70),
        gridColumn("医疗费总额", "医疗费总额", 80),
        gridColumn("医院编号", "医院编号", 90),
        gridColumn("经办时间", "经办时间", 130),
        flag,
    });
    DBGridEh1->setQuery(ADOQuery1);

    auto *top = new QHBoxLayout;
    top->addLayout(ui::labelled(this, QStringLiteral("开始日期："), DateTimePicker1));
    // The pending-requests button watches requests 3410, 3420 and 3430, and its callback rereads
    // the list through BitBtn1Click.
    for (QWidget *w : std::initializer_list<QWidget *>{
             BitBtn1, BitBtn3, BitBtn4, BitBtn5, BitBtn6,
             makePendingRequestsButton(
                 this, QStringLiteral("BitBtn7"),
                 {QStringLiteral("3410"), QStringLiteral("3420"), QStringLiteral("3430")},
                 [this] { BitBtn1Click(); }),
             BitBtn2})
        top->addWidget(w);
    top->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGridEh1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(Label2, 1);
    bottom->addWidget(PB, 1);
    layout->addLayout(bottom);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrmZFSC::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrmZFSC::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmZFSC::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrmZFSC::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFrmZFSC::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TFrmZFSC::BitBtn6Click);
    // This call comes last because FormCreate sets the picker and the grid, which must exist by
    // then.
    FormCreate();
}

void TFrmZFSC::FormCreate()
{
    Tf_base::FormCreate();
    DateTimePicker1->setDate(QDate::currentDate());
    SetupGrid(DBGridEh1, false, true, true);
}

void TFrmZFSC::BitBtn1Click()
{
    // Each refresh reopens the list from the picker's day, then refreshes the grid so it shows the
    // new rows.
    db::SelfPayStore(*ADOQuery1).openList(DateTimePicker1->date());
    DBGridEh1->refresh();
}

bool TFrmZFSC::listHasRows()
{
    // Both upload handlers stop here unless a list is open with at least one row, so recNo and
    // recordCount below refer to real rows.
    if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty())
        return true;
    ShowMessageBox(QStringLiteral("请先刷新数据！"), Prompt, QStringLiteral("wring"), 1);
    return false;
}

void TFrmZFSC::setRunning(bool running)
{
    // Exit is disabled as well, so the screen cannot be closed from its own button during a run.
    for (QPushButton *b : {BitBtn1, BitBtn3, BitBtn4, BitBtn5, BitBtn6, BitBtn2})
        b->setEnabled(!running);
}

int TFrmZFSC::uploadRow(int row)
{
    // Reads a named field of the given row as text; the field's index is looked up by name on
    // every call.
    const auto text = [this, row](const char *name) {
        return ADOQuery1->valueAt(row, ADOQuery1->fieldIndex(QString::fromUtf8(name))).toString();
    };
    // The values go in this order: invoice number, personal number, medical category, ID number. A
    // result of 0 counts as uploaded and anything else as not done.
    return UploadSelfPayVisit(
        *qTemp, {text("发票号"), text("个人编号"), text("医疗类别"), text("身份证号")});
}

// Reads the list again after a run, keeping the current row: the marks are the table's.
static void reloadKeepingRow(TFrmZFSC *screen)
{
    // The row is saved before the list is reopened and restored only if the new list still reaches
    // it. For example, row 7 comes back when 8 or more rows are read; with 5 rows the cursor stays
    // where reopening left it.
    const int row = screen->ADOQuery1->recNo();
    screen->BitBtn1Click();
    if (row >= 0 && row < screen->ADOQuery1->recordCount())
        screen->ADOQuery1->setRecNo(row);
}

void TFrmZFSC::BitBtn3Click()
{
    if (!listHasRows())
        return;
    {
        // The guard's scope closes before the reload, so reopening the list runs outside the
        // guard.
        const ui::RunGuard guard(this, RunName);
        setRunning(true);
        // Only the current row is sent, whatever its upload flag says.
        const int row = ADOQuery1->recNo();
        const bool done = uploadRow(row) == 0;
        setRunning(false);
        Label2->setText(done ? QStringLiteral("上传成功") : QStringLiteral("上传未完成"));
    }
    reloadKeepingRow(this);
}

void TFrmZFSC::BitBtn4Click()
{
    if (!listHasRows())
        return;
    int uploaded = 0, failed = 0;
    {
        // The guard is not const because serve() is called for every row attempted.
        ui::RunGuard guard(this, RunName);
        const ui::FrozenGrid frozen(DBGridEh1);
        setRunning(true);
        // The row count and the flag column are taken once. Flags are read from the list as it was
        // opened; rows uploaded during the loop are not re-read.
        const int count = ADOQuery1->recordCount();
        const int flag = ADOQuery1->fieldIndex(QStringLiteral("上传标志"));
        for (int row = 0; row < count; ++row) {
            // A trimmed "1" is skipped, and "0", blank or any other value is sent. With 10 rows of
            // which 3 are marked, 7 uploads are attempted.
            if (ADOQuery1->valueAt(row, flag).toString().trimmed() == QStringLiteral("1"))
                continue;
            guard.serve();
            // Moves the list's cursor onto the row being sent.
            ADOQuery1->setRecNo(row);
            if (uploadRow(row) == 0)
                ++uploaded;
            else
                ++failed;
        }
        setRunning(false);
    }
    // Marked rows count in neither number. For example, 10 rows with 3 marked, 6 sent and 1
    // failing reads "已上传 6 条，未完成 1 条".
    Label2->setText(
        QStringLiteral("上传结束：已上传 %1 条，未完成 %2 条").arg(uploaded).arg(failed));
    reloadKeepingRow(this);
}

void TFrmZFSC::BitBtn5Click()
{
    TFrmDownTime dialog(this);
    // The dialog opens on the day proposedDownloadDay gives for SelfPayKind, read through qTemp.
    dialog.DateTimePicker1->setDate(proposedDownloadDay(*qTemp, SelfPayKind));
    if (execScreenDialog(&dialog, QStringLiteral("TFrmDownTime")) != 1)
        return;
    const QDate since = dialog.DateTimePicker1->date();
    int added = 0;
    {
        const ui::RunGuard guard(this, QStringLiteral("下载自费病人信息"));
        setRunning(true);
        // The maximum is kept at 1 or more because a QProgressBar whose minimum and maximum are
        // both 0 shows a busy indicator instead of a value.
        added = DownloadSelfPay(*qTemp, since, [this](int done, int total) {
            PB->setMaximum(qMax(total, 1));
            PB->setValue(done);
        });
        setRunning(false);
    }
    // The bar is emptied after every download. A negative count leaves the label unchanged.
    PB->setValue(0);
    if (added >= 0)
        Label2->setText(QStringLiteral("下载完成：新增 %1 条").arg(added));
}

void TFrmZFSC::BitBtn6Click()
{
    ShowMessageBox(
        QStringLiteral("自费病人信息上传：\n先根据时间段【下载自费病人信息】，然后选择开始时间点"
                       "【刷新】\n获取该时间段内需要上传的信息，根据查询到的信息，可以按选择的"
                       "数据\n逐条上传，也可以一次性全部上传所有未上传过的数据"),
        Prompt, QStringLiteral("info"), 1);
}

void TFrmZFSC::BitBtn2Click()
{
    close();
}

HTSYS_REGISTER_HOST_FORM(TFrmZFSC)

} // namespace htsys
