// htsys-host: loads the module like the real host and opens its screens.
// Usage: htsys-host [--embed] [--shots DIR] [ClassName | --click Name | --tab Name |
//                    --select Name | --dblclick Name | --trigger Name | --set Name=Value
//                    | --date Name=yyyy-MM-dd (as --set) | --shot File | --reader-answer CODE=TEXT
//                    | --gateway-answer NUMBER=TEXT | --gateway-file NUMBER=PATH
//                    | --file-answer PATH | --wait Milliseconds | --focus Name
//                    | --key Name=Return|Escape|<character> | --caret Name=Position
//                    | --grab Name=File | --module-screen ClassName | --dialog-<step> ...] ...
// Settings come from host.ini in $HTSYS_HOME (connection string and operator).
// Without a display it runs offscreen: it opens the named screens (or every one
// that is available) and runs the steps in order (click a button, choose a menu entry, select a tab
// page or the first row of a list, double-click the first row of a grid, set a date
// picker, all by object name; let the screens work for a while (a list loading in the
// background); queue an answer of the stand-in card reader in the base
// folder for a function code, or of the stand-in provincial gateway for a transaction number
// (a file's lines become the record file the gateway writes and names);
// set a date, a drop-down's item, a radio group's item or an
// edit's text; answer the
// next file dialog with a path), writes a PNG of each screen, step and dialog (dialogs are
// then confirmed), and prints the folder. A name "Outer/Inner" is the widget Inner inside
// the widget Outer (screens share component names). Steps written "--dialog-<step>" wait for
// the next modal dialog and run in it (a shot then photographs the dialog) before it is
// photographed and confirmed; focus gives a control the focus, key presses a key in it; caret
// puts a text's caret at a position and clicks there; grab photographs the window of a named
// widget (a floating one that is no dialog). Demo only, module-screen opens a screen the host
// cannot open by name (a dialog whose caller is not built) through the module's registry, not
// through exp_htsys, after a screen the host opened.
#include "HostWindow.h"

#include "readcardinfo.h"
#include "ybdll.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLibrary>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>
#include <utility>

namespace {

QString shotsDir;
int dialogCount = 0;
QString fileAnswer; // the path the next file dialog is answered with
// Steps queued for the next modal dialog, and the dialog they are running in.
QList<QPair<QString, QString>> dialogSteps;
QPointer<QWidget> stepsDialog;

bool runStep(QWidget *root, const QString &step, const QString &name);
void settle();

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
        if (!modal || modal == stepsDialog)
            return;
        if (!dialogSteps.isEmpty() && !stepsDialog) {
            // Run outside the timer, so that a dialog the steps open is seen in its turn.
            stepsDialog = modal;
            QTimer::singleShot(0, modal, [modal] {
                const auto steps = std::exchange(dialogSteps, {});
                for (const auto &[step, argument] : steps) {
                    if (step == "--shot")
                        save(modal, argument);
                    else if (!runStep(modal, step, argument))
                        std::printf("--dialog%s %s: not found\n", qPrintable(step.mid(1)),
                                    qPrintable(argument));
                    settle();
                }
                stepsDialog = nullptr;
            });
            return;
        }
        save(modal, QStringLiteral("dialog-%1").arg(++dialogCount, 2, 10, QLatin1Char('0')));
        // A screen shown modally (not a dialog box) is also kept under its class name.
        if (!qobject_cast<QDialog *>(modal))
            save(modal, QStringLiteral("dialog-%1")
                            .arg(QString::fromLatin1(modal->metaObject()->className())
                                     .section(QLatin1String("::"), -1)));
        if (auto *files = qobject_cast<QFileDialog *>(modal); files && !fileAnswer.isEmpty()) {
            // Typed as the operator would: the dialog's list fills in later.
            const QString path = std::exchange(fileAnswer, QString());
            if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            else
                files->selectFile(path);
            static_cast<QDialog *>(files)->accept(); // QFileDialog::accept, reached virtually
            return;
        }
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QWidget *target = modal->focusWidget() ? modal->focusWidget() : modal;
        QCoreApplication::sendEvent(target, &enter);
        if (modal->isVisible())
            modal->close();
    });
    timer->start(300);
}

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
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

