/*
 * Builds the case-record query dialog: a date range and a download kind on top, a grid of case
 * records held in an in-memory table, a block of detail edits, and two memos for the chief
 * complaint and the present illness. The constructor lays out and names the widgets, wires the
 * three buttons, then calls FormCreate. FormCreate sets the dates, defines the table's fields from
 * CaseFields and binds the grid to the table. Moving to or clicking a grid row calls
 * DBGridEh1CellClick, which copies that record into the detail controls. 确定 closes the dialog with
 * result 1 and 关闭 rejects it.
 */
#include "records/BingLiCX.h"

#include "FormRegistry.h"
#include "GridServices.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

// Every caption, object name and field name in this file goes through this helper, so the literals
// are read as UTF-8.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The fields of a case record, in order, with their lengths.
const std::pair<const char *, int> CaseFields[] = {
    {"个人编号", 16},      {"医疗机构编码", 20},   {"医疗机构名称", 100},  {"就医方式", 6},
    {"入院时间", 23},      {"出院时间", 23},       {"入院诊断编码", 20},   {"入院诊断名称", 100},
    {"出院诊断名称", 100}, {"是否药物过敏", 3},    {"过敏药物编码1", 100}, {"过敏药物名称1", 500},
    {"过敏药物编码2", 20}, {"过敏药物名称2", 100}, {"过敏药物编码3", 20},  {"过敏药物名称3", 100},
    {"主诉", 1000},        {"现病史", 500}};

} // namespace

TfrmBingLiCX::TfrmBingLiCX(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frmBingLiCX"));
    setWindowTitle(s("电子病历查询"));
    // Takes the context-help button out of the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    MemTableEh1 = new ui::MemTable(this);
    MemTableEh1->setObjectName(s("MemTableEh1"));
    auto *layout = new QVBoxLayout(this);
    DateTimePicker1 = ui::makeDatePicker(this, s("DateTimePicker1"));
    DateTimePicker2 = ui::makeDatePicker(this, s("DateTimePicker2"));
    ComboBox1 = ui::makeComboEdit(this, s("ComboBox1"));
    ComboBox1->setEditText(s("3240"));
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("下载病案"));
    auto *top = ui::labelled(this, s("获取时间："), DateTimePicker1);
    top->addWidget(new QLabel(s("至"), this));
    top->addWidget(DateTimePicker2);
    top->addWidget(new QLabel(s("下载类型："), this));
    top->addWidget(ComboBox1);
    top->addWidget(BitBtn1);
    top->addStretch();
    layout->addLayout(top);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);

    auto *detail = new QGridLayout;
    // Only indices 1 to 14 are filled, so Edit[0] stays null and every loop over Edit starts at 1.
    for (int i = 1; i <= 14; ++i)
        Edit[i] = ui::makeEdit(this, s("Edit") + QString::number(i));
    ComboBox2 = ui::makeComboEdit(this, s("ComboBox2"));
    // Puts the caption label in column 0 and the given widgets in the columns that follow; for
    // example, row 3 places Edit5, Edit6 and Edit7 in columns 1 to 3.
    const auto row = [&](int at, const char *caption, std::initializer_list<QWidget *> fields) {
        detail->addWidget(new QLabel(s(caption), this), at, 0);
        int column = 1;
        for (QWidget *f : fields)
            detail->addWidget(f, at, column++);
    };
    row(0, "机构编码：", {Edit[1], new QLabel(s("机构名称："), this), Edit[2]});
    row(1, "就医方式：", {ComboBox2, new QLabel(s("入院时间："), this), Edit[3]});
    row(2, "出院时间：", {Edit[4]});
    row(3, "入院诊断：", {Edit[5], Edit[6], Edit[7]});
    row(4, "过敏情况：", {Edit[8]});
    // Rows 5 and 6 get empty caption labels, and their six edits are filled with the allergy drug
    // codes and names in DBGridEh1CellClick.
    row(5, "", {Edit[9], Edit[10], Edit[11]});
    row(6, "", {Edit[12], Edit[13], Edit[14]});
    layout->addLayout(detail);
    Memo1 = ui::makeMemo(this, s("Memo1"), false);
    Memo2 = ui::makeMemo(this, s("Memo2"), false);
    layout->addWidget(new QLabel(s("主诉："), this));
    layout->addWidget(Memo1);
    layout->addWidget(new QLabel(s("现病史："), this));
    layout->addWidget(Memo2);
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("确定"));
    BitBtn3 = ui::makeButton(this, s("BitBtn3"), s("关闭"));
    ui::addButtonRow(layout, {}, {BitBtn2, BitBtn3});
    // With auto-default off, pressing Enter in one of the dialog's editors does not click any of
    // these buttons.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3})
        b->setAutoDefault(false);
    resize(860, 680);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmBingLiCX::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmBingLiCX::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmBingLiCX::BitBtn3Click);
    // Runs last because it uses the pickers, the table and the grid created above.
    FormCreate();
}

