/*
 * Builds the insurance business analysis screen: a filter panel, then two grids with the same
 * columns, one for the chosen period and one for the same period a year earlier, with a label row
 * between them. The statistics button builds one filter, writes the period bounds from ADOQuery3
 * and then opens ADOQuery1 and ADOQuery2 through BusinessAnalysisStore. The share button totals
 * per-class rows in ADOQuery3 and shows the patent-medicine share in Label12 and a message box.
 * ADOQuery3 is reused for units, period lines and shares, and each of these closes it after
 * reading, so the next use starts from a closed query.
 */
#include "statistics/YBFX.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "Settings.h"
#include "stores/BusinessAnalysisStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/Decimal.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeLabel;

namespace {

// The small-bill amount is read from this file in FormCreate and written back to it in Edit1Exit,
// under the section and key below.
const QString ConfigIni = QStringLiteral("config.ini");
const QString BudgetSection = QStringLiteral("总额预算");
const QString SmallBillKey = QStringLiteral("小单金额");
// Used when the stored or typed amount cannot be parsed, and in FormCreate also when the stored
// amount is zero.
const QString DefaultSmallBill = QStringLiteral("10");

// The columns of both grids: field, width, decimals shown (-1: as read).
struct FigureColumn
{
    const char *field;
    int width;
    int decimals;
};
// One list feeds both grids, so the period and the year-earlier figures always show in the same
// column order; buildGrids only widens the last column of the second grid.
const FigureColumn FigureColumns[] = {
    {"人头数", 54, -1},      {"人次数", 46, -1},    {"人次人头比", 62, 2},
    {"次均列支", 82, 2},     {"医疗费总额", 75, 2}, {"列支医疗", 78, 2},
    {"自理金额", 61, 2},     {"自费金额", 69, 2},   {"本年支付总额", 95, 2},
    {"历年支付总额", 94, 2}, {"统筹支付", 72, 2},   {"公务员补助支付", 101, 2},
    {"人均列支", 77, 2},     {"小单数", 61, -1},
};

// Only the text colour changes; bold is optional so Label12's long share text stays in normal
// weight.
void makeRed(QLabel *label, bool bold)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    label->setPalette(palette);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
}

// A number the operator typed, exactly; false for anything else.
bool readAmount(const QString &text, ui::Decimal *amount)
{
    return ui::Decimal::parse(text.trimmed(), amount);
}

} // namespace

// Queries are made after the panel and before buildGrids because each grid is bound to its query
// when it is made; FormCreate runs last because it fills widgets that must already exist.
TFrm_YBFX::TFrm_YBFX(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("Frm_YBFX"));
    setWindowTitle(QStringLiteral("医保业务数据分析"));
    buildPanel();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
    ADOQuery3 = makeQuery(QStringLiteral("ADOQuery3"));
    buildGrids();
    exitVariant = ScreenExit::parentControl();

    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_YBFX::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_YBFX::BitBtn4Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_YBFX::BitBtn1Click);
    // The filter catches Edit1 losing focus, which saves the small-bill amount (see eventFilter).
    Edit1->installEventFilter(this);
    FormCreate();
}

void TFrm_YBFX::buildPanel()
{
    auto *filters = new QWidget(TopPanel);
    auto *grid = new QGridLayout(filters);
    grid->setContentsMargins(0, 0, 0, 0);
    DateTimePicker1 = ui::makeDatePicker(filters, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(filters, QStringLiteral("DateTimePicker2"));
    Label1 = makeLabel(filters, QStringLiteral("Label1"), QStringLiteral("查询机构："));
    ComboBox1 = ui::makeDropDown(filters, QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(120);
    ComboBox2 = ui::makeDropDown(filters, QStringLiteral("ComboBox2"));
    ComboBox4 = ui::makeDropDown(filters, QStringLiteral("ComboBox4"));
    Edit1 = ui::makeEdit(filters, QStringLiteral("Edit1"));
    Edit1->setMaximumWidth(70);
    BitBtn3 = makeButton(filters, QStringLiteral("BitBtn3"), QStringLiteral("统计"));
    BitBtn4 = makeButton(filters, QStringLiteral("BitBtn4"), QStringLiteral("中成药占比统计"));
    BitBtn1 = makeButton(filters, QStringLiteral("BitBtn1"), QStringLiteral("关闭"));
    int column = 0;
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(filters, "Label2", "开始时间：")),
                       static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(makeLabel(filters, "Label3", "结束时间：")),
                       static_cast<QWidget *>(DateTimePicker2), static_cast<QWidget *>(Label1),
                       static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(makeLabel(filters, "Label5", "门诊类型：")),
                       static_cast<QWidget *>(ComboBox2),
                       static_cast<QWidget *>(makeLabel(filters, "Label6", "医保类型：")),
                       static_cast<QWidget *>(ComboBox4)})
        grid->addWidget(w, 0, column++);
    // The second row is a plain box layout spanning all ten columns of the first row, so column is
    // not used again.
    column = 0;
    Label8 = makeLabel(filters, QStringLiteral("Label8"), QString());
    makeRed(Label8, true);
    Label9 = makeLabel(filters, QStringLiteral("Label9"),
                       QStringLiteral("小单数是指金额小于指定金额的单据数。"));
    auto *second = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(filters, "Label7", "小单金额：")),
                       static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(makeLabel(filters, "Label10", "元")),
                       static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(Label9),
                       static_cast<QWidget *>(Label8)})
        second->addWidget(w);
    second->addStretch();
    grid->addLayout(second, 1, 0, 1, 10);
    TopLayout->addWidget(filters);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TFrm_YBFX::buildGrids()
{
    // Built before the middle label row and DBGridEh2, so the labels sit between the two grids.
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    auto *middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("Panel2"));
    auto *line = new QHBoxLayout(middle);
    Label4 = makeLabel(middle, QStringLiteral("Label4"), QStringLiteral("历史同期数据比较"));
    makeRed(Label4, true);
    Label12 = makeLabel(middle, QStringLiteral("Label12"), QStringLiteral("0.00"));
    makeRed(Label12, false);
    line->addWidget(Label4);
    line->addWidget(Label12);
    line->addStretch();
    layout()->addWidget(middle);
    DBGridEh2 = makeGrid(QStringLiteral("DBGridEh2"), ADOQuery2);
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh2}) {
        QVector<ui::GridColumn> columns;
        for (const FigureColumn &c : FigureColumns) {
            ui::GridColumn column
                = ui::gridColumn(QString::fromUtf8(c.field), QString::fromUtf8(c.field), c.width);
            column.decimals = c.decimals;
            columns << column;
        }
        // The year-earlier grid shows its last column at width 63 instead of 61.
        if (g == DBGridEh2)
            columns.last().width = 63;
        g->setColumns(columns);
    }
    auto *form = static_cast<QVBoxLayout *>(layout());
    // Equal stretch lets the two grids share the spare height; the label row between them keeps
    // its natural height.
    form->setStretchFactor(DBGridEh1, 1);
    form->setStretchFactor(DBGridEh2, 1);
}

