/*
 * Keeps one name-to-factory table for the module's screens, keyed by the upper-cased class name
 * while the spelling given at registration is kept for listing. Lookups return an empty function
 * for unknown names, and the host lookup also returns one for screens not marked Host. The rest
 * are helpers for finding screens by class name and for posting a closed screen's notification to
 * the host main window.
 */
#include "FormRegistry.h"

#include "htsys/host_event.h"

#include <QApplication>
#include <QMap>

namespace htsys {

namespace {

struct Registration
{
    // Kept so the lists return names as they were written, while the key is upper case.
    QString className; // as registered
    FormFactory factory;
    FormScope scope = FormScope::Module;
};

// Upper-cased class name -> its registration.
QMap<QString, Registration> &registry()
{
    static QMap<QString, Registration> r;
    return r;
}

} // namespace

void registerFormClass(const QString &className, FormFactory factory, FormScope scope)
{
    // insert replaces any earlier registration under the same name in any case, so the last one
    // made wins.
    registry().insert(className.toUpper(), {className, std::move(factory), scope});
}

FormFactory findFormClass(const QString &className)
{
    // An unknown name gives a default Registration, whose factory is empty.
    return registry().value(className.toUpper()).factory;
}

FormFactory findHostFormClass(const QString &className)
{
    const Registration r = registry().value(className.toUpper());
    // An unknown name defaults to Module scope, so it too gives an empty function.
    return r.scope == FormScope::Host ? r.factory : FormFactory();
}

QStringList registeredFormClasses()
{
    QStringList out;
    // The order is that of the upper-cased keys, not the order of registration.
    for (const Registration &r : registry())
        out << r.className;
    return out;
}

QStringList hostFormClasses()
{
    QStringList out;
    for (const Registration &r : registry())
        if (r.scope == FormScope::Host)
            out << r.className;
    return out;
}

QString plainClassName(const QObject *object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    // The name after the last colon is kept, so "a::b::TfrmX" gives "TfrmX" and a name without a
    // namespace is returned whole.
    return colon >= 0 ? name.mid(colon + 1) : name;
}

bool isFormClassName(const QString &name)
{
    // "TfrmX" passes; "T", "T1" and "tfrmX" do not.
    return name.size() > 1 && name.at(0) == QLatin1Char('T') && name.at(1).isLetter();
}

QWidget *hostMainWindow()
{
    // Hosts spell the name differently ("TfrmMain", "TFrmMain", "TMain"): case does not count.
    auto isMainName = [](const QString &name) {
        return name.compare(QLatin1String("TfrmMain"), Qt::CaseInsensitive) == 0
               || name.compare(QLatin1String("TMain"), Qt::CaseInsensitive) == 0;
    };
    // The first matching top-level widget wins.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isMainName(w->objectName()) || isMainName(plainClassName(w)))
            return w;
    return nullptr;
}

void notifyHostScreenClosed(QWidget *container)
{
    // Nothing is sent when no main window is found; the posted event is delivered later, on the
    // event loop.
    if (QWidget *main = hostMainWindow())
        QCoreApplication::postEvent(main, new HostCloseEvent(container));
}

} // namespace htsys