// Queues "NUMBER=TEXT" (asFile: "NUMBER=PATH" of a UTF-8 file, written by the gateway as its
// record file) as the next answer of the stand-in provincial gateway in the base folder.
bool queueGatewayAnswer(const QString &numberAndText, bool asFile)
{
    static QLibrary gateway;
    if (!gateway.isLoaded()) {
        const QString home
            = qEnvironmentVariable("HTSYS_HOME", QCoreApplication::applicationDirPath());
        gateway.setFileName(QDir(home).filePath("libYBDLL.so"));
        gateway.setLoadHints(QLibrary::PreventUnloadHint);
        if (!gateway.load())
            return false;
    }
    using Queue = void (*)(const char *, const char *, int, int, int);
    const auto queue = reinterpret_cast<Queue>(gateway.resolve("YbdllQueue"));
    const int split = numberAndText.indexOf('=');
    if (!queue || split < 0)
        return false;
    const QByteArray number = numberAndText.left(split).toLatin1();
    QByteArray text = numberAndText.mid(split + 1).toUtf8();
    if (asFile) {
        QFile file(QString::fromUtf8(text));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        text = file.readAll();
    }
    queue(number.constData(), text.constData(), int(text.size()), 0,
          YBDLL_FROM_UTF8 | (asFile ? YBDLL_AS_FILE : 0));
    return true;
}

// A widget by name below root; "Outer/Inner" looks for Inner inside Outer.
template<typename T>
T *findNamed(QWidget *root, const QString &name)
{
    const qsizetype slash = name.indexOf('/');
    if (slash < 0)
        return root->findChild<T *>(name);
    auto *outer = root->findChild<QWidget *>(name.left(slash));
    return outer ? findNamed<T>(outer, name.mid(slash + 1)) : nullptr;
}

// "--set Name=Value": a date ("yyyy-MM-dd"), a drop-down's or radio group's item (its index)
// or an edit's text.
bool setValue(QWidget *root, const QString &nameAndValue)
{
    const qsizetype split = nameAndValue.indexOf('=');
    if (split < 0)
        return false;
    const QString name = nameAndValue.left(split), value = nameAndValue.mid(split + 1);
    if (auto *date = findNamed<QDateEdit>(root, name))
        date->setDate(QDate::fromString(value, Qt::ISODate));
    else if (auto *combo = findNamed<QComboBox>(root, name))
        combo->setCurrentIndex(value.toInt());
    else if (auto *edit = findNamed<QLineEdit>(root, name))
        edit->setText(value);
    else if (auto *text = findNamed<QPlainTextEdit>(root, name))
        text->setPlainText(value);
    else if (auto *group = findNamed<QGroupBox>(root, name)) {
        const auto radios = group->findChildren<QRadioButton *>();
        if (value.toInt() < 0 || value.toInt() >= radios.size())
            return false;
        radios[value.toInt()]->setChecked(true);
    } else
        return false;
    return true;
}

