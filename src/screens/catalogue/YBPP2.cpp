/*
 * Matches the host's own goods to insurance catalogue entries. The upper grid lists own goods,
 * filtered by matched state, stock and two code checks. The middle grid holds the catalogue,
 * loaded once in the background when the form is shown, and is narrowed by client-side row
 * filters. The red arrow builds a pair from the current row of each grid with matchPairDefaults
 * and appends it to an in-memory table. That table is edited in the lower grid, and Save writes it
 * row by row through DrugMatchStore, dropping each row that is saved. FormCreate must bind the
 * queries to the main connection before FormShow loads anything, and FormDestroy stops both
 * background loads.
 */
#include "catalogue/YBPP2.h"

#include "AppPaths.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "IniFile.h"
#include "ModuleContext.h"
#include "PrintServices.h"
#include "ReportScreen.h"
#include "RunGuard.h"
#include "Select.h"
#include "stores/DrugMatchStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"
#include "widgets/RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

using ui::FieldType;
using ui::makeButton;
using ui::makeCheckBox;
using ui::makeDropDown;
using ui::makeEdit;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

QString title()
{
    return QApplication::applicationDisplayName();
}

// Catalogue and host rows do not agree on letter case, so keys are compared case-insensitively.
// For example, "MinUnit" finds a "minunit" key. The scan stops at the first hit in map order and
// returns an invalid QVariant when no key matches.
QVariant valueOf(const QVariantMap &row, const char *name)
{
    const QString wanted = QString::fromUtf8(name);
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(wanted, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

// A missing field and a null value both read as an empty string.
QString textOf(const QVariantMap &row, const char *name)
{
    const QVariant v = valueOf(row, name);
    return v.isNull() ? QString() : v.toString();
}

// Text that does not parse gives 0, so "abc" becomes 0 and " 2.5 " becomes 2.5.
double numberOr0(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// Copies the query's current record into a map keyed by its field names. It returns an empty map
// when the query is closed or past its last row, so callers then read every field as empty.
QVariantMap currentRow(const db::Query &q)
{
    QVariantMap row;
    if (!q.isOpen() || q.eof())
        return row;
    for (int i = 0; i < q.fieldCount(); ++i)
        row.insert(q.fieldNames().at(i), q.value(i));
    return row;
}

// Layout of the pending-pair table. "gid" must stay the first field, because SpeedButton2Click
// reads column 0 as the goods id.
const QList<ui::MemField> PairFields = {
    {"gid", FieldType::String, 20},     {"goodsno", FieldType::String, 20},
    {"comname", FieldType::String, 50}, {"ybcode", FieldType::String, 0},
    {"zwmc", FieldType::String, 50},    {"spec", FieldType::String, 30},
    {"unit", FieldType::String, 10},    {"manu_name", FieldType::String, 50},
    {"ypdj", FieldType::String, 10},    {"sflb", FieldType::String, 2},
    {"cname", FieldType::String, 50},   {"zfbl", FieldType::String, 14},
    {"sypc", FieldType::String, 40},    {"syff", FieldType::String, 20},
    {"mcyl", FieldType::String, 20},    {"unitRate", FieldType::Float, 0},
    {"minJL", FieldType::Float, 0},     {"MinUnit", FieldType::String, 20},
};

// Each item's text is also its stored value, and its second part is left empty.
QVector<ui::PickItem> plainItems(std::initializer_list<const char *> values)
{
    QVector<ui::PickItem> items;
    for (const char *v : values)
        items.append({s(v), QString()});
    return items;
}

// The value list of a grid's column by field name (the column shows its texts).
void setPickList(ui::DataGrid *grid, const char *field, const QVector<ui::PickItem> &items)
{
    const int c = grid->columnOfField(s(field));
    if (c < 0)
        return;
    // Old value names are cleared so the column shows the pick texts and not an earlier
    // code-to-name mapping. A grid without the field is silently skipped.
    grid->column(c).valueNames.clear();
    grid->column(c).setPickList(items);
}

void appendPickItems(ui::DataGrid *grid, const char *field, const QVector<ui::PickItem> &items)
{
    const int c = grid->columnOfField(s(field));
    // Keeps the column's current list and adds the items after it.
    if (c >= 0)
        grid->column(c).setPickList(grid->column(c).pickList + items);
}

// Built once on first use and shared by both grids.
const QVector<ui::PickItem> &doseItems()
{
    static const QVector<ui::PickItem> items
        = plainItems({"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1",
                      "2",   "3",   "4",   "5",   "6",   "7",   "8",   "9",   "10",  "20"});
    return items;
}

const QVector<ui::PickItem> &smallestUnitItems()
{
    static const QVector<ui::PickItem> items
        = plainItems({"g", "mg", "ml", "片", "支", "粒", "袋", "盒", "包"});
    return items;
}

// The catalogue fields the detail card shows, in the order of its labels.
const char *const DetailFields[]
    = {"药品编码",   "中文名称",   "剂型",   "药品生产厂家", "药品规格", "备注",
       "药品通用名", "药品商品名", "转换比", "变更日期",     "药品剂型"};
// Parallel to DetailFields by index. Both hold 11 entries, matching the 11 labels filled in
// buildDetailCard and DBGridEh2MouseDown.
const char *const DetailCaptions[]
    = {"医保编码：", "中文名称：", "医保剂型：", "生产厂家：", "药品规格：", "备注：",
       "通用名称：", "商品名称：", "转换比：",   "变更日期：", "药品剂型："};

} // namespace

// Builds one pending pair. Goods fields come from the own row and the code and name from the
// catalogue row. Each usage field takes the own value first, then the catalogue value, then a
// fixed default.
QVariantMap matchPairDefaults(const QVariantMap &own, const QVariantMap &cat)
{
    QVariantMap pair;
    for (const char *f : {"gid", "goodsno", "comname", "spec", "unit", "manu_name"})
        pair.insert(s(f), textOf(own, f));
    const QString code = textOf(cat, "药品编码");
    pair.insert(s("ybcode"), code);
    pair.insert(s("zwmc"), textOf(cat, "中文名称"));
    const QString grade = textOf(cat, "药品等级").trimmed();
    // A catalogue entry without a grade gets grade "1".
    pair.insert(s("ypdj"), grade.isEmpty() ? s("1") : grade);
    QString sflb = textOf(cat, "收费类别").trimmed();
    if (sflb.isEmpty()) {
        // A later rule overrides an earlier one.
        if (code.contains(QLatin1Char('x')) || code.contains(QLatin1Char('e')))
            sflb = s("11");
        if (code.left(1).toUpper() == QLatin1String("Z"))
            sflb = s("12");
        // Worked case: code "Y12x" first gets "11" for its 'x', then "13" for its leading Y. The
        // 'x' and 'e' test is case-sensitive, while the first-letter tests are not. A code that
        // matches none of the rules leaves the class empty.
        if (code.left(1).toUpper() == QLatin1String("Y")
            || code == QLatin1String("5000000000000001"))
            sflb = s("13");
    }
    pair.insert(s("sflb"), sflb);
    pair.insert(s("cname"), textOf(own, "cname").trimmed());
    pair.insert(s("zfbl"), s("0"));
    QString sypc = textOf(own, "sypc").trimmed();
    if (sypc.isEmpty()) {
        bool ok = false;
        const int n = textOf(cat, "使用频次").trimmed().toInt(&ok);
        // A frequency of "0" or a non-number falls back to "3", so a catalogue value of "0" still
        // yields "3".
        sypc = ok && n != 0 ? QString::number(n) : s("3");
    }
    pair.insert(s("sypc"), sypc);
    QString syff = textOf(own, "syff").trimmed();
    if (syff.isEmpty())
        syff = textOf(cat, "用法").trimmed();
    pair.insert(s("syff"), syff.isEmpty() ? s("口服") : syff);
    const QString mcyl = textOf(own, "mcyl").trimmed();
    pair.insert(s("mcyl"), mcyl.isEmpty() ? textOf(cat, "每次用量") : mcyl);
    const QVariant rate = valueOf(own, "unitRate");
    // A null own value takes the catalogue conversion ratio, and a catalogue text that is not a
    // number gives 0.
    pair.insert(s("unitRate"), rate.isNull() ? numberOr0(textOf(cat, "转换比")) : rate.toDouble());
    const QVariant minJL = valueOf(own, "minJL");
    pair.insert(s("minJL"), minJL.isNull() ? numberOr0(textOf(cat, "最小剂量")) : minJL.toDouble());
    const QVariant minUnit = valueOf(own, "MinUnit");
    pair.insert(s("MinUnit"), minUnit.isNull() ? textOf(cat, "最小剂量单位") : minUnit.toString());
    return pair;
}

// The widgets must exist before FormCreate binds queries and columns to them.
TfrmYBPP2::TfrmYBPP2(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(s("frmYBPP2"));
    setWindowTitle(s("医保目录匹配"));
    buildControls();
    FormCreate();
}

TfrmYBPP2::~TfrmYBPP2()
{
    FormDestroy();
}

// The database kind handed to every DrugMatchStore this form builds.
int TfrmYBPP2::dbKind() const
{
    return ctx().DbKind;
}

void TfrmYBPP2::buildControls()
{
    // Three stacked regions share the height 3:3:2. The pending list (Panel7) and the ratio result
    // (Panel9) share one slot, and only one of them is shown at a time.
    auto *layout = new QVBoxLayout(this);

    auto *own = new QGroupBox(s("本单位项目"), this);
    auto *ownLayout = new QVBoxLayout(own);
    auto *ownBar = new QHBoxLayout;
    RadioGroup1 = new ui::RadioGroup(s("类型"), own);
    RadioGroup1->setObjectName(s("RadioGroup1"));
    RadioGroup1->setItems({s("未匹配"), s("已匹配")});
    RadioGroup1->setColumns(2);
    RadioGroup2 = new ui::RadioGroup(s("库存"), own);
    RadioGroup2->setObjectName(s("RadioGroup2"));
    RadioGroup2->setItems({s("全部"), s("有库存")});
    RadioGroup2->setColumns(2);
    Edit1 = makeEdit(own, "Edit1");
    BitBtn1 = makeButton(own, "BitBtn1", "查找");
    BitBtn4 = makeButton(own, "BitBtn4", "刷新");
    CheckBox1 = makeCheckBox(own, "CheckBox1", "000品种");
    CheckBox2 = makeCheckBox(own, "CheckBox2", "自理1%品种");
    BitBtn10 = makeButton(own, "BitBtn10", "批量删除000");
    btn1 = makeButton(own, "btn1", "删除已匹配");
    ownBar->addWidget(RadioGroup1);
    ownBar->addWidget(RadioGroup2);
    ownBar->addLayout(ui::labelled(own, s("商品编码/条码/名称："), Edit1));
    // The casts give the initializer list one element type for the mixed widget kinds.
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(CheckBox1), static_cast<QWidget *>(CheckBox2),
                       static_cast<QWidget *>(BitBtn10), static_cast<QWidget *>(btn1)})
        ownBar->addWidget(w);
    ownBar->addStretch();
    ownLayout->addLayout(ownBar);
    DBGridEh1 = new ui::DataGrid(own);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    ownLayout->addWidget(DBGridEh1);
    layout->addWidget(own, 3);

    auto *cat = new QGroupBox(s("医保项目"), this);
    auto *catLayout = new QVBoxLayout(cat);
    auto *catBar = new QHBoxLayout;
    RzComboBox1 = makeDropDown(cat, "RzComboBox1");
    ComboBox1 = makeDropDown(cat, "ComboBox1");
    Edit2 = makeEdit(cat, "Edit2");
    edt1 = makeEdit(cat, "edt1");
    BitBtn3 = makeButton(cat, "BitBtn3", "查找");
    BitBtn11 = makeButton(cat, "BitBtn11", "过滤厂家[&F]");
    BitBtn7 = makeButton(cat, "BitBtn7", "查自理比例");
    BitBtn12 = makeButton(cat, "BitBtn12", "帮助[&H]");
    catBar->addLayout(ui::labelled(cat, s("药品类型："), RzComboBox1));
    catBar->addLayout(ui::labelled(cat, s("医保类别："), ComboBox1));
    catBar->addLayout(ui::labelled(cat, s("条件："), Edit2));
    catBar->addWidget(BitBtn3);
    catBar->addLayout(ui::labelled(cat, s("生产厂家："), edt1));
    for (QWidget *w : {BitBtn11, BitBtn7, BitBtn12})
        catBar->addWidget(w);
    catBar->addStretch();
    catLayout->addLayout(catBar);
    DBGridEh2 = new ui::DataGrid(cat);
    DBGridEh2->setObjectName(s("DBGridEh2"));
    catLayout->addWidget(DBGridEh2);
    layout->addWidget(cat, 3);
    // The detail card is a child of the catalogue group and is laid over it only while a catalogue
    // row is held down.
    Panel10 = buildDetailCard(cat);
    // Mouse presses land on the viewport, not on the grid, so the filter is installed there.
    DBGridEh2->viewport()->installEventFilter(this);

    auto *arrows = new QHBoxLayout;
    SpeedButton2 = ui::makeToolButton(this, "SpeedButton2", "↓");
    SpeedButton2->setToolTip(s("将选中的[本单位项目]和[医保中心项目]添加到下列表"));
    SpeedButton2->setStyleSheet(s("color: red;"));
    SpeedButton1 = ui::makeToolButton(this, "SpeedButton1", "×");
    SpeedButton1->setToolTip(s("删除下列表待保存的信息"));
    BitBtn6 = makeButton(this, "BitBtn6", "保存");
    BitBtn5 = makeButton(this, "BitBtn5", "数据导出");
    BitBtn2 = makeButton(this, "BitBtn2", "退出");
    for (QWidget *w : {static_cast<QWidget *>(SpeedButton2), static_cast<QWidget *>(SpeedButton1)})
        arrows->addWidget(w);
    arrows->addStretch();
    for (QWidget *w : {BitBtn6, BitBtn5, BitBtn2})
        arrows->addWidget(w);
    layout->addLayout(arrows);

    Panel7 = new QGroupBox(s("临时匹配目录列表"), this);
    Panel7->setObjectName(s("Panel7"));
    DBGridEh3 = new ui::DataGrid(Panel7);
    DBGridEh3->setObjectName(s("DBGridEh3"));
    (new QVBoxLayout(Panel7))->addWidget(DBGridEh3);
    layout->addWidget(Panel7, 2);
    Panel9 = new QWidget(this);
    Panel9->setObjectName(s("Panel9"));
    DBGridEh4 = new ui::DataGrid(Panel9);
    DBGridEh4->setObjectName(s("DBGridEh4"));
    (new QVBoxLayout(Panel9))->addWidget(DBGridEh4);
    Panel9->hide();
    layout->addWidget(Panel9, 2);

    // Created without a connection. FormCreate attaches the main connection.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery3 = new db::Query(nullptr, this);
    MemTableEh1 = new ui::MemTable(this);

    // Both radio groups, the refresh button and both checkboxes all reload the own-goods grid
    // through one handler.
    connect(RadioGroup1, &ui::RadioGroup::itemIndexChanged, this, &TfrmYBPP2::RadioGroup1Click);
    connect(RadioGroup2, &ui::RadioGroup::itemIndexChanged, this, &TfrmYBPP2::RadioGroup1Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmYBPP2::RadioGroup1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn1Click);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrmYBPP2::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn3Click);
    connect(Edit2, &QLineEdit::returnPressed, this, &TfrmYBPP2::BitBtn3Click);
    connect(RzComboBox1, &QComboBox::currentIndexChanged, this, &TfrmYBPP2::RzComboBox1Change);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrmYBPP2::ComboBox1Change);
    connect(BitBtn11, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn11Click);
    connect(BitBtn12, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn12Click);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TfrmYBPP2::DBGridEh1DblClick);
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TfrmYBPP2::DBGridEh1CellClick);
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, &TfrmYBPP2::DBGridEh3DblClick);
    // Double-clicking a catalogue row only copies its Chinese name into the own-goods search text.
    // It does not run the search.
    connect(DBGridEh2, &QAbstractItemView::doubleClicked, this, [this] {
        if (ADOQuery2->isOpen() && !ADOQuery2->eof())
            Edit1->setText(ADOQuery2->value(s("中文名称")).toString());
    });
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmYBPP2::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmYBPP2::SpeedButton2Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn6Click);
    connect(btn1, &QPushButton::clicked, this, &TfrmYBPP2::btn1Click);
    connect(BitBtn10, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn10Click);
    connect(CheckBox1, &QCheckBox::toggled, this, &TfrmYBPP2::RadioGroup1Click);
    connect(CheckBox2, &QCheckBox::toggled, this, &TfrmYBPP2::RadioGroup1Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn7Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn5Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmYBPP2::BitBtn2Click);
}

