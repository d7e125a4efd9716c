// The pages of the record editor (PageControl2) and its phrase dictionaries: one page per
// record field, each with a tree of categories and the list of phrases of a scope; a
// double-click adds a phrase to the field; categories and phrases are kept on the page.
#include "records/BingLi.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "GridServices.h"
#include "records/RecordAids.h"
#include "stores/PhraseDictionaryStore.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/RadioGroup.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace htsys {

// One dictionary page as laid out: names of its controls, captions and its record field.
struct PhrasePageSpec
{
    // This is the page's tab position in PageControl2, and it is also the page key passed to the
    // phrase store and looked up by pageOf.
    int index;
    // These are the object names of the sheet, the scope radio group, the tree and the grid;
    // caption is the tab's text.
    const char *sheet, *caption, *scope, *tree, *grid;
    const char *categoryButtons[3]; // ╋ ┻ ━; null where the page has none
    const char *phraseButtons[3];   // 新增 修改 删除
    // rootCaption labels the tree's root node. addSubject is the dialog subject when adding a
    // category. renameCaption is the window title when renaming one. editSubject is the subject
    // when editing a phrase.
    const char *rootCaption, *addSubject, *renameCaption, *editSubject;
    // The editor control that a double-clicked phrase is appended to; when it is null, a
    // double-click on that page adds nothing.
    QPlainTextEdit *TFrmBingLi::*target;
};

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// These are the tree-item roles that hold a category row's values, numbered on from Qt::UserRole.
enum NodeRole { CodeRole = Qt::UserRole, NoteRole, UpcodeRole, GradeRole, IdRole };

// The pages whose phrase grid is sized to the page when it comes to the front.
bool sizedOnChange(int index)
{
    // Pages 1 to 6, 8 and 10 are sized here. ShowPage also sizes page 7, but only when it shows
    // that page.
    return (index >= 1 && index <= 6) || index == 8 || index == 10;
}

bool hasData(const QTreeWidgetItem *node)
{
    // The root node carries no code, so both the root and a null item count as having no category.
    return node && node->data(0, CodeRole).isValid();
}

QTreeWidgetItem *makeNode(QTreeWidgetItem *parent, const records::CategoryRow &row)
{
    // The node shows the category's note and keeps all five of the row's values in its roles.
    auto *node = new QTreeWidgetItem(parent, {row.note});
    node->setData(0, CodeRole, row.code);
    node->setData(0, NoteRole, row.note);
    node->setData(0, UpcodeRole, row.upcode);
    node->setData(0, GradeRole, row.grade);
    node->setData(0, IdRole, row.id);
    return node;
}

// The first node (in tree order, the root left out) of a category code.
QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &code)
{
    // The iterator walks the tree in pre-order, and hasData skips the root; when codes repeat, the
    // first match wins.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (hasData(*it) && (*it)->data(0, CodeRole).toString() == code)
            return *it;
    return nullptr;
}

int scopeOf(const TFrmBingLi::PhrasePage &page)
{
    // Follows the item order set in buildPhrasePage: 0 is 全院, 1 is 本科, 2 is 本人, and -1 means none
    // is chosen.
    return page.scope->itemIndex();
}

} // namespace

