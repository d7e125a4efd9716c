/*
 * Edits laboratory result lines held in the in-memory table MemTableEh1 and shown in an editable
 * grid. formcreate defines the table's fields and the grid's columns, and lineAt turns a table row
 * into the LabLine the store takes. A changed reference limit is written to the item at once
 * through LabResultStore, and deleting keeps the line in removed. Saving, after a confirmation,
 * hands every remaining row together with the removed lines to the store and closes with 1 only
 * when the store returns 0.
 */
#include "records/Jywh.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

tfrmjywh::tfrmjywh(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frmjywh"));
    setWindowTitle(s("检验数据维护"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    qtemp = new db::Query(nullptr, this);
    MemTableEh1 = new ui::MemTable(this);
    MemTableEh1->setObjectName(s("MemTableEh1"));
    auto *layout = new QVBoxLayout(this);
    DateTimePicker1 = ui::makeDatePicker(this, s("DateTimePicker1"));
    DateTimePicker2 = new QTimeEdit(this);
    DateTimePicker2->setObjectName(s("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(s("HH:mm:ss"));
    auto *top = ui::labelled(this, s("报告日期："), DateTimePicker1);
    top->addWidget(DateTimePicker2);
    top->addStretch();
    layout->addLayout(top);
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    layout->addWidget(DBGridEh1, 1);
    BitBtn4 = ui::makeButton(this, s("BitBtn4"), s("删除"));
    BitBtn3 = ui::makeButton(this, s("BitBtn3"), s("保存"));
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("取消"));
    ui::addButtonRow(layout, {BitBtn4}, {BitBtn3, BitBtn2});
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn4})
        b->setAutoDefault(false);
    resize(860, 420);
    connect(BitBtn4, &QPushButton::clicked, this, &tfrmjywh::bitbtn4click);
    connect(BitBtn3, &QPushButton::clicked, this, &tfrmjywh::bitbtn3click);
    connect(BitBtn2, &QPushButton::clicked, this, &tfrmjywh::bitbtn2click);
    // Every cell edit reaches limitChanged, which ignores all columns except the two limits.
    connect(MemTableEh1, &ui::MemTable::valueChanged, this, &tfrmjywh::limitChanged);
    formcreate();
}

void tfrmjywh::formcreate()
{
    qtemp->setConnection(ctx().MainConnection);
    using ui::FieldType;
    // Field lengths: ycts holds at most 3 characters, jymc 50 and the others 20; scflag is an
    // integer.
    MemTableEh1->setFields({{s("jiuzhenid"), FieldType::String, 20},
                            {s("mxxh"), FieldType::String, 20},
                            {s("jylsh"), FieldType::String, 20},
                            {s("jybm"), FieldType::String, 20},
                            {s("jymc"), FieldType::String, 50},
                            {s("jyjg"), FieldType::String, 20},
                            {s("ycts"), FieldType::String, 3},
                            {s("cksx"), FieldType::String, 20},
                            {s("ckxx"), FieldType::String, 20},
                            {s("dw"), FieldType::String, 20},
                            {s("scflag"), FieldType::Integer, 0}});
    // The table is built from the fields above and must exist before the grid is bound to it.
    MemTableEh1->createTable();
    QVector<ui::GridColumn> columns{
        ui::gridColumn(s("JYBM"), s("检验明细编码"), 107),
        ui::gridColumn(s("JYMC"), s("名称"), 150),
        ui::gridColumn(s("CKXX"), s("参考下限"), 80),
        ui::gridColumn(s("CKSX"), s("参考上限"), 81),
        ui::gridColumn(s("JYJG"), s("检验结果"), 131),
        ui::gridColumn(s("YCTS"), s("异常提示"), 118),
        ui::gridColumn(s("dw"), s("单位"), 73),
        ui::gridColumn(s("scflag"), s("上传状态"), 57, {{s("0"), s("未传")}, {s("1"), s("已传")}}),
    };
    // Indexes 0, 1 and 7 are the code, the name and the upload state, so these columns cannot be
    // typed into.
    for (int i : {0, 1, 7})
        columns[i].readOnly = true;
    DBGridEh1->setColumns(columns);
    DBGridEh1->setQuery(MemTableEh1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setEditable(true);
}

db::LabLine tfrmjywh::lineAt(int row) const
{
    const auto text = [&](const char *field) {
        return MemTableEh1->valueAt(row, MemTableEh1->fieldIndex(s(field))).toString();
    };
    // Only seven fields go into a line; the limits, the unit and the upload state are not part of
    // it.
    return {text("jiuzhenid"), text("mxxh"), text("jylsh"), text("jybm"),
            text("jymc"),      text("jyjg"), text("ycts")};
}

void tfrmjywh::limitChanged(int row, int column)
{
    // The column index is mapped to a field name and lowered, so CKSX and cksx compare alike.
    const QString field = MemTableEh1->fieldNames().value(column).toLower();
    if (field != QLatin1String("cksx") && field != QLatin1String("ckxx"))
        return;
    // A corrected limit serves the next visit too: it goes to the item at once.
    db::LabResultStore store(*qtemp, dbSession().DbKind);
    // The second argument is true for the upper limit and false for the lower one; the item is
    // found by the row's jybm.
    store.setLimit(lineAt(row).code, field == QLatin1String("cksx"),
                   MemTableEh1->valueAt(row, column).toString());
}

void tfrmjywh::bitbtn4click()
{
    if (!MemTableEh1->isOpen() || MemTableEh1->isEmpty() || MemTableEh1->eof())
        return;
    // The row number is taken before the row is deleted, because lineAt must still read that row.
    const int row = MemTableEh1->recNo();
    // An uploaded line stays: the platform has it.
    if (MemTableEh1->field(s("scflag")).asString() == QLatin1String("1"))
        return;
    // Recorded before the row is deleted, so that saving can remove the stored line.
    removed << lineAt(row);
    MemTableEh1->deleteRow(row);
}

void tfrmjywh::bitbtn3click()
{
    // Any answer other than 1 leaves both the table and removed untouched.
    if (ShowMessageBox(s("确定要保存吗？"), s("提示"), s("question"), 2) != 1)
        return;
    QList<db::LabLine> lines;
    // Every row is sent, whether or not it changed.
    for (int row = 0; row < MemTableEh1->recordCount(); ++row)
        lines << lineAt(row);
    db::LabResultStore store(*qtemp, dbSession().DbKind);
    // A failure was shown and nothing is written: the lines stay here to save again.
    if (store.save(lines, removed) != 0)
        return;
    // Cleared only after a successful save, so a retry still deletes the removed lines.
    removed.clear();
    ShowMessageBox(s("提交成功！"), s("提示"), s("ok"), 1);
    done(1);
}

void tfrmjywh::bitbtn2click()
{
    reject();
}

HTSYS_REGISTER_FORM(tfrmjywh)

} // namespace htsys