QWidget *TfrmYBPP2::buildDetailCard(QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(s("Panel10"));
    card->setFrameShape(QFrame::Panel);
    card->setAutoFillBackground(true);
    auto *form = new QFormLayout(card);
    QLabel **values[] = {&Label17, &Label18, &Label19, &Label20, &Label21, &Label22,
                         &Label23, &Label24, &Label25, &Label26, &Label27};
    // Labels are named Label17 to Label27 to match the members they are stored in.
    for (int i = 0; i < 11; ++i) {
        *values[i] = ui::makeLabel(card, QStringLiteral("Label%1").arg(17 + i), QString());
        (*values[i])->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(s(DetailCaptions[i]), *values[i]);
    }
    card->hide();
    return card;
}

void TfrmYBPP2::setOwnGoodsColumns()
{
    // The zfbl column maps the stored values "1" and "2" to names, and RadioGroup1Click keeps it
    // hidden.
    DBGridEh1->setColumns(
        {ui::gridColumn("goodsno", "药品编码", 60),
         ui::gridColumn("comname", "药品名称(本地)", 139),
         ui::gridColumn("spec", "规格", 77),
         ui::gridColumn("amount", "存量", 38),
         ui::gridColumn("unit", "单位", 32),
         ui::gridColumn("manu_name", "生产厂商", 151),
         ui::gridColumn("quoteprice", "零售价", 60),
         ui::gridColumn("ybcode", "医保代码", 100),
         ui::gridColumn("ypdj", "医保等级", 67),
         ui::gridColumn("sflb", "收费类别", 59),
         ui::gridColumn("ZWMC", "中文名称(医保)", 87),
         ui::gridColumn("cname", "药品剂型", 53),
         ui::gridColumn("ypjx", "医保剂型", 61),
         ui::gridColumn(s("zfbl"), s("项目类别"), 54, {{s("1"), s("药品")}, {s("2"), s("项目")}}),
         ui::gridColumn("sypc", "使用频次", 68),
         ui::gridColumn("syff", "使用方法", 72),
         ui::gridColumn("mcyl", "每次用量", 53),
         ui::gridColumn("unitRate", "转换比", 46),
         ui::gridColumn("minJL", "最小剂量", 52),
         ui::gridColumn("MinUnit", "最小单位", 53)});
}