QWidget *TFrmBingLi::buildPages()
{
    PageControl2 = new QTabWidget(this);
    PageControl2->setObjectName(s("PageControl2"));
    static const PhrasePageSpec specs[] = {
        {1,
         "TabSheet8",
         "主诉",
         "RadioGroup2",
         "TreeView1",
         "DBGridEh6",
         {"SpeedButton13", "SpeedButton16", "SpeedButton17"},
         {"BitBtn12", "BitBtn13", "BitBtn14"},
         "主诉分类",
         "主诉分类",
         "主诉分类",
         "修改主诉名称",
         &TFrmBingLi::Memo1},
        {2,
         "TabSheet9",
         "病史",
         "RadioGroup4",
         "TreeView4",
         "DBGridEh9",
         {"SpeedButton21", "SpeedButton22", "SpeedButton23"},
         {"BitBtn18", "BitBtn19", "BitBtn20"},
         "病史分类",
         "病史分类",
         "病史分类",
         "修改现病史名称",
         &TFrmBingLi::Memo2},
        {3,
         "TabSheet10",
         "症状描述",
         "RadioGroup5",
         "TreeView5",
         "DBGridEh10",
         {},
         {},
         "体格分类",
         "",
         "",
         "",
         nullptr},
        {4,
         "TabSheet11",
         "医嘱",
         "RadioGroup3",
         "TreeView3",
         "DBGridEh8",
         {"SpeedButton18", "SpeedButton19", "SpeedButton20"},
         {"BitBtn15", "BitBtn16", "BitBtn17"},
         "医嘱分类",
         "医嘱分类",
         "医嘱分类",
         "修改医嘱名称",
         &TFrmBingLi::Edit13},
        {5,
         "TabSheet12",
         "过敏",
         "RadioGroup1",
         "TreeView2",
         "DBGridEh7",
         {"SpeedButton1", "SpeedButton4", "SpeedButton12"},
         {"BitBtn1", "BitBtn8", "BitBtn11"},
         "过敏史分类",
         "过敏史分类",
         "过敏史分类",
         "修改过敏史名称",
         &TFrmBingLi::Memo3},
        {6,
         "TabSheet13",
         "既往史",
         "RadioGroup6",
         "TreeView6",
         "DBGridEh11",
         {"SpeedButton27", "SpeedButton28", "SpeedButton29"},
         {"BitBtn24", "BitBtn25", "BitBtn26"},
         "既往史分类",
         "既往史分类",
         "既往史分类",
         "修改既往史名称",
         &TFrmBingLi::Memo4},
        {7,
         "TabSheet16",
         "辅助检查",
         "RadioGroup9",
         "TreeView8",
         "DBGridEh4",
         {"SpeedButton8", "SpeedButton9", "SpeedButton10"},
         {"BitBtn10", "BitBtn27", "BitBtn28"},
         "辅助检查",
         "辅助检查分类",
         "辅助检查",
         "修改辅助检查名称",
         &TFrmBingLi::Memo5},
        {8,
         "TabSheet1",
         "常规",
         "RadioGroup8",
         "TreeView7",
         "DBGridEh1",
         {},
         {},
         "常规检查分类",
         "",
         "",
         "",
         nullptr},
        {10,
         "TabSheet3",
         "处置",
         "RadioGroup10",
         "TreeView9",
         "DBGridEh5",
         {"SpeedButton30", "SpeedButton31", "SpeedButton32"},
         {"BitBtn31", "BitBtn32", "BitBtn33"},
         "处置分类",
         "处置分类",
         "处置分类",
         "修改处置名称",
         &TFrmBingLi::Memo8},
        {11,
         "TabSheet4",
         "中医脉案",
         "RadioGroup11",
         "TreeView10",
         "DBGridEh12",
         {"SpeedButton33", "SpeedButton34", "SpeedButton35"},
         {"BitBtn37", "BitBtn38", "BitBtn39"},
         "中医脉案",
         "中医脉案",
         "中医脉案",
         "修改中医脉案",
         &TFrmBingLi::Memo9},
    };
    // Tabs are built in order 0 to 11, with the diagnosis page at 0 and the template page at 9;
    // the ten specs fill the rest in array order, so each spec's index must equal the tab position
    // it lands on.
    int next = 0;
    for (int index = 0; index < 12; ++index) {
        if (index == 0) {
            buildDiagnosisPage();
        } else if (index == 9) {
            buildTemplatePage();
        } else {
            buildPhrasePage(specs[next++]);
        }
    }
    // Switching tabs resizes the phrase column only on the pages sizedOnChange lists.
    connect(PageControl2, &QTabWidget::currentChanged, this, [this](int index) {
        if (sizedOnChange(index))
            sizePhraseGrid(index);
    });
    return PageControl2;
}

