// The tests' own MariaDB servers (tools/mariadb, as tests/support/OwnServer.h starts them) leave
// nothing running behind them: a start that fails stops the server it launched and keeps its
// error log where it says, a server whose owner ended, however it ended, goes with its folder,
// and a stop ends only a process that runs the folder's server.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace {

// The processes running a server on the folder's data.
QList<qint64> serversIn(const QString &folder)
{
    const QByteArray data = "--datadir=" + folder.toUtf8() + "/data";
    QList<qint64> found;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(data))
            found << pid.toLongLong();
    }
    return found;
}

// Whether the condition holds within the time.
template<typename Condition>
bool within(int ms, Condition condition)
{
    const QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// Removes a server's folder, killing first a server still running on its data (found by its
// command line, not by a file the folder may have lost).
void removeServerFolder(const QString &folder)
{
    for (const qint64 pid : serversIn(folder))
        ::kill(pid_t(pid), SIGKILL);
    QDir(folder).removeRecursively();
}

// A folder for a server, which leaves nothing behind however the test ends.
class ServerFolder
{
public:
    ServerFolder() { dir.setAutoRemove(false); }
    ~ServerFolder() { removeServerFolder(path()); }
    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir{"/tmp/htsys-db-XXXXXX"}; // a socket path is short
};

// A child process that ends with the test's process, however that ends.
void startTiedToTest(QProcess &child, const QString &program, const QStringList &arguments)
{
    child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    child.start(program, arguments);
}

class TestServerTest : public ::testing::Test
{
protected:
    // Runs tools/mariadb; its exit code and what it printed on its error output.
    int tool(const QString &command, const QString &folder,
             const QList<std::pair<QString, QString>> &settings, QString *said = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HTSYS_MARIADB_DIR", folder);
        env.insert("HTSYS_MARIADB_LOGS", logs.path());
        for (const auto &[name, value] : settings)
            env.insert(name, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString(HTSYS_SOURCE_DIR) + "/tools/mariadb", {command});
        EXPECT_TRUE(p.waitForFinished(180000));
        if (said)
            *said = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
    QTemporaryDir logs;
};

} // namespace

TEST_F(TestServerTest, AStartThatFailsStopsTheServerItLaunchedAndKeepsItsLog)
{
    const ServerFolder folder;
    // The server starts, but neither where the tool looks for it nor with the pid file it reads:
    // only the process the tool launched names it.
    QString said;
    EXPECT_NE(
        tool("start", folder.path(),
             {{"HTSYS_MARIADB_OPTIONS", "--socket=" + folder.path() + "/elsewhere.sock"
                                            + " --pid-file=" + folder.path() + "/elsewhere.pid"},
              {"HTSYS_MARIADB_START_SECONDS", "3"}},
             &said),
        0);
    EXPECT_TRUE(within(5000, [&] { return serversIn(folder.path()).isEmpty(); }));
    const QStringList kept = QDir(logs.path()).entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(logs.path() + "/" + kept.first())) << said.toStdString();
}

TEST_F(TestServerTest, AServerWhoseOwnerEndedGoesWithItsFolder)
{
    const ServerFolder folder;
    QProcess owner;
    startTiedToTest(owner, "sleep", {"600"});
    ASSERT_TRUE(owner.waitForStarted());
    ASSERT_EQ(
        tool("start", folder.path(), {{"HTSYS_MARIADB_OWNER", QString::number(owner.processId())}}),
        0);
    EXPECT_EQ(serversIn(folder.path()).size(), 1);
    owner.kill();
    owner.waitForFinished();
    EXPECT_TRUE(within(15000, [&] {
        return serversIn(folder.path()).isEmpty() && !QDir(folder.path()).exists();
    }));
}

// A test process killed while its own server runs (tests/support/OwnServer.h) takes the server
// and its folder with it.
TEST_F(TestServerTest, AnOwnServerGoesWithTheTestThatDies)
{
    QProcess test;
    startTiedToTest(test, HTSYS_OWN_SERVER_PROBE, {});
    ASSERT_TRUE(test.waitForStarted());
    ASSERT_TRUE(test.waitForReadyRead(180000)) << test.readAllStandardError().toStdString();
    const QString folder = QString::fromUtf8(test.readLine()).trimmed();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(serversIn(folder).size(), 1);
    test.kill();
    test.waitForFinished();
    const bool gone
        = within(15000, [&] { return serversIn(folder).isEmpty() && !QDir(folder).exists(); });
    EXPECT_TRUE(gone);
    if (!gone)
        removeServerFolder(folder);
}

// Pid files left by a server that was killed may name a process the system has since given the
// number to: a stop leaves such a process alone.
TEST_F(TestServerTest, AStopEndsNoProcessButTheFoldersServer)
{
    const ServerFolder folder;
    QProcess other;
    startTiedToTest(other, "sleep", {"600"});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(QDir(folder.path()).mkpath("data"));
    for (const char *file : {"/launched.pid", "/mysqld.pid"}) {
        QFile pid(folder.path() + file);
        ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
        pid.write(QByteArray::number(other.processId()) + "\n");
    }
    EXPECT_EQ(tool("stop", folder.path(), {}), 0);
    EXPECT_FALSE(other.waitForFinished(500));
    EXPECT_EQ(other.state(), QProcess::Running);
    other.kill();
    other.waitForFinished();
}