void TfrmYBPP2::FormCreate()
{
    // The base setup runs first, and the queries get the main connection before any of them is
    // opened.
    Tf_base::FormCreate();
    for (db::Query *q : {ADOQuery1, ADOQuery2, ADOQuery3})
        q->setConnection(ctx().MainConnection);
    {
        // Signals are blocked so setting the default indexes does not reload the own goods before
        // the columns exist. FormShow does the first load.
        const QSignalBlocker b1(RadioGroup1), b2(RadioGroup2);
        RadioGroup1->setItemIndex(0);
        RadioGroup2->setItemIndex(0);
    }
    setOwnGoodsColumns();
    MemTableEh1->setFields(PairFields);
    // The table must be created from PairFields before the lower grid is bound to it.
    MemTableEh1->createTable();
    DBGridEh3->setQuery(MemTableEh1);
    DBGridEh3->setColumns(
        {ui::gridColumn("goodsno", "本地药品编码", 76), ui::gridColumn("comname", "药品名称", 123),
         ui::gridColumn("ybcode", "医保代码", 122), ui::gridColumn("zwmc", "医保药品名", 120),
         ui::gridColumn("spec", "规格", 83), ui::gridColumn("unit", "单位", 32),
         ui::gridColumn("manu_name", "生产厂商", 68), ui::gridColumn("ypdj", "医保等级", 65),
         ui::gridColumn("sflb", "收费类别", 61), ui::gridColumn("cname", "药品剂型", 60),
         ui::gridColumn("sypc", "使用频次", 57), ui::gridColumn("syff", "使用方法", 57),
         ui::gridColumn("mcyl", "每次用量", 56), ui::gridColumn("UnitRate", "转换比", 51),
         ui::gridColumn("MinUnit", "最小单位", 58)});
    // The pair's goods and catalogue row are fixed; the rest may be changed before saving.
    for (int c = 0; c < 7; ++c)
        DBGridEh3->column(c).readOnly = true;
    // Only the columns after the seventh can be edited.
    DBGridEh3->setEditable(true);
    DBGridEh1->setQuery(ADOQuery1);
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh2, DBGridEh3}) {
        SetupGrid(g, false, true, true);
        // A selected cell is painted light blue.
        QPalette p = g->palette();
        p.setColor(QPalette::Highlight, QColor(166, 202, 240));
        p.setColor(QPalette::HighlightedText, p.color(QPalette::Text));
        g->setPalette(p);
    }
    SetGridFooter(DBGridEh1, s("comname"), 2, 3);
    // Both fill steps read code lists from the database, once per form.
    fillLists();
    fillValueLists();
}

