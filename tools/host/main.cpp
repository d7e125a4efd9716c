// htsys-host: loads the module like the real host and opens its screens.
// Usage: htsys-host [--embed] [--shots DIR] [ClassName ...]
// Settings come from host.ini in $HTSYS_HOME (connection string and operator).
// Without a display it runs offscreen, opens the named screens (or every one
// that is available), writes a PNG of each and prints the folder.
#include "HostWindow.h"

#include <QApplication>
#include <QDir>
#include <QMdiSubWindow>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    const bool headless = qEnvironmentVariableIsEmpty("DISPLAY")
                          && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    if (offscreen)
        qputenv("HTSYS_HOST_QUIET", "1");
    QApplication app(argc, argv);

    QStringList args = app.arguments().mid(1);
    bool embed = false;
    QString shots;
    QStringList names;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--embed")
            embed = true;
        else if (args[i] == "--shots" && i + 1 < args.size())
            shots = args[++i];
        else
            names << args[i];
    }
    const QString home = qEnvironmentVariable("HTSYS_HOME", QCoreApplication::applicationDirPath());
    HostWindow window(HostConfig::load(QDir(home).filePath("host.ini")));
    QString error;
    if (!window.loadModule(&error)) {
        std::fprintf(stderr, "htsys-host: cannot load the module: %s\n", qPrintable(error));
        return 1;
    }
    window.show();
    if (!offscreen) {
        for (const QString &n : names)
            window.openScreen(n, embed);
        return app.exec();
    }

    if (shots.isEmpty())
        shots = QDir(home).filePath("shots");
    QDir().mkpath(shots);
    if (names.isEmpty())
        names = window.screenNames();
    for (const QString &n : names)
        if (!window.availableScreens().contains(n, Qt::CaseInsensitive))
            std::printf("%s: 该界面尚未提供\n", qPrintable(n));
    window.grab().save(QDir(shots).filePath("TfrmMain.png"));
    for (const QString &n : names) {
        if (!window.availableScreens().contains(n, Qt::CaseInsensitive))
            continue;
        QWidget *w = window.openScreen(n, embed);
        for (int i = 0; i < 20; ++i)
            app.processEvents();
        const QString file = QDir(shots).filePath(n + ".png");
        window.grab().save(file);
        std::printf("%s -> %s\n", qPrintable(n), qPrintable(file));
        if (auto *sub = qobject_cast<QMdiSubWindow *>(w))
            sub->close();
        app.processEvents();
    }
    std::printf("screenshots: %s\n", qPrintable(shots));
    return 0;
}
