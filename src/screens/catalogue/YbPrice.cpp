/*
 * Shows the unit's goods in one grid fed by ADOQuery1, next to each goods' payment limit (支付价) and
 * suggested retail price, and paints each current-price cell through a delegate that asks the
 * screen for priceCellStyle. A query (BitBtn2) builds listFilter from the check boxes and the
 * category, and the single-goods refresh after an adjustment reuses that filter. The sync
 * (BitBtn5) backs up unit prices through qtemp first, then sends each positive limit times the
 * factor in batches of SyncBatch. The workbook import (btn3 shows the panel, btn2 runs
 * bitZLXMClick) stores one price per code, and the adjustment (BitBtn6 or a double-click) edits
 * one goods and swaps its row for a fresh read.
 */
#include "catalogue/YbPrice.h"

#include "AccessCodes.h"
#include "DialogForms.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "ReportScreen.h"
#include "RunGuard.h"
#include "Workbook.h"
#include "catalogue/ListRows.h"
#include "catalogue/Tiaojiage.h"
#include "transactions/SignIn.h"
#include "widgets/Controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The limit column's field name doubles as its caption; the grid column, priceCellStyle and the
// sync all read the limit by this name.
const QString LimitField = QStringLiteral("支付价");

// Text that does not parse after trimming leaves the default Decimal, which is also the bound the
// screen passes to compare as Decimal().
Decimal decimalOf(const QString &text)
{
    Decimal value;
    Decimal::parse(text.trimmed(), &value);
    return value;
}

Decimal decimalAt(const db::Query &q, int row, const QString &field)
{
    return decimalOf(catalogue::rowText(q, row, field));
}

// Both values are brought to the larger scale before their unscaled integers are compared; e.g.
// 1.5 (scale 1, unscaled 15) against 1.50 (scale 2, unscaled 150) rescales the first to 150, so
// the result is 0.
int compare(const Decimal &a, const Decimal &b)
{
    const int scale = qMax(a.scale(), b.scale());
    const qint64 x = a.rescaled(scale).unscaled(), y = b.rescaled(scale).unscaled();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Paints the 现零售价 cells by the screen's rule.
class PriceCellDelegate : public QStyledItemDelegate
{
public:
    PriceCellDelegate(TFrmYbPrice *screen, ui::DataGrid *grid)
        : QStyledItemDelegate(grid)
        , screen(screen)
        , grid(grid)
    {}

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The view row is mapped to the query row through the grid, so the style is taken from the
        // record that the cell actually shows.
        const ui::RowStyle style = screen->priceCellStyle(grid->sourceRow(index.row()));
        // The text colour changes only when the style has one; bold is always set, so an unstyled
        // cell is drawn plain.
        if (style.foreground.isValid())
            option->palette.setColor(QPalette::Text, style.foreground);
        option->font.setBold(style.bold);
    }

private:
    TFrmYbPrice *screen;
    ui::DataGrid *grid;
};

} // namespace

