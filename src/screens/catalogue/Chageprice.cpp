/*
 * Shows the catalogue change list in a maximised dialog, colours red the rows whose change reads
 * 停用, and can stop those items in the catalogue one by one. The constructor builds the grid and
 * buttons, and FormCreate gives both queries the main connection; the list itself opens only on
 * the first show. ADOQuery1 feeds the grid and the red marking, while UniQuery1 carries each stop.
 * ShowCatalogueChanges runs the dialog modally and then deletes it itself.
 */
#include "catalogue/Chageprice.h"

#include "DialogForms.h"
#include "Dialogs.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "RunGuard.h"
#include "catalogue/ListRows.h"
#include "stores/ChronicListStores.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Turns UTF-8 literal text into a QString.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The change text that marks a withdrawn item, compared both by the row colouring and by the stop
// run.
const QString Stopped = QStringLiteral("停用");

} // namespace

Tfrm_chageprice::Tfrm_chageprice(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frm_chageprice"));
    setWindowTitle(s("目录变更情况表"));
    setWindowState(Qt::WindowMaximized);
    auto *layout = new QVBoxLayout(this);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    auto *bar = new QHBoxLayout;
    BitBtn1 = ui::makeButton(this, "BitBtn1", "导出数据");
    BitBtn3 = ui::makeButton(this, "BitBtn3", "处理停用品种");
    BitBtn2 = ui::makeButton(this, "BitBtn2", "关闭");
    bar->addWidget(BitBtn1);
    bar->addWidget(BitBtn3);
    bar->addStretch();
    bar->addWidget(BitBtn2);
    layout->addLayout(bar);
    // Created without a connection; FormCreate gives them one before anything opens.
    ADOQuery1 = new db::Query(nullptr, this);
    UniQuery1 = new db::Query(nullptr, this);
    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_chageprice::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_chageprice::BitBtn3Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_chageprice::BitBtn2Click);
    FormCreate();
}

void Tfrm_chageprice::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    UniQuery1->setConnection(ctx().MainConnection);
    DBGridEh1->setColumns(
        {ui::gridColumn(s("hilist_code"), s("医保编码"), 84),
         ui::gridColumn(s("fl"), s("分类"), 31), ui::gridColumn(s("ybmc"), s("医保药品名称"), 95),
         ui::gridColumn(s("ybjx"), s("医保剂型"), 53),
         ui::gridColumn(s("zbmc"), s("招标药品名称"), 90), ui::gridColumn(s("jx"), s("剂型"), 47),
         ui::gridColumn(s("gg"), s("规格"), 53), ui::gridColumn(s("zhb"), s("转换比"), 45),
         ui::gridColumn(s("sccs"), s("生产厂商"), 86), ui::gridColumn(s("zfbz"), s("支付标准"), 56),
         ui::gridColumn(s("bg"), s("变更"), 71), ui::gridColumn(s("bgyy"), s("变更原因"), 71),
         ui::gridColumn(s("yplx"), s("药品分类"), 58),
         ui::gridColumn(s("ybcode"), s("本地匹配医保编码"), 94),
         ui::gridColumn(s("comname"), s("本地通用名"), 108),
         ui::gridColumn(s("spec"), s("规格"), 89),
         ui::gridColumn(s("quoteprice"), s("零售价"), 79)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    // The grid asks for each row as it paints, so the colour follows the row's current text.
    DBGridEh1->setRowStyle([this](const db::Query &, int row) {
        ui::RowStyle style;
        if (isStoppedRow(row))
            style.background = Qt::red;
        return style;
    });
}

void Tfrm_chageprice::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show opens the list; later shows keep the rows as they are.
    if (!shown) {
        shown = true;
        FormShow();
    }
}

void Tfrm_chageprice::FormShow()
{
    stores::openCatalogueChanges(*ADOQuery1);
}

bool Tfrm_chageprice::isStoppedRow(int row) const
{
    return catalogue::rowText(*ADOQuery1, row, s("bg")).trimmed() == Stopped;
}

void Tfrm_chageprice::BitBtn1Click()
{
    GridExportVariant variant;
    variant.fixedGrid = DBGridEh1;
    variant.settingsFile = s("grid.ini");
    exportGrids(this, variant);
}

void Tfrm_chageprice::BitBtn3Click()
{
    // Nothing to walk before the list has been opened.
    if (!ADOQuery1->isOpen())
        return;
    const int total = ADOQuery1->recordCount();
    {
        ui::RunGuard guard(this, BitBtn3->text());
        const ui::FrozenGrid frozen(DBGridEh1);
        for (int row = 0; row < total; ++row) {
            // Progress is shown before the row is handled: row 50 of 200 reads 25.0. The percent
            // sign goes in as an argument so the template holds no bare %. With no rows the loop
            // never runs, so there is no division by zero.
            ShowWait(s("已完成 [%1%2] 请稍后……")
                         .arg(QString::number(double(row) / total * 100, 'f', 1), s("%")));
            // Only a change that reads exactly "停用" stops the item.
            if (catalogue::rowText(*ADOQuery1, row, s("bg")) == Stopped)
                stores::stopCatalogueItem(*UniQuery1,
                                          catalogue::rowText(*ADOQuery1, row, s("hilist_code")));
            guard.serve();
        }
    }
    // The guard and the frozen grid end with the block above, before the wait text is cleared.
    ShowWait(QString());
}

void Tfrm_chageprice::BitBtn2Click()
{
    close();
}

void ShowCatalogueChanges(QWidget *owner)
{
    auto *view = new Tfrm_chageprice(owner);
    // Turned off so that the delete below is the only one, after the modal run returns.
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    execScreenDialog(view, s("Tfrm_chageprice"));
    delete view;
}

} // namespace htsys
