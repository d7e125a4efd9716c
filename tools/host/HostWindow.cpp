/*
 * Implements the demo host window that loads the module library and opens its screens.
 * HostConfig::load reads the "host" group of an INI file. The constructor builds a tab widget
 * whose fixed first tab holds the MDI area. loadModule must succeed before any screen opens: it
 * resolves exp_htsys and the module's list of screens and builds the menu. openScreen passes the
 * connection strings and operator data to exp_htsys, which places the screen in a new tab page or
 * as an MDI sub-window. event() handles the module's close event for embedded pages.
 */
#include "HostWindow.h"

#include "htsys/host_event.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

namespace {
// The menu's entries and screenNames(); a name opens only when it also appears in the module's
// list held in `available`.
const QStringList hostScreens = {
    "TfrmAllYBGL", "TfrmYBPP2",      "TfrmXX",        "tfrmypppjb",    "TfrmSecondCode",
    "TfrmJBMC",    "TFrmYbPrice",    "Tfrm_xstj",     "TFrm_YBXSMX",   "Tfrm_cbry",
    "Tfrm_ybfyjsSZ", "TFrm_YBHZ",    "Tfrm_szthd",    "Tfrm_jsdmx_SZ", "TFrm_YBFX",
    "TFrmTBTYBA",  "TFrmZFSC",       "Tfrm_DZBLDZSC", "tfrm_jgbg",     "tfrm_face_loginout",
    "Tfrm_LLXX",   "Tfrm_sjsccx"};
}

HostConfig HostConfig::load(const QString &iniPath)
{
    QSettings s(iniPath, QSettings::IniFormat);
    s.beginGroup("host");
    HostConfig c;
    c.mainConnection = s.value("connection").toString();
    c.queryConnection = s.value("query_connection").toString();
    // Text values are kept as UTF-8 byte arrays so that openScreen can pass constData pointers
    // that remain valid as long as the config lives.
    c.workNo = s.value("work_no", "001").toString().toUtf8();
    c.userName = s.value("user_name", "操作员").toString().toUtf8();
    c.deptName = s.value("dept_name").toString().toUtf8();
    c.unitCode = s.value("unit_code").toString().toUtf8();
    c.unitName = s.value("unit_name").toString().toUtf8();
    c.areaCode = s.value("area_code").toString().toUtf8();
    c.provinceAreaCode = s.value("province_area_code").toString().toUtf8();
    c.crossRegionAreaCode = s.value("cross_region_area_code").toString().toUtf8();
    c.faceHospitalId = s.value("face_hospital_id").toString().toUtf8();
    c.procPrefix = s.value("proc_prefix", "call").toString().toUtf8();
    c.pid = s.value("pid", 1).toInt();
    c.uid = s.value("uid", 1).toInt();
    c.orgid = s.value("orgid", 1).toInt();
    c.unitKind = s.value("unit_kind", 2).toInt();
    c.runMode = s.value("run_mode", 0).toInt();
    c.centralised = s.value("centralised", false).toBool();
    return c;
}

HostWindow::HostWindow(const HostConfig &cfg, QWidget *parent)
    : QMainWindow(parent)
    , config(cfg)
{
    setObjectName("TfrmMain");
    setWindowTitle("诊所药店管理系统 - 演示宿主");
    tabs = new QTabWidget(this);
    tabs->setTabsClosable(true);
    mdi = new QMdiArea(tabs);
    tabs->addTab(mdi, "窗口");
    // Tab 0 has no close button, and the close handler also ignores index 0, so the MDI tab can
    // never be removed.
    tabs->tabBar()->setTabButton(0, QTabBar::RightSide, nullptr);
    setCentralWidget(tabs);
    connect(tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (index == 0)
            return;
        QWidget *page = tabs->widget(index);
        tabs->removeTab(index);
        // The page is removed from the tabs first, and its deletion is then left to the event
        // loop.
        page->deleteLater();
    });
    resize(1280, 800);
}

bool HostWindow::loadModule(QString *error)
{
    // The module is expected next to the executable, not in HTSYS_HOME.
    module.setFileName(QDir(QCoreApplication::applicationDirPath()).filePath("libhtsys.so"));
    if (!module.load()) {
        *error = module.errorString();
        return false;
    }
    // The screen-list symbol is optional; without it `available` stays empty and openScreen
    // refuses every name.
    entry = reinterpret_cast<exp_htsys_fn>(module.resolve("exp_htsys"));
    auto screensFn = reinterpret_cast<const char *(*)()>(module.resolve("htsys_registered_screens"));
    // error must be non-null, because both failure paths write to it.
    if (!entry) {
        *error = "exp_htsys not found";
        return false;
    }
    if (screensFn)
        available = QString::fromUtf8(screensFn()).split(',', Qt::SkipEmptyParts);

    QMenu *menu = menuBar()->addMenu("医保");
    embedAction = new QAction("在标签页中打开", this);
    embedAction->setCheckable(true);
    for (const QString &name : hostScreens) {
        // Each action reads the embed checkbox when it is triggered, not when the menu is built.
        menu->addAction(name, this, [this, name] { openScreen(name, embedAction->isChecked()); });
    }
    menu->addSeparator();
    menu->addAction(embedAction);
    return true;
}

