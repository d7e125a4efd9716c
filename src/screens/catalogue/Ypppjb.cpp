/*
 * Links the unit's drugs to diseases across three grids: diseases in dbgrideh1 (adoquery1), goods
 * in dbgrideh2 (adoquery2), and the further diseases of the current goods in dbgrideh3
 * (adoquery4). adoquery3 runs every write. A link is stored against the first LinkPrefixLength
 * characters of a goods' ybcode, so all goods that share that prefix share the link; this is why
 * each change reopens the whole goods list. The disease list comes from the local store when that
 * store holds diseases, otherwise from the main connection, and stays empty for a centralised
 * system. Each move in the goods list reloads the further diseases.
 */
#include "catalogue/Ypppjb.h"

#include "AccessCodes.h"
#include "Dialogs.h"
#include "EmbeddedScreens.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "ReportScreen.h"
#include "catalogue/ListRows.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/RadioGroup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

const QString Title = QStringLiteral("提示");

} // namespace

// Builds three grids: the disease grid on top, the goods grid below it, and the further-disease
// grid beside the goods. FormCreate runs last, after every signal is connected.
tfrmypppjb::tfrmypppjb(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(s("frmypppjb"));
    setWindowTitle(s("药品与疾病对应"));
    auto *layout = new QVBoxLayout(this);

    topBar = new QWidget(this);
    topBar->setObjectName(s("Panel1"));
    auto *top = new QHBoxLayout(topBar);
    edit1 = ui::makeEdit(topBar, "edit1");
    bitbtn2 = makeButton(topBar, "bitbtn2", "搜索[&S]");
    combobox1 = ui::makeDropDown(topBar, "combobox1");
    bitbtn6 = makeButton(topBar, "bitbtn6", "删除所有匹配");
    bitbtn1 = makeButton(topBar, "bitbtn1", "关闭[&C]");
    top->addLayout(ui::labelled(topBar, s("搜索疾病名："), edit1));
    top->addWidget(bitbtn2);
    top->addLayout(ui::labelled(topBar, s("选择输入法："), combobox1));
    top->addWidget(bitbtn6);
    top->addStretch();
    top->addWidget(bitbtn1);
    top->addSpacing(30);
    layout->addWidget(topBar);

    dbgrideh1 = new ui::DataGrid(this);
    dbgrideh1->setObjectName(s("dbgrideh1"));
    layout->addWidget(dbgrideh1, 2);

    auto *goodsBar = new QHBoxLayout;
    edit2 = ui::makeEdit(this, "edit2");
    bitbtn3 = makeButton(this, "bitbtn3", "搜索[&Q]");
    radiogroup1 = new ui::RadioGroup(this);
    radiogroup1->setObjectName(s("radiogroup1"));
    radiogroup1->setItems({s("全部"), s("已对应"), s("未对应")});
    radiogroup1->setColumns(3);
    radiogroup2 = new ui::RadioGroup(this);
    radiogroup2->setObjectName(s("radiogroup2"));
    radiogroup2->setItems({s("全部"), s("有库存"), s("无库存")});
    radiogroup2->setColumns(3);
    bitbtn4 = makeButton(this, "bitbtn4", "对应[&A]");
    bitbtn5 = makeButton(this, "bitbtn5", "取消对应");
    bitbtn8 = makeButton(this, "bitbtn8", "删除已作废");
    goodsBar->addLayout(ui::labelled(this, s("搜索药品名："), edit2));
    goodsBar->addWidget(bitbtn3);
    goodsBar->addWidget(radiogroup1);
    goodsBar->addWidget(radiogroup2);
    goodsBar->addWidget(bitbtn4);
    goodsBar->addWidget(bitbtn5);
    goodsBar->addWidget(bitbtn8);
    goodsBar->addStretch();
    layout->addLayout(goodsBar);

    auto *lower = new QHBoxLayout;
    auto *group = new QGroupBox(s("药品目录"), this);
    group->setObjectName(s("GroupBox1"));
    dbgrideh2 = new ui::DataGrid(group);
    dbgrideh2->setObjectName(s("dbgrideh2"));
    (new QVBoxLayout(group))->addWidget(dbgrideh2);
    dbgrideh3 = new ui::DataGrid(this);
    dbgrideh3->setObjectName(s("dbgrideh3"));
    lower->addWidget(group, 3);
    lower->addWidget(dbgrideh3, 1);
    layout->addLayout(lower, 3);

    // The queries are created without connections; FormCreate gives adoquery2, adoquery3 and
    // adoquery4 the main connection and picks a connection for adoquery1.
    adoquery1 = new db::Query(nullptr, this);
    adoquery2 = new db::Query(nullptr, this);
    adoquery3 = new db::Query(nullptr, this);
    adoquery4 = new db::Query(nullptr, this);

    connect(bitbtn2, &QPushButton::clicked, this, &tfrmypppjb::bitbtn2click);
    connect(edit1, &QLineEdit::returnPressed, this, &tfrmypppjb::bitbtn2click);
    connect(bitbtn3, &QPushButton::clicked, this, &tfrmypppjb::bitbtn3click);
    connect(edit2, &QLineEdit::returnPressed, this, &tfrmypppjb::bitbtn3click);
    // Both radio groups reopen the goods list with their new choices.
    connect(radiogroup1, &ui::RadioGroup::itemIndexChanged, this, &tfrmypppjb::radiogroup1click);
    connect(radiogroup2, &ui::RadioGroup::itemIndexChanged, this, &tfrmypppjb::radiogroup1click);
    // Every move in the goods list reloads the further diseases through adoquery2afterscroll.
    connect(adoquery2, &db::Query::currentChanged, this, &tfrmypppjb::adoquery2afterscroll);
    connect(bitbtn4, &QPushButton::clicked, this, &tfrmypppjb::bitbtn4click);
    connect(bitbtn5, &QPushButton::clicked, this, &tfrmypppjb::bitbtn5click);
    connect(bitbtn6, &QPushButton::clicked, this, &tfrmypppjb::bitbtn6click);
    connect(bitbtn8, &QPushButton::clicked, this, &tfrmypppjb::bitbtn8click);
    connect(bitbtn1, &QPushButton::clicked, this, &tfrmypppjb::bitbtn1click);
    FormCreate();
}