// WA_DeleteOnClose frees the screen when it closes. FormCreate runs last, after every control and
// query exists and the signals are connected.
TFrmYbPrice::TFrmYbPrice(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("FrmYbPrice"));
    setWindowTitle(s("医保支付价查询"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    BitBtn2 = makeButton(this, "BitBtn2", "查询[&Q]");
    BitBtn3 = makeButton(this, "BitBtn3", "数据导出");
    CheckBox2 = ui::makeCheckBox(this, "CheckBox2", "超支付价品种");
    CheckBox1 = ui::makeCheckBox(this, "CheckBox1", "显示库存");
    BitBtn5 = makeButton(this, "BitBtn5", "一键同步支付价");
    Edit1 = ui::makeEdit(this, "Edit1", s("1.000"));
    Edit1->setMaximumWidth(60);
    btn3 = makeButton(this, "btn3", "导入售价");
    BitBtn6 = makeButton(this, "BitBtn6", "调零售价格");
    BitBtn1 = makeButton(this, "BitBtn1", "退出[&E]");
    top->addLayout(ui::labelled(this, s("医保类别："), ComboBox1));
    top->addWidget(BitBtn2);
    top->addWidget(BitBtn3);
    top->addWidget(CheckBox2);
    top->addWidget(CheckBox1);
    top->addWidget(BitBtn5);
    top->addLayout(ui::labelled(this, s("同步支付价倍率："), Edit1));
    top->addWidget(btn3);
    top->addWidget(BitBtn6);
    top->addStretch();
    top->addWidget(BitBtn1);
    layout->addLayout(top);

    // The import panel starts hidden; its edits hold the default start row, code column and price
    // column that bitZLXMClick reads.
    pnl1 = new QWidget(this);
    pnl1->setObjectName(s("pnl1"));
    auto *panel = new QHBoxLayout(pnl1);
    Edit2 = ui::makeEdit(pnl1, "Edit2", s("3"));
    Edit3 = ui::makeEdit(pnl1, "Edit3", s("2"));
    Edit4 = ui::makeEdit(pnl1, "Edit4", s("17"));
    btn2 = makeButton(pnl1, "btn2", "确定导入");
    panel->addLayout(ui::labelled(pnl1, s("起始行号："), Edit2));
    panel->addLayout(ui::labelled(pnl1, s("医保编码列号："), Edit3));
    panel->addLayout(ui::labelled(pnl1, s("支付价列号："), Edit4));
    panel->addWidget(btn2);
    panel->addStretch();
    pnl1->setVisible(false);
    layout->addWidget(pnl1);
    PB = new QProgressBar(this);
    PB->setObjectName(s("PB"));
    PB->setVisible(false);
    layout->addWidget(PB);

    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);

    // The queries are created without a connection; FormCreate attaches all three to the main
    // connection.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    qtemp = new db::Query(nullptr, this);

    connect(BitBtn2, &QPushButton::clicked, this, &TFrmYbPrice::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrmYbPrice::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TFrmYbPrice::BitBtn5Click);
    connect(btn3, &QPushButton::clicked, this, &TFrmYbPrice::btn3Click);
    connect(btn2, &QPushButton::clicked, this, &TFrmYbPrice::bitZLXMClick);
    connect(BitBtn6, &QPushButton::clicked, this, &TFrmYbPrice::BitBtn6Click);
    // A double-click on the list runs the same adjustment as BitBtn6.
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFrmYbPrice::BitBtn6Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrmYbPrice::BitBtn1Click);
    FormCreate();
}

