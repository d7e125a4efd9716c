#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <optional>

namespace htsys::test {

// A MariaDB server of the test's own (tools/mariadb in a folder of its own), started with options
// only a start can give; stopped when destroyed.
class OwnServer
{
public:
    explicit OwnServer(const QString &options)
    {
        env.insert("HTSYS_MARIADB_DIR", dir.path());
        env.insert("HTSYS_MARIADB_OPTIONS", options);
        started = tool("start").has_value();
        const std::optional<QString> url = started ? tool("url") : std::nullopt;
        socket = url ? url->trimmed().section(':', 2) : QString();
    }
    ~OwnServer()
    {
        if (started)
            tool("stop");
    }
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
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir dir{"/tmp/htsys-db-XXXXXX"}; // a socket path is short
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool started = false;
    QString socket;
};

} // namespace htsys::test