void TFrmBingLi::buildPhrasePage(const PhrasePageSpec &spec)
{
    // The page is copied into phrasePages at the end. Every connection below captures the index
    // rather than a pointer and looks the stored copy up through pageOf.
    PhrasePage page;
    page.index = spec.index;
    page.sheet = ui::addSheet(PageControl2, s(spec.sheet), s(spec.caption));
    page.rootCaption = s(spec.rootCaption);
    page.addSubject = s(spec.addSubject);
    page.renameCaption = s(spec.renameCaption);
    page.editSubject = s(spec.editSubject);
    // Reads the member's current value, so the target controls must already exist when buildPages
    // runs; otherwise the page keeps a null target.
    page.target = spec.target ? this->*spec.target : nullptr;

    auto *layout = new QVBoxLayout(page.sheet);
    auto *top = new QHBoxLayout;
    // The search edit is added unnamed and is not stored on the page.
    top->addWidget(ui::makeEdit(page.sheet, QString()));
    page.scope = new ui::RadioGroup(page.sheet);
    page.scope->setObjectName(s(spec.scope));
    page.scope->setItems({s("全院"), s("本科"), s("本人")});
    page.scope->setColumns(3);
    top->addWidget(page.scope);
    // Pages 3 and 8 have null names here, so they get no phrase buttons; the connects below test
    // the same pointers.
    if (spec.phraseButtons[0]) {
        page.newPhrase = ui::makeButton(page.sheet, s(spec.phraseButtons[0]), s("新增"));
        page.editPhrase = ui::makeButton(page.sheet, s(spec.phraseButtons[1]), s("修改"));
        page.deletePhrase = ui::makeButton(page.sheet, s(spec.phraseButtons[2]), s("删除"));
        for (QPushButton *b : {page.newPhrase, page.editPhrase, page.deletePhrase})
            top->addWidget(b);
    }
    layout->addLayout(top);

    auto *body = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    if (spec.categoryButtons[0]) {
        auto *buttons = new QHBoxLayout;
        page.newCategory = ui::makeToolButton(page.sheet, s(spec.categoryButtons[0]), s("╋"));
        page.renameCategory = ui::makeToolButton(page.sheet, s(spec.categoryButtons[1]), s("┻"));
        page.deleteCategory = ui::makeToolButton(page.sheet, s(spec.categoryButtons[2]), s("━"));
        for (QToolButton *b : {page.newCategory, page.renameCategory, page.deleteCategory})
            buttons->addWidget(b);
        buttons->addStretch();
        left->addLayout(buttons);
    }
    page.tree = new QTreeWidget(page.sheet);
    page.tree->setObjectName(s(spec.tree));
    page.tree->setHeaderHidden(true);
    page.tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.tree->setMaximumWidth(160);
    left->addWidget(page.tree);
    body->addLayout(left);

    page.grid = new ui::DataGrid(page.sheet);
    page.grid->setObjectName(s(spec.grid));
    page.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    page.grid->setColumns({ui::gridColumn(s("note"), QString(), 200)});
    // Every page grid shares ADOQuery2, so each one shows whatever the last load put into it.
    page.grid->setQuery(ADOQuery2);
    // Pages up to 7, and page 10, get taller rows.
    if (spec.index <= 7 || spec.index == 10)
        page.grid->verticalHeader()->setDefaultSectionSize(35);
    body->addWidget(page.grid, 1);
    layout->addLayout(body, 1);

    const int index = spec.index;
    // Changing the scope rebuilds that page's category tree.
    connect(page.scope, &ui::RadioGroup::itemIndexChanged, this,
            [this, index] { buildTree(*pageOf(index)); });
    // Clicking a category loads its phrases; clicking the root loads all of the page's phrases for
    // the current scope.
    connect(page.tree, &QTreeWidget::itemClicked, this,
            [this, index](QTreeWidgetItem *node) { reloadPhrases(*pageOf(index), node); });
    // All the page grids share one slot, which finds its page through shownPage.
    connect(page.grid, &QAbstractItemView::doubleClicked, this, &TFrmBingLi::DBGridEh1DblClick);
    if (page.newCategory) {
        connect(page.newCategory, &QToolButton::clicked, this,
                [this, index] { newCategory(*pageOf(index)); });
        connect(page.renameCategory, &QToolButton::clicked, this,
                [this, index] { renameCategory(*pageOf(index)); });
        connect(page.deleteCategory, &QToolButton::clicked, this,
                [this, index] { deleteCategory(*pageOf(index)); });
    }
    if (page.newPhrase) {
        connect(page.newPhrase, &QPushButton::clicked, this,
                [this, index] { newPhrase(*pageOf(index)); });
        connect(page.editPhrase, &QPushButton::clicked, this,
                [this, index] { editPhrase(*pageOf(index)); });
        connect(page.deletePhrase, &QPushButton::clicked, this,
                [this, index] { deletePhrase(*pageOf(index)); });
    }
    phrasePages.append(page);
}

