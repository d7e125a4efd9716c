/*
 * Builds a report screen of summed settlement figures. A top panel holds a date range, an operator
 * drop-down, the 汇总/明细 radio buttons and the query, print and exit buttons, above a grid bound to
 * ADOQuery1 and a footer label. FormCreate runs at the end of construction. It prepares the grid,
 * fills the operators through qTemp and selects 明细, which runs the first query. Every query passes
 * the two dates as yyyyMMdd, an operator code (empty for "全部") and a per-day flag to the store.
 * The same 明细/汇总 choice picks both the day column's visibility and the printed report's name.
 */
#include "statistics/YbfyjsSZ.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "Query.h"
#include "stores/ProvincialSettlementStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeLabel;

namespace {

// The code of the operator item "全部".
const QString AllOperators = QStringLiteral("NULL");

} // namespace

Tfrm_ybfyjsSZ::Tfrm_ybfyjsSZ(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_ybfyjsSZ"));
    setWindowTitle(QStringLiteral("医保费用结算"));
    buildPanel();
    // The queries are made after the panel is built, and ADOQuery1 must exist before the grid that
    // is bound to it.
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    qTemp = makeQuery(QStringLiteral("qTemp"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    // The "jsrq" column is the one showDayColumn shows for 明细 and hides for 汇总.
    DBGridEh1->setColumns(
        {gridColumn("jsrq", "结算日期", 96), gridColumn("userno", "操作员", 86),
         gridColumn("ylfze", "医疗费总额", 104), gridColumn("zfje", "其中|自费金额", 91),
         gridColumn("zlje", "其中|自理金额", 104), gridColumn("tcjjzf", "其中|统筹基金支付", 97)});
    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    auto *line = new QHBoxLayout(bottom);
    Label3 = makeLabel(bottom, QStringLiteral("Label3"),
                       QStringLiteral("平衡关系：医疗费总额=个人现金支付+医保基金支付"));
    line->addWidget(Label3);
    line->addStretch();
    layout()->addWidget(bottom);

    setDesignAccess(DesignAccess::F2OnPrint, BitBtn2);
    exitVariant = ScreenExit::parentControlFrmMainOnly();

    connect(BitBtn1, &QPushButton::clicked, this, &Tfrm_ybfyjsSZ::BitBtn1Click);
    connect(RadioButton1, &QRadioButton::clicked, this, &Tfrm_ybfyjsSZ::RadioButton1Click);
    connect(RadioButton2, &QRadioButton::clicked, this, &Tfrm_ybfyjsSZ::RadioButton2Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_ybfyjsSZ::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_ybfyjsSZ::BitBtn3Click);
    // This runs last because FormCreate uses the grid, the combo, qTemp and the radio buttons,
    // which are all created above.
    FormCreate();
}

void Tfrm_ybfyjsSZ::buildPanel()
{
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *picker : {DateTimePicker1, DateTimePicker2})
        picker->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
    ComboBox1 = ui::makeDropDown(TopPanel, QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumWidth(100);
    RadioButton1 = new QRadioButton(QStringLiteral("汇总"), TopPanel);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton2 = new QRadioButton(QStringLiteral("明细"), TopPanel);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("查询 "));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("退出"));
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "日期：")),
                       static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(makeLabel(TopPanel, "Label4", "－")),
                       static_cast<QWidget *>(DateTimePicker2),
                       static_cast<QWidget *>(makeLabel(TopPanel, "Label2", "操作员：")),
                       static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(RadioButton1),
                       static_cast<QWidget *>(RadioButton2), static_cast<QWidget *>(BitBtn1),
                       static_cast<QWidget *>(BitBtn2)})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    // The exit button keeps its distance from the panel's right edge.
    TopLayout->addWidget(BitBtn3);
    // The 50-pixel gap is added after the exit button, so it is what keeps the button away from
    // the right edge.
    TopLayout->addSpacing(50);
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void Tfrm_ybfyjsSZ::FormCreate()
{
    ReportScreen::FormCreate();
    setupReportGrid(DBGridEh1, QStringLiteral("ylfze,grxjzf,ybzf,klzje,grzfje,ylypzl"), 2);
    fillOperators();
    // setChecked does not emit clicked, so the 明细 handler is called by hand to show the day column
    // and run the first query.
    RadioButton2->setChecked(true);
    RadioButton2Click();
}

void Tfrm_ybfyjsSZ::fillOperators()
{
    ComboBox1->clear();
    // Only the first item's index matters to BitBtn1Click, which sends an empty operator for index
    // 0, so the "NULL" code itself is never sent.
    ui::addCodeItem(ComboBox1, AllOperators, QStringLiteral("全部"));
    // A nonzero result means the operators could not be read, and the list then holds only "全部".
    // Each row adds its "memo" as the code and its "pname" as the shown name.
    if (db::ProvincialSettlementStore(*qTemp).openOperators() == 0)
        for (qTemp->first(); !qTemp->eof(); qTemp->next())
            ui::addCodeItem(ComboBox1, qTemp->field(QStringLiteral("memo")).asString(),
                            qTemp->field(QStringLiteral("pname")).asString());
    // The query is closed whether or not it was opened, so qTemp is free for later use.
    qTemp->close();
    ComboBox1->setCurrentIndex(0);
}

void Tfrm_ybfyjsSZ::BitBtn1Click()
{
    const QString from = DateTimePicker1->date().toString(QStringLiteral("yyyyMMdd"));
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyyMMdd"));
    // With "全部" at index 0 the operator is empty, meaning no filter. Any later item sends its memo
    // code, so picking the second item sends the first operator's memo.
    const QString operatorNo
        = ComboBox1->currentIndex() > 0 ? ui::currentCode(ComboBox1) : QString();
    const bool perDay = RadioButton2->isChecked();
    // The lambda captures this call's locals by reference, so it is only valid while BitBtn1Click
    // is running.
    openReport(ADOQuery1, [&](db::Query &q) {
        return db::ProvincialSettlementStore(q).openSums(from, to, operatorNo, perDay);
    });
}

void Tfrm_ybfyjsSZ::showDayColumn(bool on)
{
    // This edits the stored column description, and applyColumns then pushes the change to the
    // view.
    DBGridEh1->column(DBGridEh1->columnOfField(QStringLiteral("jsrq"))).visible = on;
    DBGridEh1->applyColumns();
}

void Tfrm_ybfyjsSZ::RadioButton1Click()
{
    // Switching the mode reruns the query at once, so the rows and the day column always match the
    // checked button.
    showDayColumn(false);
    BitBtn1Click();
}

void Tfrm_ybfyjsSZ::RadioButton2Click()
{
    showDayColumn(true);
    BitBtn1Click();
}

QString Tfrm_ybfyjsSZ::reportName() const
{
    // With 明细 checked the name is "省医保费用结算1"; with 汇总 checked it is "省医保费用结算0".
    return QStringLiteral("省医保费用结算")
           + (RadioButton2->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void Tfrm_ybfyjsSZ::BitBtn2Click()
{
    // The printed period is the one picked in the two date pickers, not necessarily that of the
    // last query.
    setReportPeriod(DateTimePicker1->date(), DateTimePicker2->date());
    printReport();
}

void Tfrm_ybfyjsSZ::BitBtn3Click()
{
    exitReport();
}

HTSYS_REGISTER_HOST_FORM(Tfrm_ybfyjsSZ)

} // namespace htsys
