/*
 * Hosts the insurance interface console, a tree of tab controls whose sheets are registered by
 * object name in sheets, with the tab control holding each one kept in sheetOwner. Every later
 * step therefore refers to a sheet by its name. Page changes of PageControl1, 2, 3, 5 and 7 all go
 * to enterSheet, which either runs the console's own preparation for that name or embeds the
 * screen listed for it in EmbeddedScreenOfSheet. The helper tabs (catalogue, matching, service
 * queries, reconciliation, maker menus) share the three queries, whose connection is set in
 * FormCreate. Ini-backed settings are bound to widgets once in bindSettings and are loaded or
 * saved when their pages are used.
 */
#include "console/AllYBGL.h"
#include "console/ReconciliationTab.h"
#include "console/ServiceQueryTab.h"

#include "AccessCodes.h"
#include "AppPaths.h"
#include "Dialogs.h"
#include "EmbeddedScreens.h"
#include "FormRegistry.h"
#include "GridServices.h"
#include "Idb.h"
#include "IniFile.h"
#include "MakerFiles.h"
#include "ModuleContext.h"
#include "PlatformServices.h"
#include "Settings.h"
#include "TestEnvironment.h"
#include "console/CatalogueTab.h"
#include "console/MakerMenus.h"
#include "console/MatchUploadTab.h"
#include "os/OsServices.h"
#include "stores/CodeDictionaryStore.h"
#include "stores/SignInStore.h"
#include "transactions/SignIn.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace htsys {

using ui::makeButton;
using ui::makeDropDown;
using ui::makeLabel;

namespace {

// Ini file names used by the settings bindings, the portal links and the browser choices.
const QString ConfigIni = QStringLiteral("config.ini");
const QString HttpServiceIni = QStringLiteral("httpservice.ini");
const QString NewYbIni = QStringLiteral("new_yb.ini");

// The screens the console embeds, by the sheet that holds them. Entering the sheet
// (or, for "基金结算清单上传[病案]", its tab) shows the screen there.
const QMap<QString, QString> EmbeddedScreenOfSheet = {
    {"TabSheet6", "Tfrm_kssc"},
    {"TabSheet7", "Tfrm_cls_service"},
    {"TabSheet9", "Tfrm_clr_service"},
    {"TabSheet38", "Tfrm_dzbl"},
    {"TabSheet41", "Tfrm_jyjcbgd"},
    {"TabSheet42", "Tfrm_ybrz"},
    {"TabSheet43", "Tfrm_route"},
    {"TabSheet47", "Tfrm_mbypmlk"},
    {"TabSheet48", "Tfrm_SQLite"},
    {"TabSheet33", "tfrmypppjb"},
    {"TabSheet34", "TfrmSecondCode"},
    {"TabSheet35", "Tfrm_szthd"},
    {"TabSheet36", "TfrmJBMC"},
    {"TabSheet39", "Tfrm_mtbwh"},
    {"TabSheet46", "Tfrm_sjsccx"},
    // The payment tables and statistics of the reconciliation tab.
    {"TabSheet31", "TfrmBFB"},
    {"TabSheet40", "TfrmBFB2"},
    {"TabSheet44", "TFrmBFB3"},
    {"TabSheet45", "Tfrm_query_dz"},
    {"TabSheet49", "Tfrm_xz_query"},
    {"TabSheet50", "Tfrm_jj_query"},
};

// The console's own pages whose content this build does not have yet.
const QStringList PendingSheets = {};

// Reader codes paired with their captions. loadInterfacePage adds them to ComboBox29 once, and the
// binding stores the selected code under readcard/readtype.
const QList<QPair<QString, QString>> ReaderIdentifiers
    = {{"ZJ_SX_MT_TSW", "嘉兴"},   {"ZJ_HZ_310000", "杭州"}, {"ZJ_TZ_318000", "台州"},
       {"ZJ_ZS_DC_MT", "舟山"},    {"ZJ_QZ_MT_MH", "衢州"},  {"ZJ_JH_321000", "金华"},
       {"ZJ_HZ_313000", "湖州"},   {"ZJ_NB_315000", "宁波"}, {"ZJ_LS_323000", "丽水"},
       {"HZSMK", "杭州市民卡专用"}};

void reportSaveFailure(const QString &path)
{
    ShowMessageBox(QStringLiteral("保存失败：无法写入") + QDir::toNativeSeparators(path),
                   messageCaption(), QStringLiteral("error"), 1);
}

} // namespace

// The widgets exist before bindSettings ties them to ini keys. The page-change signals are
// connected only after FormCreate, so its tab resets and sheet hiding route nothing through
// enterSheet.
TfrmAllYBGL::TfrmAllYBGL(QWidget *parent)
    : Tf_base(parent)
{
    setObjectName(QStringLiteral("frmAllYBGL"));
    setWindowTitle(QStringLiteral("全国医保接口管理"));
    buildShell();
    bindSettings();
    FormCreate();
    connect(PageControl1, &QTabWidget::currentChanged, this, &TfrmAllYBGL::PageControl1Change);
    connect(PageControl2, &QTabWidget::currentChanged, this, &TfrmAllYBGL::PageControl2Change);
    connect(PageControl3, &QTabWidget::currentChanged, this, &TfrmAllYBGL::PageControl3Change);
    connect(PageControl5, &QTabWidget::currentChanged, this, &TfrmAllYBGL::PageControl5Change);
    connect(PageControl7, &QTabWidget::currentChanged, this, &TfrmAllYBGL::PageControl7Change);
}

TfrmAllYBGL::~TfrmAllYBGL()
{
    FormDestroy();
}

// ---- construction -------------------------------------------------------------------

QWidget *TfrmAllYBGL::addSheet(QTabWidget *control, const QString &name, const QString &caption)
{
    // QMap::insert replaces an existing key, so sheet names must be unique across every tab
    // control; otherwise the earlier sheet can no longer be reached by name.
    QWidget *page = ui::addSheet(control, name, caption);
    sheets.insert(name, page);
    sheetOwner.insert(name, control);
    return page;
}

void TfrmAllYBGL::addSheets(QTabWidget *control)
{
    // Registers pages that another class built, under their object names, so that sheet(),
    // setSheetVisible and selectSheet reach them as well.
    for (int i = 0; i < control->count(); ++i) {
        QWidget *page = control->widget(i);
        sheets.insert(page->objectName(), page);
        sheetOwner.insert(page->objectName(), control);
    }
}