TFrmBingLi::PhrasePage *TFrmBingLi::pageOf(int index)
{
    // This is a linear search by page key, and the pointer it returns points into phrasePages.
    for (PhrasePage &page : phrasePages)
        if (page.index == index)
            return &page;
    return nullptr;
}

const TFrmBingLi::PhrasePage *TFrmBingLi::phrasePage(int index) const
{
    for (const PhrasePage &page : phrasePages)
        if (page.index == index)
            return &page;
    return nullptr;
}

void TFrmBingLi::ShowPage(int index)
{
    // Asking again for the page already shown only resets tab visibility, skipping the switch and
    // the sizing; a negative index hides the whole control.
    const bool wasShown = index >= 0 && index == shownPage;
    for (int i = 0; i < PageControl2->count(); ++i)
        PageControl2->setTabVisible(i, i == index);
    shownPage = index;
    // With no tab left the pages' contents go too.
    PageControl2->setVisible(index >= 0);
    if (index < 0 || wasShown)
        return;
    PageControl2->setCurrentIndex(index);
    if (sizedOnChange(index) || index == 7)
        sizePhraseGrid(index);
}

void TFrmBingLi::sizePhraseGrid(int index)
{
    const PhrasePage *page = phrasePage(index);
    if (!page || page->grid->columnCount() == 0)
        return;
    // The single column fills the viewport less 10 pixels, with a minimum of 40; for example, a
    // 500-pixel viewport gives 490.
    page->grid->setColumnWidth(0, qMax(40, page->grid->viewport()->width() - 10));
}

void TFrmBingLi::enterPhraseField(PhrasePage &page)
{
    // If no scope is chosen, 全院 is set with signals blocked, so itemIndexChanged does not build
    // the tree a second time on top of the buildTree call below.
    if (page.scope->itemIndex() < 0) {
        const QSignalBlocker quiet(page.scope);
        page.scope->setItemIndex(0);
    }
    ShowPage(page.index);
    buildTree(page);
}

void TFrmBingLi::buildTree(PhrasePage &page)
{
    // The store loads into qTemp; a nonzero return means failure, and the tree is left as it was.
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    if (store.openCategories(page.index, scopeOf(page)) != 0)
        return;
    QList<records::CategoryRow> rows;
    // The rows are copied out and qTemp is closed, so the query is free for the other store calls.
    for (qTemp->first(); !qTemp->eof(); qTemp->next())
        rows.append({qTemp->field(s("CODE")).asString(), qTemp->field(s("NOTE")).asString(),
                     qTemp->field(s("UPCODE")).asString(), qTemp->field(s("GRADE")).asInteger(),
                     qTemp->field(s("id")).value()});
    qTemp->close();
    // Each entry is the row's parent index, -1 for a top-level category or -2 for a missing
    // parent. nodes[parents[i]] is used as already built, so a parent row must come before its
    // children.
    const QVector<int> parents = records::categoryParents(rows);

    // Repaints are held off while the tree is cleared and refilled.
    page.tree->setUpdatesEnabled(false);
    page.tree->clear();
    auto *root = new QTreeWidgetItem(page.tree, {page.rootCaption});
    QVector<QTreeWidgetItem *> nodes(rows.size(), nullptr);
    for (int i = 0; i < rows.size(); ++i) {
        // A category whose parent is missing is left out, with what lies below it.
        if (parents[i] == -2)
            continue;
        nodes[i] = makeNode(parents[i] == -1 ? root : nodes[parents[i]], rows[i]);
    }
    page.tree->expandAll();
    page.tree->setUpdatesEnabled(true);
    // Loads phrases for whatever item is current after the rebuild; when that is the root or
    // nothing, the page's phrases for the scope are loaded.
    reloadPhrases(page, page.tree->currentItem());
}

