/*
 * Builds the insurance summary screen: a period and buttons for query, export, print, design and
 * exit over a single grid of per-branch totals. Querying opens ADOQuery1 through
 * BranchSummaryStore for the picked dates, and DBGridEh1 shows that query with sums on the three
 * money columns. Printing sets the report period from the pickers first; export uses the fixed
 * grid and grid.ini.
 */
#include "statistics/YBHZ.h"

#include "FormRegistry.h"
#include "Query.h"
#include "stores/BranchSummaryStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeLabel;

namespace {

// The pickers open on the dates stored with the form, not on today.
const QDate StoredDate(2015, 6, 30);

} // namespace

TFrm_YBHZ::TFrm_YBHZ(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("Frm_YBHZ"));
    setWindowTitle(QStringLiteral("医保汇总"));
    buildPanel();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    DBGridEh1->setColumns({gridColumn("fddm", "分店代码", 72), gridColumn("uname", "分店名称", 185),
                           gridColumn("djs", "单据数", 51), gridColumn("ylfze", "总金额", 82),
                           gridColumn("ybjjzf", "医保拨付金额", 86),
                           gridColumn("xjzf", "现金支付", 86)});

    // The report name, export grid and exit style are set before FormCreate, which runs last.
    setReportName(QStringLiteral("医保结算对账汇总"));
    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    exportVariant.unitNameTitle = true;
    exitVariant = ScreenExit::parentWindow();

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_YBHZ::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_YBHZ::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_YBHZ::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_YBHZ::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFrm_YBHZ::BitBtn5Click);
    FormCreate();
}

void TFrm_YBHZ::buildPanel()
{
    DateTimePicker1 = ui::makeDatePicker(TopPanel, QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(TopPanel, QStringLiteral("DateTimePicker2"));
    // Both pickers start on the same day, so a query opened without changing them covers that one
    // day.
    for (QDateEdit *picker : {DateTimePicker1, DateTimePicker2})
        picker->setDate(StoredDate);
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("导出"));
    BitBtn4 = makeButton(TopPanel, QStringLiteral("BitBtn4"), QStringLiteral("打印"));
    BitBtn5 = makeButton(TopPanel, QStringLiteral("BitBtn5"), QStringLiteral("设计"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("退出"));
    for (QWidget *w :
         {static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "时间周期：")),
          static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(DateTimePicker2),
          static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn3),
          static_cast<QWidget *>(BitBtn4), static_cast<QWidget *>(BitBtn5)})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    // The exit button keeps its distance from the panel's right edge.
    TopLayout->addWidget(BitBtn2);
    TopLayout->addSpacing(20);
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TFrm_YBHZ::FormCreate()
{
    ReportScreen::FormCreate();
    // The three money columns are the ones set up for totals in the grid.
    setupReportGrid(DBGridEh1, QStringLiteral("ylfze,ybjjzf,xjzf"), 3);
}

void TFrm_YBHZ::BitBtn1Click()
{
    const QString from = dayStart(DateTimePicker1->date());
    // The upper bound is the end date with a fixed time just before midnight appended, so sales
    // late on the last day are included.
    const QString to = DateTimePicker2->date().toString(QStringLiteral("yyyy-MM-dd"))
                       + QStringLiteral(" 23:59:59.997");
    openReport(ADOQuery1,
               [&](db::Query &q) { return db::BranchSummaryStore(q).openSummary(from, to); });
}

void TFrm_YBHZ::BitBtn2Click()
{
    exitReport();
}

void TFrm_YBHZ::BitBtn3Click()
{
    exportReport();
}

void TFrm_YBHZ::BitBtn4Click()
{
    // The period is set just before printing so the printout carries the dates now in the pickers,
    // even if they were changed after the query.
    setReportPeriod(DateTimePicker1->date(), DateTimePicker2->date());
    printReport();
}

void TFrm_YBHZ::BitBtn5Click()
{
    designReport();
}

HTSYS_REGISTER_HOST_FORM(TFrm_YBHZ)

} // namespace htsys
