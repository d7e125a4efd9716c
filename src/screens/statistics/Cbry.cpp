/*
 * Lists insured persons with their cash payment and total fees, from SalesStatisticsStore into
 * ADOQuery1 and DBGridEh1. BitBtn1Click builds the filter from Edit1, the operator's organisation
 * and user id, and, for 排名, a count and a date range. CheckBox1Click shows the count and dates
 * only while 排名 is checked, and FormCreate unchecks it and calls it, so they start hidden.
 * Printing, design, export and exit are left to ReportScreen under the report name 参保人员信息.
 */
#include "statistics/Cbry.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/SalesStatisticsStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeLabel;

Tfrm_cbry::Tfrm_cbry(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_cbry"));
    setWindowTitle(QStringLiteral("参保人员统计"));
    buildFilters();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    DBGridEh1->setColumns(
        {gridColumn("s_pserial", "个人编码", 82), gridColumn("s_name", "姓名", 107),
         gridColumn("s_pid", "身份证号", 165), gridColumn("s_unitname", "单位", 159),
         gridColumn("w_cardNo", "市民卡号", 156), gridColumn("xfjf", "支付现金", 71),
         gridColumn("YLFZE", "消费金额", 59)});

    setReportName(QStringLiteral("参保人员信息"));
    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    exportVariant.unitNameTitle = false;
    exitVariant = ScreenExit::parentControl();

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_cbry::BitBtn1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &Tfrm_cbry::BitBtn1Click);
    // toggled fires on each change of 排名, keeping the ranking inputs in step with it.
    connect(CheckBox1, &QCheckBox::toggled, this, &Tfrm_cbry::CheckBox1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_cbry::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_cbry::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_cbry::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_cbry::BitBtn5Click);
    // Called after every widget exists, since it configures the grid and the ranking inputs.
    FormCreate();
}

void Tfrm_cbry::buildFilters()
{
    Edit1 = ui::makeEdit(TopPanel, QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(140);
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("查询[&Q]"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("设计"));
    BitBtn5 = makeButton(TopPanel, QStringLiteral("BitBtn5"), QStringLiteral("导数据"));
    BitBtn4 = makeButton(TopPanel, QStringLiteral("BitBtn4"), QStringLiteral("退出"));
    CheckBox1 = ui::makeCheckBox(TopPanel, QStringLiteral("CheckBox1"), QStringLiteral("排名"));
    // The ranking count starts at 50.
    Edit2 = ui::makeEdit(TopPanel, QStringLiteral("Edit2"), QStringLiteral("50"));
    Edit2->setMaximumWidth(60);
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    for (QWidget *w :
         {static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "卡号/姓名/证历号：")),
          static_cast<QWidget *>(Edit1), static_cast<QWidget *>(BitBtn1),
          static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(BitBtn3),
          static_cast<QWidget *>(BitBtn5), static_cast<QWidget *>(BitBtn4),
          static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(Edit2),
          static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(DateTimePicker2)})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void Tfrm_cbry::FormCreate()
{
    ReportScreen::FormCreate();
    useGridMenu(DBGridEh1);
    setupReportGrid(DBGridEh1, QStringLiteral("ylfze"), 3);
    // setChecked(false) emits toggled only if the box was checked, so CheckBox1Click is called
    // directly to hide the ranking inputs in every case.
    CheckBox1->setChecked(false);
    CheckBox1Click();
}

void Tfrm_cbry::CheckBox1Click()
{
    const bool ranking = CheckBox1->isChecked();
    Edit2->setVisible(ranking);
    DateTimePicker1->setVisible(ranking);
    DateTimePicker2->setVisible(ranking);
}

void Tfrm_cbry::BitBtn1Click()
{
    const ModuleContext &c = ctx();
    db::InsuredPersonFilter f;
    f.name = Edit1->text().trimmed();
    f.orgid = c.UserInfo.orgid;
    f.uid = c.UserInfo.uid;
    f.ranking = CheckBox1->isChecked();
    // The dates and count are filled whether or not 排名 is checked; the ranking flag carries that
    // choice.
    f.from = dayStart(DateTimePicker1->date());
    f.to = dayEnd(DateTimePicker2->date());
    // A count that is no number keeps the first person.
    f.limit = rankingCount(Edit2->text(), 1);
    openReport(ADOQuery1,
               [&f](db::Query &q) { return db::SalesStatisticsStore(q).openInsuredPersons(f); });
}

void Tfrm_cbry::BitBtn2Click()
{
    printReport();
}

void Tfrm_cbry::BitBtn3Click()
{
    designReport();
}

void Tfrm_cbry::BitBtn4Click()
{
    exitReport();
}

void Tfrm_cbry::BitBtn5Click()
{
    exportReport();
}

HTSYS_REGISTER_HOST_FORM(Tfrm_cbry)

} // namespace htsys