// Each combo starts with a blank item, so index 0 means "no filter". That is why the handlers test
// for an index above 0. Code rows give the code in column 1 and the name in column 2, and a
// non-zero result from openCodes leaves only the blank item.
void TfrmYBPP2::fillLists()
{
    db::Query q(ctx().MainConnection);
    db::DrugMatchStore store(q, dbKind());
    auto fill = [&](QComboBox *combo, const char *type) {
        // Blocked so clearing and refilling does not fire the catalogue filter handlers.
        const QSignalBlocker block(combo);
        combo->clear();
        ui::addCodeItem(combo, s(" "), s(" "));
        if (store.openCodes(s(type)) == 0)
            for (q.first(); !q.eof(); q.next())
                ui::addCodeItem(combo, q.value(1).toString(), q.value(2).toString());
        combo->setCurrentIndex(0);
    };
    fill(RzComboBox1, "AKA063");
    fill(ComboBox1, "AKA065");
}

// The built-in lists are set first. Host lists then replace sflb and ypdj, append to cname and
// ypjx, and replace syff (upper grid only) and sypc only when the host returns items.
void TfrmYBPP2::fillValueLists()
{
    // The form's own lists, replaced or extended below from the host's lists.
    setPickList(DBGridEh1, "sypc",
                plainItems({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "12", "24"}));
    setPickList(DBGridEh1, "syff",
                plainItems({"口服", "外用", "肌肉注射", "静脉注射", "灌肠", "塞肛门", "塞阴道"}));
    setPickList(
        DBGridEh3, "sypc",
        plainItems({"每天一次", "每天二次", "每天三次", "每天四次", "每天六次", "每三小时一次",
                    "每四小时一次", "每六小时一次", "每八小时一次", "每十二小时一次"}));
    setPickList(DBGridEh3, "syff",
                plainItems({"口服", "外用", "塞肛门", "塞阴道", "肌注", "静注", "静滴", "静推"}));
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh3}) {
        setPickList(g, "mcyl", doseItems());
        setPickList(g, "MinUnit", smallestUnitItems());
    }

    db::Query q(ctx().MainConnection);
    db::DrugMatchStore store(q, dbKind());
    for (const char *type : {"AKA063", "AKA065"}) {
        QVector<ui::PickItem> codes;
        if (store.openCodes(s(type)) == 0)
            for (q.first(); !q.eof(); q.next())
                codes.append({q.value(1).toString(), q.value(2).toString()});
        // "AKA063" fills the sflb column and "AKA065" the ypdj column. When openCodes fails, an
        // empty list still replaces the column's list.
        for (ui::DataGrid *g : {DBGridEh1, DBGridEh3})
            setPickList(g, type == QLatin1String("AKA063") ? "sflb" : "ypdj", codes);
    }
    // Returns an empty list when openPositions fails or finds nothing.
    auto positions = [&](int state, bool keyed) {
        QVector<ui::PickItem> items;
        if (store.openPositions(state) == 0)
            for (q.first(); !q.eof(); q.next()) {
                const QString name = q.value(1).toString();
                // A frequency is kept as its id and shown by its name before the first "#".
                items.append(keyed ? ui::PickItem{q.value(0).toString(), name.section('#', 0, 0)}
                                   : ui::PickItem{name, QString()});
            }
        return items;
    };
    const QVector<ui::PickItem> forms = positions(3, false);
    appendPickItems(DBGridEh1, "cname", forms);
    appendPickItems(DBGridEh1, "ypjx", forms);
    appendPickItems(DBGridEh3, "cname", forms);
    // The list from 22 replaces syff only in the upper grid. The lower grid keeps its built-in
    // usage list.
    if (const QVector<ui::PickItem> usage = positions(22, false); !usage.isEmpty())
        setPickList(DBGridEh1, "syff", usage);
    if (const QVector<ui::PickItem> frequency = positions(23, true); !frequency.isEmpty())
        for (ui::DataGrid *g : {DBGridEh1, DBGridEh3})
            setPickList(g, "sypc", frequency);
    for (ui::DataGrid *g : {DBGridEh1, DBGridEh3})
        g->applyColumns();
}

