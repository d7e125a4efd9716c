/*
 * Lists what is left to upload for the unit and date range, one row per document and type, opened
 * into ADOQuery1 through GoodsDocumentStore. Single and all uploads send each row through dispatch
 * to the uploader for its lx type. While they run, setUploading disables every button and shows
 * progress, and the uploading flag blocks closing. A double click opens the shared line view on
 * the row's lines. The remaining buttons open the stock-upload set-up, the pending-request list
 * and the path that sends returns as stock changes.
 */
#include "uploads/Sjsccx.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RunGuard.h"
#include "stores/GoodsDocumentStore.h"
#include "transactions/GoodsUploads.h"
#include "uploads/LookData.h"
#include "uploads/Ybjxcgl.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Caption of the confirmation shown in BitBtn5Click.
const QString Caption = QStringLiteral("tarnsoft");
// Name given to each RunGuard around an upload.
const QString RunName = QStringLiteral("数据上传");

} // namespace

Tfrm_sjsccx::Tfrm_sjsccx(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_sjsccx"));
    setWindowTitle(QStringLiteral("数据上传查询"));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = ui::makeLabel(GroupBox1, QStringLiteral("Label1"), QStringLiteral("查询时间："));
    DateTimePicker1 = ui::makeDatePicker(GroupBox1, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(GroupBox1, QStringLiteral("DateTimePicker2"));
    CheckBox1
        = ui::makeCheckBox(GroupBox1, QStringLiteral("CheckBox1"), QStringLiteral("查询已上传"));
    BitBtn1 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn1"), QStringLiteral("刷新数据"));
    BitBtn2 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn2"), QStringLiteral("单条上传"));
    BitBtn3 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn3"), QStringLiteral("全部上传"));
    BitBtn5 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn5"),
                             QStringLiteral("开通之前的数据盘点处理"));
    BitBtn4
        = ui::makeButton(GroupBox1, QStringLiteral("BitBtn4"), QStringLiteral("开通进销存上传"));
    BitBtn6 = ui::makeButton(GroupBox1, QStringLiteral("BitBtn6"), QStringLiteral("待确认的请求"));
    auto *top = new QHBoxLayout(GroupBox1);
    top->addWidget(Label1);
    top->addWidget(DateTimePicker1);
    top->addWidget(DateTimePicker2);
    top->addWidget(CheckBox1);
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn4, BitBtn6})
        top->addWidget(b);
    top->addStretch(1);

    Label2 = ui::makeLabel(this, QStringLiteral("Label2"), QString());
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    // Stays hidden until setUploading(true), and then shows done/total through %v/%m.
    ProgressBar1->hide();
    auto *progress = new QHBoxLayout;
    progress->addWidget(Label2);
    progress->addWidget(ProgressBar1, 1);

    ADOQuery1 = new db::Query(nullptr, this);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    // The lx codes are mapped to names for display only.
    DBGridEh1->setColumns({
        ui::gridColumn("num", "单据号", 137),
        ui::gridColumn("ts", "未上传条数", 70),
        ui::gridColumn("lx", "数据类型", 82,
                       {{"1", "销售出库"},
                        {"2", "销售退货"},
                        {"3", "采购入库"},
                        {"4", "采购退货"},
                        {"5", "盘点数据"},
                        {"6", "材料领用"}}),
    });

    Memo1 = ui::makeMemo(this, QStringLiteral("Memo1"), true);
    Memo1->setPlainText(QStringLiteral(
        "特别说明：由于开通进销存上传之前的销售如果发生销售退货，由于医保中心不存在此笔销售，"
        "因此退货上传会失败，需要将此笔盘盈上传库存才能准确；同\n"
        "理之前的采购如果发生采购退货，上传也会失败，需要进行盘亏处理。\n"
        "如果上传失败的销售退货和采购退货，再次点单条上传“提示打不到商品明细的”，"
        "系统上不需要您去盘点，只需要点[开通之前的数据盘点处理]系统会自\n"
        "动上传盘盈盘亏。"));
    Memo1->setMaximumHeight(80);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(progress);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(Memo1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn5Click);
    connect(BitBtn6, &QPushButton::clicked, this, &Tfrm_sjsccx::BitBtn6Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_sjsccx::DBGridEh1DblClick);
    FormCreate();
}

