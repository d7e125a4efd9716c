// Operating-system services. Everything platform-specific lives behind this
// interface; tests install a recording fake.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace htsys::os {

// Full path of the running executable.
QString executablePath();

// One IPv4 address of this computer, as the adapters report it.
struct NetworkAddress
{
    QString address;       // "a.b.c.d"
    bool up = true;        // its adapter is up and running
    bool loopback = false; // its adapter is the loopback one
    bool hostName = false; // this computer's host name resolves to it
};

// What a program run to its end left: whether it started and finished in the time allowed,
// its exit code and what it wrote (standard output and error together).
struct CommandResult
{
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QString output;
    bool succeeded() const { return started && finished && exitCode == 0; }
};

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
    // Runs a program with arguments, without a shell, and waits for it at most timeoutMs
    // (a program still running then is killed). A program given without a folder is looked
    // up on the search path and in the system folders.
    virtual CommandResult runCommand(const QString &program, const QStringList &args,
                                     int timeoutMs);
    // Opens a terminal window for the operator; false when there is none to open.
    virtual bool openTerminal();
    // Sets the system clock; false (and nothing changed) when the process may not.
    virtual bool setSystemClock(const QDateTime &localTime);
    // The first network adapter's hardware address as six two-digit upper-case
    // hexadecimal groups joined by "-", or empty.
    virtual QString macAddress();
    // This computer's IPv4 address "a.b.c.d", chosen from ipv4Addresses(): an adapter
    // that is up (the host name's address first), then one that is down, loopback only
    // when there is nothing else. False when there is no address at all.
    virtual bool localIp(QString &address);
    // Every IPv4 address of this computer's adapters.
    virtual QList<NetworkAddress> ipv4Addresses();
    // The desktop's default browser command as the system records it (may be empty).
    virtual QString defaultBrowserCommand();
    // The folder of the service manager's own units, which it reads at every start.
    virtual QString serviceUnitFolder();
};

// The services in use (the real ones unless a test installed others).
OsServices &services();
// Installs replacement services (tests); null returns to the default ones.
void setServices(OsServices *replacement);
// The services in use while no replacement is installed; null: the real ones. Test
// programs install ones that never set the machine's clock.
void setDefaultServices(OsServices *defaults);

} // namespace htsys::os