void TfrmYBPP2::FormShow()
{
    // Each show reloads the own goods, but the catalogue load below starts only while no load
    // object is alive.
    Tf_base::FormShow();
    RadioGroup1Click();
    if (catalogueThread)
        return;
    const QString level = IniFile(AppPaths::file(s("config.ini"))).readString(s("HZYB"), s("YBDJ"));
    const QString sql = db::DrugMatchStore(*ADOQuery2, dbKind())
                            .catalogueStatement(level.trimmed().isEmpty() ? 0 : level.toInt());
    // An empty statement leaves the catalogue closed, so every catalogue action returns early.
    if (sql.isEmpty())
        return;
    ADOQuery2->setSql(sql);
    catalogueThread = TSelect::Create(ADOQuery2, DBGridEh2);
    // Runs once the background load has bound its rows to the grid. It names grades 1 to 3, adds
    // the footer and reapplies whatever catalogue search is already entered.
    connect(catalogueThread, &TSelect::bound, this, [this] {
        const int grade = DBGridEh2->columnOfField(s("药品等级"));
        if (grade >= 0)
            DBGridEh2->column(grade).valueNames
                = {{s("1"), s("甲")}, {s("2"), s("乙")}, {s("3"), s("丙")}};
        // The row count under the code, the first column.
        DBGridEh2->setFooterRowCount(1);
        if (DBGridEh2->columnCount() > 0)
            DBGridEh2->column(0).footerKind[0] = 3;
        DBGridEh2->applyColumns();
        BitBtn3Click();
    });
    catalogueThread->start();
}

void TfrmYBPP2::FormDestroy()
{
    // The load ends on its own connection and binds nothing once told to stop.
    for (const QPointer<TSelect> &t : {catalogueThread, ratioThread})
        if (t)
            t->stop();
    // Cleared so the pointers no longer refer to the stopped loads.
    catalogueThread = nullptr;
    ratioThread = nullptr;
    Tf_base::FormDestroy();
}