void TFrmBingLi::reloadPhrases(PhrasePage &page, QTreeWidgetItem *node)
{
    db::PhraseDictionaryStore store(*ADOQuery2, dbSession().DbKind);
    // The store's return value is not checked here.
    if (hasData(node))
        store.openCategoryPhrases(node->data(0, CodeRole).toString());
    else
        store.openPagePhrases(page.index, scopeOf(page));
}

namespace {

// Asks for a name in the name dialog; true with its text on OK.
bool askName(QWidget *owner, const QString &caption, const QString &subject, QString &text)
{
    // The same class name is used both to create the dialog and to run it.
    const QString className = s("TFrmAddLB");
    QWidget *dialog = records::createAid(className, owner);
    if (!dialog)
        return false;
    if (!caption.isEmpty())
        dialog->setWindowTitle(caption);
    if (!subject.isEmpty())
        dialog->setProperty("Subject", subject);
    // Memo1 is prefilled with the given text, which is empty when adding.
    records::setAidText(dialog, s("Memo1"), text);
    // Only result 1 counts as OK.
    const bool accepted = records::runAidModal(dialog, className) == 1;
    if (accepted)
        text = records::aidText(dialog, s("Memo1"));
    // The dialog is deleted whether or not it was accepted.
    delete dialog;
    return accepted;
}

} // namespace

void TFrmBingLi::newCategory(PhrasePage &page)
{
    QString text;
    if (!askName(this, QString(), page.addSubject, text))
        return;
    QTreeWidgetItem *selected = page.tree->currentItem();
    const bool below = hasData(selected);
    const QString parentCode = below ? selected->data(0, CodeRole).toString() : QString();
    // A category added under a selected one gets that category's grade plus 1, for example 2 under
    // a grade-1 node. With the root or nothing selected, it becomes top-level, with grade 0 and an
    // empty parent code.
    const int grade = below ? selected->data(0, GradeRole).toInt() + 1 : 0;
    // Only the first line is kept, with any \r removed; for example, "A\r\nB" becomes "A".
    const QString name = text.section(QLatin1Char('\n'), 0, 0).remove(QLatin1Char('\r'));
    db::ProcedureAnswer answer;
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    // A nonzero return means the call failed. A nonzero answer.status carries the store's message.
    // On success, answer.text is the new code and answer.id its id.
    if (store.addCategory(page.index, name, scopeOf(page), parentCode, grade, answer) != 0)
        return;
    if (answer.status != 0) {
        ShowMessageBox(answer.text, s("提示"), s("error"), 1);
        return;
    }
    // A grade-0 category hangs under the root. Otherwise its parent is found by code, and if that
    // code is not found, no node is added.
    QTreeWidgetItem *parent
        = grade == 0 ? page.tree->topLevelItem(0) : findNode(page.tree, parentCode);
    if (parent)
        makeNode(parent, {answer.text, name, parentCode, grade, answer.id});
    ShowMessageBox(s("添加成功！"), s("提示"), s("OK"), 1);
}

