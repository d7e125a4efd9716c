/*
 * Builds medicine sales statistics from fee lines, through SalesStatisticsStore, into ADOQuery1
 * and DBGridEh1. BitBtn1Click reads two rows of filters; each of the three code combos adds a
 * filter only when an item after its blank first item is chosen. The second query, ADOQuery, is
 * used once at FormCreate to load dosage-form names into the 剂型 column's pick list. The ranking
 * count and the quantity/amount sort are shown only while 排名 is checked. Printing first passes the
 * chosen period to the report.
 */
#include "statistics/Xstj.h"

#include "FormRegistry.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/SalesStatisticsStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeLabel;

Tfrm_xstj::Tfrm_xstj(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_xstj"));
    setWindowTitle(QStringLiteral("医保销售统计"));
    buildFilters();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    ADOQuery = makeQuery(QStringLiteral("ADOQuery"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    DBGridEh1->setColumns(
        {gridColumn("ybcode", "医保编码", 132), gridColumn("comname", "药品名称", 148),
         gridColumn("kfsl", "数量", 64), gridColumn("jx", "剂型", 100),
         gridColumn("je", "金额", 73), gridColumn("goodsno", "商品编码", 69),
         gridColumn("sflb", "收费类型", 66, {{"11", "西药"}, {"12", "中成药"}, {"13", "中草药"}}),
         gridColumn("ypdj", "医保类别", 66, {{"1", "甲类"}, {"2", "乙类"}, {"3", "丙类"}}),
         gridColumn("is_otc", "处方药类别", 77, {{"0", "非处方药"}, {"1", "处方药"}})});

    setReportName(QStringLiteral("医保销售统计"));
    // There is no separate design button; design access is tied to the F1 key together with the
    // print button, BitBtn2.
    setDesignAccess(DesignAccess::F1Key, BitBtn2);
    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    exportVariant.unitNameTitle = false;
    exitVariant = ScreenExit::parentControl();

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_xstj::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_xstj::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_xstj::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_xstj::BitBtn4Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &Tfrm_xstj::CheckBox1Click);
    FormCreate();
}

void Tfrm_xstj::buildFilters()
{
    auto *filters = new QWidget(TopPanel);
    auto *grid = new QGridLayout(filters);
    grid->setContentsMargins(0, 0, 0, 0);
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    Edit1 = ui::makeEdit(filters, QStringLiteral("Edit1"));
    Combobox1 = ui::makeDropDown(filters, QStringLiteral("Combobox1"));
    ComboBox2 = ui::makeDropDown(filters, QStringLiteral("ComboBox2"));
    ComboBox3 = ui::makeDropDown(filters, QStringLiteral("ComboBox3"));
    Edit2 = ui::makeEdit(filters, QStringLiteral("Edit2"));
    CheckBox1 = ui::makeCheckBox(filters, QStringLiteral("CheckBox1"), QStringLiteral("排名"));
    // The ranking count starts at 100.
    Edit3 = ui::makeEdit(filters, QStringLiteral("Edit3"), QStringLiteral("100"));
    Edit3->setMaximumWidth(60);
    ComboBox4 = ui::makeDropDown(filters, QStringLiteral("ComboBox4"),
                                 {QStringLiteral("数量排序"), QStringLiteral("金额排序")});
    // Row 0 places eight widgets in columns 0 to 7. Row 1 places seven widgets in columns 0 to 6,
    // so the ranking pair goes into column 7 under Combobox1.
    int column = 0;
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(filters, "Label1", "统计日期：")),
                       static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(makeLabel(filters, "Label2", "结束日期：")),
                       static_cast<QWidget *>(DateTimePicker2),
                       static_cast<QWidget *>(makeLabel(filters, "Label3", "商品编码：")),
                       static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(makeLabel(filters, "Label4", "药品类别：")),
                       static_cast<QWidget *>(Combobox1)})
        grid->addWidget(w, 0, column++);
    column = 0;
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(filters, "Label5", "药品等级：")),
                       static_cast<QWidget *>(ComboBox2),
                       static_cast<QWidget *>(makeLabel(filters, "Label6", "收费类别：")),
                       static_cast<QWidget *>(ComboBox3),
                       static_cast<QWidget *>(makeLabel(filters, "Label7", "顾客姓名或证号：")),
                       static_cast<QWidget *>(Edit2), static_cast<QWidget *>(CheckBox1)})
        grid->addWidget(w, 1, column++);
    auto *ranking = new QHBoxLayout;
    ranking->addWidget(Edit3);
    ranking->addWidget(ComboBox4);
    grid->addLayout(ranking, 1, 7);
    BitBtn1 = makeButton(filters, QStringLiteral("BitBtn1"), QStringLiteral("统计"));
    BitBtn2 = makeButton(filters, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    BitBtn4 = makeButton(filters, QStringLiteral("BitBtn4"), QStringLiteral("导出"));
    BitBtn3 = makeButton(filters, QStringLiteral("BitBtn3"), QStringLiteral("退出"));
    auto *buttons = new QVBoxLayout;
    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(BitBtn1);
    firstRow->addWidget(BitBtn2);
    auto *secondRow = new QHBoxLayout;
    secondRow->addWidget(BitBtn4);
    secondRow->addWidget(BitBtn3);
    buttons->addLayout(firstRow);
    buttons->addLayout(secondRow);
    // The four buttons sit in column 8, spanning both filter rows.
    grid->addLayout(buttons, 0, 8, 2, 1);
    TopLayout->addWidget(filters);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void Tfrm_xstj::FormCreate()
{
    ReportScreen::FormCreate();
    useGridMenu(DBGridEh1);
    setupReportGrid(DBGridEh1, QStringLiteral("je"), 3);
    Combobox1->clear();
    // Each combo starts with a blank item whose code is empty, at index 0.
    ui::addCodeItem(Combobox1, QString(), QStringLiteral(" "));
    ui::addCodeItem(Combobox1, QStringLiteral("0"), QStringLiteral("OTC"));
    ui::addCodeItem(Combobox1, QStringLiteral("1"), QStringLiteral("处方药"));
    ComboBox2->clear();
    ui::addCodeItem(ComboBox2, QString(), QStringLiteral(" "));
    ui::addCodeItem(ComboBox2, QStringLiteral("01"), QStringLiteral("甲"));
    ui::addCodeItem(ComboBox2, QStringLiteral("02"), QStringLiteral("乙"));
    ComboBox3->clear();
    ui::addCodeItem(ComboBox3, QString(), QStringLiteral(" "));
    ui::addCodeItem(ComboBox3, QStringLiteral("11"), QStringLiteral("西药"));
    ui::addCodeItem(ComboBox3, QStringLiteral("12"), QStringLiteral("中成药"));
    ui::addCodeItem(ComboBox3, QStringLiteral("13"), QStringLiteral("中草药"));
    // Starts with no item chosen (index −1). BitBtn1Click treats this like the blank item, since
    // only an index above 0 adds a filter.
    for (QComboBox *box : {Combobox1, ComboBox2, ComboBox3})
        ui::selectIndex(box, -1);
    // Quantity sort by default; index 1 sorts by amount.
    ComboBox4->setCurrentIndex(0);
    CheckBox1->setChecked(false);
    // toggled does not fire when the box is already unchecked, so the ranking inputs are hidden by
    // a direct call.
    CheckBox1Click();
    loadDosageForms();
}

// The dosage-form column shows the names of the codes the fee lines hold.
void Tfrm_xstj::loadDosageForms()
{
    // If the dosage forms cannot be opened, the 剂型 column keeps no pick list and shows raw codes.
    if (db::SalesStatisticsStore(*ADOQuery).openDosageForms() != 0)
        return;
    QVector<ui::PickItem> forms;
    for (ADOQuery->first(); !ADOQuery->eof(); ADOQuery->next())
        forms.append({ADOQuery->field(1).asString(), ADOQuery->field(2).asString()});
    // Closed after the load; ADOQuery is not used again by this screen.
    ADOQuery->close();
    DBGridEh1->column(DBGridEh1->columnOfField(QStringLiteral("jx"))).setPickList(forms);
    DBGridEh1->applyColumns();
}

void Tfrm_xstj::CheckBox1Click()
{
    Edit3->setVisible(CheckBox1->isChecked());
    ComboBox4->setVisible(CheckBox1->isChecked());
}

void Tfrm_xstj::BitBtn1Click()
{
    const ModuleContext &c = ctx();
    db::SalesStatisticsFilter f;
    f.from = dayStart(DateTimePicker1->date());
    f.to = dayEnd(DateTimePicker2->date());
    f.goods = Edit1->text().trimmed();
    // An index above 0 excludes both the blank item and no selection (−1).
    if (Combobox1->currentIndex() > 0)
        f.drugClass = ui::currentCode(Combobox1);
    if (ComboBox2->currentIndex() > 0)
        f.grade = ui::currentCode(ComboBox2);
    if (ComboBox3->currentIndex() > 0)
        f.chargeClass = ui::currentCode(ComboBox3);
    f.customer = Edit2->text().trimmed();
    f.orgid = c.UserInfo.orgid;
    f.uid = c.UserInfo.uid;
    f.ranking = CheckBox1->isChecked();
    f.byAmount = ComboBox4->currentIndex() == 1;
    // A count that is no number lists nothing.
    f.limit = rankingCount(Edit3->text(), 0);
    openReport(ADOQuery1,
               [&f](db::Query &q) { return db::SalesStatisticsStore(q).openStatistics(f); });
}

void Tfrm_xstj::BitBtn2Click()
{
    // The period is set before printing so the printout carries the chosen dates.
    setReportPeriod(DateTimePicker1->date(), DateTimePicker2->date());
    printReport();
}

void Tfrm_xstj::BitBtn3Click()
{
    exitReport();
}

void Tfrm_xstj::BitBtn4Click()
{
    exportReport();
}

HTSYS_REGISTER_HOST_FORM(Tfrm_xstj)

} // namespace htsys