void TfrmYBPP2::RadioGroup1Click()
{
    // Index 1 is the matched view. The bulk delete button is shown only in that view with the 000
    // check ticked.
    const bool matched = RadioGroup1->itemIndex() == 1;
    BitBtn10->setVisible(matched && CheckBox1->isChecked());
    db::OwnGoodsFilter f;
    f.matched = matched;
    f.only000 = CheckBox1->isChecked();
    f.onePercent = CheckBox2->isChecked();
    f.inStock = RadioGroup2->itemIndex() == 1;
    auto show = [this](const char *field, bool on) {
        const int c = DBGridEh1->columnOfField(s(field));
        if (c >= 0)
            DBGridEh1->column(c).visible = on;
    };
    // The unmatched view shows the host dosage form. The matched view instead shows the insurance
    // form and the six usage columns.
    show("cname", !matched);
    show("ypjx", matched);
    show("zfbl", false);
    for (const char *f : {"sypc", "syff", "mcyl", "unitRate", "minJL", "MinUnit"})
        show(f, matched);
    DBGridEh1->applyColumns();
    // The old row filter is dropped before reopening, then BitBtn1Click reapplies the current
    // search text to the new rows.
    DBGridEh1->setRowFilter({});
    db::DrugMatchStore(*ADOQuery1, dbKind()).openOwnGoods(f);
    DBGridEh1->setQuery(ADOQuery1);
    BitBtn1Click();
}

// Filters the loaded rows in the grid without querying again. Name and spelling code match
// case-insensitively anywhere in the text, while barcode and goods number must match whole. For
// example, "6901" shows a row only if its barcode or number equals "6901". Empty text removes the
// filter.
void TfrmYBPP2::BitBtn1Click()
{
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        DBGridEh1->setRowFilter({});
        return;
    }
    DBGridEh1->setRowFilter([text](const db::Query &q, int row) {
        auto field = [&](const char *name) {
            const int i = q.fieldIndex(s(name));
            return i < 0 ? QString() : q.valueAt(row, i).toString();
        };
        return field("comname").contains(text, Qt::CaseInsensitive)
               || field("spelcode").contains(text, Qt::CaseInsensitive) || field("barcode") == text
               || field("goodsno") == text;
    });
}

// Combines the text, grade and type conditions into one filter, and a row must pass all the
// non-empty ones. The grade is the ComboBox1 index compared with the 药品等级 text, so index 2 keeps
// rows graded "2".
void TfrmYBPP2::BitBtn3Click()
{
    if (!ADOQuery2->isOpen())
        return;
    const QString text = Edit2->text();
    const int grade = ComboBox1->currentIndex();
    const QString kind = RzComboBox1->currentIndex() > 0 ? ui::currentCode(RzComboBox1) : QString();
    if (text.isEmpty() && grade <= 0 && kind.isEmpty()) {
        DBGridEh2->setRowFilter({});
    } else {
        DBGridEh2->setRowFilter([text, grade, kind](const db::Query &q, int row) {
            auto field = [&](const char *name) {
                const int i = q.fieldIndex(s(name));
                return i < 0 ? QString() : q.valueAt(row, i).toString();
            };
            if (!text.isEmpty()
                && !(field("中文名称").contains(text, Qt::CaseInsensitive)
                     || field("药品通用名").contains(text, Qt::CaseInsensitive)
                     || field("拼音简码").contains(text, Qt::CaseInsensitive)
                     || field("药品商品名").contains(text, Qt::CaseInsensitive)
                     || field("药品编码") == text))
                return false;
            if (grade > 0 && field("药品等级") != QString::number(grade))
                return false;
            return kind.isEmpty() || field("lx") == kind;
        });
    }
    const QString maker = edt1->text().trimmed();
    // The maker text does not filter. It moves the current record to the first visible row whose
    // maker equals the edit's text.
    if (!maker.isEmpty() && DBGridEh2->visibleRowCount() > 0)
        for (int v = 0; v < DBGridEh2->visibleRowCount(); ++v) {
            const int r = DBGridEh2->sourceRow(v);
            if (ADOQuery2->valueAt(r, ADOQuery2->fieldIndex(s("药品生产厂家"))).toString()
                == edt1->text()) {
                ADOQuery2->setRecNo(r);
                break;
            }
        }
}

// Filters the catalogue on one column equal to a value, or switches the filter off for an
// empty value.
void TfrmYBPP2::filterCatalogueOn(const char *column, const QString &value)
{
    // Replaces any filter already set, including the combined one from BitBtn3Click.
    if (!ADOQuery2->isOpen())
        return;
    if (value.isEmpty()) {
        DBGridEh2->setRowFilter({});
        return;
    }
    DBGridEh2->setRowFilter([name = s(column), value](const db::Query &q, int row) {
        const int i = q.fieldIndex(name);
        return i >= 0 && q.valueAt(row, i).toString() == value;
    });
}

// The charge class alone filters the catalogue; the search adds it to its text.
void TfrmYBPP2::RzComboBox1Change()
{
    // Index 0 is the blank item and switches the filter off.
    filterCatalogueOn("药品分类编码",
                      RzComboBox1->currentIndex() > 0 ? ui::currentCode(RzComboBox1) : QString());
}

// The insurance class alone filters the catalogue on the grade, the item's index.
void TfrmYBPP2::ComboBox1Change()
{
    // ComboBox1's item order must follow the grade numbers, because the index stands for the
    // grade.
    const int grade = ComboBox1->currentIndex();
    filterCatalogueOn("药品等级", grade > 0 ? QString::number(grade) : QString());
}