void TFrmYbPrice::FormCreate()
{
    ModuleContext &c = ctx();
    for (db::Query *q : {ADOQuery1, ADOQuery2, qtemp})
        q->setConnection(c.MainConnection);
    // The first item carries an empty code and is the one selected at start.
    ui::addCodeItem(ComboBox1, QString(), s("全部"));
    ui::addCodeItem(ComboBox1, s("09"), s("西药"));
    ui::addCodeItem(ComboBox1, s("10"), s("中药饮片"));
    ui::addCodeItem(ComboBox1, s("11"), s("中成药"));
    ComboBox1->setCurrentIndex(0);
    // The stock column is declared with its last argument false; each query (BitBtn2Click) shows
    // or hides it to match CheckBox1.
    DBGridEh1->setColumns(
        {ui::gridColumn(s("goodsno"), s("商品编码"), 80),
         ui::gridColumn(s("comname"), s("通用名"), 140), ui::gridColumn(s("spec"), s("规格"), 90),
         ui::gridColumn(s("barcode"), s("条码"), 100),
         ui::gridColumn(s("manu_name"), s("厂商"), 140), ui::gridColumn(s("cname"), s("剂型"), 60),
         ui::gridColumn(s("unit"), s("单位"), 40), ui::gridColumn(s("ybcode"), s("医保编码"), 130),
         ui::gridColumn(s("costprice"), s("平均成本"), 80),
         ui::gridColumn(s("quoteprice"), s("现零售价"), 85),
         ui::gridColumn(LimitField, LimitField, 80),
         ui::gridColumn(s("jylsj"), s("建议零售价"), 80),
         ui::gridColumn(s("amount"), s("库存数量"), 70, {}, false),
         ui::gridColumn(s("hilist_name"), s("医保名称"), 140),
         ui::gridColumn(s("isyb"), s("医保标志"), 60),
         ui::gridColumn(s("xstc"), s("销售提成"), 60)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    // The delegate is parented to the grid and covers only the quoteprice column.
    DBGridEh1->setItemDelegateForColumn(DBGridEh1->columnOfField(s("quoteprice")),
                                        new PriceCellDelegate(this, DBGridEh1));
    // The module's lookups keep their own shared work query (sharedWorkQuery): a screen's
    // query is never handed to the context, which would free it.
    EnsureInsuranceConfig(c.WorkNo);
}

ui::RowStyle TFrmYbPrice::priceCellStyle(int row) const
{
    ui::RowStyle style;
    // Returns the empty style when the list is closed or the row lies outside it, so the delegate
    // can paint before any query without reading a record.
    if (!ADOQuery1->isOpen() || row < 0 || row >= ADOQuery1->recordCount())
        return style;
    const Decimal price = decimalAt(*ADOQuery1, row, s("quoteprice"));
    const Decimal suggested = decimalAt(*ADOQuery1, row, s("jylsj"));
    const Decimal limit = decimalAt(*ADOQuery1, row, LimitField);
    // Example: price 12.00, suggested 10.00, limit 8.00 gives red bold. Price 9.00 against
    // suggested 10.00 gives green bold. Price 12.00 with a limit that is blank or not above the
    // default stays unstyled, because the second branch covers only prices below the suggestion.
    if (compare(price, suggested) > 0 && compare(limit, Decimal()) > 0) {
        style.foreground = Qt::red;
        style.bold = true;
    } else if (compare(price, suggested) < 0) {
        style.foreground = QColor(0, 128, 0);
        style.bold = true;
    }
    return style;
}

Decimal TFrmYbPrice::factor() const
{
    Decimal value;
    // Text that is empty or not a number falls back to 1, so "abc" gives a factor of 1 and "1.2"
    // gives 1.2. Zero and negative numbers pass through unchanged.
    if (!Decimal::parse(Edit1->text().trimmed(), &value))
        Decimal::parse(s("1"), &value);
    return value;
}

bool TFrmYbPrice::listHasRows() const
{
    return ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

// ---- the list -------------------------------------------------------------------------

void TFrmYbPrice::BitBtn2Click()
{
    const ModuleContext &c = ctx();
    // The filter is reset and refilled on each query, and it is kept so that BitBtn6Click can
    // reread a single goods with the same choices.
    listFilter = stores::PriceListFilter();
    listFilter.uid = c.UserInfo.uid;
    listFilter.showStock = CheckBox1->isChecked();
    listFilter.overLimit = CheckBox2->isChecked();
    listFilter.kind = ui::currentCode(ComboBox1);
    listFilter.retailPharmacy = c.UserInfo.unit_kind == 1;
    const int amount = DBGridEh1->columnOfField(s("amount"));
    // The stock column's visibility is applied before the list opens, so it always matches
    // CheckBox1 for the rows that are shown.
    DBGridEh1->column(amount).visible = listFilter.showStock;
    DBGridEh1->applyColumns();
    stores::openPriceList(*ADOQuery1, listFilter);
}

void TFrmYbPrice::BitBtn3Click()
{
    GridExportVariant variant;
    variant.fixedGrid = DBGridEh1;
    // The export covers only DBGridEh1 and uses the column settings kept in grid.ini.
    variant.settingsFile = s("grid.ini");
    exportGrids(this, variant);
}

// ---- the sync to the payment limit ----------------------------------------------------

void TFrmYbPrice::BitBtn5Click()
{
    if (!listHasRows())
        return;
    if (ShowApiMessageBox(
            s("价格更新后不能修改，统一使用医保支付价，此功能只是将零售价同步为支付价，"
              "确定吗？"),
            s("提示"), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    const ModuleContext &c = ctx();
    // A nonzero result from the backup stops the sync before any price is sent.
    if (stores::backupUnitPrices(*qtemp, c.UserInfo.uid) != 0)
        return; // without the backup no price is changed
    const Decimal times = factor();
    // Only the rows that DBGridEh1 reports through batchRows are synced.
    const QVector<int> rows = DBGridEh1->batchRows();
    const int gidColumn = ADOQuery1->fieldIndex(s("gid"));
    QList<stores::SyncedPrice> batch;
    int failedBatches = 0;
    {
        ui::RunGuard guard(this, BitBtn5->text());
        const ui::FrozenGrid frozen(DBGridEh1);
        for (const int row : rows) {
            const Decimal limit = decimalAt(*ADOQuery1, row, LimitField);
            // Rows whose limit is blank or not above the default are skipped, so their prices stay
            // as they are.
            if (compare(limit, Decimal()) <= 0)
                continue;
            // The new price is the limit times the factor, worked to 4 places and then brought to
            // 2. For example, a limit of 10.00 with factor 1.100 gives 11.0000 and then 11.00.
            batch.append({ADOQuery1->valueAt(row, gidColumn).toInt(),
                          limit.multipliedBy(times, 4).rescaled(2)});
            // Each full batch is sent on its own. A failed batch is only counted and the loop goes
            // on with the next rows. The return value of serve is not checked, so the loop always
            // runs over every row.
            if (batch.size() == SyncBatch) {
                if (stores::syncPrices(*qtemp, c.UserInfo.orgid, c.UserInfo.uid, batch) != 0)
                    ++failedBatches;
                batch.clear();
                guard.serve();
            }
        }
        // The remainder, fewer than SyncBatch rows, is sent after the loop.
        if (stores::syncPrices(*qtemp, c.UserInfo.orgid, c.UserInfo.uid, batch) != 0)
            ++failedBatches;
    }
    // Failed batches leave their prices unchanged while the other batches stay stored; the box
    // reports how many batches failed.
    if (failedBatches > 0)
        ShowMessageBox(s("更新未完成：%1批价格未能更新，其余已更新。").arg(failedBatches),
                       s("tarnsoft"), s("error"), 1);
    else
        ShowMessageBox(s("更新完成！"), s("tarnsoft"), s("ok"), 1);
    // The list is not read again; only the cursor goes back to the first row.
    ADOQuery1->setRecNo(0);
}

// ---- the price import from a workbook ---------------------------------------------------

void TFrmYbPrice::btn3Click()
{
    // The button toggles the import panel: a second press hides it again.
    if (pnl1->isVisible()) {
        pnl1->setVisible(false);
        return;
    }
    pnl1->setVisible(true);
    pnl1->setProperty("tag", 1);
}

void TFrmYbPrice::bitZLXMClick()
{
    const struct
    {
        QLineEdit *edit;
        const char *warning;
    } numbers[] = {
        {Edit2, "请输入数据起始行号，比如第二行是数据，则起始行号为2"},
        {Edit3, "请输入医保编码的列号，比如第二列是医保编码，则列号为2"},
        {Edit4, "请输入医保支付价的列号，比如第十七列是医保支付价，则列号为17"},
    };
    int values[3] = {0, 0, 0};
    // Each of the three numbers must parse and be nonzero. The first one that fails shows its own
    // warning, takes the focus and stops the import before the password is asked.
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = numbers[i].edit->text().trimmed().toInt(&ok);
        if (!ok || values[i] == 0) {
            ShowMessageBox(s(numbers[i].warning), s("提示"), s("wring"), 1);
            numbers[i].edit->setFocus();
            return;
        }
    }
    // The import goes on only when the typed password equals the maintenance code.
    if (ShowInputBox(s("维护密码"), s("维护密码"), QString(), false) != access::MaintenanceCode)
        return;
    const QString path
        = ChooseOpenFile(QString(), s("EXCEL|*.xls|EXCEL2013更高版本|*.xlsx|所有文件|*.*"));
    if (path.trimmed().isEmpty())
        return;
    Workbook book;
    QString error;
    if (!book.open(path, &error)) {
        ShowMessageBox(error, s("错误"), s("error"), 1);
        return;
    }
    if (ShowApiMessageBox(s("导入数据开始，确定吗？"), s("提示"), MB_OKCANCEL) != IDOK)
        return;
    const Decimal times = factor();
    // Only the rows that hold values are walked: a sheet may name a row far beyond its data.
    const QList<int> filled = book.rowsWithValues();
    // The bar moves by sheet row number, not by the count of filled rows, so gaps in the sheet
    // show as jumps; qMax keeps its maximum at least 1.
    PB->setRange(0, qMax(book.lastRow(), 1));
    PB->setValue(0);
    PB->setVisible(true);
    {
        ui::RunGuard guard(this, btn2->text());
        for (const int r : filled) {
            // Rows above the start row, such as headers, are skipped but still count as filled.
            if (r < values[0])
                continue;
            PB->setValue(r);
            const QString code = book.cellText(r, values[1]);
            Decimal price;
            // A row is stored only when its code is not blank and its price parses to a positive
            // number. The stored price is the price times the factor at 2 places, so 8.50 with
            // factor 1.000 is stored as 8.50.
            if (!code.trimmed().isEmpty()
                && Decimal::parse(book.cellText(r, values[2]).trimmed(), &price)
                && compare(price, Decimal()) > 0)
                stores::setPriceOfCode(*qtemp, code, price.multipliedBy(times, 2));
            // A true result from serve ends the import early; the rows already stored stay stored.
            if (guard.serve())
                break;
        }
    }
    PB->setVisible(false);
}

// ---- one goods' adjustment ------------------------------------------------------------

void TFrmYbPrice::BitBtn6Click()
{
    // Needs a current row on an open, non-empty list.
    if (!listHasRows() || ADOQuery1->eof())
        return;
    const int row = ADOQuery1->recNo();
    // Every field is read from the row that was current when the button was pressed.
    const auto text = [this, row](const char *field) {
        return catalogue::rowText(*ADOQuery1, row, s(field));
    };
    Tfrm_tiaojiage dialog(this);
    dialog.Edit1->setText(text("gid"));
    dialog.Edit2->setText(text("barcode"));
    dialog.Edit3->setText(text("comname"));
    dialog.Edit4->setText(text("mname"));
    dialog.Edit5->setText(text("manu_name"));
    dialog.Edit6->setText(text("spec"));
    dialog.Edit7->clear();
    // Edit8 and Edit10 both start with the current price: Edit8 is edited as the new price, and
    // Edit10 is sent unchanged as oldPrice. Edit9 and Edit11 hold the minimum price in the same
    // way.
    dialog.Edit8->setText(text("quoteprice"));
    dialog.Edit10->setText(text("quoteprice"));
    dialog.Edit9->setText(text("min_outprice"));
    dialog.Edit11->setText(text("min_outprice"));
    dialog.Edit12->setText(text("amount"));
    dialog.Edit13->setText(text("xstc"));
    if (execScreenDialog(&dialog, s("Tfrm_tiaojiage")) != QDialog::Accepted)
        return;
    const ModuleContext &c = ctx();
    stores::PriceAdjustment adjustment;
    adjustment.orgid = c.UserInfo.orgid;
    adjustment.uid = c.UserInfo.uid;
    adjustment.gid = text("gid").toInt();
    adjustment.salePrice = decimalOf(dialog.Edit8->text());
    adjustment.memberPrice = decimalOf(dialog.Edit9->text());
    adjustment.commission = decimalOf(dialog.Edit13->text());
    adjustment.stock = decimalOf(dialog.Edit12->text());
    adjustment.oldPrice = dialog.Edit10->text();
    adjustment.operatorName = c.UserInfo.user_name;
    adjustment.memo = dialog.Edit7->text();
    // The stamp runs to milliseconds, e.g. "20240101093005123" for 09:30:05.123.
    adjustment.stamp = QDateTime::currentDateTime().toString(s("yyyyMMddHHmmsszzz"));
    if (stores::adjustPrice(*qtemp, adjustment) != 0)
        return; // nothing was stored; the box said why
    // Only the adjusted goods is read again, using the last query's filter narrowed to its gid.
    // putRow then replaces the list row with the same gid, so the rest of the list and the cursor
    // stay in place.
    stores::PriceListFilter one = listFilter;
    one.gid = adjustment.gid;
    db::Query fresh(c.MainConnection);
    if (stores::openPriceList(fresh, one) != 0)
        return;
    catalogue::putRow(*ADOQuery1, s("gid"), text("gid"), fresh);
    DBGridEh1->refresh();
}

void TFrmYbPrice::BitBtn1Click()
{
    ExitScreen(this, ScreenExit::byClass());
}

HTSYS_REGISTER_HOST_FORM(TFrmYbPrice)

} // namespace htsys
