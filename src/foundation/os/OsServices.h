// Operating-system services. Everything platform-specific lives behind this
// interface; tests install a recording fake.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace htsys::os {

// Full path of the running executable.
QString executablePath();

class OsServices
{
public:
    virtual ~OsServices() = default;
    // Opens an address, file or folder with the desktop's handler.
    virtual bool openUrl(const QString &url);
    // Starts a program with arguments, without a shell. False when it is not an executable.
    virtual bool startProgram(const QString &program, const QStringList &args);
    // Whether a text names an existing executable file (what startProgram accepts).
    static bool isRunnableProgram(const QString &program);
    // Sets the system clock; false (and nothing changed) when the process may not.
    virtual bool setSystemClock(const QDateTime &localTime);
    // The first network adapter's hardware address as six two-digit upper-case
    // hexadecimal groups joined by "-", or empty.
    virtual QString macAddress();
    // This computer's IPv4 address "a.b.c.d"; false when none is found.
    virtual bool localIp(QString &address);
    // The desktop's default browser command as the system records it (may be empty).
    virtual QString defaultBrowserCommand();
};

// The services in use (the real ones unless a test installed others).
OsServices &services();
// Installs replacement services (tests); null returns to the default ones.
void setServices(OsServices *replacement);
// The services in use while no replacement is installed; null: the real ones. Test
// programs install ones that never set the machine's clock.
void setDefaultServices(OsServices *defaults);

} // namespace htsys::os
