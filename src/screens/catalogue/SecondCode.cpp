/*
 * Edits the code dictionary. The drop-down lists the categories, and each item's data carries the
 * category code. Choosing one copies its codes from ADOQuery1 into MemTableEh1, whose fields are
 * the columns of the codes table, and closes the query. Edits stay in memory until saveCodes
 * writes them. Panel2 adds a category (tag 1) or renames one (tag 2), and the rest of the screen
 * is disabled while it is open. Every store call uses ADOQuery1, and a return of 0 means success.
 * For the dialog use, useAsDialog is called before ShowModal, whose local event loop closeEvent
 * ends.
 */
#include "catalogue/SecondCode.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "TextFiles.h"
#include "TextRoutines.h"
#include "stores/CodeDictionaryStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

const QString Title = QStringLiteral("提示");
const QString TextFilter = QStringLiteral("文本文件|*.txt");

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// A value as the export writes it: NULL is an empty text.
QString exportText(const QVariant &value)
{
    // NULL and an empty string both come out as empty text, so the file cannot tell them apart.
    return value.isNull() ? QString() : value.toString();
}

QString quoted(const QString &value)
{
    // Used only for the insert statements that exportRows writes when CheckBox1 is checked.
    return db::quote(value, db::Dialect::SqlServer);
}

} // namespace

TfrmSecondCode::TfrmSecondCode(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(s("frmSecondCode"));
    setWindowTitle(s("二级代码维护"));
    // Deletes the embedded screen when it closes. useAsDialog turns this off for the copy that
    // lives on the stack.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    ComboBox1 = ui::makeDropDown(this, "ComboBox1");
    ComboBox1->setMinimumContentsLength(20);
    BitBtn3 = makeButton(this, "BitBtn3", "添加新类别");
    btn1 = makeButton(this, "btn1", "删除");
    btn2 = makeButton(this, "btn2", "修改");
    BitBtn2 = makeButton(this, "BitBtn2", "保存");
    BitBtn8 = makeButton(this, "BitBtn8", "保存");
    CheckBox2 = ui::makeCheckBox(this, "CheckBox2", "全选/全不选");
    btn3 = makeButton(this, "btn3", "导出主表");
    btn4 = makeButton(this, "btn4", "导出明细");
    btn5 = makeButton(this, "btn5", "导入主表");
    btn6 = makeButton(this, "btn6", "导入明细");
    Edit3 = ui::makeEdit(this, "Edit3");
    CheckBox1 = ui::makeCheckBox(this, "CheckBox1", "sql");
    bar->addWidget(new QLabel(s("代码类别："), this));
    bar->addWidget(ComboBox1);
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn3, btn1, btn2, BitBtn2, BitBtn8, CheckBox2, btn3,
                                          btn4, btn5, btn6, Edit3, CheckBox1})
        bar->addWidget(w);
    bar->addStretch();
    layout->addLayout(bar);
    // The file functions are not offered; the dialog's save only in the dialog use.
    for (QWidget *w :
         std::initializer_list<QWidget *>{BitBtn8, btn3, btn4, btn5, btn6, Edit3, CheckBox1})
        w->setVisible(false);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(s("Panel2"));
    auto *panel = new QHBoxLayout(Panel2);
    Edit1 = ui::makeEdit(Panel2, "Edit1");
    Edit2 = ui::makeEdit(Panel2, "Edit2");
    BitBtn4 = makeButton(Panel2, "BitBtn4", "保存");
    BitBtn5 = makeButton(Panel2, "BitBtn5", "放弃");
    panel->addWidget(new QLabel(s("类别代码："), Panel2));
    panel->addWidget(Edit1);
    panel->addWidget(new QLabel(s("类别名称："), Panel2));
    panel->addWidget(Edit2);
    panel->addWidget(BitBtn4);
    panel->addWidget(BitBtn5);
    panel->addStretch();
    Panel2->setVisible(false);
    layout->addWidget(Panel2);

    auto *group = new QGroupBox(s("本地代码"), this);
    group->setObjectName(s("GroupBox1"));
    DBGridEh1 = new ui::DataGrid(group);
    DBGridEh1->setObjectName(s("DBGridEh1"));
    // Passes the grid's key presses to eventFilter, which appends rows on Insert or Down.
    DBGridEh1->installEventFilter(this);
    (new QVBoxLayout(group))->addWidget(DBGridEh1);
    layout->addWidget(group, 1);

    ADOQuery1 = new db::Query(nullptr, this);

    connect(ComboBox1, &QComboBox::activated, this, &TfrmSecondCode::ComboBox1Change);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmSecondCode::BitBtn3Click);
    connect(btn2, &QPushButton::clicked, this, &TfrmSecondCode::btn2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmSecondCode::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TfrmSecondCode::BitBtn5Click);
    connect(btn1, &QPushButton::clicked, this, &TfrmSecondCode::btn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmSecondCode::BitBtn2Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TfrmSecondCode::BitBtn8Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TfrmSecondCode::CheckBox2Click);
    connect(btn3, &QPushButton::clicked, this, &TfrmSecondCode::btn3Click);
    connect(btn4, &QPushButton::clicked, this, &TfrmSecondCode::btn4Click);
    connect(btn5, &QPushButton::clicked, this, &TfrmSecondCode::btn5Click);
    connect(btn6, &QPushButton::clicked, this, &TfrmSecondCode::btn6Click);
    FormCreate();
}