Tfrm_sjsccx::~Tfrm_sjsccx()
{
    FormDestroy();
}

void Tfrm_sjsccx::FormCreate()
{
    Tf_base::FormCreate();
    ADOQuery1->setConnection(ctx().MainConnection);
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both dates start at today, so the first refresh lists only today's documents.
    DateTimePicker1->setDate(QDate::currentDate());
    DateTimePicker2->setDate(QDate::currentDate());
}

bool Tfrm_sjsccx::FormCloseQuery()
{
    // A running upload finishes its line and document first.
    return !uploading && Tf_base::FormCloseQuery();
}

bool Tfrm_sjsccx::listHasRows() const
{
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

int Tfrm_sjsccx::rowValue(int row, const char *field) const
{
    // Reads by row index rather than from the current record, so callers do not depend on where
    // the cursor is.
    return ADOQuery1->valueAt(row, ADOQuery1->fieldIndex(QString::fromLatin1(field))).toInt();
}

void Tfrm_sjsccx::setUploading(bool on)
{
    uploading = on;
    // BitBtn6 is disabled as well, and BitBtn6Click also checks the flag itself.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6})
        b->setEnabled(!on);
    ProgressBar1->setVisible(on);
    // The bar is reset only at the start, so after an upload it is hidden with its last value.
    if (on)
        ProgressBar1->reset();
}

void Tfrm_sjsccx::showProgress(int done, int total)
{
    // qMax keeps the range non-empty: a total of 0 gives 0..1 instead of 0..0, which QProgressBar
    // would show as a busy indicator.
    ProgressBar1->setRange(0, qMax(total, 1));
    ProgressBar1->setValue(done);
}

UploadOutcome Tfrm_sjsccx::dispatch(int row)
{
    const int id = rowValue(row, "id");
    // Every uploader gets the signed-in user's unit, never a unit taken from the row.
    const int unit = ctx().UserInfo.uid;
    const auto progress = [this](int done, int total) {
        showProgress(done, total);
    };
    switch (rowValue(row, "lx")) {
    case ListSale:
        return UploadSales(id, unit, progress);
    case ListSaleReturn:
        return UploadSalesReturn(id, unit, progress);
    case ListPurchase:
        return UploadPurchase(id, unit, progress);
    case ListPurchaseReturn:
        return UploadPurchaseReturn(id, unit, progress);
    case ListStockTake:
        return UploadInventoryChange(id, unit, progress);
    // Any other type, material issues included, uploads nothing and reports NotStarted, which
    // BitBtn3Click does not count as unfinished.
    default:
        return UploadOutcome::of(UploadOutcome::NotStarted); // material issues
    }
}

void Tfrm_sjsccx::BitBtn1Click()
{
    // CheckBox1 switches the list to documents that are already uploaded.
    GoodsDocumentStore::openDocumentList(*ADOQuery1, ctx().UserInfo.uid, DateTimePicker1->date(),
                                         DateTimePicker2->date(), CheckBox1->isChecked());
    DBGridEh1->refresh();
    // Clears the last upload summary so that it is not read as describing the new list.
    Label2->clear();
}

void Tfrm_sjsccx::BitBtn2Click()
{
    if (!listHasRows())
        return;
    const ui::RunGuard guard(this, RunName);
    setUploading(true);
    const int row = ADOQuery1->recNo();
    Label2->setText(QStringLiteral("正在上传：%1")
                        .arg(ADOQuery1->valueAt(row, ADOQuery1->fieldIndex("num")).toString()));
    const UploadOutcome out = dispatch(row);
    setUploading(false);
    // Only the count of marked lines is shown.
    Label2->setText(QStringLiteral("已上传 %1 条明细").arg(out.marked));
}

void Tfrm_sjsccx::BitBtn3Click()
{
    if (!listHasRows())
        return;
    // Only one upload session runs at a time; when another holds it, the busy message shows and
    // nothing starts.
    UploadSession session;
    if (!session.acquired()) {
        ShowUploadBusy();
        return;
    }
    const ui::RunGuard guard(this, RunName);
    setUploading(true);
    // count is fixed at the start for the label, while the loop rechecks recordCount on every
    // pass, so a list that shrinks while events are served ends the loop instead of reading past
    // its end.
    const int count = ADOQuery1->recordCount();
    int lines = 0, unfinished = 0, waiting = 0;
    for (int row = 0; row < count && row < ADOQuery1->recordCount(); ++row) {
        ServeEventsDuringUpload();
        // Moves the cursor so that the grid follows the document being uploaded.
        ADOQuery1->setRecNo(row);
        Label2->setText(QStringLiteral("正在上传第 %1/%2 张单据：%3")
                            .arg(row + 1)
                            .arg(count)
                            .arg(ADOQuery1->valueAt(row, ADOQuery1->fieldIndex("num")).toString()));
        // A document that stops does not stop the others.
        const UploadOutcome out = dispatch(row);
        lines += out.marked;
        // Example: three documents ending Completed, NotStarted and stopped give an unfinished
        // count of 1.
        if (out.status != UploadOutcome::Completed && out.status != UploadOutcome::NotStarted)
            ++unfinished;
        waiting += out.waiting;
    }
    setUploading(false);
    // Example: 12 lines, 1 unfinished and 0 waiting give "上传结束：已上传 12 条明细，1 张单据未上传完".
    QString done = QStringLiteral("上传结束：已上传 %1 条明细").arg(lines);
    if (unfinished)
        done += QStringLiteral("，%1 张单据未上传完").arg(unfinished);
    if (waiting)
        done += QStringLiteral("，其中 %1 张有待确认的请求").arg(waiting);
    Label2->setText(done);
}

void Tfrm_sjsccx::BitBtn6Click()
{
    if (uploading)
        return;
    // Every request of any screen whose outcome is unknown; settling one may mark lines.
    if (OpenPendingRequests({}, this) > 0 && listHasRows())
        BitBtn1Click();
}

void Tfrm_sjsccx::BitBtn4Click()
{
    // A modal dialog on the stack; its result is not used.
    Tfrm_ybjxcgl dialog(this);
    dialog.showModal();
}

void Tfrm_sjsccx::BitBtn5Click()
{
    if (!listHasRows())
        return;
    // With kind 2, a result of 1 means the operator confirmed, and anything else cancels.
    if (ShowMessageBox(QStringLiteral("此功能只能上传初始化之前产生的数据，确定要继续上传吗？"),
                       Caption, QStringLiteral("question"), 2)
        != 1)
        return;
    const int row = ADOQuery1->recNo();
    const int id = rowValue(row, "id");
    const int type = rowValue(row, "lx");
    // Only sale returns and purchase returns go on; any other type returns silently after the
    // confirmation.
    if (type != ListSaleReturn && type != ListPurchaseReturn)
        return;
    const ui::RunGuard guard(this, RunName);
    setUploading(true);
    const auto progress = [this](int done, int total) {
        showProgress(done, total);
    };
    // Sale returns go through UploadSalesAsStockChange and purchase returns through
    // UploadReturnAsStockChange, matching the gain and loss handling described in Memo1.
    const UploadOutcome out = type == ListSaleReturn
                                  ? UploadSalesAsStockChange(id, ctx().UserInfo.uid, progress)
                                  : UploadReturnAsStockChange(id, ctx().UserInfo.uid, progress);
    setUploading(false);
    Label2->setText(QStringLiteral("已上传 %1 条明细").arg(out.marked));
}

void Tfrm_sjsccx::DBGridEh1DblClick()
{
    // Ignored while an upload runs or when there is no list.
    if (uploading || !listHasRows())
        return;
    const int row = ADOQuery1->recNo();
    // The first time, the view is made with this screen as its owner; its UniQuery1 is then
    // reopened with the lines for the row's type and id.
    Tfrm_look_data *view = lookDataForm(this);
    GoodsDocumentStore::openDocumentLines(*view->UniQuery1, rowValue(row, "lx"),
                                          rowValue(row, "id"));
    view->DBGridEh1->refresh();
    view->showModal();
}

} // namespace htsys

namespace htsys {
HTSYS_REGISTER_HOST_FORM(Tfrm_sjsccx)
}
