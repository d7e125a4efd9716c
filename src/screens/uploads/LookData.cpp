/*
 * Builds the read-only line view and keeps a single shared instance in a guarded pointer, reached
 * through lookDataForm, existingLookDataForm and freeLookDataForm. A caller opens the dialog's
 * UniQuery1 with its own lines, refreshes the grid and calls showModal. The dialog itself only
 * binds that query to the main connection and the grid. Its gains-and-losses button checks the
 * type of the current line and warns for anything other than types 2 and 4.
 */
#include "uploads/LookData.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// QPointer clears itself when the dialog is destroyed, whether by freeLookDataForm or by its
// owner, so the next lookDataForm call makes a new view instead of returning a dangling pointer.
QPointer<Tfrm_look_data> sharedView;

} // namespace

Tfrm_look_data::Tfrm_look_data(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_look_data"));
    setWindowTitle(QStringLiteral("数据查询"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(1000, 560);

    UniQuery1 = new db::Query(nullptr, this);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({
        ui::gridColumn("nd", "年度", 44),
        ui::gridColumn("createdate", "创建时间", 73),
        ui::gridColumn("goodsno", "商品编码", 60),
        ui::gridColumn("comname", "通用名", 63),
        ui::gridColumn("spec", "规格", 59),
        ui::gridColumn("unit", "单位", 39),
        ui::gridColumn("authno", "批准文号", 67),
        ui::gridColumn("manu_name", "生产厂商", 70),
        ui::gridColumn("amount", "数量", 41),
        ui::gridColumn("memo", "盘点状态", 60),
        ui::gridColumn("in_flag", "变动状态", 52),
        ui::gridColumn("batch_no", "批号", 64),
        ui::gridColumn("prod_date", "生产日期", 73),
        ui::gridColumn("end_date", "有效期", 90),
        ui::gridColumn("inprice", "采购价", 58),
        ui::gridColumn("ybcode", "有效标志", 58),
    });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = ui::makeLabel(Panel1, QStringLiteral("Label1"),
                           QStringLiteral("初始化前的采购和销售需要退货的数据做盘盈盘亏处理。"));
    BitBtn2 = ui::makeButton(Panel1, QStringLiteral("BitBtn2"), QStringLiteral("盘盈盘亏上传"));
    BitBtn1 = ui::makeButton(Panel1, QStringLiteral("BitBtn1"), QStringLiteral("关闭[&C]"));
    auto *buttons = new QHBoxLayout(Panel1);
    buttons->addWidget(Label1, 1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEh1, 1);
    layout->addWidget(Panel1);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_look_data::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_look_data::BitBtn2Click);
    // FormCreate runs from the constructor, so the query is already bound before any caller can
    // reach the view through lookDataForm.
    FormCreate();
}

void Tfrm_look_data::FormCreate()
{
    // The connection is read from ctx() once, when the shared view is first made.
    UniQuery1->setConnection(ctx().MainConnection);
    DBGridEh1->setQuery(UniQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    // NoEditTriggers keeps the grid read-only, whatever SetupGrid enabled.
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

int Tfrm_look_data::showModal()
{
    // When the dialog services answer for this class and title, their result is returned and exec
    // never runs.
    int result = 0;
    if (respondToCustomDialog(QStringLiteral("Tfrm_look_data"), windowTitle(), &result))
        return result;
    return exec();
}

void Tfrm_look_data::BitBtn1Click()
{
    reject();
}

void Tfrm_look_data::BitBtn2Click()
{
    // A closed or empty query gives nothing to check, so no message is shown.
    if (!UniQuery1->isOpen() || UniQuery1->isEmpty())
        return;
    // Returns of goods sold or bought before the opening are sent as gains and losses
    // from the upload status screen; nothing else is special.
    const int type = UniQuery1->field(QStringLiteral("lx")).asInteger();
    // Types 2 and 4 pass without a message and every other type gets the warning; this slot starts
    // no upload itself.
    if (type != 2 && type != 4)
        ShowMessageBox(QStringLiteral("不能进行特殊处理，请正常上传"), messageCaption(),
                       QStringLiteral("wring"), 1);
}

Tfrm_look_data *lookDataForm(QWidget *owner)
{
    // The owner is used only when a new view is made; a later call with another owner gets the
    // existing view with its first owner.
    if (!sharedView)
        sharedView = new Tfrm_look_data(owner);
    return sharedView;
}

Tfrm_look_data *existingLookDataForm()
{
    return sharedView;
}

void freeLookDataForm()
{
    // Deleting the null pointer of an unmade or already freed view does nothing, and a deletion
    // nulls sharedView.
    delete sharedView.data();
}

} // namespace htsys