// Keeps catalogue rows whose maker contains the text, ignoring case. It replaces any other
// catalogue filter.
void TfrmYBPP2::BitBtn11Click()
{
    const QString maker = edt1->text().trimmed();
    if (!ADOQuery2->isOpen())
        return;
    if (maker.isEmpty()) {
        DBGridEh2->setRowFilter({});
        return;
    }
    DBGridEh2->setRowFilter([maker](const db::Query &q, int row) {
        const int i = q.fieldIndex(s("药品生产厂家"));
        return i >= 0 && q.valueAt(row, i).toString().contains(maker, Qt::CaseInsensitive);
    });
}

void TfrmYBPP2::BitBtn12Click()
{
    ShowMessageBox(
        s("先选中[本单位项目]，再查找[医保项目]，再点[向下的红箭头]添加待匹配信息至下列表！"
          "修改后[保存]即可"),
        s("帮助"), s("OK"), 1);
}

// Only in the unmatched view. The goods name becomes the catalogue search text and its maker moves
// the current row to that maker's first match.
void TfrmYBPP2::DBGridEh1DblClick()
{
    if (RadioGroup1->itemIndex() == 1 || !ADOQuery1->isOpen() || ADOQuery1->eof())
        return;
    Edit2->setText(ADOQuery1->value(s("comname")).toString());
    edt1->setText(ADOQuery1->value(s("manu_name")).toString());
    BitBtn3Click();
}

void TfrmYBPP2::DBGridEh1CellClick()
{
    // Any click returns from the ratio view to the pending list.
    Panel9->hide();
    Panel7->show();
    if (RadioGroup1->itemIndex() != 1 || !ADOQuery1->isOpen() || ADOQuery1->eof())
        return;
    Edit2->setText(ADOQuery1->value(s("comname")).toString());
    edt1->setText(ADOQuery1->value(s("manu_name")).toString());
    if (!ADOQuery2->isOpen())
        return;
    // In the matched view the catalogue filter is dropped, so the stored code can be found among
    // all rows.
    DBGridEh2->setRowFilter({});
    const QString code = ADOQuery1->value(s("ybcode")).toString();
    if (!code.isEmpty())
        locateCatalogue(code, true);
}

// Searches only the rows the filter shows, in view order, and makes the first hit current. A
// partial search matches a case-insensitive prefix, so "X01" finds "X01AB". Returns false and
// leaves the current row unchanged when the catalogue is closed or nothing matches.
bool TfrmYBPP2::locateCatalogue(const QString &code, bool partial)
{
    const int field = ADOQuery2->fieldIndex(s("药品编码"));
    if (!ADOQuery2->isOpen() || field < 0)
        return false;
    for (int v = 0; v < DBGridEh2->visibleRowCount(); ++v) {
        const int r = DBGridEh2->sourceRow(v);
        const QString value = ADOQuery2->valueAt(r, field).toString();
        if (partial ? value.startsWith(code, Qt::CaseInsensitive) : value == code) {
            ADOQuery2->setRecNo(r);
            return true;
        }
    }
    return false;
}

bool TfrmYBPP2::eventFilter(QObject *watched, QEvent *event)
{
    // A left press shows the detail card for the row under the pointer, and the release hides it
    // again. The event is always passed on, so the grid still selects the row.
    if (watched == DBGridEh2->viewport()
        && (event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonRelease)) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            if (event->type() == QEvent::MouseButtonPress)
                DBGridEh2MouseDown(DBGridEh2->indexAt(mouse->position().toPoint()).row());
            else
                DBGridEh2MouseUp();
        }
    }
    return Tf_base::eventFilter(watched, event);
}

// indexAt gives -1 outside the rows, and that case is rejected here. The view row is mapped
// through the filter to the query row before the labels are filled.
void TfrmYBPP2::DBGridEh2MouseDown(int viewRow)
{
    if (!ADOQuery2->isOpen() || viewRow < 0 || viewRow >= DBGridEh2->visibleRowCount())
        return;
    const int r = DBGridEh2->sourceRow(viewRow);
    QLabel *values[] = {Label17, Label18, Label19, Label20, Label21, Label22,
                        Label23, Label24, Label25, Label26, Label27};
    for (int i = 0; i < 11; ++i) {
        const int f = ADOQuery2->fieldIndex(s(DetailFields[i]));
        values[i]->setText(f < 0 ? QString() : ui::DataGrid::displayText(ADOQuery2->valueAt(r, f)));
    }
    // The card covers the whole catalogue group while shown.
    Panel10->setGeometry(Panel10->parentWidget()->rect());
    Panel10->raise();
    Panel10->show();
}

void TfrmYBPP2::DBGridEh2MouseUp()
{
    Panel10->hide();
}

void TfrmYBPP2::DBGridEh3DblClick()
{
    // Exact match only, so a code the current catalogue filter hides is not found.
    if (MemTableEh1->isOpen() && !MemTableEh1->eof())
        locateCatalogue(MemTableEh1->value(s("ybcode")).toString(), false);
}

void TfrmYBPP2::SpeedButton2Click()
{
    // Both grids need a current row, and the catalogue must hold rows.
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty() || ADOQuery2->eof() || !ADOQuery1->isOpen()
        || ADOQuery1->eof())
        return;
    const QVariantMap own = currentRow(*ADOQuery1);
    const QString gid = textOf(own, "gid");
    for (int r = 0; r < MemTableEh1->recordCount(); ++r)
        if (MemTableEh1->valueAt(r, 0).toString() == gid)
            return; // one pair per goods: the first stays
    MemTableEh1->appendRow(matchPairDefaults(own, currentRow(*ADOQuery2)));
}

void TfrmYBPP2::SpeedButton1Click()
{
    // Removes only the current pending pair.
    if (MemTableEh1->isOpen() && !MemTableEh1->eof())
        MemTableEh1->deleteRow();
}