void TFrm_YBFX::FormCreate()
{
    ReportScreen::FormCreate();
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh2}) {
        setupReportGrid(g);
        g->setIndicatorMenuEnabled(false);
    }
    // The period defaults to the whole current calendar year.
    const int year = QDate::currentDate().year();
    DateTimePicker1->setDate(QDate(year, 1, 1));
    DateTimePicker2->setDate(QDate(year, 12, 31));
    fillUnits();

    ComboBox2->clear();
    ui::addCodeItem(ComboBox2, QString(), QStringLiteral("全部"));
    // The first visit kind after "全部" depends on the user's unit kind; the other entry is the same
    // for both.
    if (ctx().UserInfo.unit_kind == 1)
        ui::addCodeItem(ComboBox2, QStringLiteral("41"), QStringLiteral("药店购药"));
    else
        ui::addCodeItem(ComboBox2, QStringLiteral("11"), QStringLiteral("普通门诊"));
    ui::addCodeItem(ComboBox2, QStringLiteral("14"), QStringLiteral("规定病种"));
    ComboBox2->setCurrentIndex(0);

    ComboBox4->clear();
    ui::addCodeItem(ComboBox4, QStringLiteral("0"), QStringLiteral("全部"));
    ui::addCodeItem(ComboBox4, QStringLiteral("1"), QStringLiteral("市医保"));
    ui::addCodeItem(ComboBox4, QStringLiteral("2"), QStringLiteral("省医保"));
    ui::addCodeItem(ComboBox4, QStringLiteral("3"), QStringLiteral("省异地"));
    // The second entry is selected at start, not "全部".
    ComboBox4->setCurrentIndex(1);

    const QString stored = ReadIniString(BudgetSection, SmallBillKey, ConfigIni);
    ui::Decimal amount;
    // A stored amount is kept only if it parses and is not zero; an empty, unreadable or zero
    // entry shows the default, so the edit never starts at 0.
    Edit1->setText(readAmount(stored, &amount) && amount.unscaled() != 0 ? stored.trimmed()
                                                                         : DefaultSmallBill);
}

// "全部", then the organisation's units; without units there is nothing to choose.
void TFrm_YBFX::fillUnits()
{
    ComboBox1->clear();
    ui::addCodeItem(ComboBox1, QStringLiteral("0"), QStringLiteral("全部"));
    // A result of 0 means the units query opened; on any other result only "全部" stays in the list.
    if (db::BusinessAnalysisStore(*ADOQuery3).openUnits(ctx().UserInfo.orgid) == 0)
        for (ADOQuery3->first(); !ADOQuery3->eof(); ADOQuery3->next())
            ui::addCodeItem(ComboBox1, ADOQuery3->field(QStringLiteral("uid")).asString(),
                            ADOQuery3->field(QStringLiteral("uname")).asString());
    ADOQuery3->close();
    ComboBox1->setCurrentIndex(0);
    // With only "全部" left there is nothing to choose, so the label and combo box are hidden.
    const bool units = ComboBox1->count() > 1;
    Label1->setVisible(units);
    ComboBox1->setVisible(units);
}

