/*
 * Lists the organisation's insured goods with their catalogue codes in one shared grid and sends
 * them to the platform: uploads go through sendRowBatches as 3301A batches, and withdrawals go one
 * goods at a time or a whole catalogue class at once as 3302. ADOQuery1 holds the list and
 * ADOQuery2 carries the requests. Both pages read the same open list, so PageControl2Change and
 * enterTab close it and the operator must refresh before acting again. Each request first switches
 * the shared module context to the city area, and its answer goes to Memo1 through report.
 * setRunning disables every button while a withdrawal loop runs.
 */
#include "console/MatchUploadTab.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PendingRequests.h"
#include "RowObjects.h"
#include "RunGuard.h"
#include "stores/CatalogueMatchStore.h"
#include "stores/CodeDictionaryStore.h"
#include "transactions/CatalogueMatches.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace htsys {

using nlohmann::ordered_json;
using ui::makeButton;

namespace {

// Title of the run guard held while the whole list is uploaded.
const QString RunName = QStringLiteral("匹配上传");
// The platform takes at most this many matches in one 3301A.
constexpr int BatchSize = 100;
// Applied to the grid after every open of the list, because each open hands the grid the query
// again.
const QString ColumnSpec = QStringLiteral(
    "本院编码~100%1$药品名称~160%1$目录类别~80%1$医保编码~130%1$开始日期~100%1$"
    "结束日期~100%1$批准文号~100%1$剂型~100%1$计价单位~80%1$规格~100%1$包装规格~100%1$"
    "产地~100%1$生产厂商~140%1");
// Field holding the goods' id: it is the key each 3302 withdrawal sends, and it is read from the
// grid's source rows for a range withdrawal.
const QString GoodsId = QStringLiteral("fixmedins_hilist_id");

// The open query's rows as drop-down items, "全部" (no code) first, item 0 chosen.
void fillWithAll(QComboBox *combo, db::Query &query, const QString &codeField,
                 const QString &nameField)
{
    // Blocked so that clearing and refilling the box does not fire its change handlers with
    // half-built items.
    const QSignalBlocker block(combo);
    combo->clear();
    ui::addCodeItem(combo, QString(), QStringLiteral("全部"));
    // Walks the whole open query, which is left at its end.
    for (query.first(); !query.eof(); query.next())
        ui::addCodeItem(combo, query.field(codeField).asString(),
                        query.field(nameField).asString());
    combo->setCurrentIndex(0);
}

// Another drop-down's items, item 0 chosen.
void copyItems(QComboBox *to, const QComboBox *from)
{
    // Blocked for the same reason as in fillWithAll.
    const QSignalBlocker block(to);
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->itemText(i), from->itemData(i));
    to->setCurrentIndex(0);
}

// Every request of the tab is sent to the city pooling area.
void cityArea()
{
    // Set just before each request, because the value lives in the shared module context and other
    // code may have changed it since.
    ctx().AreaMode = 1;
}

} // namespace

