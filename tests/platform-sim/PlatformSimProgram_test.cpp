// htsys-platform-sim as the demo runs it: the secret comes from a file or the
// environment, never from the command line that every user of the machine can read.
#include "support/PlatformSimClient.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// The path is fixed at build time from HTSYS_BINARY_DIR, so the test runs the program built
// alongside it.
const QString program = QStringLiteral(HTSYS_BINARY_DIR "/bin/htsys-platform-sim");
const char secret[] = "s3cret-of-the-demo";

class PlatformSimProgram : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // A case that fails an ASSERT leaves the loop with the program still running, so it is
        // stopped here, with up to five seconds to exit.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }

    // Starts the program; the platform address it prints, empty when it did not start.
    std::string start(const QStringList &arguments, const QProcessEnvironment &environment)
    {
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        if (!process.waitForStarted(5000))
            return {};
        QByteArray out;
        // Reads until the marker is present and the buffer ends in a newline, so the address line
        // is complete before it is cut out. If any five-second wait passes with no output, the
        // result is empty.
        while (!out.contains("platform address: ") || !out.endsWith('\n')) {
            if (!process.waitForReadyRead(5000))
                return {};
            out += process.readAllStandardOutput();
        }
        const QByteArray line = out.mid(out.indexOf("platform address: ") + 18);
        return line.left(line.indexOf('\n')).toStdString();
    }
    QByteArray commandLine() const
    {
        // Linux keeps a process's arguments in this file, separated by NUL bytes. When it cannot
        // be opened, the result is empty, which the isEmpty check before the search catches.
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(process.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QProcess process;
    // The directory and the secret file written into it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    test::FerrylinkClient client;
};

TEST_F(PlatformSimProgram, TakesItsSecretFromAFileOrTheEnvironment)
{
    ASSERT_TRUE(client.loaded());
    const QString secretFile = dir.filePath("secret");
    {
        QFile f(secretFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(secret) + "\n");
    }
    QProcessEnvironment withSecret = QProcessEnvironment::systemEnvironment();
    withSecret.insert(QStringLiteral("HTSYS_SIM_SECRET"), QString::fromLatin1(secret));
    // The variable is removed so the file case cannot pass on a secret inherited from the test's
    // own environment.
    QProcessEnvironment without = QProcessEnvironment::systemEnvironment();
    without.remove(QStringLiteral("HTSYS_SIM_SECRET"));
    struct Case
    {
        const char *name;
        QStringList arguments;
        QProcessEnvironment environment;
    } cases[] = {
        {"file", {"--secret-file", secretFile}, without},
        {"environment", {}, withSecret},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = start(
            c.arguments + QStringList{"--institution", QString::fromLatin1(test::SimInstitution)},
            c.environment);
        // On failure, the program's standard error shows why it did not print an address.
        ASSERT_FALSE(base.empty()) << process.readAllStandardError().toStdString();
        EXPECT_FALSE(commandLine().isEmpty());
        // Looks for the secret anywhere in the raw argument bytes, so it would also be found
        // inside a longer argument.
        EXPECT_FALSE(commandLine().contains(secret));

        const std::string url = base + "/fsi/api/signInSignOutService/signIn";
        const auto body = [] {
            return test::simEnvelope("9001", {{"signin", {{"opter_no", test::SimOperator}}}}, "")
                .dump(-1, ' ', true);
        };
        const auto reply = ordered_json::parse(
            client.ybjk("POST", test::simKeyJson("sim-key", secret), url, body()), nullptr, false);
        EXPECT_EQ(reply.value("infcode", -99), 0) << reply.dump();
        EXPECT_EQ(client.ybjk("POST", test::simKeyJson(), url, body()),
                  "HTTP/1.1 401 Unauthorized");
        // Each case starts its own program on the same QProcess, so the previous one must have
        // exited first.
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(5000));
    }
}

TEST_F(PlatformSimProgram, RefusesASecretOnTheCommandLineAndRunsOnlyForAnInstitution)
{
    // The three runs are a secret given as an argument, no institution, and a secret file that
    // does not exist. Each must fail.
    const QStringList refused[] = {
        {"--secret", QString::fromLatin1(secret), "--institution", "H44010600001"},
        {"--port", "0"},
        {"--secret-file", dir.filePath("missing"), "--institution", "H44010600001"},
    };
    for (const QStringList &arguments : refused) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        process.start(program, arguments);
        // The program must exit by itself within five seconds, with a nonzero code and without
        // reporting that it is listening.
        ASSERT_TRUE(process.waitForFinished(5000));
        EXPECT_NE(process.exitCode(), 0);
        EXPECT_FALSE(process.readAllStandardOutput().contains("listening"));
    }
}

} // namespace
