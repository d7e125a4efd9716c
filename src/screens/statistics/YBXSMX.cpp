/*
 * Builds the insurance sales detail screen: a period and a search text over a grid of insured sale
 * lines, with a hidden side panel for the batch lines of one sale. Querying opens ADOQuery2
 * through SalesStatisticsStore for the day bounds and trimmed search text. Double-clicking a line
 * shows its sale in Panel2 by the line's YYLSH value. Print, design, export and exit go through
 * ReportScreen, with the report name and export grid set in the constructor.
 */
#include "statistics/YBXSMX.h"

#include "FormRegistry.h"
#include "Query.h"
#include "settlement/SaleVoice.h"
#include "stores/SalesStatisticsStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeLabel;

TFrm_YBXSMX::TFrm_YBXSMX(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("Frm_YBXSMX"));
    setWindowTitle(QStringLiteral("医保销售明细"));
    buildFilters();
    ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
    DBGridEh2 = makeGrid(QStringLiteral("DBGridEh2"), ADOQuery2);
    // Charge-class codes are shown as drug-type names in the grid; codes not in the map have no
    // name here.
    const QMap<QString, QString> chargeClasses{{"11", "西药"}, {"12", "中成药"}, {"13", "中草药"}};
    ui::GridColumn selfPay = gridColumn("ZFBZ", "自费", 44);
    // The self-pay flag is shown as a check box instead of its raw value.
    selfPay.checkBox = true;
    DBGridEh2->setColumns(
        {gridColumn("NUM", "单据号", 103), gridColumn("zxlsh", "中心流水号", 130),
         gridColumn("cfh", "处方号", 56), gridColumn("goodsno", "商品编码", 57),
         gridColumn("certno", "身份证号", 98), gridColumn("psn_name", "姓名", 68),
         gridColumn("SFLB", "收费类别", 53, chargeClasses), gridColumn("YBCODE", "医保编码", 74),
         gridColumn("comname", "药品名称", 139),
         gridColumn("YPDJ", "医保类", 41, {{"1", "甲"}, {"2", "乙"}, {"3", "丙"}}),
         gridColumn("KFDJ", "单价", 57), gridColumn("KFSL", "数量", 55),
         gridColumn("JE", "金额", 54), gridColumn("JX", "剂型", 59), selfPay});

    // The lines on the left, the sale's batch lines (hidden until asked for) on the right.
    Panel2 = new QWidget;
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->hide();
    Body = new QSplitter(Qt::Horizontal, this);
    Body->setObjectName(QStringLiteral("Splitter1"));
    Body->addWidget(DBGridEh2);
    Body->addWidget(Panel2);
    // With the panel visible, the lines take three parts of the width and the panel one.
    Body->setStretchFactor(0, 3);
    Body->setStretchFactor(1, 1);
    static_cast<QVBoxLayout *>(layout())->addWidget(Body, 1);

    setReportName(QStringLiteral("医保销售明细统计"));
    exportVariant.fixedGrid = DBGridEh2;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    exportVariant.unitNameTitle = false;
    exitVariant = ScreenExit::parentControlFrmMainOnly();

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_YBXSMX::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_YBXSMX::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_YBXSMX::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_YBXSMX::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFrm_YBXSMX::BitBtn5Click);
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, &TFrm_YBXSMX::DBGridEh2DblClick);
    FormCreate();
}

void TFrm_YBXSMX::buildFilters()
{
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    Edit1 = ui::makeEdit(TopPanel, QStringLiteral("Edit1"));
    Edit1->setMinimumWidth(160);
    BitBtn1 = makeButton(TopPanel, QStringLiteral("BitBtn1"), QStringLiteral("查询"));
    BitBtn2 = makeButton(TopPanel, QStringLiteral("BitBtn2"), QStringLiteral("打印"));
    BitBtn3 = makeButton(TopPanel, QStringLiteral("BitBtn3"), QStringLiteral("设计"));
    BitBtn5 = makeButton(TopPanel, QStringLiteral("BitBtn5"), QStringLiteral("导出"));
    BitBtn4 = makeButton(TopPanel, QStringLiteral("BitBtn4"), QStringLiteral("退出"));
    for (QWidget *w :
         {static_cast<QWidget *>(makeLabel(TopPanel, "Label1", "开始日期：")),
          static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(DateTimePicker2),
          static_cast<QWidget *>(makeLabel(TopPanel, "Label2", "查询条件：")),
          static_cast<QWidget *>(Edit1), static_cast<QWidget *>(BitBtn1),
          static_cast<QWidget *>(BitBtn2), static_cast<QWidget *>(BitBtn3),
          static_cast<QWidget *>(BitBtn5), static_cast<QWidget *>(BitBtn4)})
        TopLayout->addWidget(w);
    TopLayout->addStretch();
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
}

void TFrm_YBXSMX::FormCreate()
{
    ReportScreen::FormCreate();
    useGridMenu(DBGridEh2);
    // The quantity and amount columns are the ones set up for totals.
    setupReportGrid(DBGridEh2, QStringLiteral("kfsl,je"), 3);
}

void TFrm_YBXSMX::BitBtn1Click()
{
    const QString from = dayStart(DateTimePicker1->date());
    const QString to = dayEnd(DateTimePicker2->date());
    // Surrounding spaces are removed so a search padded with blanks is not sent as typed.
    const QString search = Edit1->text().trimmed();
    openReport(ADOQuery2, [&](db::Query &q) {
        return db::SalesStatisticsStore(q).openSalesDetail(from, to, search);
    });
}

void TFrm_YBXSMX::DBGridEh2DblClick()
{
    // Without an open, non-empty result there is no current line to read a serial number from.
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty())
        return;
    // The sale of the line's settlement: its serial number is the sale's (the document
    // number NUM is not what the batch lines are found by).
    showSaleVoiceIn(Panel2, ADOQuery2->field(QStringLiteral("YYLSH")).asString());
}

void TFrm_YBXSMX::BitBtn2Click()
{
    // The period is taken from the pickers when printing, not from the last query, so changed
    // dates print even if not queried again.
    setReportPeriod(DateTimePicker1->date(), DateTimePicker2->date());
    printReport();
}

void TFrm_YBXSMX::BitBtn3Click()
{
    designReport();
}

void TFrm_YBXSMX::BitBtn4Click()
{
    exitReport();
}

void TFrm_YBXSMX::BitBtn5Click()
{
    exportReport();
}

// Registered under this class so the host can create the screen by its form name.
HTSYS_REGISTER_HOST_FORM(TFrm_YBXSMX)

} // namespace htsys
