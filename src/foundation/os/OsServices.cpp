#include "os/OsServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QUrl>

#ifdef Q_OS_LINUX
#include <sys/time.h>
#include <unistd.h>
#include <climits>
#endif

namespace htsys::os {

QString executablePath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
#ifdef Q_OS_LINUX
    char buf[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n > 0)
        return QString::fromLocal8Bit(buf, int(n));
#endif
    return QString();
}

bool OsServices::openUrl(const QString &url)
{
    QUrl u = QUrl::fromUserInput(url);
    return QDesktopServices::openUrl(u);
}

bool OsServices::isRunnableProgram(const QString &program)
{
    const QFileInfo fi(program);
    return !program.isEmpty() && fi.exists() && fi.isFile() && fi.isExecutable();
}

bool OsServices::startProgram(const QString &program, const QStringList &args)
{
    if (!isRunnableProgram(program))
        return false;
    return QProcess::startDetached(QFileInfo(program).absoluteFilePath(), args);
}

bool OsServices::setSystemClock(const QDateTime &localTime)
{
#ifdef Q_OS_LINUX
    struct timeval tv;
    const qint64 ms = localTime.toMSecsSinceEpoch();
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return settimeofday(&tv, nullptr) == 0;
#else
    Q_UNUSED(localTime);
    return false;
#endif
}

QString OsServices::macAddress()
{
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        if (nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const QString hw = nic.hardwareAddress();
        if (hw.count(QLatin1Char(':')) != 5 || hw == QLatin1String("00:00:00:00:00:00"))
            continue;
        return hw.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}

bool OsServices::localIp(QString &address)
{
    const QHostInfo info = QHostInfo::fromName(QHostInfo::localHostName());
    for (const QHostAddress &a : info.addresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            address = a.toString();
            return true;
        }
    }
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            address = a.toString();
            return true;
        }
    }
    return false;
}

QString OsServices::defaultBrowserCommand()
{
    // Linux desktops have no registry entry; the desktop's handler opens addresses.
    return QString();
}

namespace {
OsServices &realServices()
{
    static OsServices real;
    return real;
}
OsServices *active = nullptr;
OsServices *defaults = nullptr;
} // namespace

OsServices &services()
{
    if (active)
        return *active;
    return defaults ? *defaults : realServices();
}

void setServices(OsServices *replacement)
{
    active = replacement;
}

void setDefaultServices(OsServices *services)
{
    defaults = services;
}

} // namespace htsys::os
