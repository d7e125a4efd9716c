/*
 * Holds the real platform calls behind `OsServices`: starting and running programs, opening URLs
 * and terminals, setting the clock and listing the machine's addresses. `runCommand` and
 * `openTerminal` both locate programs through `resolveProgram`, and only start a path that
 * `isRunnableProgram` accepts. `localIp` ranks the list built by `ipv4Addresses`. `services()`
 * returns the installed replacement first, then the installed default, then one real instance
 * created on first use. The pointers are only stored, never owned, so each installed object must
 * outlive its installation.
 */
#include "os/OsServices.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <climits>
#include <sys/time.h>
#include <unistd.h>
#endif

namespace htsys::os {

QString executablePath()
{
    // Without an application object, Linux reads the `/proc/self/exe` link. `readlink` does not
    // null-terminate, so only `n` bytes are converted, and the result is empty on other platforms.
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
    // `fromUserInput` adds a scheme to a bare host name and turns a local path into a file URL.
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
    // A relative program path is made absolute against the current folder before the detached
    // start.
    return QProcess::startDetached(QFileInfo(program).absoluteFilePath(), args);
}

namespace {

// The program's full path: as given when it names a file, else found on the search path or
// in the system folders (the administration programs live there, off an operator's path).
QString resolveProgram(const QString &program)
{
    // Any text with a '/' is returned unchanged, relative or not. Otherwise the result is empty
    // when neither search finds the program.
    if (program.contains(QLatin1Char('/')))
        return program;
    QString found = QStandardPaths::findExecutable(program);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                      QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    return found;
}

} // namespace

CommandResult OsServices::runCommand(const QString &program, const QStringList &args, int timeoutMs)
{
    CommandResult result;
    const QString path = resolveProgram(program);
    if (path.isEmpty() || !isRunnableProgram(path)) {
        result.output = QStringLiteral("找不到程序 ") + program;
        return result;
    }
    QProcess process;
    // Merged channels put standard error into the same `readAll`, in the order it was written.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(path, args);
    // Waiting for the start is capped at 10 seconds, even when `timeoutMs` is larger.
    if (!process.waitForStarted(qMin(timeoutMs, 10000))) {
        result.output = process.errorString();
        return result;
    }
    result.started = true;
    result.finished = process.waitForFinished(timeoutMs);
    if (!result.finished) {
        // A program killed for running too long is still waited on for up to 2 seconds, then its
        // partial output is read; `finished` stays false and `exitCode` stays -1.
        process.kill();
        process.waitForFinished(2000);
    }
    result.output = QString::fromLocal8Bit(process.readAll()).trimmed();
    if (result.finished)
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

bool OsServices::openTerminal()
{
    // Candidates are tried in this order, and the first that is found and starts wins.
    for (const char *name : {"x-terminal-emulator", "gnome-terminal", "konsole", "xterm"}) {
        const QString path = resolveProgram(QString::fromLatin1(name));
        if (!path.isEmpty() && startProgram(path, {}))
            return true;
    }
    return false;
}

bool OsServices::setSystemClock(const QDateTime &localTime)
{
#ifdef Q_OS_LINUX
    struct timeval tv;
    // Milliseconds since the epoch are independent of the `QDateTime`'s time zone. Failure from
    // `settimeofday`, for example without privilege, gives false.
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
        // Only hardware addresses with six groups that are not all zero count. "aa:bb:cc:dd:ee:ff"
        // becomes "AA-BB-CC-DD-EE-FF", taken from the first such interface in the reported order.
        if (hw.count(QLatin1Char(':')) != 5 || hw == QLatin1String("00:00:00:00:00:00"))
            continue;
        return hw.toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
    }
    return QString();
}

bool OsServices::localIp(QString &address)
{
    // An address of an adapter that is up, the host name's first; one that is down
    // next; loopback only when this computer has nothing else, since the platform
    // cannot tell computers apart by it.
    const QList<NetworkAddress> all = ipv4Addresses();
    // Ranks are 0 for up with the host name's address, 1 for up otherwise, 2 for down and 3 for
    // loopback. Loopback is tested first, so an up loopback address still ranks 3.
    auto rank = [](const NetworkAddress &a) {
        if (a.loopback || QHostAddress(a.address).isLoopback())
            return 3;
        if (!a.up)
            return 2;
        return a.hostName ? 0 : 1;
    };
    const NetworkAddress *best = nullptr;
    for (const NetworkAddress &a : all)
        if (!best || rank(a) < rank(*best))
            best = &a;
    if (!best)
        return false;
    address = best->address;
    return true;
}

QList<NetworkAddress> OsServices::ipv4Addresses()
{
    QList<QHostAddress> named;
    for (const QHostAddress &a : QHostInfo::fromName(QHostInfo::localHostName()).addresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol)
            named << a;
    QList<NetworkAddress> out;
    for (const QNetworkInterface &nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        for (const QNetworkAddressEntry &entry : nic.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            // "Up" requires both `IsUp` and `IsRunning`. The `hostName` flag is set when the
            // host-name lookup returned the same address.
            out << NetworkAddress{a.toString(),
                                  flags.testFlag(QNetworkInterface::IsUp)
                                      && flags.testFlag(QNetworkInterface::IsRunning),
                                  flags.testFlag(QNetworkInterface::IsLoopBack) || a.isLoopback(),
                                  named.contains(a)};
        }
    }
    // A host name may resolve to an address no adapter lists (127.0.1.1 on many systems).
    for (const QHostAddress &a : std::as_const(named)) {
        const bool listed = std::any_of(out.cbegin(), out.cend(), [&a](const NetworkAddress &n) {
            return n.address == a.toString();
        });
        if (!listed)
            out << NetworkAddress{a.toString(), true, a.isLoopback(), true};
    }
    return out;
}

QString OsServices::defaultBrowserCommand()
{
    // Linux desktops have no registry entry; the desktop's handler opens addresses.
    return QString();
}

QString OsServices::serviceUnitFolder()
{
    return QStringLiteral("/etc/systemd/system");
}

namespace {
// The real instance is a function-local static, built at the first call that needs it.
OsServices &realServices()
{
    static OsServices real;
    return real;
}
OsServices *active = nullptr;
OsServices *defaults = nullptr;
} // namespace

// A replacement wins over the defaults, and `setServices(nullptr)` falls back to them.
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