MatchUploadTab::MatchUploadTab(QTabWidget *PageControl2, QWidget *TabSheet4, QWidget *TabSheet5,
                               db::Query *ADOQuery1, db::Query *ADOQuery2)
    : QObject(PageControl2)
    , PageControl2(PageControl2)
    , TabSheet4(TabSheet4)
    , TabSheet5(TabSheet5)
    , ADOQuery1(ADOQuery1)
    , ADOQuery2(ADOQuery2)
{
    // Both pages get the same filter row through buildPage; their controls are handed back through
    // the out-parameters.
    uploadPage
        = buildPage(TabSheet4, ComboBox1, Edit1, ComboBox4, "ComboBox1", "Edit1", "ComboBox4");
    BitBtn53 = makeButton(TabSheet4, "BitBtn53", "刷新数据");
    BitBtn22 = makeButton(TabSheet4, "BitBtn22", "全部匹配上传");
    BitBtn56 = makeButton(TabSheet4, "BitBtn56", "单个匹配上传");
    // Lists the requests of both transactions this tab sends whose results are still unconfirmed.
    BitBtn120 = makePendingRequestsButton(TabSheet4, "BitBtn120", {"3301A", "3302"});
    for (QPushButton *b : {BitBtn53, BitBtn22, BitBtn56, BitBtn120})
        uploadPage.row->addWidget(b);
    uploadPage.row->addStretch();

    withdrawalPage
        = buildPage(TabSheet5, ComboBox2, Edit2, ComboBox5, "ComboBox2", "Edit2", "ComboBox5");
    ComboBox3 = ui::makeDropDown(TabSheet5, "ComboBox3", {"撤消部分", "撤消全部"});
    // Index 0 "撤消部分" sends BitBtn23 to withdrawFromCurrent, and index 1 sends it to
    // withdrawListType.
    ComboBox3->setCurrentIndex(0);
    BitBtn54 = makeButton(TabSheet5, "BitBtn54", "刷新数据");
    BitBtn23 = makeButton(TabSheet5, "BitBtn23", "撤消全部匹配");
    BitBtn55 = makeButton(TabSheet5, "BitBtn55", "撤消单个");
    withdrawalPage.row->addLayout(ui::labelled(TabSheet5, "撤消类型：", ComboBox3));
    for (QPushButton *b : {BitBtn54, BitBtn23, BitBtn55})
        withdrawalPage.row->addWidget(b);
    withdrawalPage.row->addStretch();

    Label38 = ui::makeLabel(TabSheet4, "Label38", "上传状态：");
    ComboBox13 = ui::makeDropDown(TabSheet4, "ComboBox13");
    // Read-only: the grid only shows and selects rows.
    gridDZSC = new ui::DataGrid(TabSheet4);
    gridDZSC->setObjectName(QStringLiteral("gridDZSC"));
    gridDZSC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Memo1 = ui::makeMemo(TabSheet4, "Memo1", true);
    // The shared controls start on the upload page; PageControl2Change moves them when the
    // withdrawal page is entered.
    placeSharedControls(TabSheet4);

    connect(BitBtn53, &QPushButton::clicked, this, &MatchUploadTab::BitBtn53Click);
    connect(BitBtn54, &QPushButton::clicked, this, &MatchUploadTab::BitBtn54Click);
    connect(BitBtn22, &QPushButton::clicked, this, &MatchUploadTab::BitBtn22Click);
    connect(BitBtn56, &QPushButton::clicked, this, &MatchUploadTab::BitBtn56Click);
    connect(BitBtn55, &QPushButton::clicked, this, &MatchUploadTab::BitBtn55Click);
    connect(BitBtn23, &QPushButton::clicked, this, &MatchUploadTab::BitBtn23Click);
}

MatchUploadTab::Page MatchUploadTab::buildPage(QWidget *sheet, QComboBox *&category,
                                               QLineEdit *&code, QComboBox *&listType,
                                               const QString &categoryName, const QString &codeName,
                                               const QString &listTypeName)
{
    // The stateSlot layout is kept in the Page so that placeSharedControls can put Label38 and
    // ComboBox13 back into this page's filter row.
    Page page;
    page.layout = new QVBoxLayout(sheet);
    page.row = new QHBoxLayout;
    page.layout->addLayout(page.row);
    category = ui::makeDropDown(sheet, categoryName);
    code = ui::makeEdit(sheet, codeName);
    listType = ui::makeDropDown(sheet, listTypeName);
    page.row->addLayout(ui::labelled(sheet, QStringLiteral("商品类别："), category));
    page.row->addLayout(ui::labelled(sheet, QStringLiteral("商品编码或条码："), code));
    page.row->addLayout(ui::labelled(sheet, QStringLiteral("目录类别："), listType));
    page.stateSlot = new QHBoxLayout;
    page.row->addLayout(page.stateSlot);
    return page;
}

// ---- entering the tab and its pages ---------------------------------------------------

void MatchUploadTab::enterTab()
{
    {
        // Blocked so that PageControl2Change does not run for this switch; placeSharedControls is
        // called directly below instead.
        const QSignalBlocker block(PageControl2);
        PageControl2->setCurrentWidget(TabSheet4);
    }
    fillDropDowns();
    // The grid is detached before the query closes, so listed() is false until the operator
    // refreshes.
    gridDZSC->setQuery(nullptr);
    ADOQuery1->close();
    // Filled only once. Item 1 "未传" is chosen by default, so the first list shows the goods not
    // yet uploaded.
    if (ComboBox13->count() == 0) {
        const QSignalBlocker block(ComboBox13);
        ui::addCodeItem(ComboBox13, QString(), QStringLiteral("全部"));
        ui::addCodeItem(ComboBox13, QStringLiteral("0"), QStringLiteral("未传"));
        ui::addCodeItem(ComboBox13, QStringLiteral("1"), QStringLiteral("已传"));
        ComboBox13->setCurrentIndex(1);
    }
    placeSharedControls(TabSheet4);
    // Checked again on every entry and stored in the shared context as 1 or 0.
    ctx().HasMatecodeExt = UserTableExists(QStringLiteral("tr_matecode_ext")) ? 1 : 0;
}

