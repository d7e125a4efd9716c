/*
 * Base of the payment report screens: the constructor builds the top bar of date pickers, unit,
 * area and type choices and the query, print and export buttons; FormCreate fills the choices from
 * the operator's context, and filter() turns the bar into a db::PaymentFilter. A subclass adds its
 * widgets with addToBar, connects BitBtn1 and BitBtn2, then calls FormCreate and setupGrid.
 * periodText and monthText give the date text its reports print.
 */
#include "payment/PaymentScreen.h"

#include "GridServices.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

PaymentScreen::PaymentScreen(const QString &periodCaption, const QString &unitCaption,
                             QWidget *parent)
    : ReportScreen(parent)
{
    TopPanel->setObjectName(QStringLiteral("GroupBox1"));
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    Label1 = makeLabel(TopPanel, QStringLiteral("Label1"), periodCaption);
    Label2 = makeLabel(TopPanel, QStringLiteral("Label2"), QStringLiteral("－－"));
    Label3 = makeLabel(TopPanel, QStringLiteral("Label3"), unitCaption);
    Label4 = makeLabel(TopPanel, QStringLiteral("Label4"), QStringLiteral("区域："));
    Label5 = makeLabel(TopPanel, QStringLiteral("Label5"), QStringLiteral("医保类别："));
    ComboBox1 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox1"));
    ComboBox2 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox2"));
    ComboBox3 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox3"));
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    CheckBox1 = ui::makeCheckBox(TopPanel, QStringLiteral("CheckBox1"), QString());
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("导出EXCEL"));
    // The bar shows the widgets in this order, with the stretch after them.
    for (QWidget *w : std::initializer_list<QWidget *>{
             Label1, DateTimePicker1, Label2, DateTimePicker2, Label3, ComboBox1, Label4, ComboBox2,
             Label5, ComboBox3, BitBtn1, BitBtn2, CheckBox1, BitBtn3})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // barEnd marks where addToBar inserts: just before the query button.
    barEnd = BitBtn1;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    setDesignAccess(DesignAccess::CheckBox, BitBtn2, CheckBox1);
    // Export is wired here; query and print are left to each subclass.
    connect(BitBtn3, &QPushButton::clicked, this, &ReportScreen::exportReport);
}

void PaymentScreen::FormCreate()
{
    // The base step runs before the choices are filled.
    ReportScreen::FormCreate();
    const ModuleContext &c = ctx();
    ComboBox1->clear();
    // The empty code, "全部", gives an empty unitCode in filter().
    ui::addCodeItem(ComboBox1, QString(), QStringLiteral("全部"));
    ui::addCodeItem(ComboBox1, c.UserInfo.unit_code, c.UserInfo.unit_name);
    ui::selectIndex(ComboBox1, 0);
    ComboBox2->clear();
    ui::addCodeItem(ComboBox2, QString(), QStringLiteral("不分组"));
    ui::selectIndex(ComboBox2, 0);
    ComboBox3->clear();
    ui::addCodeItem(ComboBox3, QString(), QStringLiteral("不区分"));
    ui::addCodeItem(ComboBox3, QStringLiteral("1"), QStringLiteral("市统筹"));
    // Areas 2 and 3 are offered only when the operator has a province or a cross-region area code.
    if (!c.UserInfo.province_area_code.isEmpty())
        ui::addCodeItem(ComboBox3, QStringLiteral("2"), QStringLiteral("省本级"));
    if (!c.UserInfo.cross_region_area_code.isEmpty())
        ui::addCodeItem(ComboBox3, QStringLiteral("3"), QStringLiteral("省异地"));
    ui::selectIndex(ComboBox3, 0);
}

void PaymentScreen::addToBar(QWidget *widget)
{
    // Example: with ComboBox3 then BitBtn1 in the bar, addToBar(A) then addToBar(B) gives
    // ComboBox3, A, B, BitBtn1, keeping the call order.
    TopLayout->insertWidget(TopLayout->indexOf(barEnd), widget);
}

void PaymentScreen::periodOnly(bool withExport)
{
    for (QWidget *w : std::initializer_list<QWidget *>{Label3, ComboBox1, Label4, ComboBox2, Label5,
                                                       ComboBox3, BitBtn2})
        w->setVisible(false);
    // Export stays visible only when asked for.
    BitBtn3->setVisible(withExport);
}

db::PaymentFilter PaymentScreen::filter() const
{
    const ModuleContext &c = ctx();
    db::PaymentFilter f;
    f.from = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    f.to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"));
    f.unitCode = ui::currentCode(ComboBox1);
    const QString area = ui::currentCode(ComboBox3);
    // Example: code "2" gives ProvinceLevel; the empty code, or any other, gives Any.
    f.area = area == QLatin1String("1")   ? db::ClearingArea::City
             : area == QLatin1String("2") ? db::ClearingArea::ProvinceLevel
             : area == QLatin1String("3") ? db::ClearingArea::CrossRegion
                                          : db::ClearingArea::Any;
    f.poolingAreaCode = c.PoolingAreaCode;
    // Only a flag of exactly 1 counts as set.
    f.provincialFlag = c.ProvincialFlag == 1;
    return f;
}

QString PaymentScreen::periodText() const
{
    // The start date ends with "至" and the end date follows it directly.
    return DateTimePicker1->date().toString(QStringLiteral("yyyy年MM月dd日至"))
           + DateTimePicker2->date().toString(QStringLiteral("yyyy年MM月dd日"));
}

QString PaymentScreen::monthText() const
{
    // Only the start date's year and month are used.
    return DateTimePicker1->date().toString(QStringLiteral("yyyy年MM月"));
}

void PaymentScreen::setupGrid(const QString &footerFields)
{
    setupReportGrid(DBGridEh1, footerFields);
    // The grid is read-only.
    DBGridEh1->setEditable(false);
}

} // namespace htsys
