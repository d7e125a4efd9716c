// The operating-system services' own rules, over the adapters a recording fake reports, and the
// real command runner.
#include "os/OsServices.h"
#include "support/RecordingOs.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <signal.h>
#include <sys/types.h>
#endif

using namespace htsys;
using os::NetworkAddress;

TEST(LocalIp, PrefersAnAdapterThatIsUpAndNeverOffersLoopbackBesideAnotherAddress)
{
    struct Case
    {
        const char *what;
        QList<NetworkAddress> addresses;
        const char *chosen; // null: none found
    } cases[] = {
        {"host name on loopback",
         {{"127.0.0.1", true, true, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"host name on 127.0.1.1, the adapter not marked loopback",
         {{"127.0.1.1", true, false, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"an adapter that is down comes after one that is up",
         {{"10.0.0.2", false, false, true}, {"192.168.1.5", true, false, false}},
         "192.168.1.5"},
        {"among adapters that are up, the host name's address",
         {{"192.168.1.5", true, false, false}, {"10.8.0.3", true, false, true}},
         "10.8.0.3"},
        {"only an adapter that is down, beside loopback",
         {{"127.0.0.1", true, true, true}, {"10.0.0.2", false, false, false}},
         "10.0.0.2"},
        {"loopback alone", {{"127.0.0.1", true, true, true}}, "127.0.0.1"},
        {"no address", {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::RecordingOs fake;
        fake.addresses = c.addresses;
        QString address = "unchanged";
        EXPECT_EQ(os::services().localIp(address), c.chosen != nullptr);
        EXPECT_EQ(address, c.chosen ? QString(c.chosen) : QString("unchanged"));
    }
}

#ifdef Q_OS_UNIX
// The real runner: what a program wrote and its exit code; a program that outlives its time is
// not waited for, it is killed and what it wrote so far is kept; a missing one never starts.
TEST(RunCommand, ReportsTheOutcomeAndKillsAProgramPastItsTime)
{
    os::OsServices real;
    const os::CommandResult done
        = real.runCommand("sh", {"-c", "echo out; echo err >&2; exit 3"}, 10000);
    EXPECT_TRUE(done.started);
    EXPECT_TRUE(done.finished);
    EXPECT_EQ(done.exitCode, 3);
    EXPECT_EQ(done.output, "out\nerr");
    EXPECT_FALSE(done.succeeded());

    const os::CommandResult missing = real.runCommand("htsys-no-such-program", {}, 1000);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.output, "找不到程序 htsys-no-such-program");

    QTemporaryDir dir;
    const QString pidFile = dir.filePath("pid");
    QElapsedTimer clock;
    clock.start();
    const os::CommandResult slow = real.runCommand(
        "sh", {"-c", "echo $$ > '" + pidFile + "'; echo started; exec sleep 20"}, 500);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(slow.started);
    EXPECT_FALSE(slow.finished);
    EXPECT_EQ(slow.exitCode, -1);
    EXPECT_EQ(slow.output, "started");
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = pid_t(file.readAll().trimmed().toLong());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), -1); // no such process left
    EXPECT_EQ(errno, ESRCH);
}
#endif
