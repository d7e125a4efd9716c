// The host's end while the module's own threads wait in a statement (a lock held elsewhere, a
// network gone silent; a screen's load in the background included) or in a connect to a server
// that never greets: the process ends within seconds, cleanly, and the MySQL client library is
// not ended under a thread still in a statement.
#include "support/ModuleFixture.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace htsys;

namespace {

class HostExitTest : public test::ModuleTest
{
};

} // namespace

TEST_F(HostExitTest, TheHostEndsWithinSecondsWhileAThreadOfTheModuleWaitsInAStatement)
{
    struct Case
    {
        const char *hanging; // the thread whose statement waits
        const char *ending;  // exit() with the application alive, or its destruction first
    };
    // A connect waits for the server's greeting as long as its time-out (10 s): the bound of the
    // stop ends the host before. A load's thread slow to end after it has left the module is no
    // thread of the module then; only the application's destruction ends the client library.
    const Case cases[] = {{"reserve", "exit"}, {"reserve", "quit"}, {"beat", "exit"},
                          {"beat", "quit"},    {"select", "exit"},  {"select", "quit"},
                          {"connect", "exit"}, {"connect", "quit"}, {"select-slow-end", "quit"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.hanging) + " " + c.ending);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(HTSYS_LINKED_EXIT_PROBE),
                    {database->connectionString(), c.hanging, c.ending});
        QByteArray output;
        while (!output.contains("ending") && probe.waitForReadyRead(30000))
            output += probe.readAll();
        ASSERT_TRUE(output.contains("ending")) << output.toStdString();
        QElapsedTimer ending;
        ending.start();
        const bool ended = probe.waitForFinished(8000);
        const qint64 took = ending.elapsed();
        if (!ended) {
            probe.kill();
            probe.waitForFinished();
        }
        output += probe.readAll();
        EXPECT_TRUE(ended) << "still running after " << took << " ms";
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << output.toStdString();
    }
}
