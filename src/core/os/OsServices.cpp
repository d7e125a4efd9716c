/*
 * Provides the operating-system calls the module needs: the executable's path, opening URLs,
 * starting programs and setting the clock. Callers reach them through services(), which returns
 * the replacement installed by setServices or else a process-wide real instance.
 * setServices(nullptr) goes back to the real one.
 */
#include "core/os/OsServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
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
    // readlink does not add a terminator, so only the n bytes it returned are used, at most
    // PATH_MAX.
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

bool OsServices::startProgram(const QString &program, const QStringList &args)
{
    QFileInfo fi(program);
    // A missing path, a directory or a non-executable file is refused without starting anything.
    if (!fi.exists() || !fi.isFile() || !fi.isExecutable())
        return false;
    return QProcess::startDetached(fi.absoluteFilePath(), args);
}

bool OsServices::setSystemClock(const QDateTime &localTime)
{
#ifdef Q_OS_LINUX
    struct timeval tv;
    const qint64 ms = localTime.toMSecsSinceEpoch();
    // The milliseconds are split into seconds and microseconds. For example, 1500 ms gives tv_sec
    // 1 and tv_usec 500000. On other platforms the call always returns false.
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return settimeofday(&tv, nullptr) == 0;
#else
    Q_UNUSED(localTime);
    return false;
#endif
}

namespace {
OsServices &realServices()
{
    static OsServices real;
    return real;
}
// Not owned: the replacement must outlive its installation.
OsServices *active = nullptr;
} // namespace

OsServices &services()
{
    return active ? *active : realServices();
}

void setServices(OsServices *replacement)
{
    active = replacement;
}

} // namespace htsys::os
