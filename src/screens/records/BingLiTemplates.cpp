// The record templates of the record editor: the current texts, vital signs and diagnoses
// kept under a name (public or private to a doctor), listed on the template page and copied
// into a record by a double-click.
#include "records/BingLi.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "ModuleContext.h"
#include "records/RecordAids.h"
#include "stores/RecordTemplateStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// This string serves both as the search box's hint text and, in filterTemplates, as a value
// meaning no filter, so typing exactly this text shows every template.
const char *SearchHint = "搜索病历模板";

// True only when the list has a current row, so the handlers below can read its MUID.
bool listed(const db::Query *list)
{
    return list->isOpen() && !list->isEmpty() && !list->eof();
}

} // namespace

// Lays out the template page in PageControl2. A refresh button and search box sit above a
// read-only, row-selecting grid on ADOQuery6 that shows the template name, with rename and delete
// buttons below. Edit7's events go through this form's event filter.
void TFrmBingLi::buildTemplatePage()
{
    QWidget *sheet = ui::addSheet(PageControl2, s("TabSheet2"), s("病历模板"));
    auto *layout = new QVBoxLayout(sheet);
    auto *top = new QHBoxLayout;
    SpeedButton7 = ui::makeToolButton(sheet, s("SpeedButton7"), s("刷新列表"));
    Edit7 = ui::makeEdit(sheet, s("Edit7"), s(SearchHint));
    Edit7->setStyleSheet(s("color: palette(button);"));
    top->addWidget(SpeedButton7);
    top->addWidget(Edit7, 1);
    layout->addLayout(top);
    DBGridEh3 = new ui::DataGrid(sheet);
    DBGridEh3->setObjectName(s("DBGridEh3"));
    DBGridEh3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridEh3->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui::GridColumn name = ui::gridColumn(s("muname"), s("模板名称"), 274);
    DBGridEh3->setColumns({name});
    DBGridEh3->verticalHeader()->setDefaultSectionSize(35);
    DBGridEh3->setQuery(ADOQuery6);
    layout->addWidget(DBGridEh3, 1);
    auto *buttons = new QHBoxLayout;
    BitBtn29 = ui::makeButton(sheet, s("BitBtn29"), s("修改名称"));
    BitBtn30 = ui::makeButton(sheet, s("BitBtn30"), s("删除模板"));
    buttons->addWidget(BitBtn29);
    buttons->addWidget(BitBtn30);
    buttons->addStretch();
    layout->addLayout(buttons);

    Edit7->installEventFilter(this);
    connect(SpeedButton7, &QToolButton::clicked, this, &TFrmBingLi::SpeedButton7Click);
    connect(DBGridEh3, &QAbstractItemView::doubleClicked, this, &TFrmBingLi::DBGridEh3DblClick);
    connect(BitBtn29, &QPushButton::clicked, this, &TFrmBingLi::BitBtn29Click);
    connect(BitBtn30, &QPushButton::clicked, this, &TFrmBingLi::BitBtn30Click);
}

// Saves the editor's current content as a new template. The tables are checked first. The name and
// owner come from the TFrmTCSetup aid; they are read before the aid is deleted and used only when
// it returned 1. A name already stored is refused. A failing store call returns here without a
// message.
void TFrmBingLi::BitBtn7Click()
{
    db::RecordTemplateStore store(*qTemp, dbSession().DbKind);
    if (store.ensureTables() != 0)
        return;
    const QString className = s("TFrmTCSetup");
    QWidget *setup = records::createAid(className, this);
    if (!setup)
        return;
    setup->setWindowTitle(s("病历模板"));
    records::setAidText(setup, s("Label2"), s("模板名称"));
    records::setAidText(setup, s("Label3"), s("模板归属"));
    const bool accepted = records::runAidModal(setup, className) == 1;
    const QString name = records::aidText(setup, s("Edit2"));
    // A chosen code that is not a number gives owner 0.
    const int owner = records::aidChosenCode(setup, s("ComboBox1")).toInt();
    delete setup;
    if (!accepted)
        return;
    const int exists = store.nameExists(name);
    if (exists < 0)
        return;
    if (exists > 0) {
        ShowApiMessageBox(s("该模板已经存在!"), s("提示"), MB_ICONWARNING);
        return;
    }
    db::RecordTemplateContent c;
    c.GMS = Memo3->toPlainText();
    c.JWS = Memo4->toPlainText();
    c.JBMS = Memo1->toPlainText();
    c.XBS = Memo2->toPlainText();
    c.BA = Memo5->toPlainText();
    c.YZ = Edit13->toPlainText();
    c.TW = Edit8->text();
    c.XL = Edit9->text();
    c.HX = Edit10->text();
    // The first pressure box goes to SZY and the second to SSY, and comes back the same way.
    c.SZY = Edit11->text();
    c.SSY = Edit12->text();
    // The diagnoses are stored as the list text so that DBGridEh3DblClick can read them back with
    // readDiagnosisList.
    c.JBBM = records::diagnosisListText(diagnoses());
    int muid = 0;
    if (store.add(name, owner, c, muid) == 0)
        ShowApiMessageBox(s("保存模板成功!"), s("提示"), MB_ICONINFORMATION);
}