void TfrmAllYBGL::buildShell()
{
    auto *layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    BitBtn1 = makeButton(this, "BitBtn1", "退出");
    bottom->addWidget(BitBtn1);
    layout->addLayout(bottom);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn1Click);

    // Created without a connection; FormCreate sets the main connection on all three.
    ADOQuery1 = new db::Query(nullptr, this);
    ADOQuery2 = new db::Query(nullptr, this);
    ADOQuery3 = new db::Query(nullptr, this);

    buildSignInTab(addSheet(PageControl1, "TabSheet1", "签到与签退"));
    buildCatalogueTab(addSheet(PageControl1, "TabSheet2", "目录下载"));

    PageControl2 = ui::makePageControl(addSheet(PageControl1, "TabSheet3", "医保目录对照与上传"),
                                       "PageControl2");
    QWidget *uploadPage = addSheet(PageControl2, "TabSheet4", "对照上传");
    QWidget *withdrawalPage = addSheet(PageControl2, "TabSheet5", "对照撤消");
    matchUpload
        = new MatchUploadTab(PageControl2, uploadPage, withdrawalPage, ADOQuery1, ADOQuery2);
    // This needs catalogueTab, which buildCatalogueTab set for TabSheet2 above, so the catalogue
    // tab must be built before this line.
    catalogueTab->buildMatchPage(addSheet(PageControl2, "TabSheet30", "下载已上传匹配信息"));

    // Left empty here; entering either sheet embeds its screen from EmbeddedScreenOfSheet.
    addSheet(PageControl1, "TabSheet6", "科室上传与查询及人员查询");
    addSheet(PageControl1, "TabSheet7", "医保清算服务");

    PageControl3 = ui::makePageControl(
        addSheet(PageControl1, "TabSheet8", "信息采集(基金清单及电子病历)"), "PageControl3");
    addSheet(PageControl3, "TabSheet9", "基金结算清单上传[病案]");
    addSheet(PageControl3, "TabSheet38", "电子病历");
    addSheet(PageControl3, "TabSheet41", "检查检验报告单上传");

    serviceQueries = new ServiceQueryTab(addSheet(PageControl1, "TabSheet10", "医保服务查询"),
                                         ADOQuery1, ADOQuery2, ADOQuery3);
    // The service tab builds PageControl4 and PageControl6 itself. Their pages are registered
    // here, but their page changes are not connected to enterSheet.
    PageControl4 = serviceQueries->PageControl4;
    PageControl6 = serviceQueries->PageControl6;
    addSheets(PageControl4);
    addSheets(PageControl6);

    PageControl5 = ui::makePageControl(addSheet(PageControl1, "TabSheet20", "医保对账业务/拨付表"),
                                       "PageControl5");
    // Besides the three reconciliation pages, these sheets hold embedded payment-table and
    // statistics screens. TabSheet51 is hidden in FormCreate.
    const QList<QPair<QString, QString>> recPages = {{"TabSheet22", "费用结算对总账"},
                                                     {"TabSheet23", "费用结算对明细"},
                                                     {"TabSheet25", "结算数据对账（异地就医）"},
                                                     {"TabSheet31", "拨付表"},
                                                     {"TabSheet40", "拨付表二"},
                                                     {"TabSheet44", "嘉兴拨付表"},
                                                     {"TabSheet45", "已对账数据查询"},
                                                     {"TabSheet49", "各险种费用统计表"},
                                                     {"TabSheet50", "各类基金统计表"},
                                                     {"TabSheet51", "TabSheet51"}};
    for (const auto &p : recPages)
        addSheet(PageControl5, p.first, p.second);
    // The pages are looked up by name, so the loop above must add them first.
    reconciliation = new ReconciliationTab(PageControl5, sheet("TabSheet22"), sheet("TabSheet23"),
                                           sheet("TabSheet25"), ADOQuery1, ADOQuery2, ADOQuery3);
    BitBtn86 = reconciliation->BitBtn86;

    buildSettingsTab(addSheet(PageControl1, "TabSheet26", "机构信息配置及基础维护"));
    addSheet(PageControl1, "TabSheet32", "第三方对接匹配");
    addSheet(PageControl1, "TabSheet37", "省医保管理");
    addSheet(PageControl1, "TabSheet42", "医保交易日志");
    addSheet(PageControl1, "TabSheet43", "域名路由管理");
    addSheet(PageControl1, "TabSheet47", "经营慢病药目录");
    addSheet(PageControl1, "TabSheet48", "SQLite维护");
    // Runs once every sheet exists: each registered sheet that still has no layout gets an empty
    // vertical one.
    for (QWidget *s : std::as_const(sheets))
        if (!s->layout())
            new QVBoxLayout(s);
    for (const QString &name : PendingSheets) {
        const QTabWidget *owner = sheetOwner.value(name);
        ui::showNotProvided(sheet(name), owner->tabText(owner->indexOf(sheet(name))));
    }
}

