// Operating-system services for tests: installed while the object lives, they record
// what was opened, started and asked of the clock instead of doing it; the service manager's
// unit folder is a temporary folder of their own.
#pragma once

#include "os/OsServices.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>

namespace htsys::test {

class RecordingOs : public os::OsServices
{
public:
    RecordingOs() { os::setServices(this); }
    ~RecordingOs() override { os::setServices(nullptr); }

    bool openUrl(const QString &url) override
    {
        opened << url;
        return openSucceeds;
    }
    // Only what the real service would start (an existing executable) is recorded.
    bool startProgram(const QString &program, const QStringList &args) override
    {
        if (!isRunnableProgram(program))
            return false;
        started << (args.isEmpty() ? program : program + QLatin1Char(' ') + args.join(QLatin1Char(' ')));
        return true;
    }
    // Records the argument vector (program first) and answers with the next queued result,
    // else with a success that printed nothing. Nothing is run.
    os::CommandResult runCommand(const QString &program, const QStringList &args,
                                 int timeoutMs) override
    {
        commands << (QStringList{program} + args);
        commandTimeouts << timeoutMs;
        if (commandResults.empty())
            return os::CommandResult{true, true, 0, QString()};
        const os::CommandResult result = commandResults.front();
        commandResults.pop_front();
        return result;
    }
    bool openTerminal() override
    {
        ++terminalsOpened;
        return terminalAvailable;
    }
    bool setSystemClock(const QDateTime &t) override
    {
        clockRequests << t;
        return clockAllowed;
    }
    QString macAddress() override { return mac; }
    // The adapters' addresses; `ip` alone stands for one adapter that is up.
    QList<os::NetworkAddress> ipv4Addresses() override
    {
        if (addresses.isEmpty() && !ip.isEmpty())
            return {os::NetworkAddress{ip, true, false, false}};
        return addresses;
    }
    QString defaultBrowserCommand() override { return browserCommand; }
    QString serviceUnitFolder() override { return unitFolder.path(); }

    QStringList opened;
    bool openSucceeds = true; // what openUrl answers
    QStringList started;
    QList<QDateTime> clockRequests;
    bool clockAllowed = false;
    QString mac;
    QString ip;
    QList<os::NetworkAddress> addresses;
    QString browserCommand;
    QList<QStringList> commands; // each command's program and arguments
    QList<int> commandTimeouts;
    std::deque<os::CommandResult> commandResults;
    int terminalsOpened = 0;
    bool terminalAvailable = true;
    QTemporaryDir unitFolder;
};

} // namespace htsys::test
