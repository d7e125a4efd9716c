// The library's one entry: exp_htsys opens a screen for the host.
#include "htsys/host.h"

#include "Dialogs.h"
#include "FormRegistry.h"
#include "Idb.h"
#include "InsuranceConfig.h"
#include "ModuleContext.h"
#include "Options.h"
#include "stores/UnitStore.h"

#include <QApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QVBoxLayout>

#include <exception>

namespace htsys {

namespace {

QString text(const char *s)
{
    return s ? QString::fromUtf8(s) : QString();
}

void copyHostRecords(const TConnectStr &ci, const TUserInfo &ui)
{
    ModuleContext &c = ctx();
    UserInfoRecord &u = c.UserInfo;
    u.pid = ui.pid;
    u.work_no = text(ui.work_no);
    u.user_name = text(ui.user_name);
    u.uid = ui.uid;
    u.dept_name = text(ui.dept_name);
    u.edit_enabled = ui.edit_enabled != 0;
    u.orgid = ui.orgid;
    u.unit_kind = ui.unit_kind;
    u.centralised = ui.centralised != 0;
    u.run_mode = ui.run_mode;
    u.unit_code = text(ui.unit_code);
    u.unit_name = text(ui.unit_name);
    u.face_hospital_id = text(ui.face_hospital_id);
    u.area_code = text(ui.area_code);
    u.province_area_code = text(ui.province_area_code);
    u.cross_region_area_code = text(ui.cross_region_area_code);
    ConnectInfoRecord &k = c.ConnectInfo;
    k.s1 = text(ci.s1);
    k.s2 = text(ci.s2);
    k.s3 = text(ci.s3);
    k.s4 = text(ci.s4);
    k.i1 = ci.i1;
    k.s5 = text(ci.s5);
    k.i2 = ci.i2;
    k.s6 = text(ci.s6);
    c.PersonId = u.pid;
    c.UnitId = u.uid;
    c.UserName = u.user_name;
    c.WorkNo = u.work_no;
}

// Loads the organisation's configuration and the operator's name while they are
// not loaded; once per call, through the one shared work query.
void loadConfigurationOnce()
{
    ModuleContext &c = ctx();
    if (!c.InstitutionCode.isEmpty())
        return;
    db::Query &q = sharedWorkQuery();
    q.setConnection(c.MainConnection);
    LoadInsuranceConfig(c.UserInfo.work_no);
    if (c.OperatorName.trimmed().isEmpty()) {
        if (db::UnitStore(q).openOperator(c.WorkNo) == 0 && !q.isEmpty())
            c.OperatorName = q.field(QStringLiteral("pname")).asString();
        q.close();
    }
}

void showEmbedded(QWidget *form, QWidget *container, int tag)
{
    form->setParent(container);
    form->setWindowFlags(Qt::Widget);
    form->setWindowTitle(ctx().FormCaption);
    form->setProperty("tag", tag);
    if (!container->layout()) {
        auto *layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    container->layout()->addWidget(form);
    form->resize(container->size());
    container->setProperty("tag",
                           QVariant::fromValue<qulonglong>(reinterpret_cast<quintptr>(form)));
    form->setProperty("hostContainer", QVariant::fromValue<QObject *>(container));
    form->show();
    form->setFocus();
    form->update();
}

void showAsChild(QWidget *form, int tag)
{
    form->setWindowTitle(ctx().FormCaption);
    form->setProperty("tag", tag);
    form->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *main = hostMainWindow();
    QMdiArea *area = main ? main->findChild<QMdiArea *>() : nullptr;
    if (area) {
        QMdiSubWindow *sub = area->addSubWindow(form);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->setWindowTitle(ctx().FormCaption);
        // A screen that closes itself takes its frame along; queued, so that a frame
        // being destroyed (which deletes the screen) is not closed from its destructor.
        QObject::connect(form, &QObject::destroyed, sub, &QMdiSubWindow::close,
                         Qt::QueuedConnection);
        sub->showMaximized();
    } else {
        form->setParent(main, Qt::Window);
        form->showMaximized();
    }
    form->update();
}

void openScreen(void *application, void *screen, const char *caption, const char *screenName,
                const TConnectStr &connectInfo, const char *mainConnection,
                const char *queryConnection, const TUserInfo &userInfo, int32_t tag,
                const char *procPrefix, void *container)
{
    ensureModuleLoaded();
    ModuleContext &c = ctx();
    c.Application = application ? application : QCoreApplication::instance();
    c.Screen = screen;
    const QString className = QStringLiteral("T") + text(screenName).toUpper();
    copyHostRecords(connectInfo, userInfo);
    c.ProcCallPrefix = text(procPrefix);
    c.FormCaption = text(caption);
    if (!c.MainConnection) {
        c.MainConnection = new db::Connection(text(mainConnection));
        if (queryConnection)
            c.QueryConnection = new db::Connection(text(queryConnection));
    }
    Idb::instance();
    if (c.DbKind == 0)
        c.DbKind = GetDBKind(c.MainConnection->providerName());
    c.GridLocalSort = ReadOption(225) == 1;
    c.GridTitleButtons = ReadOption(226) == 1;
    loadConfigurationOnce();

    // Only the host's set of screens opens by name; any other is as unknown as a wrong name.
    const FormFactory factory = findHostFormClass(className);
    if (!factory)
        return;
    auto *host = static_cast<QWidget *>(container);
    QWidget *form = factory(host);
    if (!form)
        return;
    if (host)
        showEmbedded(form, host, tag);
    else
        showAsChild(form, tag);
}

} // namespace
} // namespace htsys

extern "C" __attribute__((visibility("default"))) void
exp_htsys(void *application, void *screen, const char *caption, const char *screen_name,
          TConnectStr connect_info, const char *main_connection, const char *query_connection,
          TUserInfo user_info, int32_t tag, const char *proc_prefix, void *container,
          int32_t reserved)
{
    (void)reserved;
    // Nothing may escape into the host: report and open nothing.
    try {
        htsys::openScreen(application, screen, caption, screen_name, connect_info, main_connection,
                          query_connection, user_info, tag, proc_prefix, container);
    } catch (const std::exception &e) {
        htsys::ShowMessageBox(QString::fromLocal8Bit(e.what()), QStringLiteral("错误"),
                              QStringLiteral("error"), 1);
    } catch (...) {
        htsys::ShowMessageBox(QStringLiteral("打开界面时发生未知错误"), QStringLiteral("错误"),
                              QStringLiteral("error"), 1);
    }
}

extern "C" __attribute__((visibility("default"))) const char *htsys_registered_screens(void)
{
    static QByteArray names;
    names = htsys::hostFormClasses().join(QLatin1Char(',')).toUtf8();
    return names.constData();
}