void TfrmAllYBGL::buildSignInTab(QWidget *tab)
{
    auto *grid = new QGridLayout(tab);
    Label36 = makeLabel(tab, "Label36",
                        "部分电脑走时不准，因此每天需要签到，"
                        "win7以下（win10系统桌面启动时用右键--以管理员权限运行）"
                        "系统会根据签到自动调整与中心时间同步。因此每天必须签到。下班后签退。");
    Label36->setWordWrap(true);
    Label36->setStyleSheet("color: green;");
    grid->addWidget(Label36, 0, 0, 1, 3);

    auto *signBox = new QHBoxLayout;
    BitBtn2 = makeButton(tab, "BitBtn2", "签到");
    BitBtn3 = makeButton(tab, "BitBtn3", "签退");
    BitBtn4 = makeButton(tab, "BitBtn4", "强制签退");
    BitBtn92 = makeButton(tab, "BitBtn92", "连接测试服务器");
    for (QPushButton *b : {BitBtn2, BitBtn3, BitBtn4, BitBtn92})
        signBox->addWidget(b);
    signBox->addStretch();
    grid->addLayout(signBox, 1, 0, 1, 2);
    Memo3 = ui::makeMemo(tab, "Memo3", true);
    grid->addWidget(Memo3, 2, 0, 1, 2);

    auto *links = new QVBoxLayout;
    const IniFile config(AppPaths::file(ConfigIni)); // the portal addresses, read once
    // Each link's address is read from the portal section under the label's object name, and a
    // caption containing %1 shows that address.
    auto link
        = [&](LinkLabel *&l, const char *name, const QString &caption, const QString &browserKey) {
              l = new LinkLabel(QString::fromLatin1(name), tab);
              l->address = config.readString(QStringLiteral("portal"), l->objectName());
              l->setText(caption.contains(QLatin1Char('%')) ? caption.arg(l->address) : caption);
              // A copy of the pointer is captured because l refers to the member, while the stored
              // onClick lambda runs long after this call.
              LinkLabel *self = l;
              l->onClick = [this, self, browserKey] {
                  openLink(self, browserKey);
              };
              links->addWidget(l);
          };
    const QString browser = QStringLiteral("默认浏览器");
    const QString exchangeBrowser = QStringLiteral("HZOA默认浏览器");
    // These links open in the browser set under 默认浏览器; the two exchange-platform links below use
    // the one set under HZOA默认浏览器.
    link(Label63, "Label63", "国家医疗保障局服务平台：%1", browser);
    link(Label94, "Label94", "医保信息业务编码标准数据库：%1", browser);
    link(Label91, "Label91", "两定机构医疗保障信息平台【预发环境】", browser);
    link(Label92, "Label92", "两定机构医疗保障信息平台", browser);
    link(Label96, "Label96", "两定机构集采平台", browser);
    link(Label97, "Label97", "两定机构处方流转平台", browser);
    link(Label68, "Label68", "医保交换平台：%1", exchangeBrowser);
    link(Label69, "Label69", "医保交换平台（新网络）：%1", exchangeBrowser);
    // Not a portal link: clicking it chooses the exchange-platform browser.
    Label93 = new LinkLabel("Label93", tab);
    Label93->setText("默认浏览器");
    Label93->onClick = [this] {
        Label93Click();
    };
    links->addWidget(Label93);
    BitBtn94 = makeButton(tab, "BitBtn94", "设置默认浏览器");
    BitBtn89 = makeButton(tab, "BitBtn89", "打开hosts");
    links->addWidget(BitBtn94);
    links->addWidget(BitBtn89);
    links->addStretch();
    grid->addLayout(links, 1, 2, 2, 1);

    auto *logs = new QGridLayout;
    ListBox1 = new QListWidget(tab);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    BitBtn65 = makeButton(tab, "BitBtn65", "获取医保日志");
    BitBtn80 = makeButton(tab, "BitBtn80", "其它日志");
    BitBtn66 = makeButton(tab, "BitBtn66", "打开选中的日志");
    BitBtn79 = makeButton(tab, "BitBtn79", "删除日志");
    BitBtn103 = makeButton(tab, "BitBtn103", "上传日志");
    BitBtn81 = makeButton(tab, "BitBtn81", "打开程序路径");
    auto *logButtons = new QVBoxLayout;
    for (QPushButton *b : {BitBtn65, BitBtn80, BitBtn66, BitBtn79, BitBtn103, BitBtn81})
        logButtons->addWidget(b);
    logButtons->addStretch();
    Label76 = makeLabel(tab, "Label76",
                        "日志操作说明：先点获取日志可以 看到 "
                        "右侧列表框内所有的日志文件，文件名称是以 字母开头加日期的形式命名生成，"
                        "选取对应日期的日志文件,再点【打开选中的日志】，日志内的信息是以时间顺序从"
                        "前往后的，越近的信息越在文件后面。");
    Label76->setWordWrap(true);
    logs->addLayout(logButtons, 0, 0);
    logs->addWidget(ListBox1, 0, 1);
    logs->addWidget(Label76, 1, 0, 1, 2);
    grid->addLayout(logs, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);

    connect(BitBtn2, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn4Click);
    connect(BitBtn65, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn65Click);
    connect(BitBtn80, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn80Click);
    connect(BitBtn66, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn66Click);
    // Double-clicking opens the file the same way as BitBtn66, but stays silent when the list is
    // empty.
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, &TfrmAllYBGL::ListBox1DblClick);
    connect(BitBtn79, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn79Click);
    connect(BitBtn103, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn103Click);
    connect(BitBtn81, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn81Click);
    connect(BitBtn92, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn92Click);
    connect(BitBtn94, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn94Click);
}

void TfrmAllYBGL::buildCatalogueTab(QWidget *tab)
{
    auto *layout = new QVBoxLayout(tab);
    catalogueTab = new CatalogueTab(tab, ADOQuery1, ADOQuery2, ADOQuery3);
    layout->addWidget(catalogueTab, 1);
    CheckBox4 = ui::makeCheckBox(tab, "CheckBox4", "不保留日志");
    Label70 = makeLabel(tab, "Label70", "从Qvora软件服务器 上下载目录");
    Label75 = makeLabel(tab, "Label75", "限价仅需要导入，不需要下载1318。");
    BitBtn93 = makeButton(tab, "BitBtn93", "导入限价目录");
    BitBtn91 = makeButton(tab, "BitBtn91", "下载西成药品目录");
    Label105 = makeLabel(tab, "Label105", QString());
    // MakerMenus owns the two popup menus that BitBtn93 and BitBtn91 drop down; the pointers are
    // kept for those handlers.
    makerMenus
        = new MakerMenus(this, catalogueTab, BitBtn93, BitBtn91, Label105, ADOQuery1, ADOQuery2);
    PopupMenu1 = makerMenus->PopupMenu1;
    PopupMenu2 = makerMenus->PopupMenu2;
    layout->addWidget(CheckBox4);
    layout->addWidget(Label70);
    auto *row = new QHBoxLayout;
    row->addWidget(BitBtn93);
    row->addWidget(BitBtn91);
    row->addWidget(Label75);
    row->addWidget(Label105);
    row->addStretch();
    layout->addLayout(row);
    connect(CheckBox4, &QCheckBox::toggled, this, &TfrmAllYBGL::CheckBox4Click);
    connect(BitBtn91, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn91Click);
    connect(BitBtn93, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn93Click);
}

// PageControl7 is routed like the other controls, so entering TabSheet28 or TabSheet29 loads their
// settings, and the remaining pages embed their screens.
void TfrmAllYBGL::buildSettingsTab(QWidget *tab)
{
    PageControl7 = ui::makePageControl(tab, "PageControl7");
    addSheet(PageControl7, "TabSheet27", "机构信息");
    buildTransmissionPage(addSheet(PageControl7, "TabSheet28", "医保传输配置"));
    buildInterfacePage(addSheet(PageControl7, "TabSheet29", "接口系统配置"));
    addSheet(PageControl7, "TabSheet33", "药品与疾病对应");
    addSheet(PageControl7, "TabSheet34", "二级代码维护及查看");
    addSheet(PageControl7, "TabSheet35", "医保结算明细查询");
    addSheet(PageControl7, "TabSheet36", "本地常用疾病目录维护");
    addSheet(PageControl7, "TabSheet39", "慢特病维护");
    addSheet(PageControl7, "TabSheet46", "进销存上传管理");
}