tfrmypppjb::~tfrmypppjb()
{
    FormDestroy();
}

void tfrmypppjb::FormCreate()
{
    // The base class runs first, then the grids, the defaults and the connections are set up.
    Tf_base::FormCreate();
    const ModuleContext &c = ctx();
    dbgrideh1->setColumns({ui::gridColumn(s("疾病编码"), s("疾病编码"), 83),
                           ui::gridColumn(s("疾病名称"), s("疾病名称"), 201),
                           ui::gridColumn(s("拼音码"), s("拼音码"), 111),
                           ui::gridColumn(s("五笔码"), s("五笔码"), 105),
                           ui::gridColumn(s("备注"), s("备注"), 130),
                           ui::gridColumn(s("开始时间"), s("开始时间"), 86),
                           ui::gridColumn(s("终止时间"), s("终止时间"), 78),
                           ui::gridColumn(s("有效标志"), s("有效标志"), 55)});
    dbgrideh2->setColumns(
        {ui::gridColumn(s("goodsno"), s("药品编码"), 80),
         ui::gridColumn(s("comname"), s("药品名称(本地)"), 140),
         ui::gridColumn(s("spec"), s("规格"), 80), ui::gridColumn(s("amount"), s("存量"), 50),
         ui::gridColumn(s("unit"), s("单位"), 40),
         ui::gridColumn(s("manu_name"), s("生产厂商"), 120),
         ui::gridColumn(s("quoteprice"), s("零售价"), 60),
         ui::gridColumn(s("ybcode"), s("医保代码"), 120),
         ui::gridColumn(s("sypc"), s("使用频次"), 60), ui::gridColumn(s("syff"), s("使用方法"), 60),
         ui::gridColumn(s("mcyl"), s("每次用量"), 60),
         ui::gridColumn(s("unitRate"), s("转换比"), 50),
         ui::gridColumn(s("minJL"), s("最小剂量"), 60),
         ui::gridColumn(s("AKA121"), s("治疗疾病"), 140)});
    dbgrideh3->setColumns({ui::gridColumn(s("AKA120"), s("疾病编码"), 80),
                           ui::gridColumn(s("AKA121"), s("疾病名称"), 140)});
    dbgrideh1->setQuery(adoquery1);
    dbgrideh2->setQuery(adoquery2);
    dbgrideh3->setQuery(adoquery4);
    for (ui::DataGrid *g : {dbgrideh1, dbgrideh2, dbgrideh3})
        SetupGrid(g, false, true, true);
    radiogroup1->setItemIndex(0);
    radiogroup2->setItemIndex(0);
    // The further-disease grid stays hidden until the current goods has further diseases.
    dbgrideh3->setVisible(false);
    combobox1->addItem(QString()); // the desktop keeps its own input methods
    adoquery2->setConnection(c.MainConnection);
    adoquery3->setConnection(c.MainConnection);
    adoquery4->setConnection(c.MainConnection);
    // The unit is fixed in the goods filter once; openGoods fills in the rest on every reopen.
    goodsFilter.orgid = c.UserInfo.orgid;
    // The diseases come from the local store when it holds them; a centralised system shows
    // none.
    adoquery1->setConnection(c.SqliteConnection);
    // When this returns, adoquery1 is never opened, so bitbtn4click cannot link any disease.
    if (c.UserInfo.centralised || !c.SqliteConnection)
        return;
    // The local store is checked for diseases with a separate query. Depending on the result, the
    // disease list opens from the local store (true) or from the main connection (false).
    db::Query probe(c.SqliteConnection);
    if (stores::localStoreHasDiseases(probe)) {
        stores::openLinkDiseases(*adoquery1, true);
        return;
    }
    adoquery1->setConnection(c.MainConnection);
    stores::openLinkDiseases(*adoquery1, false);
}

