/*
 * Lets the user pick a data element and keep the value list of a multi-choice one. ADOQuery1 holds
 * the elements for DBGridEh1. Clicking an MS element opens its values into ADOQuery2 and shows
 * Panel1 with DBGridEh2; any other kind closes ADOQuery2 and hides the panel. The add-value and
 * delete-value buttons work on ADOQuery2 through DataElementStore and then reopen it. BitBtn3 runs
 * TfrmSJYWH and reloads the elements after result 1, and BitBtn1, a double-click or Enter in the
 * grid end the dialog with 1 while an element is listed.
 */
#include "records/SJY.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "PinyinInitials.h"
#include "records/ElementRules.h"
#include "records/EmrElementItem.h"
#include "records/RecordAids.h"
#include "stores/DataElementStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TfrmSJY::TfrmSJY(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(s("frmSJY"));
    setWindowTitle(s("数据元"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery1->setObjectName(s("ADOQuery1"));
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery2->setObjectName(s("ADOQuery2"));

    auto *layout = new QVBoxLayout(this);
    auto *lists = new QHBoxLayout;
    DBGridEh1 = new ui::DataGrid(this);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    DBGridEh1->setMinimumWidth(360);
    lists->addWidget(DBGridEh1, 1);
    Panel1 = new QWidget(this);
    Panel1->setObjectName(s("Panel1"));
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(0, 0, 0, 0);
    Edit1 = ui::makeEdit(Panel1, s("Edit1"));
    BitBtn4 = ui::makeButton(Panel1, s("BitBtn4"), s("添加"));
    BitBtn5 = ui::makeButton(Panel1, s("BitBtn5"), s("删除"));
    auto *add = ui::labelled(Panel1, s("名称："), Edit1);
    add->addWidget(BitBtn4);
    add->addWidget(BitBtn5);
    panel->addLayout(add);
    DBGridEh2 = new ui::DataGrid(Panel1);
    DBGridEh2->setObjectName(s("DBGridEh2"));
    DBGridEh2->setMinimumWidth(260);
    panel->addWidget(DBGridEh2, 1);
    lists->addWidget(Panel1, 1);
    layout->addLayout(lists, 1);
    BitBtn3 = ui::makeButton(this, s("BitBtn3"), s("添加"));
    BitBtn1 = ui::makeButton(this, s("BitBtn1"), s("确定"));
    BitBtn2 = ui::makeButton(this, s("BitBtn2"), s("取消"));
    ui::addButtonRow(layout, {BitBtn3}, {BitBtn1, BitBtn2});
    // No button acts as the default for Enter; Enter in the element grid is handled by eventFilter
    // instead.
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5})
        b->setAutoDefault(false);

    connect(DBGridEh1, &QAbstractItemView::clicked, this, &TfrmSJY::DBGridEh1CellClick);
    connect(DBGridEh1, &QAbstractItemView::doubleClicked, this, &TfrmSJY::BitBtn1Click);
    DBGridEh1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmSJY::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSJY::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSJY::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSJY::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmSJY::BitBtn5Click);
    // FormCreate runs in the constructor so that the queries have their connection and the grids
    // their columns before the first show opens the elements.
    FormCreate();
}

void TfrmSJY::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    ADOQuery2->setConnection(ctx().MainConnection);
    // A map from code to name of the offered kinds, handed to the value-type column that shows
    // ElementCode.
    QMap<QString, QString> kindNames;
    for (const auto &[code, name] : records::offeredElementKinds())
        kindNames.insert(code, name);
    DBGridEh1->setColumns({ui::gridColumn(s("ElementName"), s("数据源名称"), 178),
                           ui::gridColumn(s("ElementCode"), s("值类型"), 52, kindNames),
                           ui::gridColumn(s("vDeUnit"), s("单位列表"), 120)});
    DBGridEh1->setQuery(ADOQuery1);
    SetupGrid(DBGridEh1, false, true, true);
    DBGridEh1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh2->setColumns({ui::gridColumn(s("note"), s("数据域名称"), 236)});
    DBGridEh2->setQuery(ADOQuery2);
    DBGridEh2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridEh2->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TfrmSJY::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, such as restoring the window. Only a show
    // made by the program reloads the elements and hides the value panel.
    if (!event->spontaneous())
        FormShow();
}