void TfrmAllYBGL::buildTransmissionPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    Panel3 = new QWidget(page);
    Panel3->setObjectName("Panel3");
    Panel3->setMaximumWidth(640);
    outer->addWidget(Panel3);
    outer->addStretch();
    auto *form = new QGridLayout(Panel3);
    Edit4 = ui::makeEdit(Panel3, "Edit4", "127.0.0.1");
    Edit5 = ui::makeEdit(Panel3, "Edit5", "00-12-34-56-78-90");
    ComboBox43 = ui::makeComboEdit(Panel3, "ComboBox43", {"V1.0", "V2.0"});
    BitBtn63 = makeButton(Panel3, "BitBtn63", "获取MAC");
    BitBtn64 = makeButton(Panel3, "BitBtn64", "获取IP");
    BitBtn35 = makeButton(Panel3, "BitBtn35", "保存");
    BitBtn61 = makeButton(Panel3, "BitBtn61", "取消");
    Label83 = makeLabel(Panel3, "Label83", "省医保接口地址**");
    Edit25 = ui::makeEdit(Panel3, "Edit25");
    SpeedButton3 = ui::makeToolButton(Panel3, "SpeedButton3", "<<<");
    form->addWidget(new QLabel("本机IP*", Panel3), 0, 0);
    form->addWidget(Edit4, 0, 1);
    form->addWidget(BitBtn64, 0, 2);
    form->addWidget(new QLabel("本机MAC*", Panel3), 1, 0);
    form->addWidget(Edit5, 1, 1);
    form->addWidget(BitBtn63, 1, 2);
    form->addWidget(new QLabel("处方流转平台版本：", Panel3), 2, 0);
    form->addWidget(ComboBox43, 2, 1);
    form->addWidget(Label83, 3, 0);
    form->addWidget(Edit25, 3, 1);
    form->addWidget(SpeedButton3, 3, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtn35);
    buttons->addWidget(BitBtn61);
    buttons->addStretch();
    form->addLayout(buttons, 4, 0, 1, 3);
    // The provincial address row stays hidden until ComboBox30Change sees 是 selected.
    for (QWidget *w : std::initializer_list<QWidget *>{Label83, Edit25, SpeedButton3})
        w->setVisible(false);
    connect(BitBtn35, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn35Click);
    connect(BitBtn61, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn61Click);
    connect(BitBtn63, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn63Click);
    connect(BitBtn64, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn64Click);
}

void TfrmAllYBGL::buildInterfacePage(QWidget *page)
{
    auto *outer = new QHBoxLayout(page);
    auto *formHolder = new QWidget(page);
    formHolder->setMaximumWidth(640);
    outer->addWidget(formHolder, 0, Qt::AlignTop);
    outer->addStretch();
    // From here on, the form's widgets are parented to the width-limited holder instead of the
    // page.
    page = formHolder;
    auto *form = new QFormLayout(page);
    ComboBox18 = makeDropDown(page, "ComboBox18", {"测试环境", "正式环境"});
    ComboBox21 = makeDropDown(page, "ComboBox21", {"不自动签到", "调用任意接口自动签到"});
    ComboBox11 = makeDropDown(page, "ComboBox11");
    ComboBox26 = makeDropDown(page, "ComboBox26", {"中文自动转码", "使用GKB传输"});
    CheckListBox1
        = ui::makeCheckList(page, "CheckListBox1", {"市医保", "省医保", "省异地", "其他"});
    CheckListBox1->setMaximumHeight(90);
    ComboBox37
        = makeDropDown(page, "ComboBox37", {"海量实名制接口", "金投实名制接口", "全省统一接口"});
    ComboBox28
        = makeDropDown(page, "ComboBox28",
                       {"通用基础接口", "杭州接口", "台州接口", "金华接口", "衢州接口", "舟山接口",
                        "湖州接口", "绍兴接口", "嘉兴接口", "温州接口", "宁波接口"});
    ComboBox29 = makeDropDown(page, "ComboBox29");
    ComboBox30 = makeDropDown(page, "ComboBox30", {"否", "是"});
    ComboBox36 = makeDropDown(page, "ComboBox36", {"否", "是"});
    ComboBox31 = makeDropDown(page, "ComboBox31", {"否", "是"});
    ComboBox40 = makeDropDown(page, "ComboBox40", {"", "直"});
    BitBtn49 = makeButton(page, "BitBtn49", "保存");

    form->addRow("软件运行环境*", ComboBox18);
    form->addRow("自动签到模式*", ComboBox21);
    form->addRow("读卡界面默认就医凭证类型*", ComboBox11);
    form->addRow("入参转码规则*", ComboBox26);
    form->addRow("开启实名制就医*", CheckListBox1);
    auto *faceLabel = new QLabel("实名制就医接口类型*", page);
    form->addRow(faceLabel, ComboBox37);
    // This label stays hidden even when the isface binding shows ComboBox37.
    faceLabel->setVisible(false);
    form->addRow("接口地区*", ComboBox28);
    form->addRow("读卡器标识*", ComboBox29);
    form->addRow("开通省医保接口*", ComboBox30);
    auto *qdlxLabel = new QLabel("省市分开签到*", page);
    form->addRow(qdlxLabel, ComboBox36);
    auto *ydLabel = new QLabel("开通省异地*", page);
    form->addRow(ydLabel, ComboBox31);
    // These rows are hidden, though their combo boxes stay bound to the ini file.
    for (QWidget *w : std::initializer_list<QWidget *>{qdlxLabel, ComboBox36, ydLabel, ComboBox31})
        w->setVisible(false);
    form->addRow("发票样式*", ComboBox40);
    form->addRow(BitBtn49);
    connect(BitBtn49, &QPushButton::clicked, this, &TfrmAllYBGL::BitBtn49Click);
    // Both combo boxes run ComboBox30Change, which reads only ComboBox30.
    connect(ComboBox30, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TfrmAllYBGL::ComboBox30Change);
    connect(ComboBox31, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TfrmAllYBGL::ComboBox30Change);
}