void tfrmypppjb::FormShow()
{
    Tf_base::FormShow();
    // The goods list first opens when the screen is shown, not when it is created.
    openGoods();
}

void tfrmypppjb::resizeEvent(QResizeEvent *event)
{
    Tf_base::resizeEvent(event);
}

void tfrmypppjb::openGoods()
{
    // An item index below 0, meaning no item is chosen, counts as 0, the 全部 choice.
    goodsFilter.linkChoice = qMax(0, radiogroup1->itemIndex());
    goodsFilter.stockChoice = qMax(0, radiogroup2->itemIndex());
    goodsFilter.gid = -1;
    // Any goods search filter is dropped, because the reopened list is shown whole.
    dbgrideh2->setRowFilter({});
    stores::openLinkedGoods(*adoquery2, goodsFilter);
    // The current goods can change on reopen, so the further diseases are reloaded.
    adoquery2afterscroll();
}

QString tfrmypppjb::currentPrefix() const
{
    // Empty when the goods list is closed or past its end. Otherwise it returns the first
    // LinkPrefixLength characters of ybcode; a shorter code comes back whole, and an empty code
    // gives an empty prefix.
    if (!adoquery2->isOpen() || adoquery2->eof())
        return QString();
    return catalogue::rowText(*adoquery2, adoquery2->recNo(), s("ybcode"))
        .left(stores::LinkPrefixLength);
}

// ---- searches -------------------------------------------------------------------------

void tfrmypppjb::bitbtn2click()
{
    const QString text = edit1->text();
    // Blank text clears the filter. Text with content is matched as typed, spaces included.
    if (text.trimmed().isEmpty()) {
        dbgrideh1->setRowFilter({});
        return;
    }
    // The code must be typed whole; names and codes match a part, in any letter case.
    dbgrideh1->setRowFilter([text](const db::Query &q, int row) {
        for (const char *field : {"疾病名称", "拼音码", "五笔码"})
            if (catalogue::rowText(q, row, s(field)).contains(text, Qt::CaseInsensitive))
                return true;
        return catalogue::rowText(q, row, s("疾病编码")).compare(text, Qt::CaseInsensitive) == 0;
    });
}

// Only truly empty text clears the filter, so a text of spaces still filters. The name and
// spelling code match any part; the barcode and goods number must match whole. Either way the
// letter case is ignored.
void tfrmypppjb::bitbtn3click()
{
    const QString text = edit2->text();
    if (text.isEmpty()) {
        dbgrideh2->setRowFilter({});
        return;
    }
    dbgrideh2->setRowFilter([text](const db::Query &q, int row) {
        return catalogue::rowText(q, row, s("comname")).contains(text, Qt::CaseInsensitive)
               || catalogue::rowText(q, row, s("spelcode")).contains(text, Qt::CaseInsensitive)
               || catalogue::rowText(q, row, s("barcode")).compare(text, Qt::CaseInsensitive) == 0
               || catalogue::rowText(q, row, s("goodsno")).compare(text, Qt::CaseInsensitive) == 0;
    });
    // The filter can change the current goods, so the further diseases are reloaded.
    adoquery2afterscroll();
}

