/*
 * Drives the screen that maps record categories to their gathering statements. loadList fills
 * ListBox1 from the category store, and the unlocked flag decides which categories come back;
 * BitBtn2 sets that flag after the maintenance code and shows the hidden panel. A click on a
 * category loads its statement, enabled flag and enabling moment into the panel and its code into
 * Label2, which BitBtn3 uses as the key when saving. BitBtn4 runs the statement into ADOQuery1 for
 * the grid. qTemp serves all the reads and the save.
 */
#include "records/DZBLDZSC.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "Query.h"
#include "stores/RecordMappingStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace htsys {

namespace {
// Both the picker's minimum and the value meaning no date. ListBox1Click sets it when the stored
// moment is invalid, and BitBtn3Click turns it back into a null QDateTime.
const QDate NoDate(1900, 1, 1);
}

// Builds both queries, the category list with its buttons and the maintenance panel. FormCreate is
// called last because it binds the grid and fills ListBox1.
Tfrm_DZBLDZSC::Tfrm_DZBLDZSC(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frm_DZBLDZSC"));
    setWindowTitle(QStringLiteral("电子病历对照信息上传"));
    // No close handler: closing hides the screen, its owner frees it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    qTemp = new db::Query(nullptr, this);
    qTemp->setObjectName(QStringLiteral("qTemp"));
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(QStringLiteral("ADOQuery1"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setMaximumWidth(240);
    BitBtn1 = ui::makeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("点击上传"));
    BitBtn2 = ui::makeButton(this, QStringLiteral("BitBtn2"), QStringLiteral("维护"));
    left->addWidget(ListBox1, 1);
    left->addWidget(BitBtn1);
    left->addWidget(BitBtn2);
    layout->addLayout(left);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto *panel = new QVBoxLayout(Panel1);
    Memo1 = ui::makeMemo(Panel1, QStringLiteral("Memo1"), false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DateTimePicker1 = ui::makeDatePicker(Panel1, QStringLiteral("DateTimePicker1"));
    // A category without an enabling date shows none: the picker's first day stands for it.
    DateTimePicker1->setMinimumDate(NoDate);
    // QDateEdit shows this text when its date equals the minimum, so NoDate appears blank.
    DateTimePicker1->setSpecialValueText(QStringLiteral(" "));
    DateTimePicker2 = new QTimeEdit(Panel1);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    DateTimePicker2->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    Label2 = ui::makeLabel(Panel1, QStringLiteral("Label2"), QString());
    CheckBox1 = ui::makeCheckBox(Panel1, QStringLiteral("CheckBox1"), QStringLiteral("是否启用"));
    BitBtn3 = ui::makeButton(Panel1, QStringLiteral("BitBtn3"), QStringLiteral("保存"));
    BitBtn4 = ui::makeButton(Panel1, QStringLiteral("BitBtn4"), QStringLiteral("测试数据"));
    auto *row = new QHBoxLayout;
    row->addWidget(ui::makeLabel(Panel1, QStringLiteral("Label1"), QStringLiteral("启用时间：")));
    row->addWidget(DateTimePicker1);
    row->addWidget(DateTimePicker2);
    row->addWidget(Label2);
    row->addWidget(CheckBox1);
    row->addStretch();
    row->addWidget(BitBtn3);
    row->addWidget(BitBtn4);
    DBGridEh1 = new ui::DataGrid(Panel1);
    DBGridEh1->setObjectName(QStringLiteral("DBGridEh1"));
    panel->addWidget(Memo1, 1);
    panel->addLayout(row);
    panel->addWidget(DBGridEh1, 2);
    layout->addWidget(Panel1, 1);
    Panel1->hide();

    connect(BitBtn2, &QPushButton::clicked, this, &Tfrm_DZBLDZSC::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &Tfrm_DZBLDZSC::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &Tfrm_DZBLDZSC::BitBtn4Click);
    connect(ListBox1, &QListWidget::itemClicked, this, &Tfrm_DZBLDZSC::ListBox1Click);
    resize(900, 560);
    FormCreate();
}

Tfrm_DZBLDZSC::~Tfrm_DZBLDZSC()
{
    FormDestroy();
}

// The connections are set before loadList opens qTemp.
void Tfrm_DZBLDZSC::FormCreate()
{
    Tf_base::FormCreate();
    qTemp->setConnection(ctx().MainConnection);
    ADOQuery1->setConnection(ctx().MainConnection);
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    loadList();
}

// The list is cleared first, so a failed read leaves it empty. unlocked is passed to the store to
// choose which categories it returns. Each item keeps in its data what CreateCodeItem builds from
// SCFLM, and ListBox1Click reads its Code back.
void Tfrm_DZBLDZSC::loadList()
{
    ListBox1->clear();
    if (stores::openRecordCategories(*qTemp, unlocked) != 0)
        return;
    for (qTemp->first(); !qTemp->eof(); qTemp->next()) {
        auto *item = new QListWidgetItem(qTemp->field(QStringLiteral("SCMC")).asString());
        item->setData(Qt::UserRole, QVariant::fromValue(CreateCodeItem(
                                        qTemp->field(QStringLiteral("SCFLM")).asString(), {})));
        ListBox1->addItem(item);
    }
    qTemp->close();
}

void Tfrm_DZBLDZSC::BitBtn2Click()
{
    // A wrong code, or none, is ignored without a word.
    if (ShowInputBox(QStringLiteral("请输入维护密码 "), QStringLiteral("维护密码  "), QString())
        != access::MaintenanceCode)
        return;
    // unlocked is set before loadList so that the reload already lists every category. Nothing
    // shown here clears it again.
    unlocked = true;
    loadList();
    Panel1->show();
}

// Fills the panel from the chosen category. With a blank code or no row read, the panel keeps what
// it showed before, Label2 included.
void Tfrm_DZBLDZSC::ListBox1Click()
{
    const QListWidgetItem *item = ListBox1->currentItem();
    if (!item)
        return;
    const QString code = item->data(Qt::UserRole).value<TXMBM>().Code.trimmed();
    if (code.isEmpty() || stores::openRecordCategory(*qTemp, code) != 0 || qTemp->isEmpty())
        return;
    Memo1->setPlainText(qTemp->field(QStringLiteral("SQL")).asString());
    CheckBox1->setChecked(qTemp->field(QStringLiteral("state")).asInteger() != 0);
    // An invalid qyrq shows as NoDate at midnight.
    const QDateTime from = qTemp->field(QStringLiteral("qyrq")).asDateTime();
    DateTimePicker1->setDate(from.isValid() ? from.date() : NoDate);
    DateTimePicker2->setTime(from.isValid() ? from.time() : QTime(0, 0));
    Label2->setText(qTemp->field(QStringLiteral("SCFLM")).asString());
    qTemp->close();
}

// Label2 is the key and stays blank until a category has been loaded, so saving before that does
// nothing. The time picker counts only when a real date is set.
void Tfrm_DZBLDZSC::BitBtn3Click()
{
    const QString code = Label2->text().trimmed();
    if (code.isEmpty())
        return;
    // No date shown, none stored.
    const QDateTime from = DateTimePicker1->date() == NoDate
                               ? QDateTime()
                               : QDateTime(DateTimePicker1->date(), DateTimePicker2->time());
    if (stores::saveRecordCategory(*qTemp, code, Memo1->toPlainText(), CheckBox1->isChecked(), from)
        == 0)
        ShowMessageBox(QStringLiteral("保存成功！"), QStringLiteral("提示"), QStringLiteral("OK"),
                       1);
}

// Runs the statement into ADOQuery1 for the grid. The SELECT check here is only a first filter.
// The store returns 1 for a statement it will not run, which gets a message, and other failures
// return silently. On success every column is set to width 80.
void Tfrm_DZBLDZSC::BitBtn4Click()
{
    const QString text = Memo1->toPlainText();
    if (text.trimmed().isEmpty() || !text.toUpper().contains(QStringLiteral("SELECT")))
        return;
    // Only a look: a statement that would do more than read is not run.
    const int result = stores::openCategoryTest(*ADOQuery1, text);
    if (result == 1)
        ShowMessageBox(QStringLiteral("测试数据只运行一条查询语句（SELECT）"),
                       QStringLiteral("提示"), QStringLiteral("wring"), 1);
    if (result != 0)
        return;
    for (int c = 0; c < DBGridEh1->columnCount(); ++c)
        DBGridEh1->column(c).width = 80;
    DBGridEh1->applyColumns();
}

HTSYS_REGISTER_HOST_FORM(Tfrm_DZBLDZSC)

} // namespace htsys