QString TFrm_YBFX::smallBillAmount() const
{
    ui::Decimal amount;
    // Typed text that is not a number falls back to the default; the value is then given two
    // decimals, so "5" is sent as "5.00".
    if (!readAmount(Edit1->text(), &amount))
        ui::Decimal::parse(DefaultSmallBill, &amount);
    return amount.rescaled(2).toString();
}

db::BusinessAnalysisFilter TFrm_YBFX::filter() const
{
    db::BusinessAnalysisFilter f;
    f.from = dayStart(DateTimePicker1->date());
    f.to = dayEnd(DateTimePicker2->date());
    // The code of "全部" is "0", so it reaches the filter as unit 0.
    f.unit = ui::currentCode(ComboBox1).toInt();
    f.visitKind = ui::currentCode(ComboBox2);
    f.insuranceType = ui::currentCode(ComboBox4);
    f.poolingArea = ctx().UserInfo.area_code;
    f.smallBill = smallBillAmount();
    return f;
}

// The period lines, as the database writes the bounds.
bool TFrm_YBFX::showPeriods(const db::BusinessAnalysisFilter &f)
{
    // A failed period query stops the statistics button before either figures query runs.
    if (db::BusinessAnalysisStore(*ADOQuery3).openPeriod(f.from, f.to) != 0)
        return false;
    auto text = [this](const char *field) {
        return ui::DataGrid::displayText(ADOQuery3->value(QString::fromLatin1(field)));
    };
    // d1 and d2 bound the chosen period, d3 and d4 the same period a year earlier.
    Label8->setText(QStringLiteral("从 %1 到 %2 数据 ").arg(text("d1"), text("d2")));
    Label4->setText(QStringLiteral("历史同期：从 %1 到 %2 数据 ").arg(text("d3"), text("d4")));
    ADOQuery3->close();
    return true;
}

void TFrm_YBFX::BitBtn3Click()
{
    // Disabled while it runs, enabled again however it ends.
    BitBtn3->setEnabled(false);
    const db::BusinessAnalysisFilter f = filter();
    // The second figures query runs only if the period lines were shown and the first query
    // opened; the button is enabled again whichever way this ends.
    if (showPeriods(f) && openReport(ADOQuery1, [&f](db::Query &q) {
            return db::BusinessAnalysisStore(q).openFigures(f, false);
        }))
        openReport(ADOQuery2, [&f](db::Query &q) {
            return db::BusinessAnalysisStore(q).openFigures(f, true);
        });
    BitBtn3->setEnabled(true);
}

void TFrm_YBFX::BitBtn4Click()
{
    // A failed query leaves Label12 unchanged and shows no message.
    if (db::BusinessAnalysisStore(*ADOQuery3).openClassShares(filter()) != 0)
        return;
    ui::Decimal total, listed, patent;
    for (ADOQuery3->first(); !ADOQuery3->eof(); ADOQuery3->next()) {
        ui::Decimal rowTotal, rowListed;
        readAmount(ADOQuery3->field(QStringLiteral("总金额")).asString(), &rowTotal);
        readAmount(ADOQuery3->field(QStringLiteral("列支费")).asString(), &rowListed);
        total += rowTotal;
        listed += rowListed;
        // Assigned, not added, so if several rows are in the patent class the last row read
        // supplies the value.
        if (ADOQuery3->field(QStringLiteral("类别")).asString() == QStringLiteral("中成药"))
            patent = rowListed;
    }
    ADOQuery3->close();
    // The share in hundredths of a percent, from four decimals of both; no listed fees: 0.00.
    const qint64 listed4 = listed.rescaled(4).unscaled();
    // Example: patent 25.00 and listed 100.00 give listed4 1000000 and 250000 × 10000 as cents,
    // i.e. 25000000.00, divided by 1000000 to two decimals, which is 25.00 shown as 25.00%.
    const ui::Decimal share
        = listed4 == 0
              ? ui::Decimal::fromCents(0)
              : ui::Decimal::fromCents(patent.rescaled(4).unscaled() * 10000).dividedBy(listed4, 2);
    const QString text
        = QStringLiteral("总金额：%1,其中列支总额：%2,中成药列支：%3,中成药列支占比：%4%;")
              .arg(total.rescaled(2).toString(), listed.rescaled(2).toString(),
                   patent.rescaled(2).toString(), share.toString());
    Label12->setText(text);
    ShowApiMessageBox(text, QStringLiteral("tarnsoft"), MB_ICONINFORMATION);
}

void TFrm_YBFX::Edit1Exit()
{
    // The text is saved as typed, even when it is not a number; smallBillAmount and FormCreate
    // fall back to the default when it cannot be read.
    WriteIniString(BudgetSection, SmallBillKey, Edit1->text(), ConfigIni);
}

void TFrm_YBFX::BitBtn1Click()
{
    exitReport();
}

bool TFrm_YBFX::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusOut)
        Edit1Exit();
    // The base filter still receives every event, so focus-out is observed, not consumed.
    return ReportScreen::eventFilter(watched, event);
}

HTSYS_REGISTER_HOST_FORM(TFrm_YBFX)

} // namespace htsys