void TfrmYBPP2::BitBtn6Click()
{
    // Each row is saved separately, so a failure part-way leaves earlier rows saved and later ones
    // still listed.
    if (ShowApiMessageBox(s("确定要保存吗？"), title(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    std::optional<ui::RunGuard> guard(std::in_place, this, s("匹配保存"));
    db::Query q(ctx().MainConnection);
    db::DrugMatchStore store(q, dbKind());
    // National codes may be longer than the host's column: such a pair is not cut but kept.
    const int codeLength = store.codeColumnLength();
    QStringList failed;
    // The pairs that could not be kept stay in the list for another try.
    for (int r = MemTableEh1->recordCount() - 1; r >= 0; --r) {
        MemTableEh1->setRecNo(r);
        db::DrugMatch m;
        auto v = [&](const char *name) {
            return MemTableEh1->value(s(name));
        };
        m.gid = v("gid").toString();
        // A row without a goods id is skipped and stays in the list.
        if (m.gid.isEmpty())
            continue;
        m.ybcode = v("ybcode").toString();
        m.zwmc = v("zwmc").toString();
        m.sflb = v("sflb").toString();
        m.ypdj = v("ypdj").toString();
        m.cname = v("cname").toString();
        m.sypc = v("sypc").toString();
        m.syff = v("syff").toString();
        m.mcyl = v("mcyl").toString();
        // A null ratio is saved as empty text, and 10.0 is saved as "10".
        m.unitRate = v("unitRate").isNull() ? QString() : QString::number(v("unitRate").toDouble());
        m.minJL = v("minJL").isNull() ? QString() : QString::number(v("minJL").toDouble());
        m.MinUnit = v("MinUnit").toString();
        const QString goods = v("goodsno").toString() + s(" ") + v("comname").toString();
        if (codeLength > 0 && m.ybcode.size() > codeLength)
            failed.prepend(
                goods + s("：医保代码%1超过本地医保代码字段的%2位").arg(m.ybcode).arg(codeLength));
        else if (store.saveMatch(m) == 0)
            MemTableEh1->deleteRow(r);
        else
            failed.prepend(goods);
    }
    // The guard ends before the result message is shown.
    guard.reset();
    if (failed.isEmpty())
        ShowMessageBox(s("匹配成功！"), title(), s("OK"), 1);
    else
        ShowMessageBox(s("以下匹配未保存，仍在列表中：\r\n") + failed.join(s("\r\n")), title(),
                       s("error"), 1);
}

void TfrmYBPP2::btn1Click()
{
    // Deletes the stored match of the current own-goods row. It only runs while the catalogue is
    // loaded and not empty.
    if (!ADOQuery1->isOpen() || ADOQuery1->eof() || !ADOQuery2->isOpen() || ADOQuery2->isEmpty())
        return;
    if (ShowApiMessageBox(s("确定要删除医保代码吗？"), title(), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    db::Query q(ctx().MainConnection);
    db::DrugMatchStore(q, dbKind()).deleteMatch(ADOQuery1->value(s("gid")).toString());
}

void TfrmYBPP2::BitBtn10Click()
{
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty() || !ADOQuery2->isOpen()
        || ADOQuery2->isEmpty())
        return;
    if (ShowApiMessageBox(s("确定要删除医保代码吗？"), title(), MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    const ui::RunGuard guard(this, s("批量删除"));
    db::Query q(ctx().MainConnection);
    db::DrugMatchStore store(q, dbKind());
    // Field indexes are looked up once for the whole loop.
    const int code = ADOQuery1->fieldIndex(s("ybcode")), gid = ADOQuery1->fieldIndex(s("gid"));
    // Only the goods the search shows. Characters 13 to 15 of the code: a shorter code is
    // never deleted.
    for (const int r : DBGridEh1->batchRows())
        if (ADOQuery1->valueAt(r, code).toString().mid(12, 3) == QLatin1String("000"))
            store.deleteMatch(ADOQuery1->valueAt(r, gid).toString());
}

// Loads the self-pay ratio for the current catalogue code in the background into the hidden grid.
// It then swaps the pending list for that grid until an own-goods cell is clicked.
void TfrmYBPP2::BitBtn7Click()
{
    if (!ADOQuery2->isOpen() || ADOQuery2->eof())
        return;
    SetupGrid(DBGridEh4, false, true, true);
    // The wait message is shown only while the statement is built. The load itself runs after it
    // has closed.
    ShowWait(s("请稍后。。。"));
    const QString code = ADOQuery2->value(s("药品编码")).toString();
    ADOQuery3->setSql(db::DrugMatchStore(*ADOQuery3, dbKind()).selfPayRatioStatement(code));
    ShowWait(QString());
    ratioThread = TSelect::Create(ADOQuery3, DBGridEh4);
    ratioThread->start();
    Panel7->hide();
    Panel9->show();
}

void TfrmYBPP2::BitBtn5Click()
{
    // Exports the form's grids with the settings kept in grid.ini.
    GridExportVariant variant;
    variant.settingsFile = s("grid.ini");
    exportGrids(this, variant);
}

void TfrmYBPP2::BitBtn2Click()
{
    // Leaving with pending pairs asks first, and Cancel keeps the form open.
    if (MemTableEh1->recordCount() > 0
        && ShowApiMessageBox(s("医保匹配未保存，是否退出？"), title(),
                             MB_OKCANCEL | MB_ICONQUESTION)
               != IDOK)
        return;
    ExitScreen(this, ScreenExit::parentWindow());
}

HTSYS_REGISTER_HOST_FORM(TfrmYBPP2)

} // namespace htsys