void TfrmAllYBGL::bindSettings()
{
    // Edit4 and Edit5 are bound twice, to config.ini here and to httpservice.ini below, so they
    // show whichever file was loaded last. Entering the sign-in tab loads config.ini, whose values
    // BitBtn2Click then sends; entering the transmission page loads httpservice.ini.
    signInAddresses.text(ConfigIni, "system", "IP", Edit4).text(ConfigIni, "system", "MAC", Edit5);

    transmissionSettings.text(HttpServiceIni, "system", "IP", Edit4)
        .text(HttpServiceIni, "system", "MAC", Edit5)
        .itemText(HttpServiceIni, "system", "infver_rx", ComboBox43);

    // In the order the page writes them.
    interfaceSettings.itemIndex(NewYbIni, "new_yb", "xthj", ComboBox18)
        .itemIndex(NewYbIni, "new_yb", "zdqd", ComboBox21)
        .itemCode(NewYbIni, "new_yb", "dkfs", ComboBox11, true)
        .itemIndex(NewYbIni, "new_yb", "unicode", ComboBox26)
        .text(
            NewYbIni, "new_yb", "isface",
            [this](const QString &stored) {
                // Applies the stored flags to the check list. ComboBox37 is shown unless the
                // returned flags, trimmed, equal 0000.
                const QString face = ui::setCheckFlags(CheckListBox1, stored);
                ComboBox37->setVisible(face.trimmed() != QLatin1String("0000"));
            },
            [this] { return ui::checkFlags(CheckListBox1); })
        .itemIndex(NewYbIni, "new_yb", "inter_face", ComboBox28)
        .itemCode(NewYbIni, "readcard", "readtype", ComboBox29)
        .itemIndex(NewYbIni, "isshengyb", "ktbz", ComboBox30)
        .itemIndex(NewYbIni, "isshengyb_yd", "ktbz", ComboBox31)
        .itemIndex(NewYbIni, "isshengyb", "qdlx", ComboBox36)
        .itemIndex(NewYbIni, "new_yb", "face_type", ComboBox37)
        .itemText(NewYbIni, "new_yb", "FaPiaoFS", ComboBox40);
}

// Returns null for a name that was never registered.
QWidget *TfrmAllYBGL::sheet(const QString &name) const
{
    return sheets.value(name);
}

bool TfrmAllYBGL::isSheetVisible(const QString &name) const
{
    QTabWidget *owner = sheetOwner.value(name);
    // False for an unregistered name; otherwise the tab's visibility within its owning control.
    return owner && owner->isTabVisible(owner->indexOf(sheets.value(name)));
}

void TfrmAllYBGL::setSheetVisible(const QString &name, bool visible)
{
    if (QTabWidget *owner = sheetOwner.value(name)) {
        // Signals are blocked so that any change of the current tab caused by hiding it does not
        // route a page through enterSheet.
        const QSignalBlocker block(owner);
        owner->setTabVisible(owner->indexOf(sheets.value(name)), visible);
    }
}

void TfrmAllYBGL::selectSheet(const QString &name)
{
    // Not blocked: when the current page changes, a connected owner's currentChanged runs
    // enterSheet for the new page.
    if (QTabWidget *owner = sheetOwner.value(name))
        owner->setCurrentWidget(sheets.value(name));
}

QWidget *TfrmAllYBGL::embeddedScreen(const QString &sheetName) const
{
    QWidget *screen = ui::embeddedScreen(EmbeddedScreenOfSheet.value(sheetName));
    // A screen is returned only while it sits in that sheet; an instance of the same class
    // parented anywhere else gives null.
    return screen && screen->parentWidget() == sheet(sheetName) ? screen : nullptr;
}

// ---- creation, showing and routing --------------------------------------------------

void TfrmAllYBGL::FormCreate()
{
    Tf_base::FormCreate();
    ModuleContext &c = ctx();
    // All three shared queries, including those lent to the helper tabs, use the module's main
    // connection.
    for (db::Query *q : {ADOQuery1, ADOQuery2, ADOQuery3})
        q->setConnection(c.MainConnection);
    // Each control returns to its first page with signals blocked, so no preparation runs yet;
    // PageControl7 is left as it is.
    for (QTabWidget *p : {PageControl1, PageControl2, PageControl3, PageControl4, PageControl5}) {
        const QSignalBlocker block(p);
        p->setCurrentIndex(0);
    }
    setSheetVisible("TabSheet32", false);
    c.CatalogueSchema = QStringLiteral("qtk.");
    setSheetVisible("TabSheet37", false);
    // TabSheet39 stays visible only when the icd10_mtb user table exists.
    if (!TableExists(QStringLiteral("icd10_mtb"), QStringLiteral("IsUserTable")))
        setSheetVisible("TabSheet39", false);
    // TabSheet23 and TabSheet51 are hidden here, and nothing in this file shows them again.
    setSheetVisible("TabSheet23", false);
    setSheetVisible("TabSheet51", false);
    EnsureInsuranceConfig(c.WorkNo);
    applyVisibility();
    // The test-server button is hidden once today's date passes access::TestServerOfferedUntil.
    if (QDate::currentDate() > access::TestServerOfferedUntil)
        BitBtn92->setVisible(false);
    // mid(1, 4) takes the four characters after the first, so a code beginning H3301 keeps the
    // exchange-platform links and every other code hides them.
    if (c.InstitutionCode.mid(1, 4) != QLatin1String("3301")) {
        Label68->setVisible(false);
        Label69->setVisible(false);
        Label93->setVisible(false);
    }
}

void TfrmAllYBGL::applyVisibility()
{
    const QString code = ctx().InstitutionCode;
    // Both buttons are hidden for every institution.
    BitBtn89->setVisible(false);
    BitBtn86->setVisible(false);
    // Codes not starting with H lose the department and collection tabs and the drug download
    // button, and they see TabSheet47 only when the code starts with P3304. Codes starting with H
    // show the button and hide TabSheet47.
    if (!code.startsWith(QLatin1Char('H'))) {
        setSheetVisible("TabSheet6", false);
        setSheetVisible("TabSheet8", false);
        setSheetVisible("TabSheet47", code.left(5) == QLatin1String("P3304"));
        BitBtn91->setVisible(false);
    } else {
        setSheetVisible("TabSheet47", false);
        BitBtn91->setVisible(true);
    }
}

void TfrmAllYBGL::FormShow()
{
    Tf_base::FormShow();
    {
        // Setting index 0 with signals blocked and then calling PageControl1Change directly
        // prepares the first sheet exactly once, even when it was already current and no
        // currentChanged would fire.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentIndex(0);
    }
    PageControl1Change(0);
}

void TfrmAllYBGL::FormDestroy()
{
    // The embedded screens go with the console; the next console makes them anew.
    ui::releaseEmbeddedScreens();
    Tf_base::FormDestroy();
}

void TfrmAllYBGL::PageControl1Change(int index)
{
    // Each handler passes the page that is now current; index -1 gives null, which enterSheet
    // ignores.
    enterSheet(PageControl1->widget(index));
}

