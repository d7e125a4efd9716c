/*
 * Builds the stock-take picker, a grid bound to a query that the caller supplies. setDataSource
 * must run before showModal. Choosing a row by button or double click accepts only when that query
 * is open and has rows, and the chosen row is left as the query's current row for the caller to
 * read.
 */
#include "uploads/Pdsj.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "widgets/Controls.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

Tfrm_pdsj::Tfrm_pdsj(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frm_pdsj"));
    setWindowTitle(QStringLiteral("选择盘点数据"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 360);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    DBGridEh1->setColumns({
        ui::gridColumn("num", "盘点单号", 136),
        ui::gridColumn("writedate", "盘点日期", 92),
        ui::gridColumn("uid", "部门ID", 64),
        ui::gridColumn("pdfs", "盘点方式", 56),
        ui::gridColumn("OKC", "零库存", 52),
        ui::gridColumn("writeman", "操作员", 75),
    });
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("选择"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("取消"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridEh1, 1);
    layout->addLayout(buttons);

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_pdsj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_pdsj::BitBtn2Click);
    // A double click goes through the same check as the choose button.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_pdsj::BitBtn1Click);
    FormCreate();
}

void Tfrm_pdsj::FormCreate()
{
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void Tfrm_pdsj::setDataSource(db::Query *query)
{
    // Only the pointer is kept, so the caller keeps the query alive while the picker is shown.
    DataSource1 = query;
    DBGridEh1->setQuery(query);
}

int Tfrm_pdsj::showModal()
{
    int result = 0;
    // A scripted Accepted counts only when BitBtn1Click would also accept, so tests follow the
    // same rule as a real choice; any other scripted result becomes Rejected.
    if (respondToCustomDialog(QStringLiteral("Tfrm_pdsj"), windowTitle(), &result))
        return result == QDialog::Accepted && DataSource1 && DataSource1->isOpen()
                       && !DataSource1->isEmpty()
                   ? QDialog::Accepted
                   : QDialog::Rejected;
    return exec();
}

void Tfrm_pdsj::BitBtn1Click()
{
    // With no source, a closed query or no rows, the click does nothing and the picker stays open.
    if (DataSource1 && DataSource1->isOpen() && !DataSource1->isEmpty())
        accept();
}

void Tfrm_pdsj::BitBtn2Click()
{
    reject();
}

} // namespace htsys