void TfrmSecondCode::FormCreate()
{
    ADOQuery1->setConnection(ctx().MainConnection);
    // Each item's text is "code  name", with two spaces. Its data holds only the code, which
    // chosenCategory reads, so the text can change without affecting the lookups.
    if (stores::openCategories(*ADOQuery1) == 0)
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
            const QString code = ADOQuery1->field(s("dmlb")).asString();
            addComboCodeItem(ComboBox1, code + s("  ") + ADOQuery1->field(s("dmmc")).asString(),
                             CreateCodeItem(code, QString()));
        }
    // With no current item, chosenCategory returns a null string, and no codes are loaded until
    // the operator picks a category.
    ComboBox1->setCurrentIndex(-1);

    // The list has the columns of yb_dmzd_new, in the table's order.
    MemTableEh1 = new ui::MemTable(this);
    MemTableEh1->setObjectName(s("MemTableEh1"));
    QList<ui::MemField> fields;
    // The list takes the names and types of the columns returned by this query, in that order. If
    // the query fails, the list is created with no fields.
    if (stores::openCodeColumns(*ADOQuery1) == 0)
        for (int c = 0; c < ADOQuery1->fieldCount(); ++c)
            fields.append({ADOQuery1->fieldNames().at(c), ui::fieldTypeOf(*ADOQuery1, c), 0});
    ADOQuery1->close();
    MemTableEh1->setFields(fields);
    MemTableEh1->createTable();
    ui::GridColumn state = ui::gridColumn("state", "是否启用", 72);
    state.checkBox = true;
    DBGridEh1->setColumns({ui::gridColumn("dmlb", "代码类别", 65), ui::gridColumn("DMSB", "代码值", 83),
                           ui::gridColumn("dmmc", "代码名称", 128), ui::gridColumn("Memo", "备注", 75), state});
    DBGridEh1->setQuery(MemTableEh1);
    DBGridEh1->setEditable(true);
    SetupGrid(DBGridEh1, false, true, true);
}

QString TfrmSecondCode::chosenCategory() const
{
    if (ComboBox1->currentIndex() < 0)
        return QString();
    // Returns the code from the item's data, never its shown text.
    return comboCodeItem(ComboBox1, ComboBox1->currentIndex()).Code;
}

bool TfrmSecondCode::selectCategory(const QString &code)
{
    const int index = IndexOfComboCode(ComboBox1, code);
    if (index < 0)
        return false;
    ComboBox1->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so the codes are loaded by calling the slot
    // directly.
    ComboBox1Change(index);
    return true;
}

void TfrmSecondCode::ComboBox1Change(int index)
{
    Q_UNUSED(index);
    const QString category = chosenCategory();
    if (category.isNull())
        return;
    if (stores::openCategoryCodes(*ADOQuery1, category) != 0)
        return;
    QVector<QVector<QVariant>> rows;
    for (int r = 0; r < ADOQuery1->recordCount(); ++r) {
        QVector<QVariant> row;
        for (const ui::MemField &f : MemTableEh1->fields())
            row << ADOQuery1->valueAt(r, ADOQuery1->fieldIndex(f.name));
        rows << row;
    }
    ADOQuery1->close();
    // The rows of the category shown before are dropped, together with any edits not yet saved.
    MemTableEh1->clearRows();
    MemTableEh1->appendRows(rows);
    MemTableEh1->first();
}