void TfrmSJY::FormShow()
{
    openElements();
    Panel1->hide();
    // Shrinks the dialog to the element grid alone once Panel1 is hidden.
    adjustSize();
}

void TfrmSJY::openElements()
{
    db::DataElementStore(*ADOQuery1).openElements();
}

QString TfrmSJY::elementName() const
{
    // eof is checked as well, so a query positioned past its last row gives an empty name instead
    // of a field read.
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty() || ADOQuery1->eof())
        return QString();
    return ADOQuery1->field(s("ElementName")).asString();
}

bool TfrmSJY::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter is swallowed so the grid does not move to the next row; it accepts the current
        // element as a double-click does.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            BitBtn1Click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSJY::DBGridEh1CellClick()
{
    if (!ADOQuery1->isOpen() || ADOQuery1->isEmpty())
        return;
    // Only a multi-choice element keeps its values here.
    if (ADOQuery1->field(s("ElementCode")).asString() == records::DeFrmtp.MS) {
        // The values are opened by the current element's name, so the panel shows the row just
        // clicked.
        db::DataElementStore(*ADOQuery2).openValues(elementName());
        Panel1->show();
    } else {
        // Closing ADOQuery2 makes the add and delete buttons return at their isOpen checks while
        // an element of another kind is current.
        ADOQuery2->close();
        Panel1->hide();
    }
    // The dialog grows or shrinks as the panel shows or hides.
    adjustSize();
}

void TfrmSJY::BitBtn3Click()
{
    const QString className = s("TfrmSJYWH");
    QWidget *add = records::createAid(className, this);
    if (!add)
        return;
    // Only result 1 from the maintenance dialog reloads the list. Any other result, including 0
    // when the aid was freed while it ran, leaves the list as it was.
    if (records::runAidModal(add, className) == 1)
        openElements();
    // createAid turned off delete-on-close, so the aid is freed here.
    delete add;
}

void TfrmSJY::BitBtn4Click()
{
    const QString value = Edit1->text();
    // A blank value is refused, but blanks around a real value are kept and take part in the
    // duplicate check below.
    if (value.trimmed().isEmpty() || !ADOQuery2->isOpen())
        return;
    const int note = ADOQuery2->fieldIndex(s("note"));
    // The value is compared exactly with each listed note: with "左" listed, typing "左" returns
    // here, while " 左" goes on to be stored.
    for (int row = 0; row < ADOQuery2->recordCount(); ++row)
        if (ADOQuery2->valueAt(row, note).toString() == value)
            return; // already offered
    const QString element = elementName();
    db::DataElementStore store(*ADOQuery2);
    // The value is stored with its pinyin initials. A nonzero result leaves the list and the typed
    // text as they were, so the user can try again.
    if (store.addValue(element, value, GetPinyinInitials(value)) != 0)
        return;
    store.openValues(element);
    Edit1->clear();
}

void TfrmSJY::BitBtn5Click()
{
    if (!ADOQuery2->isOpen() || ADOQuery2->isEmpty() || ADOQuery2->eof())
        return;
    // Only the answer 1 to the two-button question goes on to the deletion.
    if (ShowMessageBox(s("确定要删除吗？"), s("提示"), s("question"), 2) != 1)
        return;
    // The current row as it is stored: the list may show the values of an element whose name
    // the host's collation takes for this one.
    const QString element = elementName();
    db::DataElementStore store(*ADOQuery2);
    // The row is deleted by its GJZ and note, and the list is reopened for the element only when
    // the deletion gave 0.
    if (store.deleteValue(ADOQuery2->field(s("GJZ")).asString(),
                          ADOQuery2->field(s("note")).asString())
        == 0)
        store.openValues(element);
}

void TfrmSJY::BitBtn1Click()
{
    // Result 1 is given only while an element is listed; the caller then reads ElementName, which
    // elementName fills from the current row.
    if (ADOQuery1->isOpen() && !ADOQuery1->isEmpty())
        done(1);
}

void TfrmSJY::BitBtn2Click()
{
    // reject gives result 0, so the caller takes no element.
    reject();
}

// Registers the dialog in the screen registry under its class name.
HTSYS_REGISTER_FORM(TfrmSJY)

} // namespace htsys