void TfrmAllYBGL::PageControl2Change(int index)
{
    enterSheet(PageControl2->widget(index));
}

void TfrmAllYBGL::PageControl3Change(int index)
{
    enterSheet(PageControl3->widget(index));
}

void TfrmAllYBGL::PageControl5Change(int index)
{
    enterSheet(PageControl5->widget(index));
}

void TfrmAllYBGL::PageControl7Change(int index)
{
    enterSheet(PageControl7->widget(index));
}

void TfrmAllYBGL::enterSheet(const QWidget *page)
{
    if (!page)
        return;
    // The console's own preparation of a sheet, by the sheet's name.
    static const QMap<QString, void (TfrmAllYBGL::*)()> prepare = {
        {"TabSheet1", &TfrmAllYBGL::enterSignInTab},
        {"TabSheet2", &TfrmAllYBGL::enterCatalogueTab},
        {"TabSheet3", &TfrmAllYBGL::enterMatchTab},
        {"TabSheet4", &TfrmAllYBGL::enterMatchPage},
        {"TabSheet5", &TfrmAllYBGL::enterMatchPage},
        {"TabSheet8", &TfrmAllYBGL::enterCollectionTab},
        {"TabSheet10", &TfrmAllYBGL::enterServiceTab},
        {"TabSheet20", &TfrmAllYBGL::enterReconciliationTab},
        {"TabSheet22", &TfrmAllYBGL::enterTotalReconciliationPage},
        {"TabSheet23", &TfrmAllYBGL::enterDetailReconciliationPage},
        {"TabSheet25", &TfrmAllYBGL::enterCrossRegionPage},
        {"TabSheet26", &TfrmAllYBGL::enterSettingsTab},
        {"TabSheet28", &TfrmAllYBGL::loadTransmissionPage},
        {"TabSheet29", &TfrmAllYBGL::loadInterfacePage},
        {"TabSheet48", &TfrmAllYBGL::enterSqliteTab},
    };
    // A name with its own preparation takes precedence over embedding: TabSheet48 embeds only
    // after its password check, and TabSheet8 embeds TabSheet9's screen. A name found in neither
    // table does nothing.
    const QString name = page->objectName();
    if (const auto step = prepare.value(name))
        (this->*step)();
    else if (EmbeddedScreenOfSheet.contains(name))
        embed(name);
}

void TfrmAllYBGL::embed(const QString &sheetName)
{
    QWidget *screen = ui::embedScreen(sheet(sheetName), EmbeddedScreenOfSheet.value(sheetName));
    // A screen that takes the operator's work number and the institution code (the payment
    // tables) is given them each time its sheet is chosen.
    if (screen && screen->property("InstitutionCode").isValid()) {
        ModuleContext &c = ctx();
        // A blank institution code triggers EnsureInsuranceConfig before both values are handed to
        // the screen.
        if (c.InstitutionCode.trimmed().isEmpty())
            EnsureInsuranceConfig(c.WorkNo);
        screen->setProperty("WorkNo", c.WorkNo);
        screen->setProperty("InstitutionCode", c.InstitutionCode);
    }
}

void TfrmAllYBGL::enterCatalogueTab()
{
    // Only centralised users are asked for the code; everyone else enters the catalogue tab
    // freely.
    if (!ctx().UserInfo.centralised)
        return;
    const QString code = ShowInputBox(
        QStringLiteral("密码"), QStringLiteral("集中系统下载编码需要确认密码,否则 不允许下载!"),
        QString(), false);
    if (code != access::CentralisedCatalogueCode) {
        // Back to the sign-in tab, without preparing it again.
        const QSignalBlocker block(PageControl1);
        PageControl1->setCurrentWidget(sheet("TabSheet1"));
    }
}

void TfrmAllYBGL::enterMatchTab()
{
    matchUpload->enterTab();
}

void TfrmAllYBGL::enterMatchPage()
{
    // Forwards the page now current in PageControl2, which serves both TabSheet4 and TabSheet5.
    matchUpload->PageControl2Change(PageControl2->currentIndex());
}

void TfrmAllYBGL::enterCollectionTab()
{
    // The tab's first page holds the settlement-list service whichever page is shown.
    embed("TabSheet9");
}

void TfrmAllYBGL::enterServiceTab()
{
    serviceQueries->enterTab();
}

void TfrmAllYBGL::enterReconciliationTab()
{
    reconciliation->enterTab();
}

void TfrmAllYBGL::enterTotalReconciliationPage()
{
    reconciliation->enterTotalPage();
}

void TfrmAllYBGL::enterDetailReconciliationPage()
{
    reconciliation->enterDetailPage();
}

void TfrmAllYBGL::enterCrossRegionPage()
{
    reconciliation->enterCrossRegionPage();
}

void TfrmAllYBGL::enterSqliteTab()
{
    // Any other entry leaves the sheet without its screen, and the password is asked again each
    // time the sheet is entered.
    if (ShowInputBox(QStringLiteral("输入密码!"), QStringLiteral("\r\n密码验证"), QString(), true)
        == access::SqliteConsoleCode)
        embed("TabSheet48");
}

void TfrmAllYBGL::CheckBox4Click(bool checked)
{
    ctx().NoCatalogueLog = checked ? 1 : 0;
}

void TfrmAllYBGL::BitBtn1Click()
{
    close();
}