void tfrmypppjb::radiogroup1click()
{
    // isCreated() decides whether a change reopens the list. The setItemIndex calls in FormCreate
    // run before adoquery2 has a connection.
    if (isCreated())
        openGoods();
}

void tfrmypppjb::adoquery2afterscroll()
{
    // With no prefix the further-disease list is closed and hidden.
    const QString prefix = currentPrefix();
    if (prefix.isEmpty()) {
        adoquery4->close();
        dbgrideh3->setVisible(false);
        return;
    }
    // A failed read also hides the grid, which keeps whatever rows adoquery4 still holds out of
    // view.
    if (stores::openFurtherDiseases(*adoquery4, prefix) != 0) {
        dbgrideh3->setVisible(false);
        return;
    }
    dbgrideh3->setVisible(!adoquery4->isEmpty());
}

// ---- linking --------------------------------------------------------------------------

void tfrmypppjb::bitbtn4click()
{
    // Needs a current disease and a current goods.
    if (!adoquery1->isOpen() || adoquery1->eof() || !adoquery2->isOpen() || adoquery2->eof())
        return;
    const int goods = adoquery2->recNo();
    const int disease = adoquery1->recNo();
    // A goods that already shows a disease code (aka120) is linked with replace set, so its
    // prefix's existing link is overwritten rather than added to.
    const bool replace = !catalogue::rowText(*adoquery2, goods, s("aka120")).trimmed().isEmpty();
    if (stores::linkDisease(
            *adoquery3, currentPrefix(), catalogue::rowText(*adoquery1, disease, s("疾病编码")),
            catalogue::rowText(*adoquery1, disease, s("疾病名称")), ctx().UserInfo.orgid, replace)
        != 0)
        return;
    // The goods list is reread so that every goods of the prefix shows the new link; the message
    // comes only after a stored link.
    openGoods();
    ShowApiMessageBox(s("保存成功！"), Title, MB_ICONINFORMATION);
}

void tfrmypppjb::bitbtn5click()
{
    if (!adoquery2->isOpen() || adoquery2->eof())
        return;
    const QString prefix = currentPrefix();
    // While further diseases are listed, only the highlighted one can be removed here. The main
    // link is dropped only when that list is closed or empty.
    if (adoquery4->isOpen() && !adoquery4->isEmpty()) {
        // The highlighted further disease goes; the main link stays.
        if (adoquery4->eof())
            return;
        if (stores::removeFurtherDisease(
                *adoquery3, prefix, catalogue::rowText(*adoquery4, adoquery4->recNo(), s("aka120")))
            == 0)
            adoquery2afterscroll();
        return;
    }
    if (stores::unlinkDisease(*adoquery3, prefix, ctx().UserInfo.orgid) != 0)
        return;
    // The list is read again so that every goods of the prefix shows the link gone; the
    // operator stays on the goods.
    const QString gid = adoquery2->value(s("gid")).toString();
    openGoods();
    if (adoquery2->isOpen() && adoquery2->locate(s("gid"), gid))
        adoquery2afterscroll();
}

void tfrmypppjb::bitbtn6click()
{
    QString entry;
    // A cancelled box or a password other than the maintenance code (after trimming) leaves every
    // link in place.
    if (!ShowInputQuery(s("请输入密码"), s("密码验证"), entry, true)
        || entry.trimmed() != access::MaintenanceCode)
        return;
    if (stores::removeAllLinks(*adoquery3) != 0)
        return;
    // The blocker stops the index change from reopening the list, so the list is opened only once,
    // by the openGoods below.
    const QSignalBlocker block(radiogroup1);
    radiogroup1->setItemIndex(0);
    openGoods();
}

void tfrmypppjb::bitbtn8click()
{
    // The lists are not reread afterwards, so removed links still show until the next reopen.
    stores::removeEndedLinks(*adoquery3);
}

void tfrmypppjb::bitbtn1click()
{
    ExitScreen(this, ScreenExit::byClass());
}

HTSYS_REGISTER_HOST_FORM(tfrmypppjb)

} // namespace htsys