// ---- the category panel -------------------------------------------------------------

void TfrmSecondCode::openPanel(int mode)
{
    // BitBtn4Click reads this tag to choose between adding and renaming.
    panelTag = mode;
    Panel2->setVisible(true);
    // The category and the list cannot change while the panel is open, so a rename always applies
    // to the category it was opened for.
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, BitBtn3, btn1, btn2, BitBtn2,
                                                       BitBtn8, CheckBox2, DBGridEh1})
        w->setEnabled(false);
}

void TfrmSecondCode::closePanel()
{
    panelTag = 0;
    Panel2->setVisible(false);
    for (QWidget *w : std::initializer_list<QWidget *>{ComboBox1, BitBtn3, btn1, btn2, BitBtn2,
                                                       BitBtn8, CheckBox2, DBGridEh1})
        w->setEnabled(true);
    if (modalLoop)
        ComboBox1->setEnabled(false); // the dialog use keeps its category
}

void TfrmSecondCode::BitBtn3Click()
{
    openPanel(1);
    // Enabled again because a rename (btn2Click) leaves the code field disabled.
    Edit1->setEnabled(true);
    Edit1->setFocus();
}

void TfrmSecondCode::btn2Click()
{
    if (chosenCategory().isNull())
        return;
    openPanel(2);
    // A rename keeps the code and changes only the name. Edit2 starts with the item's whole text,
    // which for items loaded in FormCreate is "code  name".
    Edit1->setText(chosenCategory());
    Edit1->setEnabled(false);
    Edit2->setText(ComboBox1->currentText());
    Edit2->setFocus();
}