// The withdrawal page's boxes are copies of the upload page's, so both lists are loaded from one
// statement each.
void MatchUploadTab::fillDropDowns()
{
    // A list whose statement failed stays empty (the error has been shown) and is loaded
    // again on the next entry.
    if (ComboBox1->count() == 0
        && db::CatalogueMatchStore(*ADOQuery1).openCategories(ctx().UserInfo.orgid) == 0) {
        fillWithAll(ComboBox1, *ADOQuery1, QStringLiteral("code"), QStringLiteral("note"));
        copyItems(ComboBox2, ComboBox1);
    }
    if (ComboBox4->count() == 0
        && stores::openCodes(*ADOQuery1, QStringLiteral("list_type")) == 0) {
        fillWithAll(ComboBox4, *ADOQuery1, QStringLiteral("dmsb"), QStringLiteral("dmmc"));
        copyItems(ComboBox5, ComboBox4);
    }
}

// Called for any page of the control; only the two pages of this tab move the shared controls.
void MatchUploadTab::PageControl2Change(int index)
{
    QWidget *page = PageControl2->widget(index);
    if (page != TabSheet4 && page != TabSheet5)
        return;
    // Closing the list means a list opened with one page's filters cannot be acted on from the
    // other page.
    ADOQuery1->close();
    placeSharedControls(page);
}

void MatchUploadTab::placeSharedControls(QWidget *sheet)
{
    // Any sheet other than TabSheet5 counts as the upload page.
    const Page &page = sheet == TabSheet5 ? withdrawalPage : uploadPage;
    page.stateSlot->addWidget(Label38);
    page.stateSlot->addWidget(ComboBox13);
    // The grid takes three parts of the height and the memo one.
    page.layout->addWidget(gridDZSC, 3);
    page.layout->addWidget(Memo1, 1);
}

// ---- the list -------------------------------------------------------------------------

void MatchUploadTab::BitBtn53Click()
{
    openList(ComboBox1, Edit1);
}

void MatchUploadTab::BitBtn54Click()
{
    openList(ComboBox2, Edit2);
}

void MatchUploadTab::openList(const QComboBox *category, const QLineEdit *code)
{
    // No new list is opened while a withdrawal loop is walking the current one.
    if (running)
        return;
    const ModuleContext &c = ctx();
    db::MatchListFilter filter;
    filter.category = ui::currentCode(category);
    filter.codeOrBar = code->text();
    // The upload-state filter is the shared ComboBox13, whichever page asks. Item 0 "全部" has an
    // empty code.
    filter.ppsc = ui::currentCode(ComboBox13);
    filter.orgid = c.UserInfo.orgid;
    // A failed statement closes the query, so the grid's earlier rows are not kept with a stale
    // filter.
    if (db::CatalogueMatchStore(*ADOQuery1).openMatchList(matchMarkTable(), filter, c.DbKind)
        != 0) {
        ADOQuery1->close();
        return;
    }
    gridDZSC->setQuery(ADOQuery1);
    // The grid is set up only on the first open; after that, later opens only reapply the column
    // spec.
    if (!gridReady) {
        gridReady = true;
        SetupGrid(gridDZSC, false, true, true);
    }
    ApplyGridColumnSpec(gridDZSC, ColumnSpec);
}

bool MatchUploadTab::listed() const
{
    // False once enterTab has detached the grid, once a page change has closed the query, or when
    // the list has no rows.
    return gridDZSC->query() == ADOQuery1 && ADOQuery1->isOpen() && !ADOQuery1->isEmpty();
}

bool MatchUploadTab::onGoods() const
{
    return listed() && !ADOQuery1->eof();
}

void MatchUploadTab::report(int result, const QString &success)
{
    // A failed request writes the raw last response from the shared context instead of the success
    // text.
    Memo1->appendPlainText(result == 0 ? success : ctx().LastResponse);
}

