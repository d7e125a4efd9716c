// htsys-host: loads the module like the real host and opens its screens.
// Usage: htsys-host [--embed] [--shots DIR] [ClassName | --click Name | --tab Name |
//                    --select Name | --dblclick Name | --shot File
//                    | --date Name=yyyy-MM-dd | --reader-answer CODE=TEXT] ...
// Settings come from host.ini in $HTSYS_HOME (connection string and operator).
// Without a display it runs offscreen: it opens the named screens (or every one
// that is available) and runs the steps in order (click a button, select a tab
// page or the first row of a list, double-click the first row of a grid, set a date
// picker, all by object name; queue an answer of the stand-in card reader in the base folder for a
// function code), writes a PNG of each screen, step and dialog (dialogs are then
// confirmed), and prints the folder.
#include "HostWindow.h"

#include "readcardinfo.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLibrary>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>

namespace {

QString shotsDir;
int dialogCount = 0;

void save(QWidget *w, const QString &name)
{
    const QString file = QDir(shotsDir).filePath(name + ".png");
    w->grab().save(file);
    std::printf("%s\n", qPrintable(file));
    std::fflush(stdout);
}

// Offscreen nobody answers a modal dialog: photograph it and confirm it.
void watchDialogs()
{
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        save(modal, QStringLiteral("dialog-%1").arg(++dialogCount, 2, 10, QLatin1Char('0')));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        QCoreApplication::sendEvent(target, &enter);
        if (modal->isVisible())
            modal->close();
    });
    timer->start(300);
}

void settle(QApplication &app)
{
    for (int i = 0; i < 20; ++i)
        app.processEvents();
}

// Queues "CODE=TEXT" as the next answer of the stand-in card reader the module will load
// from the base folder (the same library, so the same queues). False when there is none.
bool queueReaderAnswer(const QString &codeAndText)
{
    static QLibrary reader;
    if (!reader.isLoaded()) {
        const QString home
            = qEnvironmentVariable("HTSYS_HOME", QCoreApplication::applicationDirPath());
        reader.setFileName(QDir(home).filePath("libReadCardInfo.so"));
        reader.setLoadHints(QLibrary::PreventUnloadHint);
        if (!reader.load())
            return false;
    }
    using Queue = void (*)(const char *, const char *, int, int, int);
    const auto queue = reinterpret_cast<Queue>(reader.resolve("ReadCardInfoQueue"));
    const int split = codeAndText.indexOf('=');
    if (!queue || split < 0)
        return false;
    const QByteArray code = codeAndText.left(split).toLatin1();
    const QByteArray text = codeAndText.mid(split + 1).toUtf8();
    queue(code.constData(), text.constData(), int(text.size()), 0, READCARD_FROM_UTF8);
    return true;
}

// Runs one step on the open screens; false when the named widget is not found.
bool runStep(QWidget *root, const QString &step, const QString &name)
{
    if (step == "--click") {
        auto *b = root->findChild<QAbstractButton *>(name);
        if (!b)
            return false;
        b->click();
    } else if (step == "--tab") {
        auto *page = root->findChild<QWidget *>(name);
        if (!page)
            return false;
        for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(p)) {
                tabs->setCurrentWidget(page);
                break;
            }
        }
    } else if (step == "--dblclick") {
        auto *view = root->findChild<QAbstractItemView *>(name);
        if (!view || !view->model() || view->model()->rowCount() == 0)
            return false;
        const QModelIndex first = view->model()->index(0, 0);
        view->setCurrentIndex(first);
        emit view->doubleClicked(first);
    } else if (step == "--date") {
        const int split = name.indexOf('=');
        auto *picker = root->findChild<QDateEdit *>(name.left(split));
        const QDate date = QDate::fromString(name.mid(split + 1), Qt::ISODate);
        if (!picker || split < 0 || !date.isValid())
            return false;
        picker->setDate(date);
    } else if (step == "--select") {
        auto *list = root->findChild<QListWidget *>(name);
        if (!list || list->count() == 0)
            return false;
        list->setCurrentRow(0);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool headless
        = qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const bool offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    if (offscreen)
        qputenv("HTSYS_HOST_QUIET", "1");
    QApplication app(argc, argv);

    const QStringList args = app.arguments().mid(1);
    bool embed = false;
    QList<QPair<QString, QString>> steps; // (step, argument); a screen is ("", class name)
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--embed")
            embed = true;
        else if (args[i] == "--shots" && i + 1 < args.size())
            shotsDir = args[++i];
        else if (args[i].startsWith("--") && i + 1 < args.size())
            steps.append({args[i], args[i + 1]}), ++i;
        else
            steps.append({QString(), args[i]});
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
        for (const auto &s : steps)
            if (s.first.isEmpty())
                window.openScreen(s.second, embed);
        return app.exec();
    }

    if (shotsDir.isEmpty())
        shotsDir = QDir(home).filePath("shots");
    QDir().mkpath(shotsDir);
    watchDialogs();
    bool anyScreen = false;
    for (const auto &s : steps)
        anyScreen = anyScreen || s.first.isEmpty();
    if (!anyScreen)
        for (const QString &n : window.screenNames())
            steps.append({QString(), n});
    save(&window, "TfrmMain");
    int stepNo = 0;
    QPointer<QWidget> current;
    for (const auto &s : steps) {
        if (s.first.isEmpty()) {
            if (!window.availableScreens().contains(s.second, Qt::CaseInsensitive)) {
                std::printf("%s: 该界面尚未提供\n", qPrintable(s.second));
                continue;
            }
            current = window.openScreen(s.second, embed);
            settle(app);
            save(&window, s.second);
            continue;
        }
        if (s.first == "--reader-answer") {
            if (!queueReaderAnswer(s.second))
                std::printf("--reader-answer: no stand-in card reader in the base folder\n");
            continue;
        }
        if (s.first == "--shot") {
            settle(app);
            save(&window, s.second);
            continue;
        }
        // The steps look in the screen opened last first: screens share component names.
        if (!(current && runStep(current, s.first, s.second))
            && !runStep(&window, s.first, s.second))
            std::printf("%s %s: not found\n", qPrintable(s.first), qPrintable(s.second));
        settle(app);
        save(&window,
             QStringLiteral("step-%1-%2").arg(++stepNo, 2, 10, QLatin1Char('0')).arg(s.second));
    }
    std::printf("screenshots: %s\n", qPrintable(shotsDir));
    return 0;
}