void TfrmBingLiCX::FormCreate()
{
    // The default range is the 90 days ending today.
    DateTimePicker2->setDate(QDate::currentDate());
    DateTimePicker1->setDate(QDate::currentDate().addDays(-90));
    QList<ui::MemField> fields;
    // Each CaseFields pair becomes a string field of that length, in array order.
    for (const auto &[name, size] : CaseFields)
        fields.append({s(name), ui::FieldType::String, size});
    MemTableEh1->setFields(fields);
    // The table is created only after its fields are set.
    MemTableEh1->createTable();
    const std::pair<const char *, int> columns[]
        = {{"医疗机构名称", 73}, {"入院时间", 70}, {"就医方式", 58}, {"入院诊断编码", 69},
           {"入院诊断名称", 78}, {"主诉", 81},     {"现病史", 78}};
    QVector<ui::GridColumn> grid;
    for (const auto &[name, width] : columns)
        grid << ui::gridColumn(s(name), s(name), width);
    DBGridEh1->setColumns(grid);
    DBGridEh1->setQuery(MemTableEh1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The detail follows the row the grid stands on, by mouse or by the arrow keys.
    connect(DBGridEh1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TfrmBingLiCX::DBGridEh1CellClick);
    // A click on the row that is already current does not change the current row, so clicks are
    // also routed to the same slot.
    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TfrmBingLiCX::DBGridEh1CellClick);
}

void TfrmBingLiCX::DBGridEh1CellClick()
{
    // With no rows, or past the last one, the detail keeps whatever it showed before.
    if (MemTableEh1->isEmpty() || MemTableEh1->eof())
        return;
    const auto text = [&](const char *field) {
        return MemTableEh1->field(s(field)).asString();
    };
    // Entry i names the field for Edit[i]; for example, i = 5 puts 入院诊断编码 into Edit5. Index 0 is
    // unused and index 8 is the allergy flag, which is translated below.
    const char *const edits[]
        = {nullptr,         "医疗机构编码",  "医疗机构名称",  "入院时间",      "出院时间",
           "入院诊断编码",  "入院诊断名称",  "出院诊断名称",  nullptr,         "过敏药物编码1",
           "过敏药物名称1", "过敏药物编码2", "过敏药物名称2", "过敏药物编码3", "过敏药物名称3"};
    for (int i = 1; i <= 14; ++i)
        if (edits[i])
            Edit[i]->setText(text(edits[i]));
    // Only the value "1" shows 有; any other value, including an empty one, shows 无.
    Edit[8]->setText(text("是否药物过敏") == QLatin1String("1") ? s("有") : s("无"));
    // The value is set as edit text, so it shows even if it is not one of the combo's items.
    ComboBox2->setEditText(text("就医方式"));
    Memo1->setPlainText(text("主诉"));
    Memo2->setPlainText(text("现病史"));
}

void TfrmBingLiCX::BitBtn1Click()
{
    // Case records are not fetched by this build: the operator types the texts.
    ui::ShowNotProvided(s("下载病案"));
}

void TfrmBingLiCX::BitBtn2Click()
{
    // Ends the modal loop with result code 1.
    done(1);
}

void TfrmBingLiCX::BitBtn3Click()
{
    // Ends the modal loop with the rejected result, 0.
    reject();
}

HTSYS_REGISTER_FORM(TfrmBingLiCX)

} // namespace htsys
