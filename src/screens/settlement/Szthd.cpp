/*
 * Lists the insured settlements of a date range with each row's fee lines, prints or designs the
 * row's invoice, computes two statistics lines, and runs a card-less refund. BitBtn3Click turns
 * the filter widgets into a SettlementListFilter and opens ADOQuery1. Each current-row change of
 * ADOQuery1 reloads ADOQuery2 with that row's fee lines, and a double click puts the sale's batch
 * lines in Panel3. ADOQuery3 serves as a scratch query for the unit list, the refund checks and
 * the reversal transactions. Panel4 and Label4 hold whichever statistics line was shown last,
 * herbal or voucher. The refund checks the sale, re-reads the settlement, asks for confirmation
 * and checks the name before calling a reversal, then reruns the search.
 */
#include "settlement/Szthd.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "Query.h"
#include "settlement/InsuranceInvoice.h"
#include "settlement/SaleVoice.h"
#include "stores/SaleVoiceStore.h"
#include "stores/SettlementStore.h"
#include "stores/UnitStore.h"
#include "transactions/InsuredPerson.h"
#include "transactions/SettlementReversal.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/Decimal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace htsys {

using ui::gridColumn;
using ui::makeButton;
using ui::makeDropDown;
using ui::makeLabel;

namespace {

const QString Hint = QStringLiteral("提示");
const QString NoCardRefundRefused = QStringLiteral("不能使用无卡退费，请按正常退费流程操作");

} // namespace

// The queries are made between the two build steps because buildGrids binds DBGridEh1 to ADOQuery1
// and DBGridEh3 to ADOQuery2, so both must exist by then.
Tfrm_szthd::Tfrm_szthd(QWidget *parent)
    : ReportScreen(parent)
{
    setObjectName(QStringLiteral("frm_szthd"));
    setWindowTitle(QStringLiteral("医保结算费用清单"));
    buildFilters();
    ADOQuery1 = makeQuery(QStringLiteral("ADOQuery1"));
    ADOQuery2 = makeQuery(QStringLiteral("ADOQuery2"));
    ADOQuery3 = makeQuery(QStringLiteral("ADOQuery3"));
    buildGrids();

    exportVariant.fixedGrid = DBGridEh1;
    exportVariant.settingsFile = QStringLiteral("grid.ini");
    exportVariant.unitNameTitle = false;
    exitVariant = ScreenExit::parentControl();

    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn3Click);
    // Enter in the name/card field runs the same search as the 数据检索 button.
    connect(Edit1, &QLineEdit::returnPressed, this, &Tfrm_szthd::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn4Click);
    connect(BitBtn7, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn8Click);
    connect(BitBtn10, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn10Click);
    connect(BitBtn5, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_szthd::BitBtn2Click);
    // Every move of the list's current row reloads the fee-line grid for the new row.
    connect(ADOQuery1, &db::Query::currentChanged, this, &Tfrm_szthd::DBGridEh1RowDetailPanelShow);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &Tfrm_szthd::DBGridEh1DblClick);
    // FormCreate runs last because it configures grids, buttons and combos that only exist once
    // both build steps are done.
    FormCreate();
}

// ---- construction -------------------------------------------------------------------