void TfrmSecondCode::BitBtn4Click()
{
    const QString code = Edit1->text().trimmed();
    const QString name = Edit2->text().trimmed();
    // The check uses trimmed text, but the name sent to the store and the drop-down is Edit2's
    // text as typed.
    if (code.isEmpty() || name.isEmpty())
        return;
    const QString verb = panelTag == 1 ? s("添加") : s("修改");
    if (ShowApiMessageBox(s("确定要") + verb + s("新类别吗？"), Title,
                          MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    if (panelTag == 1) {
        bool exists = false;
        // A failed lookup ends the save without a message, and the panel stays open.
        if (stores::findCategory(*ADOQuery1, code, exists) != 0)
            return;
        if (exists) {
            ShowApiMessageBox(s("代码已经存在！"), Title, MB_ICONWARNING);
            return;
        }
        // The list shows the category only once it is stored.
        if (stores::addCategory(*ADOQuery1, code, Edit2->text()) != 0)
            return;
        // A new item's text is the name alone, without the "code  " prefix that loaded items have.
        addComboCodeItem(ComboBox1, Edit2->text(), CreateCodeItem(code, QString()));
    } else {
        if (stores::renameCategory(*ADOQuery1, code, Edit2->text()) != 0)
            return;
        const int index = ComboBox1->currentIndex();
        // Both the data and the text of the current item are replaced, so chosenCategory still
        // returns the same code.
        ComboBox1->setItemData(index, QVariant::fromValue(CreateCodeItem(code, Edit2->text())));
        ComboBox1->setItemText(index, Edit2->text());
    }
    // The panel closes only after the store call succeeds. On failure, the entries stay for
    // another try.
    closePanel();
    Edit1->clear();
    Edit2->clear();
}

void TfrmSecondCode::BitBtn5Click()
{
    closePanel();
}

void TfrmSecondCode::btn1Click()
{
    const QString category = chosenCategory();
    if (category.isNull())
        return;
    // The typed text must equal access::MaintenanceCode. Cancelling or a different text ends the
    // call silently.
    if (ShowInputBox(s("确定要删除吗？"), s("密码"), QString(), false) != access::MaintenanceCode)
        return;
    if (stores::deleteCategory(*ADOQuery1, category) != 0) {
        // Nothing was deleted: the category stays listed.
        ShowApiMessageBox(s("删除失败！类别未删除。"), Title, MB_ICONERROR);
        return;
    }
    // Only the drop-down item is removed. The codes already loaded stay in the list, but no save
    // runs while no category is chosen.
    ComboBox1->removeItem(ComboBox1->currentIndex());
    ComboBox1->setCurrentIndex(-1);
}

// ---- the codes ------------------------------------------------------------------------

void TfrmSecondCode::appendCodeRow()
{
    MemTableEh1->appendRow();
}

bool TfrmSecondCode::eventFilter(QObject *watched, QEvent *event)
{
    // The grid is disabled while the panel is open, so no rows can be appended then.
    if (watched == DBGridEh1 && event->type() == QEvent::KeyPress && DBGridEh1->isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool lastRow = DBGridEh1->currentIndex().row() == DBGridEh1->visibleRowCount() - 1;
        if (key->key() == Qt::Key_Insert || (key->key() == Qt::Key_Down && lastRow)) {
            appendCodeRow();
            // Consuming the key stops the grid from also moving its cursor.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool TfrmSecondCode::saveCodes()
{
    const QString category = chosenCategory();
    QList<stores::CodeRow> rows;
    const auto text = [this](int row, const char *field) {
        return exportText(MemTableEh1->valueAt(row, MemTableEh1->fieldIndex(s(field))));
    };
    for (int r = 0; r < MemTableEh1->recordCount(); ++r) {
        stores::CodeRow row;
        // A row appended in the grid has no category of its own and takes the chosen one. For
        // example, a new row under "insutype" is saved with "insutype".
        row.category = text(r, "dmlb").isEmpty() ? category : text(r, "dmlb");
        row.code = text(r, "dmsb");
        // Rows whose code is blank are left out of the save rather than stored with an empty key.
        if (row.code.trimmed().isEmpty())
            continue; // a row appended and left empty
        row.name = text(r, "dmmc");
        row.memo = text(r, "memo");
        // Text that is not a number gives 0.
        row.state = text(r, "state").toInt();
        rows << row;
    }
    if (stores::saveCodes(*ADOQuery1, rows) != 0) {
        ShowApiMessageBox(s("保存失败！"), Title, MB_ICONERROR);
        return false;
    }
    ShowApiMessageBox(s("保存成功！"), Title, MB_ICONINFORMATION);
    return true;
}

void TfrmSecondCode::BitBtn2Click()
{
    // With no category chosen, the button does nothing and shows no message.
    if (!chosenCategory().isNull())
        saveCodes();
}

void TfrmSecondCode::BitBtn8Click()
{
    // The dialog closes with OK only when the types were saved.
    if (chosenCategory().isNull() || !saveCodes())
        return;
    // Set before close, so ShowModal returns 1 once closeEvent ends its loop.
    modalResult = 1;
    close();
}

void TfrmSecondCode::CheckBox2Click(bool checked)
{
    // A list created without a "state" field has nothing to tick.
    const int state = MemTableEh1->fieldIndex(s("state"));
    if (state < 0)
        return;
    for (int r = 0; r < MemTableEh1->recordCount(); ++r)
        MemTableEh1->setValueAt(r, state, checked ? 1 : 0);
    // Redraws the grid so it shows the values written directly into the list.
    DBGridEh1->refresh();
}

// ---- the code dictionary files ----------------------------------------------------------

void TfrmSecondCode::exportRows(bool categories)
{
    const QString prefix = Edit3->text();
    if ((categories ? stores::openCategoryExport(*ADOQuery1, prefix)
                    : stores::openCodeExport(*ADOQuery1, prefix))
        != 0)
        return;
    QStringList lines;
    // When checked, each row becomes an insert statement followed by a "GO" batch separator line,
    // with values quoted for SQL Server. Otherwise each row is a tab-separated line.
    const bool statements = CheckBox1->isChecked();
    for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next()) {
        QStringList values;
        for (int c = 0; c < ADOQuery1->fieldCount(); ++c)
            values << (statements ? quoted(exportText(ADOQuery1->value(c)))
                                  : exportText(ADOQuery1->value(c)));
        if (!statements) {
            lines << values.join(QLatin1Char('\t'));
            continue;
        }
        lines << (categories ? s("insert into yb_dmzdhz(dmlb,dmmc)values(")
                             : s("insert into yb_dmzd_new(DMLB, DMSB, DMMC, Memo,state)VALUES("))
                     + values.join(QLatin1Char(',')) + QLatin1Char(')')
              << s("GO");
    }
    ADOQuery1->close();
    // With no rows to write, no save dialog is shown.
    if (lines.isEmpty())
        return;
    // The stamp includes milliseconds, so two exports made within the same second still get
    // different default names.
    const QString stamp = QDateTime::currentDateTime().toString(s("yyyyMMddHHmmsszzz"));
    const QString path = ChooseSaveFile(
        QString(), TextFilter, (categories ? s("DMZDHZ_") : s("DMZD_")) + stamp + s(".txt"));
    if (path.trimmed().isEmpty())
        return;
    QString error;
    if (!writeTextLines(path, lines, &error))
        ShowApiMessageBox(s("导出失败：") + error, Title, MB_ICONERROR);
}

void TfrmSecondCode::importRows(bool categories)
{
    const QString path = ChooseOpenFile(QString(), TextFilter);
    if (path.trimmed().isEmpty())
        return;
    QStringList lines;
    QString error;
    if (!readTextLines(path, &lines, &error)) {
        ShowApiMessageBox(s("无法读取文件%1：%2").arg(path, error), Title, MB_ICONERROR);
        return;
    }
    // From the last line to the first: of two lines for one key the upper one stays.
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (it->trimmed().isEmpty())
            continue; // a blank line names no category
        QStringList f = SplitString(*it, s("\t"));
        // Short lines are padded to five fields (category, code, name, memo, state), and extra
        // fields are ignored.
        while (f.size() < 5)
            f << QString();
        if (categories) {
            // The store's result is not checked here. A line that fails does not stop the lines
            // after it and is not reported.
            stores::importCategory(*ADOQuery1, f[0], f[1]);
        } else {
            stores::CodeRow row{f[0], f[1], f[2], f[3], f[4].trimmed().toInt()};
            stores::importCode(*ADOQuery1, row);
        }
    }
    // Runs once after all code lines, for the categories of the codes just imported.
    if (!categories)
        stores::addCategoriesOfImportedCodes(*ADOQuery1);
}

void TfrmSecondCode::btn3Click()
{
    exportRows(true);
}

void TfrmSecondCode::btn4Click()
{
    exportRows(false);
}

void TfrmSecondCode::btn5Click()
{
    importRows(true);
}

void TfrmSecondCode::btn6Click()
{
    importRows(false);
}

// ---- the dialog use -------------------------------------------------------------------

void TfrmSecondCode::useAsDialog(const QString &category)
{
    // The form lives on the stack in ShowInsuranceTypeEditor, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    selectCategory(category);
    // Disabled after selectCategory has loaded the codes. closePanel keeps it disabled while the
    // modal loop runs.
    ComboBox1->setEnabled(false);
    BitBtn8->setVisible(true);
    BitBtn2->setVisible(false);
}

// Returns 0 for any close except the one BitBtn8Click makes after a successful save.
int TfrmSecondCode::ShowModal()
{
    modalResult = 0;
    setWindowModality(Qt::ApplicationModal);
    resize(720, 480);
    show();
    QEventLoop loop;
    // A non-null modalLoop marks the dialog use for closePanel and closeEvent.
    modalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    modalLoop = nullptr;
    return modalResult;
}

void TfrmSecondCode::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Ends ShowModal's loop however the window is closed.
    if (modalLoop)
        modalLoop->quit();
}

int ShowInsuranceTypeEditor(QWidget *owner)
{
    int result = 0;
    // When a responder answers, its result is returned and no form is built.
    if (respondToCustomDialog(s("TfrmSecondCode"), s("二级代码维护"), &result))
        return result;
    TfrmSecondCode form(owner);
    // Makes the form its own top-level window even though it has an owner.
    form.setWindowFlag(Qt::Window);
    form.useAsDialog(s("insutype"));
    return form.ShowModal();
}

HTSYS_REGISTER_HOST_FORM(TfrmSecondCode)

} // namespace htsys