void TFrmBingLi::renameCategory(PhrasePage &page)
{
    QTreeWidgetItem *node = page.tree->currentItem();
    if (!hasData(node))
        return;
    // The dialog starts with the current name. Unlike newCategory, the whole returned text is
    // kept.
    QString text = node->text(0);
    if (!askName(this, page.renameCaption, QString(), text))
        return;
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    if (store.renameCategory(node->data(0, IdRole), text) != 0)
        return;
    node->setData(0, NoteRole, text);
    node->setText(0, text);
}

void TFrmBingLi::deleteCategory(PhrasePage &page)
{
    QTreeWidgetItem *node = page.tree->currentItem();
    // Only leaf categories can be deleted; a node with children is left without a message.
    if (!hasData(node) || node->childCount() > 0)
        return;
    const QString code = node->data(0, CodeRole).toString();
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    // A negative result means the check failed; a positive result means phrases exist and block
    // the delete.
    const int phrases = store.categoryHasPhrases(code);
    if (phrases < 0)
        return;
    if (phrases > 0) {
        ShowMessageBox(s("已经存在记录,不能删除！"), s("提示"), s("wring"), 1);
        return;
    }
    if (store.deleteCategory(node->data(0, IdRole)) == 0)
        delete node;
}

void TFrmBingLi::newPhrase(PhrasePage &page)
{
    QTreeWidgetItem *node = page.tree->currentItem();
    // A phrase needs a real category selected, and that category's name becomes the dialog
    // subject.
    if (!hasData(node))
        return;
    QString text;
    if (!askName(this, QString(), node->text(0), text))
        return;
    db::ProcedureAnswer answer;
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    if (store.addPhrase(page.index, node->data(0, CodeRole).toString(), text, scopeOf(page), answer)
        != 0)
        return;
    // The phrase list is not reloaded here.
    if (answer.status != 0)
        ShowMessageBox(answer.text, s("提示"), s("error"), 1);
    else
        ShowMessageBox(s("添加成功！"), s("提示"), s("OK"), 1);
}

namespace {

// The phrase list has a current row.
bool onPhrase(const db::Query *list)
{
    // eof means the cursor is past the last row, so no row is current.
    return list->isOpen() && !list->isEmpty() && !list->eof();
}

} // namespace

void TFrmBingLi::editPhrase(PhrasePage &page)
{
    if (!onPhrase(ADOQuery2))
        return;
    // The row number is kept so the edited text can be written back into the loaded list without
    // reloading it.
    const int row = ADOQuery2->recNo();
    // The row is its own: other rows may have the same category and text.
    const QVariant rowId = ADOQuery2->field(s("_id")).value();
    QString text = ADOQuery2->field(s("note")).asString();
    if (!askName(this, QString(), page.editSubject, text))
        return;
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    if (store.updatePhrase(rowId, text) != 0)
        return;
    // The new text replaces the cached value, and the grid is repainted from it.
    ADOQuery2->setValueAt(row, ADOQuery2->fieldIndex(s("note")), text);
    page.grid->refresh();
}

void TFrmBingLi::deletePhrase(PhrasePage &page)
{
    if (!onPhrase(ADOQuery2))
        return;
    // Nothing is deleted unless the question box returns 1.
    if (ShowMessageBox(s("确定要删除吗？"), s("提示"), s("question"), 2) != 1)
        return;
    db::PhraseDictionaryStore store(*qTemp, dbSession().DbKind);
    // After the row is deleted, the list is reloaded for the same category or page.
    if (store.deletePhrase(ADOQuery2->field(s("_id")).value()) == 0)
        reloadPhrases(page, page.tree->currentItem());
}

void TFrmBingLi::DBGridEh1DblClick()
{
    // Nothing happens when the shown page is not a phrase page (0 and 9), has no target (3 and 8),
    // or the list has no current row.
    const PhrasePage *page = phrasePage(shownPage);
    if (!page || !page->target || !onPhrase(ADOQuery2))
        return;
    // The phrase's note is added to the target's existing text through appendPhrase.
    page->target->setPlainText(
        records::appendPhrase(page->target->toPlainText(), ADOQuery2->field(s("note")).asString()));
}

} // namespace htsys