void Tfrm_szthd::buildFilters()
{
    auto *filters = new QWidget(TopPanel);
    auto *grid = new QGridLayout(filters);
    grid->setContentsMargins(0, 0, 0, 0);
    DateTimePicker1 = makeDatePicker(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = makeDatePicker(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *picker : {DateTimePicker1, DateTimePicker2}) {
        picker->setDisplayFormat(QStringLiteral("yyyy年MM月dd日"));
        picker->installEventFilter(this); // Enter is swallowed there
    }
    Edit1 = ui::makeEdit(filters, QStringLiteral("Edit1"));
    ComboBox1 = makeDropDown(filters, QStringLiteral("ComboBox1"));
    ComboBox4 = makeDropDown(filters, QStringLiteral("ComboBox4"));
    ComboBox5 = makeDropDown(filters, QStringLiteral("ComboBox5"));
    ComboBox2 = makeDropDown(filters, QStringLiteral("ComboBox2"),
                             {QStringLiteral("全部"), QStringLiteral("中药")});
    ComboBox3 = makeDropDown(filters, QStringLiteral("ComboBox3"),
                             {QStringLiteral("全部"), QStringLiteral("去除退费单")});
    CheckBox1 = ui::makeCheckBox(filters, QStringLiteral("CheckBox1"), QStringLiteral("未过帐"));
    // Counts the filter columns; it ends at 13 and is used below so the button row spans all of
    // them.
    int at = 0;
    for (QWidget *w : {static_cast<QWidget *>(makeLabel(filters, "Label1", "日期：")),
                       static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(makeLabel(filters, "Label2", "－")),
                       static_cast<QWidget *>(DateTimePicker2),
                       static_cast<QWidget *>(makeLabel(filters, "Label3", "姓名/卡号：")),
                       static_cast<QWidget *>(Edit1), static_cast<QWidget *>(ComboBox1),
                       static_cast<QWidget *>(ComboBox4),
                       static_cast<QWidget *>(makeLabel(filters, "Label5", "病种：")),
                       static_cast<QWidget *>(ComboBox5), static_cast<QWidget *>(ComboBox2),
                       static_cast<QWidget *>(ComboBox3), static_cast<QWidget *>(CheckBox1)})
        grid->addWidget(w, 0, at++);
    BitBtn3 = makeButton(filters, QStringLiteral("BitBtn3"), QStringLiteral("数据检索"));
    BitBtn4 = makeButton(filters, QStringLiteral("BitBtn4"), QStringLiteral("补打发票"));
    BitBtn7 = makeButton(filters, QStringLiteral("BitBtn7"), QStringLiteral("发票设计"));
    BitBtn8 = makeButton(filters, QStringLiteral("BitBtn8"), QStringLiteral("导出"));
    BitBtn10 = makeButton(filters, QStringLiteral("BitBtn10"), QStringLiteral("无卡退费"));
    BitBtn5 = makeButton(filters, QStringLiteral("BitBtn5"), QStringLiteral("电子凭证统计"));
    BitBtn2 = makeButton(filters, QStringLiteral("BitBtn2"), QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {BitBtn3, BitBtn4, BitBtn7, BitBtn8, BitBtn10, BitBtn5, BitBtn2})
        buttons->addWidget(b);
    // Codes 2103 and 2208 are those of the two reversal transactions that BitBtn10Click can call.
    buttons->addWidget(
        makePendingRequestsButton(filters, QStringLiteral("BitBtn120"), {"2103", "2208", "2601"}));
    buttons->addStretch();
    // Row 1, from column 0 across all 13 filter columns.
    grid->addLayout(buttons, 1, 0, 1, at);
    TopLayout->addWidget(filters);
    TopLayout->addStretch();
}

void Tfrm_szthd::buildGrids()
{
    // Code-to-text maps for the list's coded columns; the grid shows the text in place of the
    // stored code.
    static const QMap<QString, QString> medicalTypes{
        {"11", "门诊"}, {"140101", "门诊慢病"}, {"141202", "门诊特病"}, {"41", "药店购药"}};
    static const QMap<QString, QString> genders{{"1", "男"}, {"2", "女"}, {"9", "未知"}};
    static const QMap<QString, QString> cardKinds{
        {"01", "电子凭证"}, {"02", "身份证"}, {"03", "市民卡"}};
    DBGridEh1 = makeGrid(QStringLiteral("DBGridEh1"), ADOQuery1);
    DBGridEh1->setColumns(
        {gridColumn("JSRQ2", "结算日期", 150), gridColumn("YLLB", "医疗类别", 70, medicalTypes),
         gridColumn("mdtrt_id", "就诊流水号", 120), gridColumn("YYLSH", "本地流水号", 120),
         gridColumn("NUM", "发票号码", 90), gridColumn("psn_name", "参保人姓名", 80),
         gridColumn("gend", "性别", 40, genders), gridColumn("age", "年龄", 40),
         gridColumn("certno", "身份证号", 140), gridColumn("vircardno", "卡号", 110),
         gridColumn("card_sn", "卡识别码", 90), gridColumn("YLFZE", "费用总额", 80),
         gridColumn("XJZF", "现金支付", 80), gridColumn("JJZF", "基金支付", 80),
         gridColumn("LZYLF", "列支费用", 80), gridColumn("TFBZ", "退费标志", 60),
         gridColumn("OLDJZLSH", "原就诊流水号", 120), gridColumn("JBR1", "收费员", 60),
         gridColumn("kbz", "用卡标志", 70, cardKinds)});
    // The current row stands out in the list's own colour.
    QPalette palette = DBGridEh1->palette();
    palette.setColor(QPalette::Highlight, QColor(238, 221, 130));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    DBGridEh1->setPalette(palette);

    static const QMap<QString, QString> chargeKinds{
        {"11", "西药"}, {"12", "中成药"}, {"13", "中草药"}};
    // Both "03" and "04" display as 丙.
    static const QMap<QString, QString> listClasses{
        {"01", "甲"}, {"02", "乙"}, {"03", "丙"}, {"04", "丙"}};
    DBGridEh3 = makeGrid(QStringLiteral("DBGridEh3"), ADOQuery2);
    DBGridEh3->setColumns({gridColumn("CFH", "处方号", 80),
                           gridColumn("GID", "商品内码", 70),
                           gridColumn("goodsno", "商品编码", 80),
                           gridColumn("SFLB", "收费类别", 60, chargeKinds),
                           gridColumn("YBCODE", "医保编码", 120),
                           gridColumn("COMNAME", "药品名称", 140),
                           gridColumn("YPDJ", "医保类", 50, listClasses),
                           gridColumn("KFDJ", "单价", 70),
                           gridColumn("KFSL", "数量", 60),
                           gridColumn("JE", "金额", 70),
                           gridColumn("JX", "剂型", 60),
                           gridColumn("ZFBZ", "自费", 40),
                           gridColumn("RegFEE", "挂号费", 60),
                           gridColumn("Clinicfee", "诊疗费", 60),
                           gridColumn("SYPC", "频次", 50),
                           gridColumn("MCYL", "每次用量", 60),
                           gridColumn("ZLBL", "自理比例", 60),
                           gridColumn("ZLJE", "自理金额", 70),
                           gridColumn("YF", "给药途径", 70),
                           gridColumn("zyts", "中药贴数", 60)});
    // The registration and consultation fee columns stay in the column set but are hidden, and the
    // change is then passed on through applyColumns.
    for (const char *hidden : {"RegFEE", "Clinicfee"})
        DBGridEh3->column(DBGridEh3->columnOfField(QString::fromUtf8(hidden))).visible = false;
    DBGridEh3->applyColumns();

    // The list above its row detail, the sale's batch lines on the right, the statistics
    // line at the bottom.
    auto *list = new QSplitter(Qt::Vertical);
    list->addWidget(DBGridEh1);
    list->addWidget(DBGridEh3);
    list->setStretchFactor(0, 2);
    list->setStretchFactor(1, 1);
    // Panel3 stays hidden until a double click, when showSaleVoiceIn fills it and shows it.
    Panel3 = new QWidget;
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->hide();
    Body = new QSplitter(Qt::Horizontal, this);
    Body->setObjectName(QStringLiteral("Body"));
    Body->addWidget(list);
    Body->addWidget(Panel3);
    // The list area gets three parts of the width to Panel3's one.
    Body->setStretchFactor(0, 3);
    Body->setStretchFactor(1, 1);
    Panel4 = new QWidget(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    auto *bottom = new QHBoxLayout(Panel4);
    Label4 = makeLabel(Panel4, QStringLiteral("Label4"), QStringLiteral("统计结果："));
    bottom->addWidget(Label4);
    bottom->addStretch();
    // Shown only by showHerbalStatistics or BitBtn5Click.
    Panel4->hide();
    // The filters keep their height; the list takes the rest.
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // The screen's own layout is used as a vertical one; Body's stretch of 1 takes the spare
    // height, and Panel4 keeps its natural height below it.
    auto *form = static_cast<QVBoxLayout *>(layout());
    form->addWidget(Body, 1);
    form->addWidget(Panel4);
}

// ---- creation -----------------------------------------------------------------------

void Tfrm_szthd::FormCreate()
{
    // The base setup runs first; the grid settings below are layered on top of it.
    ReportScreen::FormCreate();
    setupReportGrid(DBGridEh1, QStringLiteral("ylfze,jjzf,xjzf,LZYLF"), 2);
    useGridMenu(DBGridEh1);
    setupReportGrid(DBGridEh3, QStringLiteral("JE,ZLJE"), 3);
    // A flag of exactly 1 shows both the 用卡标志 column and the voucher statistics button; any other
    // value hides both.
    const bool second = ctx().SecondVariantFlag == 1;
    DBGridEh1->column(DBGridEh1->columnOfField(QStringLiteral("kbz"))).visible = second;
    DBGridEh1->applyColumns();
    BitBtn5->setVisible(second);
    // The fee lines of a row are shown for pharmacies, not for clinics ("H...").
    DBGridEh3->setVisible(!ctx().InstitutionCode.startsWith(QLatin1Char('H')));

    fillUnits();
    ComboBox4->clear();
    // Index 0 is only a heading, and BitBtn3Click ignores it. Index 1 has the same empty code but
    // restricts the list to the unit's own city, and "0000" selects settlements from outside the
    // area.
    addComboCodeItem(ComboBox4, QStringLiteral("医保类别"), CreateCodeItem(QString(), QString()));
    addComboCodeItem(ComboBox4, QStringLiteral("市医保"), CreateCodeItem(QString(), QString()));
    addComboCodeItem(ComboBox4, QStringLiteral("省医保"),
                     CreateCodeItem(QStringLiteral("3399"), QString()));
    addComboCodeItem(ComboBox4, QStringLiteral("异地"),
                     CreateCodeItem(QStringLiteral("0000"), QString()));
    ComboBox4->setCurrentIndex(0);
    ComboBox5->clear();
    // Index 0 adds no medical-type filter; the other two pass "11" or "14" as the medical type.
    addComboCodeItem(ComboBox5, QStringLiteral("全部"), CreateCodeItem(QString(), QString()));
    addComboCodeItem(ComboBox5, QStringLiteral("普通门诊"),
                     CreateCodeItem(QStringLiteral("11"), QString()));
    addComboCodeItem(ComboBox5, QStringLiteral("规定病种"),
                     CreateCodeItem(QStringLiteral("14"), QString()));
    ComboBox5->setCurrentIndex(0);
}

// The units the operator may list: the own one only (unit kind 3, whose warning line the
// invoice then prints), else every settling store of the organisation.
void Tfrm_szthd::fillUnits()
{
    ModuleContext &c = ctx();
    ComboBox1->clear();
    const QString area = c.UserInfo.area_code;
    // In run mode 3 the operator sees only their own unit, locked. The unit's warning text is
    // copied into the context only when the read succeeds and finds a row, so otherwise the
    // earlier InvoiceWarningText stays.
    if (c.UserInfo.run_mode == 3) {
        addComboCodeItem(ComboBox1, c.UserInfo.unit_name,
                         CreateCodeItem(QString::number(c.UnitId), area));
        ComboBox1->setEnabled(false);
        QString warning;
        bool found = false;
        if (db::UnitStore(*ADOQuery3).readWarning(c.UnitId, warning, found) == 0 && found)
            c.InvoiceWarningText = warning;
    } else {
        // "全部" has an empty code, which BitBtn3Click turns into unit 0; its area is the operator's
        // own. If the settling units cannot be opened, "全部" is the only entry.
        addComboCodeItem(ComboBox1, QStringLiteral("全部"), CreateCodeItem(QString(), area));
        if (db::UnitStore(*ADOQuery3).openSettlingUnits(c.UserInfo.orgid) == 0)
            for (ADOQuery3->first(); !ADOQuery3->eof(); ADOQuery3->next())
                addComboCodeItem(
                    ComboBox1, ADOQuery3->field(QStringLiteral("uname")).asString(),
                    CreateCodeItem(ADOQuery3->field(QStringLiteral("uid")).asString(),
                                   ADOQuery3->field(QStringLiteral("tcbm")).asString()));
        // Closed whether or not the open succeeded, so ADOQuery3 is free for the refund checks.
        ADOQuery3->close();
    }
    ComboBox1->setCurrentIndex(0);
}

// ---- the list ---------------------------------------------------------------------

void Tfrm_szthd::BitBtn3Click()
{
    const ModuleContext &c = ctx();
    db::SettlementListFilter f;
    // dayStart and dayEnd stretch the two dates over whole days, so a range from one date to the
    // same date covers that full day.
    f.from = dayStart(DateTimePicker1->date());
    f.to = dayEnd(DateTimePicker2->date());
    f.orgid = c.UserInfo.orgid;
    f.herbal = ComboBox2->currentIndex() == 1;
    f.withoutRefunds = ComboBox3->currentIndex() == 1;
    f.notPosted = CheckBox1->isChecked();
    f.postingUnit = c.UnitId;
    f.searchText = Edit1->text().trimmed();
    // The item's Name holds the unit's area code (tcbm), set in fillUnits, and its Code the unit
    // id; "全部" gives toInt() of an empty code, which is 0.
    const TXMBM unit = comboCodeItem(ComboBox1, ComboBox1->currentIndex());
    f.unit = unit.Code.toInt();
    if (ComboBox4->currentIndex() > 0) {
        const QString code = ui::currentCode(ComboBox4);
        if (code.isEmpty()) { // the city of the chosen unit (the operator's for "全部")
            // Only the first four characters are used: a tcbm of "123456" gives the prefix "1234".
            f.areaPrefix = unit.Name.left(4);
        } else if (code == QLatin1String("0000")) {
            // Outside the area: the first two characters of the operator's area code are passed
            // with outsideArea set.
            f.areaPrefix = c.UserInfo.area_code.left(2);
            f.outsideArea = true;
        } else {
            f.areaPrefix = code.left(4);
        }
    }
    if (ComboBox5->currentIndex() > 0)
        f.medicalType = ui::currentCode(ComboBox5);
    openReport(ADOQuery1, [&f](db::Query &q) { return db::SettlementStore(q).openList(f); });

    // The button's visibility is set again after each search, from the same flag as in FormCreate.
    BitBtn5->setVisible(c.SecondVariantFlag == 1);
    // A 中药 search replaces the statistics line with the herbal figures; any other search hides the
    // line, including a voucher line from BitBtn5Click.
    if (f.herbal)
        showHerbalStatistics();
    else
        Panel4->hide();
    // Reloads the fee grid for whichever row is current once the list has been reopened.
    DBGridEh1RowDetailPanelShow();
}

bool Tfrm_szthd::listHasRows() const
{
    // Guards every action that reads the current row, so nothing runs on a closed or empty list.
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

QString Tfrm_szthd::currentText(const char *field) const
{
    // The value of the named field in ADOQuery1's current row, as text.
    return ADOQuery1->field(QString::fromUtf8(field)).asString();
}

void Tfrm_szthd::DBGridEh1RowDetailPanelShow()
{
    // isVisibleTo(this) checks the institution setting from FormCreate rather than whether the
    // screen is on display. When the list is empty, ADOQuery2 is left as it was.
    if (!DBGridEh3->isVisibleTo(this) || !listHasRows())
        return;
    db::SettlementStore(*ADOQuery2).openFeeLines(currentText("yylsh"));
}

void Tfrm_szthd::DBGridEh1DblClick()
{
    if (listHasRows())
        showSaleVoiceIn(Panel3, currentText("yylsh"));
}

void Tfrm_szthd::showHerbalStatistics()
{
    // Prescriptions, doses, herbs given over all doses, and the herbal amount.
    qint64 prescriptions = 0, doses = 0, herbDoses = 0;
    ui::Decimal amount;
    const int zyws = ADOQuery1->fieldIndex(QStringLiteral("zyws"));
    const int zyts = ADOQuery1->fieldIndex(QStringLiteral("zyts"));
    const int zyje = ADOQuery1->fieldIndex(QStringLiteral("zyje"));
    // Each row counts as one prescription. For example, rows with 10 herbs × 3 doses and 8 herbs ×
    // 2 doses give 5 doses and 46 herb-doses.
    for (int r = 0; r < ADOQuery1->recordCount(); ++r) {
        const qint64 herbs = ADOQuery1->valueAt(r, zyws).toLongLong();
        const qint64 d = ADOQuery1->valueAt(r, zyts).toLongLong();
        ui::Decimal rowAmount;
        ui::Decimal::parse(ADOQuery1->valueAt(r, zyje).toString(), &rowAmount);
        ++prescriptions;
        doses += d;
        herbDoses += herbs * d;
        amount += rowAmount;
    }
    QString text = QStringLiteral("统计结果：");
    // With no positive herbal amount, the label shows only "统计结果：".
    if (amount.toCents() > 0) {
        text += QStringLiteral("中药总处方数：%1，总贴数：%2，处方金额：%3")
                    .arg(prescriptions)
                    .arg(doses)
                    .arg(amount.rescaled(2).toString());
        // Continuing the example: fromCents(4600) is 46.00, and divided by 5 doses to one place it
        // gives 9.2 herbs per dose. An amount of 100.00 gives 20.00 per dose.
        if (doses > 0)
            text += QStringLiteral("，贴均味数：%1，贴均费用：%2")
                        .arg(ui::Decimal::fromCents(herbDoses * 100).dividedBy(doses, 1).toString(),
                             amount.dividedBy(doses, 2).toString());
    }
    Label4->setText(text);
    Panel4->show();
}

void Tfrm_szthd::BitBtn5Click()
{
    // Card kind "01" is 电子凭证. If the kbz field is missing, the loop does not run and the count
    // stays 0.
    const int total = ADOQuery1->isOpen() ? ADOQuery1->recordCount() : 0;
    int vouchers = 0;
    const int kbz = ADOQuery1->fieldIndex(QStringLiteral("kbz"));
    for (int r = 0; kbz >= 0 && r < total; ++r)
        if (ADOQuery1->valueAt(r, kbz).toString() == QLatin1String("01"))
            ++vouchers;
    // No rows: a share of 0 rather than a division by nothing.
    Label4->setText(
        QStringLiteral("结算笔数：%1 [ 其中电子凭证笔数： %2 电子凭证占比 %3％ ]")
            .arg(total)
            .arg(vouchers)
            .arg(ui::Decimal::fromCents(qint64(vouchers) * 10000).dividedBy(total, 2).toString()));
    // The red text stays on Label4, so a later herbal statistics line is also shown in red.
    QPalette palette = Label4->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    Label4->setPalette(palette);
    Label4->show();
    Panel4->show();
}

// ---- invoice, export, exit --------------------------------------------------------

void Tfrm_szthd::BitBtn4Click()
{
    // The settlement is identified by the row's jslsh; BitBtn7Click makes the same call with 1 in
    // place of 0 as the second argument.
    if (listHasRows())
        PrintInsuranceInvoice(currentText("jslsh"), 0, 1);
}

void Tfrm_szthd::BitBtn7Click()
{
    if (listHasRows())
        PrintInsuranceInvoice(currentText("jslsh"), 1, 1);
}

void Tfrm_szthd::BitBtn8Click()
{
    exportReport();
}

void Tfrm_szthd::BitBtn2Click()
{
    exitReport();
}

// ---- card-less refund -------------------------------------------------------------

bool Tfrm_szthd::refundAllowed(const QString &yylsh)
{
    db::SaleVoiceStore sales(*ADOQuery3);
    bool hostSale = false;
    QString saleNumber;
    // A failed lookup refuses the refund without a message from here.
    if (sales.findSale(yylsh, hostSale, saleNumber) != 0)
        return false;
    bool blankNumberLine = false;
    // Only a sale that is not a host sale is checked for lines under its sale number.
    if (!hostSale && sales.hasLinesOfSaleNumber(saleNumber, blankNumberLine) != 0)
        return false;
    // A host sale, or a sale whose number has a blank line, is refused with the same message.
    if (hostSale || blankNumberLine) {
        ShowMessageBox(NoCardRefundRefused, Hint, QStringLiteral("wring"), 1);
        return false;
    }
    return true;
}

void Tfrm_szthd::BitBtn10Click()
{
    if (!listHasRows())
        return;
    // The serial is taken before the list is rerun, so the same settlement can be located again
    // afterwards.
    const QString yylsh = currentText("yylsh");
    if (!refundAllowed(yylsh))
        return;
    // Read again: the list may be older than another operator's refund.
    db::SettlementRow row;
    // A failed read stops without a message from here.
    if (db::SettlementStore(*ADOQuery3).findBySerial(yylsh, row) != 0)
        return;
    // Only a row that is found can be refused here as already reversed or as a reversal itself.
    if (row.found && row.isReversedOrReversal()) {
        ShowMessageBox(QStringLiteral("该结算已退费或是退费记录，不能再次退费！"), Hint,
                       QStringLiteral("wring"), 1);
        return;
    }
    // The operator must confirm; any answer other than 1 stops.
    if (ShowMessageBox(QStringLiteral("确定要无卡退费吗？"), Hint, QStringLiteral("question"), 2)
        != 1)
        return;
    QString name;
    // Cancelling the name prompt stops the refund.
    if (!ShowInputQuery(QStringLiteral("无卡退费需要录入参保人员姓名进行校验！"),
                        QStringLiteral("无卡退费"), name))
        return;
    // Loads ctx().InsuredPerson for the settlement's personal number; any failure stops.
    if (LoadInsuredPerson(row.grbh) != 0)
        return;
    // The typed name must match psn_name exactly, with no trimming or case folding.
    if (name != ctx().InsuredPerson.psn_name) {
        ShowApiMessageBox(QStringLiteral("参保人员姓名不对，不能退费！"),
                          QStringLiteral("tarnsoft"), MB_ICONWARNING);
        return;
    }
    const ModuleContext &c = ctx();
    // Units of kind 1 use the drugstore reversal, which also takes the personal number; every
    // other kind uses 2208. Both get the operator's work number, the settlement serial, an empty
    // string and the visit id.
    const int result
        = c.UserInfo.unit_kind == 1
              ? Tx2103DrugstoreSettleRevoke(*ADOQuery3, c.WorkNo, row.jslsh, QString(), row.grbh,
                                            row.mdtrt_id)
              : Tx2208CancleSettletment(*ADOQuery3, c.WorkNo, row.jslsh, QString(), row.mdtrt_id);
    if (result == 0)
        ShowMessageBox(QStringLiteral("无卡退费成功！"), Hint, QStringLiteral("ok"), 1);
    // ReversalNotRecorded gets no success message but still reruns the list; any other nonzero
    // result leaves the list untouched.
    if (result == 0 || result == ReversalNotRecorded) {
        // The list shows the refund (and the reversal row) at once, on the same settlement.
        BitBtn3Click();
        ADOQuery1->locate(QStringLiteral("yylsh"), yylsh);
    }
}

bool Tfrm_szthd::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == DateTimePicker1 || watched == DateTimePicker2)
        && event->type() == QEvent::KeyPress) {
        // Return and Enter are consumed in the two date pickers, so they never reach the picker.
        // Any other key, or any other watched object, goes to ReportScreen's filter.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return ReportScreen::eventFilter(watched, event);
}

HTSYS_REGISTER_HOST_FORM(Tfrm_szthd)

} // namespace htsys
