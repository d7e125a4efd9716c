/*
 * Shows the item lines of one sale in a frameless form embedded in whichever panel asks for them.
 * A single form is held in a QPointer, created without a parent on first use, and moved between
 * panels as they call showSaleVoiceIn. Lines are reloaded on every call, even when the panel is
 * the same.
 */
#include "settlement/SaleVoice.h"

#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/SaleVoiceStore.h"
#include "widgets/DataGrid.h"

#include <QLayout>
#include <QVBoxLayout>

namespace htsys {

namespace {

// QPointer turns null when the form is destroyed, so the next call builds a new one.
QPointer<TFrmSaleVoice> SaleVoiceForm;

} // namespace

TFrmSaleVoice::TFrmSaleVoice(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("FrmSaleVoice"));
    setWindowTitle(QStringLiteral("明细"));
    // The form is a frameless plain widget, so it sits inside a host panel instead of opening as a
    // window.
    setWindowFlags(Qt::Widget | Qt::FramelessWindowHint);
    ADOQuery1 = new db::Query(ctx().MainConnection, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({
        ui::gridColumn("itemid", "序号", 80),
        ui::gridColumn("goodsno", "商品编码", 80),
        ui::gridColumn("amount", "数量", 80),
        ui::gridColumn("comname", "通用名", 80),
        ui::gridColumn("unit", "单位", 80),
        ui::gridColumn("batch_no", "批号", 80),
    });
    DBGridEh1->setQuery(ADOQuery1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBGridEh1);
    FormCreate();
}

void TFrmSaleVoice::FormCreate()
{
    Tf_base::FormCreate();
    ADOQuery1->setConnection(ctx().MainConnection);
    SetupGrid(DBGridEh1, false, true, true);
}

void TFrmSaleVoice::LoadSaleVoiceLines(const QString &Jylsh)
{
    db::SaleVoiceStore(*ADOQuery1).openBatchLines(Jylsh);
}

TFrmSaleVoice *saleVoiceForm()
{
    if (!SaleVoiceForm)
        SaleVoiceForm = new TFrmSaleVoice;
    return SaleVoiceForm;
}

void showSaleVoiceIn(QWidget *panel, const QString &jylsh)
{
    TFrmSaleVoice *form = saleVoiceForm();
    form->LoadSaleVoiceLines(jylsh);
    // Reparents only when the panel changes. A panel without a layout gets a zero-margin one, and
    // setParent takes the form away from its previous panel.
    if (form->parentWidget() != panel) {
        if (!panel->layout()) {
            auto *layout = new QVBoxLayout(panel);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        form->setParent(panel, Qt::Widget);
        panel->layout()->addWidget(form);
    }
    form->show();
    panel->show();
}

} // namespace htsys