// Runs one step on the open screens; false when the named widget is not found.
bool runStep(QWidget *root, const QString &step, const QString &name)
{
    if (step == "--set" || step == "--date")
        return setValue(root, name);
    if (step == "--click") {
        auto *b = findNamed<QAbstractButton>(root, name);
        if (!b)
            return false;
        b->click();
    } else if (step == "--tab") {
        auto *page = findNamed<QWidget>(root, name);
        if (!page)
            return false;
        // The page and every tab page it lies in, so that it is the one shown.
        for (QWidget *p = page->parentWidget(); p; p = p->parentWidget()) {
            auto *tabs = qobject_cast<QTabWidget *>(p);
            for (int i = 0; tabs && i < tabs->count(); ++i) {
                if (tabs->widget(i) == page || tabs->widget(i)->isAncestorOf(page))
                    tabs->setCurrentIndex(i);
            }
        }
    } else if (step == "--trigger") {
        auto *action = root->findChild<QAction *>(name);
        if (!action)
            return false;
        action->trigger();
    } else if (step == "--dblclick") {
        auto *view = findNamed<QAbstractItemView>(root, name);
        if (!view || !view->model() || view->model()->rowCount() == 0)
            return false;
        const QModelIndex first = view->model()->index(0, 0);
        view->setCurrentIndex(first);
        emit view->doubleClicked(first);
    } else if (step == "--focus") {
        auto *w = findNamed<QWidget>(root, name);
        if (!w)
            return false;
        w->window()->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        if (!w->hasFocus()) { // no window system to give it: as it would arrive
            QFocusEvent in(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(w, &in);
        }
    } else if (step == "--key") {
        const qsizetype split = name.lastIndexOf('=');
        auto *w = split < 0 ? nullptr : findNamed<QWidget>(root, name.left(split));
        if (!w)
            return false;
        const QString key = name.mid(split + 1);
        const int code = key == "Return"   ? Qt::Key_Return
                         : key == "Escape" ? Qt::Key_Escape
                                           : QKeySequence(key)[0].key();
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, key.size() == 1 ? key : QString());
        QCoreApplication::sendEvent(w, &press);
    } else if (step == "--caret" || step == "--grab") {
        const qsizetype split = name.lastIndexOf('=');
        auto *w = split < 0 ? nullptr : findNamed<QWidget>(root, name.left(split));
        if (!w)
            return false;
        if (step == "--grab") {
            save(w->window(), name.mid(split + 1));
            return true;
        }
        auto *text = qobject_cast<QPlainTextEdit *>(w);
        if (!text)
            return false;
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(
            qMin(name.mid(split + 1).toInt(), int(text->document()->characterCount()) - 1));
        text->setTextCursor(cursor);
        const QPointF at = text->cursorRect().center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, text->viewport()->mapToGlobal(at),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(text->viewport(), &release);
    } else if (step == "--select") {
        auto *list = findNamed<QListWidget>(root, name);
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
            settle();
            save(&window, s.second);
            continue;
        }
        if (s.first == "--module-screen") {
            current = window.openModuleScreen(s.second);
            if (!current)
                std::printf("%s: 该界面尚未提供\n", qPrintable(s.second));
            settle();
            save(&window, s.second);
            continue;
        }
        if (s.first == "--reader-answer") {
            if (!queueReaderAnswer(s.second))
                std::printf("--reader-answer: no stand-in card reader in the base folder\n");
            continue;
        }
        if (s.first == "--gateway-answer" || s.first == "--gateway-file") {
            if (!queueGatewayAnswer(s.second, s.first == "--gateway-file"))
                std::printf("%s: no stand-in gateway in the base folder\n", qPrintable(s.first));
            continue;
        }
        if (s.first == "--wait") {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < s.second.toInt())
                app.processEvents(QEventLoop::AllEvents, 50);
            continue;
        }
        if (s.first == "--file-answer") {
            fileAnswer = s.second;
            continue;
        }
        if (s.first.startsWith("--dialog-")) {
            dialogSteps.append({"--" + s.first.mid(9), s.second});
            continue;
        }
        if (s.first == "--shot") {
            settle();
            save(&window, s.second);
            continue;
        }
        // The steps look in the screen opened last first: screens share component names.
        if (!(current && runStep(current, s.first, s.second))
            && !runStep(&window, s.first, s.second))
            std::printf("%s %s: not found\n", qPrintable(s.first), qPrintable(s.second));
        settle();
        // Scoped names and values may hold "/": not a folder of the shots.
        save(&window, QStringLiteral("step-%1-%2")
                          .arg(++stepNo, 2, 10, QLatin1Char('0'))
                          .arg(QString(s.second).replace(QLatin1Char('/'), QLatin1Char('-'))));
    }
    std::printf("screenshots: %s\n", qPrintable(shotsDir));
    return 0;
}
