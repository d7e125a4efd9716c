#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace htsys::test {

// A MariaDB server of the test's own (tools/mariadb in a folder of its own), started with options
// only a start can give; stopped when destroyed. A start that fails stops what it started and
// says in the test's output where the server's error log is kept, and a test process that dies
// takes the server and its folder with it (tools/mariadb's owner).
class OwnServer
{
public:
    explicit OwnServer(const QString &options)
    {
        env.insert("HTSYS_MARIADB_DIR", dir.path());
        env.insert("HTSYS_MARIADB_OPTIONS", options);
        env.insert("HTSYS_MARIADB_OWNER", QString::number(QCoreApplication::applicationPid()));
        const std::optional<QString> url = tool("start") ? tool("url") : std::nullopt;
        socket = url ? url->trimmed().section(':', 2) : QString();
        if (socket.isEmpty())
            tool("stop");
    }
    ~OwnServer() { tool("stop"); }
    bool ok() const { return !socket.isEmpty(); }
    QString connectionString(const QString &database) const
    {
        return "Provider Name=MySQL;Server=" + socket + ";Database=" + database
               + ";User ID=htsys;Password=htsys";
    }

private:
    std::optional<QString> tool(const QString &command)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QString(HTSYS_SOURCE_DIR) + "/tools/mariadb", {command});
        // The tool's own bound on a start (tools/mariadb) comes first.
        const bool finished = p.waitForFinished(180000);
        if (!finished || p.exitCode() != 0) {
            std::fprintf(stderr, "tools/mariadb %s in %s failed: %s\n", qPrintable(command),
                         qPrintable(dir.path()), p.readAllStandardError().constData());
            if (!finished)
                p.kill();
            return std::nullopt;
        }
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir dir{"/tmp/htsys-db-XXXXXX"}; // a socket path is short
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString socket;
};

} // namespace htsys::test