void TfrmAllYBGL::closeEvent(QCloseEvent *event)
{
    // A run of one of its tabs or embedded screens holds the run guard, which refuses the
    // close before it gets here. The console frees itself on close (and its embedded screens with
    // it).
    Tf_base::closeEvent(event);
    // Only after the base class accepts the close are the embedded screens told their holder is
    // closing; then the MDI subwindow holding the console, if any, is closed as well.
    if (!event->isAccepted())
        return;
    for (Tf_base *embedded : findChildren<Tf_base *>())
        embedded->HolderClosing();
    if (QWidget *sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
        sub->close();
}

// ---- tab 0: sign-in, sign-out, logs and links --------------------------------------

void TfrmAllYBGL::enterSignInTab()
{
    // Fills Edit4 and Edit5 from config.ini on every entry, replacing values the transmission page
    // may have loaded.
    signInAddresses.load();
}

void TfrmAllYBGL::BitBtn2Click()
{
    ModuleContext &c = ctx();
    // The sign-in sends the MAC and IP currently shown in the edits.
    const int result = Tx9001SignIn(*ADOQuery1, c.WorkNo, Edit5->text(), Edit4->text());
    if (result == 0) {
        ShowApiMessageBox(QStringLiteral("签到成功，签到号为：") + c.SignInNo, messageCaption(),
                          MB_ICONWARNING);
    } else if (result == 9999) {
        // Straight to the transmission settings, without the routing of the settings tab.
        {
            // Result 9999 selects the settings tab without enterSettingsTab, then makes TabSheet28
            // visible. That page is loaded directly when already current, because selectSheet
            // would emit no change in that case.
            const QSignalBlocker block(PageControl1);
            PageControl1->setCurrentWidget(sheet("TabSheet26"));
        }
        setSheetVisible("TabSheet28", true);
        if (PageControl7->currentWidget() == sheet("TabSheet28"))
            loadTransmissionPage();
        else
            selectSheet("TabSheet28");
    } else {
        ShowApiMessageBox(c.LastResponse, messageCaption(), MB_ICONWARNING);
    }
}

void TfrmAllYBGL::BitBtn3Click()
{
    ModuleContext &c = ctx();
    // Without a sign-in number, CheckSignIn looks for one and a nonzero result stops here. The
    // question below is asked only when the sign-in time falls on today; an older sign-in is
    // signed out without asking.
    if (c.SignInNo.isEmpty() && CheckSignIn(*ADOQuery1, c.WorkNo, false) != 0)
        return;
    // No is the default: Enter must not sign the operator out.
    if (c.SignInTime.date() == QDate::currentDate()
        && ShowApiMessageBox(QStringLiteral("是否要签退？"), messageCaption(),
                             MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING)
               != IDYES)
        return;
    // On failure the response goes to the memo and the sign-in stays recorded.
    if (Tx9002SignOut(*ADOQuery1, c.WorkNo) != 0) {
        Memo3->appendPlainText(c.LastResponse);
        return;
    }
    c.SignInNo.clear();
    // Moving the sign-in time back 36500 days keeps its date from matching today in the check
    // above.
    c.SignInTime = c.SignInTime.addDays(-36500);
    Memo3->appendPlainText(QStringLiteral("^_^签退成功"));
}

void TfrmAllYBGL::BitBtn4Click()
{
    ModuleContext &c = ctx();
    // A missing number is looked up once; if it is still empty, there is nothing open to close.
    if (c.SignInNo.isEmpty())
        CheckSignIn(*ADOQuery1, c.WorkNo, false);
    if (c.SignInNo.isEmpty()) {
        Memo3->appendPlainText(QStringLiteral("无签到记录"));
        return;
    }
    if (ShowApiMessageBox(QStringLiteral("确定要强制签退吗？"), messageCaption(),
                          MB_OKCANCEL | MB_ICONQUESTION)
        != IDOK)
        return;
    if (db::SignInStore(*ADOQuery1).forceClose(c.WorkNo, c.SignInNo) != 0) {
        // The row is still open: keep the sign-in and say so (the error box has shown why).
        Memo3->appendPlainText(QStringLiteral("强制签退失败"));
        return;
    }
    // Only the number is cleared; the sign-in time keeps its value.
    c.SignInNo.clear();
    ShowApiMessageBox(QStringLiteral("强制签退成功！"), messageCaption(), MB_ICONINFORMATION);
}

void TfrmAllYBGL::fillLogList(const QString &mask)
{
    QStringList files;
    // BitBtn65 passes new*.log and BitBtn80 passes err*.log. The list is cleared and refilled even
    // when no file matches.
    ListFilesByMask(AppPaths::file(QStringLiteral("LOG")) + QLatin1Char('/'), files, mask);
    ListBox1->clear();
    ListBox1->addItems(files);
}

void TfrmAllYBGL::BitBtn65Click()
{
    fillLogList(QStringLiteral("new*.log"));
}

void TfrmAllYBGL::BitBtn80Click()
{
    fillLogList(QStringLiteral("err*.log"));
}

// Returns false with a message when nothing is listed (silently if quietWhenEmpty) or when no item
// is selected; otherwise path receives the item's text.
bool TfrmAllYBGL::selectedLogFile(QString &path, bool quietWhenEmpty)
{
    if (ListBox1->count() == 0) {
        if (!quietWhenEmpty)
            ShowMessageBox(QStringLiteral("没有获取日志文件"), messageCaption(),
                           QStringLiteral("wring"), 1);
        return false;
    }
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item || !item->isSelected()) {
        ShowMessageBox(QStringLiteral("选中右边的日志文件才能打开"), messageCaption(),
                       QStringLiteral("wring"), 1);
        return false;
    }
    path = item->text();
    return true;
}

void TfrmAllYBGL::openTarget(const QString &target)
{
    // Opens a path or address with the desktop's handler and reports the target, in native
    // separators, when that fails.
    if (!os::services().openUrl(target))
        ShowMessageBox(QStringLiteral("无法打开：") + QDir::toNativeSeparators(target),
                       messageCaption(), QStringLiteral("error"), 1);
}

void TfrmAllYBGL::BitBtn66Click()
{
    QString path;
    if (selectedLogFile(path, false))
        openTarget(path);
}

void TfrmAllYBGL::ListBox1DblClick()
{
    QString path;
    if (selectedLogFile(path, true))
        openTarget(path);
}

void TfrmAllYBGL::BitBtn79Click()
{
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    // The file is removed first, and the item is deleted after takeItem detaches it from the list.
    if (ShowMessageBox(QStringLiteral("日志删除后无法恢复，确定要删除吗？"), messageCaption(),
                       QStringLiteral("question"), 2)
        != 1)
        return;
    QFile::remove(item->text());
    delete ListBox1->takeItem(ListBox1->row(item));
}

void TfrmAllYBGL::BitBtn103Click()
{
    QString path;
    if (!selectedLogFile(path, false))
        return;
    QString answer, error;
    const QString url = htsys::makerWebServer() + QStringLiteral("/yibao/index.php");
    // The selected file is posted as the file part, with the user's unit code as hoscode; only a
    // failure is reported.
    if (!PostMultipartFile(url, {{QStringLiteral("hoscode"), ctx().UserInfo.unit_code}},
                           QStringLiteral("file"), path, answer, error))
        ShowMessageBox(QStringLiteral("日志上传失败：") + error, messageCaption(),
                       QStringLiteral("error"), 1);
}

void TfrmAllYBGL::BitBtn81Click()
{
    openTarget(AppPaths::baseDir());
}