// The list is read only on the first visit to the page. Afterwards it stays as it was until
// SpeedButton7 refreshes it.
void TFrmBingLi::BitBtn9Click()
{
    if (!ADOQuery6->isOpen())
        SpeedButton7Click();
    ShowPage(9);
}

// Reopens ADOQuery6 on the main connection with the templates the store returns for the current
// person. The grid bound to ADOQuery6 shows the new rows.
void TFrmBingLi::SpeedButton7Click()
{
    ADOQuery6->setConnection(ctx().MainConnection);
    db::RecordTemplateStore store(*qTemp, dbSession().DbKind);
    store.openTemplates(*ADOQuery6, ctx().PersonId);
}

// Filters the shown rows by a case-insensitive substring of MUNAME. Empty text, the hint text or a
// missing MUNAME column clears the filter. The current record then moves to the first shown row,
// so a double-click or button acts on a visible template; with no row shown, it stays where it
// was.
void TFrmBingLi::filterTemplates()
{
    const QString text = Edit7->text();
    const int name = ADOQuery6->fieldIndex(s("MUNAME"));
    if (text.isEmpty() || text == s(SearchHint) || name < 0) {
        DBGridEh3->setRowFilter({});
    } else {
        // The text and column index are captured by value, so the filter keeps them until
        // filterTemplates runs again.
        DBGridEh3->setRowFilter([text, name](const db::Query &q, int row) {
            return q.valueAt(row, name).toString().contains(text, Qt::CaseInsensitive);
        });
    }
    if (DBGridEh3->visibleRowCount() > 0)
        ADOQuery6->setRecNo(DBGridEh3->sourceRow(0));
}

// Copies the current template into the editor. Every text and vital sign is overwritten, blanks
// included, so a template with no temperature clears a typed one.
void TFrmBingLi::DBGridEh3DblClick()
{
    if (!listed(ADOQuery6))
        return;
    db::RecordTemplateStore store(*qTemp, dbSession().DbKind);
    if (store.openContent(ADOQuery6->field(s("MUID")).asInteger()) != 0 || qTemp->isEmpty()) {
        qTemp->close();
        return;
    }
    const auto text = [this](const char *field) {
        return qTemp->field(s(field)).asString();
    };
    Memo3->setPlainText(text("GMS"));
    Memo4->setPlainText(text("JWS"));
    Memo1->setPlainText(text("JBMS"));
    Memo2->setPlainText(text("XBS"));
    Memo5->setPlainText(text("BA"));
    Edit13->setPlainText(text("YZ"));
    Edit8->setText(text("TW"));
    Edit9->setText(text("XL"));
    Edit10->setText(text("HX"));
    Edit11->setText(text("SZY"));
    Edit12->setText(text("SSY"));
    const QString diagnosisText = text("JBBM");
    qTemp->close();
    // A record's own diagnoses stay; an empty list takes the template's.
    if (ListBox1->count() == 0 && !diagnosisText.trimmed().isEmpty())
        fillDiagnosisList(records::readDiagnosisList(diagnosisText, true), false);
}

void TFrmBingLi::BitBtn29Click()
{
    if (!listed(ADOQuery6))
        return;
    const QString name = ShowInputBox(s("请输入要修改的新名称！"), s("模板名称修改"), QString());
    if (name.isEmpty())
        return;
    // The row number is taken before the store call. On success only that cell is changed in
    // place, so the list keeps its current row and filter.
    const int row = ADOQuery6->recNo();
    db::RecordTemplateStore store(*qTemp, dbSession().DbKind);
    if (store.rename(ADOQuery6->field(s("MUID")).asInteger(), name) != 0)
        return;
    ADOQuery6->setValueAt(row, ADOQuery6->fieldIndex(s("MUNAME")), name);
    DBGridEh3->refresh();
}

void TFrmBingLi::BitBtn30Click()
{
    if (!listed(ADOQuery6))
        return;
    // The template is deleted only when the confirmation returns 1, and the list is reread
    // afterwards.
    if (ShowMessageBox(s("模板删除后不能恢复，确定要删除模板吗？"), s("提示"), s("question"), 2)
        != 1)
        return;
    db::RecordTemplateStore store(*qTemp, dbSession().DbKind);
    if (store.remove(ADOQuery6->field(s("MUID")).asInteger()) != 0)
        return;
    ShowMessageBox(s("删除成功！"), s("提示"), s("ok"), 1);
    SpeedButton7Click();
}

} // namespace htsys
