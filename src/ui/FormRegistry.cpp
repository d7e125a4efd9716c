#include "FormRegistry.h"

#include "htsys/host_event.h"

#include <QApplication>
#include <QMap>

namespace htsys {

namespace {
QMap<QString, std::pair<QString, FormFactory>> &registry()
{
    static QMap<QString, std::pair<QString, FormFactory>> r;
    return r;
}
} // namespace

void registerFormClass(const QString &className, FormFactory factory)
{
    registry().insert(className.toUpper(), {className, std::move(factory)});
}

FormFactory findFormClass(const QString &className)
{
    return registry().value(className.toUpper()).second;
}

QStringList registeredFormClasses()
{
    QStringList out;
    for (const auto &entry : registry())
        out << entry.first;
    return out;
}

QString plainClassName(const QObject *object)
{
    const QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

bool isFormClassName(const QString &name)
{
    return name.size() > 1 && name.at(0) == QLatin1Char('T') && name.at(1).isLetter();
}

QWidget *hostMainWindow()
{
    // Hosts spell the name differently ("TfrmMain", "TFrmMain", "TMain"): case does not count.
    auto isMainName = [](const QString &name) {
        return name.compare(QLatin1String("TfrmMain"), Qt::CaseInsensitive) == 0
               || name.compare(QLatin1String("TMain"), Qt::CaseInsensitive) == 0;
    };
    for (QWidget *w : QApplication::topLevelWidgets())
        if (isMainName(w->objectName()) || isMainName(plainClassName(w)))
            return w;
    return nullptr;
}

void notifyHostScreenClosed(QWidget *container)
{
    if (QWidget *main = hostMainWindow())
        QCoreApplication::postEvent(main, new HostCloseEvent(container));
}

} // namespace htsys