QStringList HostWindow::screenNames() const
{
    return hostScreens;
}

QWidget *HostWindow::openScreen(const QString &className, bool embedded)
{
    bool known = false;
    // The match ignores case, so "tfrmxx" finds "TfrmXX".
    for (const QString &a : available)
        known = known || a.compare(className, Qt::CaseInsensitive) == 0;
    if (!known) {
        statusBar()->showMessage(className + "：该界面尚未提供", 5000);
        // With HTSYS_HOST_QUIET set, only the status bar reports the refusal and no modal box is
        // shown.
        if (!qEnvironmentVariableIsSet("HTSYS_HOST_QUIET"))
            QMessageBox::information(this, "提示", className + "：该界面尚未提供");
        return nullptr;
    }
    const QByteArray caption = className.toUtf8();
    // The name passed to the module drops the first character, so "TfrmXX" becomes "frmXX".
    const QByteArray name = className.mid(1).toUtf8();
    // These locals outlive the entry call, so their constData pointers stay valid for its whole
    // duration.
    const QByteArray mainConn = config.mainConnection.toUtf8();
    const QByteArray queryConn = config.queryConnection.toUtf8();
    // ci is value-initialised to zeros and passed unfilled.
    TConnectStr ci{};
    TUserInfo ui{};
    ui.pid = config.pid;
    ui.work_no = config.workNo.constData();
    ui.user_name = config.userName.constData();
    ui.uid = config.uid;
    ui.dept_name = config.deptName.constData();
    ui.orgid = config.orgid;
    ui.unit_kind = config.unitKind;
    ui.centralised = config.centralised;
    ui.run_mode = config.runMode;
    ui.unit_code = config.unitCode.constData();
    ui.unit_name = config.unitName.constData();
    ui.face_hospital_id = config.faceHospitalId.constData();
    ui.area_code = config.areaCode.constData();
    ui.province_area_code = config.provinceAreaCode.constData();
    ui.cross_region_area_code = config.crossRegionAreaCode.constData();
    QWidget *container = nullptr;
    if (embedded) {
        container = new QWidget;
        tabs->addTab(container, className);
        tabs->setCurrentWidget(container);
    }
    // The sub-window count is taken before the call: if it goes from 2 to 3, the last sub-window
    // is the new screen; if it is unchanged, null is returned.
    const int before = mdi->subWindowList().size();
    entry(nullptr, nullptr, caption.constData(), name.constData(), ci, mainConn.constData(),
          queryConn.isEmpty() ? nullptr : queryConn.constData(), ui, 0, config.procPrefix.constData(),
          container, 0);
    // The embedded path returns the tab page whether or not the module put anything in it.
    if (embedded)
        return container;
    const QList<QMdiSubWindow *> subs = mdi->subWindowList();
    return subs.size() > before ? subs.last() : nullptr;
}

QWidget *HostWindow::openModuleScreen(const QString &className)
{
    // The module's registry look-up, htsys::findFormClass(const QString &), by its C++ name:
    // the host's interface has no such entry, on purpose.
    using FormFactory = std::function<QWidget *(QWidget *)>;
    using FindFormClass = FormFactory (*)(const QString &);
    // A null result is returned if the symbol is missing, the factory is empty or the factory
    // yields no widget.
    const auto find
        = reinterpret_cast<FindFormClass>(module.resolve("_ZN5htsys13findFormClassERK7QString"));
    const FormFactory make = find ? find(className) : FormFactory();
    QWidget *form = make ? make(nullptr) : nullptr;
    if (!form)
        return nullptr;
    // Both the form and its sub-window delete themselves when closed.
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *sub = mdi->addSubWindow(form);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowTitle(form->windowTitle());
    sub->showMaximized();
    return sub;
}

bool HostWindow::event(QEvent *e)
{
    // The event is consumed even without a container; index > 0 skips the MDI tab and any widget
    // that is not a tab page.
    if (e->type() == htsys::HostCloseEvent::TypeId) {
        auto *closeEvent = static_cast<htsys::HostCloseEvent *>(e);
        if (QWidget *container = closeEvent->container) {
            const int index = tabs->indexOf(container);
            if (index > 0)
                tabs->removeTab(index);
            container->deleteLater();
        }
        return true;
    }
    return QMainWindow::event(e);
}
