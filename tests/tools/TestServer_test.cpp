// The tests' own MariaDB servers (tools/mariadb, as tests/support/OwnServer.h starts them) leave
// nothing running behind them: a start that fails stops the server it launched, and a server
// whose owner ended, however it ended, goes with its folder.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

// The processes running a server on the folder's data.
int serversIn(const QString &folder)
{
    const QByteArray data = "--datadir=" + folder.toUtf8() + "/data";
    int found = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().split('\0').contains(data))
            ++found;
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

class TestServerTest : public ::testing::Test
{
protected:
    int tool(const QString &command, const QString &folder,
             const QList<std::pair<QString, QString>> &settings)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HTSYS_MARIADB_DIR", folder);
        for (const auto &[name, value] : settings)
            env.insert(name, value);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString(HTSYS_SOURCE_DIR) + "/tools/mariadb", {command});
        EXPECT_TRUE(p.waitForFinished(90000));
        return p.exitCode();
    }
};

} // namespace

TEST_F(TestServerTest, AStartThatFailsStopsTheServerItLaunched)
{
    QTemporaryDir folder("/tmp/htsys-db-XXXXXX");
    // The server starts, but not where the tool looks for it.
    EXPECT_NE(tool("start", folder.path(),
                   {{"HTSYS_MARIADB_OPTIONS", "--socket=" + folder.path() + "/elsewhere.sock"},
                    {"HTSYS_MARIADB_START_SECONDS", "3"}}),
              0);
    EXPECT_TRUE(within(5000, [&] { return serversIn(folder.path()) == 0; }));
}

TEST_F(TestServerTest, AServerWhoseOwnerEndedGoesWithItsFolder)
{
    QTemporaryDir folder("/tmp/htsys-db-XXXXXX");
    folder.setAutoRemove(false); // the server's to remove
    QProcess owner;
    owner.start("sleep", {"600"});
    ASSERT_TRUE(owner.waitForStarted());
    ASSERT_EQ(
        tool("start", folder.path(), {{"HTSYS_MARIADB_OWNER", QString::number(owner.processId())}}),
        0);
    EXPECT_EQ(serversIn(folder.path()), 1);
    owner.kill();
    owner.waitForFinished();
    EXPECT_TRUE(within(
        15000, [&] { return serversIn(folder.path()) == 0 && !QDir(folder.path()).exists(); }));
    if (QDir(folder.path()).exists()) {
        tool("stop", folder.path(), {});
        QDir(folder.path()).removeRecursively();
    }
}