void TfrmAllYBGL::BitBtn92Click()
{
    // The test-environment dialog is offered while no test secret is in use, and while the
    // module points at a test platform (to come back).
    if (!ctx().TestPlatformSecret.trimmed().isEmpty() && !inTestEnvironment())
        return;
    const QString className = QStringLiteral("Tfrm_settled");
    const FormFactory factory = findFormClass(className);
    QWidget *dialog = factory ? factory(this) : nullptr;
    if (!dialog) {
        ui::ShowNotProvided(className);
        return;
    }
    // A QDialog runs modally and is deleted here, so delete-on-close is turned off to keep it from
    // being deleted twice. Any other widget is shown application-modal and frees itself on close.
    if (auto *modal = qobject_cast<QDialog *>(dialog)) {
        modal->setAttribute(Qt::WA_DeleteOnClose, false);
        modal->exec();
        delete modal;
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(Qt::Dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}

QString TfrmAllYBGL::GetDefaultBrowser()
{
    const QString value = os::services().defaultBrowserCommand();
    QString result;
    // Takes the first quoted part of the command: for "C:\App\b.exe" "%1" the result is
    // C:\App\b.exe. An empty command, or one without a quoted part, gives IExplore.EXE.
    if (!value.isEmpty())
        result = value.section(QLatin1Char('"'), 1, 1);
    return result.isEmpty() ? QStringLiteral("IExplore.EXE") : result;
}

void TfrmAllYBGL::openLink(LinkLabel *link, const QString &browserKey)
{
    const QString address = link->address.trimmed();
    if (address.isEmpty())
        return;
    // The browser set under browserKey in config.ini wins; when that is blank, the system default
    // is used.
    QString browser = ReadIniString(QStringLiteral("浏览器设置"), browserKey, ConfigIni).trimmed();
    if (browser.isEmpty())
        browser = GetDefaultBrowser();
    // The configured browser runs as a program with the address as its one argument; no
    // shell ever sees the operator's text. Anything else opens with the desktop's handler.
    if (!os::services().startProgram(browser, {address}))
        openTarget(address);
}

void TfrmAllYBGL::chooseBrowser(const QString &key)
{
    // The prompt starts from the stored browser, or from the system default when none is stored,
    // so confirming it unchanged stores that default.
    QString browser = ReadIniString(QStringLiteral("浏览器设置"), key, ConfigIni);
    if (browser.isEmpty())
        browser = GetDefaultBrowser();
    // An emptied answer empties the setting (the system's browser is used again);
    // cancelling leaves it as it was.
    if (ShowInputQuery(QStringLiteral("输入默认需要使用的浏览器"), QStringLiteral("提示"), browser))
        WriteIniString(QStringLiteral("浏览器设置"), key, browser, ConfigIni);
}

void TfrmAllYBGL::BitBtn94Click()
{
    chooseBrowser(QStringLiteral("默认浏览器"));
}

void TfrmAllYBGL::Label93Click()
{
    chooseBrowser(QStringLiteral("HZOA默认浏览器"));
}

// ---- tab 1: the console's own part of the catalogue downloads ------------------------

void TfrmAllYBGL::BitBtn91Click()
{
    MakerMenus::dropDown(PopupMenu2, BitBtn91);
}

void TfrmAllYBGL::BitBtn93Click()
{
    MakerMenus::dropDown(PopupMenu1, BitBtn93);
}

// ---- tab 8: the settings pages -------------------------------------------------------

void TfrmAllYBGL::enterSettingsTab()
{
    // Each entry shows the first two pages and hides TabSheet29. It selects TabSheet27 with
    // PageControl7's signals blocked, so neither settings page loads until the operator picks it.
    setSheetVisible("TabSheet27", true);
    setSheetVisible("TabSheet28", true);
    setSheetVisible("TabSheet29", false);
    const QSignalBlocker block(PageControl7);
    selectSheet("TabSheet27");
}

void TfrmAllYBGL::loadTransmissionPage()
{
    transmissionSettings.load();
    // Panel3 is shown on each entry and hidden by saving or cancelling, so after either the page
    // shows nothing until it is entered again.
    Panel3->setVisible(true);
}

void TfrmAllYBGL::BitBtn35Click()
{
    QString failed;
    // On failure, failed names the file that could not be written.
    if (!transmissionSettings.save(&failed)) {
        reportSaveFailure(failed);
        return;
    }
    ShowApiMessageBox(QStringLiteral("保存成功"), messageCaption(), MB_ICONINFORMATION);
    Panel3->setVisible(false);
}

void TfrmAllYBGL::BitBtn61Click()
{
    Panel3->setVisible(false);
}

void TfrmAllYBGL::BitBtn63Click()
{
    Edit5->setText(os::services().macAddress());
}

void TfrmAllYBGL::BitBtn64Click()
{
    QString address;
    // Edit4 changes only when localIp succeeds.
    if (os::services().localIp(address))
        Edit4->setText(address);
}

void TfrmAllYBGL::loadInterfacePage()
{
    // Both lists are filled only while empty and before load runs, since the bindings select their
    // stored codes among these items.
    if (ComboBox29->count() == 0)
        for (const auto &reader : ReaderIdentifiers)
            ui::addCodeItem(ComboBox29, reader.first, reader.second);
    if (ComboBox11->count() == 0
        && stores::openCodes(*ADOQuery1, QStringLiteral("mdtrt_cert_type")) == 0) {
        for (ADOQuery1->first(); !ADOQuery1->eof(); ADOQuery1->next())
            ui::addCodeItem(ComboBox11, ADOQuery1->field(QStringLiteral("dmsb")).asString(),
                            ADOQuery1->field(QStringLiteral("dmmc")).asString());
    }
    interfaceSettings.load();
}

void TfrmAllYBGL::BitBtn49Click()
{
    // Nothing is written until a reader is chosen; focus moves to ComboBox29.
    if (ComboBox29->currentIndex() < 0) {
        ShowApiMessageBox(QStringLiteral("请选择读卡器类型！"), messageCaption(),
                          MB_ICONINFORMATION);
        ComboBox29->setFocus();
        return;
    }
    QString failed;
    if (!interfaceSettings.save(&failed)) {
        reportSaveFailure(failed);
        return;
    }
    // The request envelope's character escaping follows at once.
    ctx().UnicodeMode = ComboBox26->currentIndex();
    ShowMessageBox(QStringLiteral("保存成功"), messageCaption(), QStringLiteral("OK"), 1);
}

void TfrmAllYBGL::ComboBox30Change()
{
    // Compares the shown text with 是, so only the second item of ComboBox30 shows the provincial
    // address row.
    const bool on = ComboBox30->currentText() == QStringLiteral("是");
    Label83->setVisible(on);
    Edit25->setVisible(on);
    SpeedButton3->setVisible(on);
}

HTSYS_REGISTER_HOST_FORM(TfrmAllYBGL)

} // namespace htsys