void MatchUploadTab::setRunning(bool on)
{
    running = on;
    // Covers the buttons of both pages, so nothing else can start while a withdrawal runs.
    for (QPushButton *b : {BitBtn53, BitBtn22, BitBtn56, BitBtn120, BitBtn54, BitBtn23, BitBtn55})
        b->setEnabled(!on);
}

// ---- uploads --------------------------------------------------------------------------

void MatchUploadTab::sendMatches(const ordered_json &batch)
{
    cityArea();
    report(Tx3301ACatalogCompUp(*ADOQuery2, ctx().WorkNo, batch), QStringLiteral("匹配上传成功！"));
}

void MatchUploadTab::BitBtn22Click()
{
    // Needs an open list with rows. The batches are built from the whole list, not only from the
    // current row.
    if (running || !listed())
        return;
    const ui::RunGuard guard(gridDZSC, RunName);
    const ui::FrozenGrid frozen(gridDZSC);
    // A refused batch does not stop the run: each batch has its own memo line.
    const QStringList held = sendRowBatches(
        *ADOQuery1, BatchSize,
        [](const db::Query &row) { return rowTextObject(row, MemberNames::LowerCase); },
        [this](const ordered_json &batch) { sendMatches(batch); }, &matchBatchRecord());
    if (!held.isEmpty())
        Memo1->appendPlainText(QStringLiteral("以下商品上次上传的结果尚未确认，本次未发送，"
                                              "请先在“待确认的请求”中确认：")
                               + held.join(QLatin1Char(',')));
}

void MatchUploadTab::BitBtn56Click()
{
    if (running || !onGoods())
        return;
    // A single goods still goes out as a JSON array, holding one object.
    sendMatches(ordered_json::array({rowTextObject(*ADOQuery1, MemberNames::LowerCase)}));
}

// ---- withdrawals ----------------------------------------------------------------------

void MatchUploadTab::withdraw(const QString &gid)
{
    cityArea();
    // A single withdrawal sends the goods id with an empty catalogue class.
    report(Tx3302DeleteCatalogCompAudited(*ADOQuery2, ctx().WorkNo, gid, QString()),
           QStringLiteral("撤消匹配成功！"));
}

void MatchUploadTab::BitBtn55Click()
{
    if (running || !onGoods())
        return;
    // Withdraws the current row of the list.
    withdraw(ADOQuery1->field(GoodsId).asString());
}

void MatchUploadTab::BitBtn23Click()
{
    if (running)
        return;
    if (ComboBox3->currentIndex() == 1)
        withdrawListType();
    else
        withdrawFromCurrent();
}

void MatchUploadTab::withdrawFromCurrent()
{
    if (!onGoods())
        return;
    // The goods from the current one to the end of the list as the grid shows it (sorted
    // by a title click or not), taken before the run: the operator may sort while it runs.
    QStringList goods;
    // The field's column index is looked up once and then read from the source row behind each
    // visible row.
    const int column = ADOQuery1->fieldIndex(GoodsId);
    // With 10 visible rows and the current record shown at row 7, rows 7, 8 and 9 are collected. A
    // negative view row means the record is not shown, and then collection starts at row 0.
    const int first = qMax(0, gridDZSC->viewRowOf(ADOQuery1->recNo()));
    for (int v = first; v < gridDZSC->visibleRowCount(); ++v)
        goods << ADOQuery1->valueAt(gridDZSC->sourceRow(v), column).toString();

    // Set before the guard so that every button is disabled and openList refuses while served
    // events run.
    setRunning(true);
    {
        ui::RunGuard guard(gridDZSC, QStringLiteral("撤消匹配"));
        const ui::FrozenGrid frozen(gridDZSC);
        for (const QString &gid : std::as_const(goods)) {
            // Lets queued UI events run between requests; its return value is not used, so the
            // loop always reaches the last goods.
            guard.serve();
            withdraw(gid);
        }
    }
    setRunning(false);
}

void MatchUploadTab::withdrawListType()
{
    // Withdrawing a whole class asks first; anything but OK leaves it untouched.
    if (ShowApiMessageBox(QStringLiteral("确定要撤消全部匹配信息吗？"), messageCaption(),
                          MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    cityArea();
    // The answer is written like the others: the procedure shows nothing of its own.
    report(Tx3302DeleteCatalogCompAudited(*ADOQuery2, ctx().WorkNo, QStringLiteral("0000"),
                                          ui::currentCode(ComboBox5)),
           QStringLiteral("撤消匹配成功！"));
}

} // namespace htsys
