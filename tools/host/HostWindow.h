// The demo host: a main window with an MDI area and a menu of the screens the
// module can open, each opened through exp_htsys.
#pragma once

#include "htsys/host.h"

#include <QLibrary>
#include <QMainWindow>
#include <QSettings>

class QMdiArea;
class QTabWidget;
class QAction;

struct HostConfig
{
    QString mainConnection;
    QString queryConnection;
    QByteArray workNo, userName, deptName, unitCode, unitName, areaCode, provinceAreaCode,
        crossRegionAreaCode, faceHospitalId, procPrefix;
    int pid = 1, uid = 1, orgid = 1, unitKind = 2, runMode = 0;
    bool centralised = false;

    static HostConfig load(const QString &iniPath);
};

class HostWindow : public QMainWindow
{
    Q_OBJECT
public:
    HostWindow(const HostConfig &config, QWidget *parent = nullptr);
    bool loadModule(QString *error);
    // Opens a screen by its class name; returns the widget that holds it (a tab
    // page when embedded, the MDI sub-window otherwise), or null when nothing opened.
    QWidget *openScreen(const QString &className, bool embedded);
    // Demo only: a screen the host cannot open by name (a dialog whose caller this build does
    // not have), made through the module's own registry, not exp_htsys, and shown as a
    // sub-window. It needs a screen opened through exp_htsys before it, which sets the module
    // up. Returns the sub-window, or null when the module has no such screen.
    QWidget *openModuleScreen(const QString &className);
    QStringList screenNames() const;
    QStringList availableScreens() const { return available; }

protected:
    bool event(QEvent *e) override;

private:
    HostConfig config;
    QLibrary module;
    exp_htsys_fn entry = nullptr;
    QTabWidget *tabs = nullptr;
    QMdiArea *mdi = nullptr;
    QAction *embedAction = nullptr;
    QStringList available;
};
