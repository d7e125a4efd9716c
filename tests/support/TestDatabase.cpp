/*
 * Gives each test its own database on the test MariaDB server by driving the mariadb command-line
 * client through QProcess. The constructor picks a unique name, creates the database and pipes in
 * the fixtures, later queries go the same way, and the destructor drops the database. Each call
 * runs a separate client process over TCP.
 */
#include "support/TestDatabase.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace htsys::test {

namespace {
// Counts databases made in this process, so two made in the same millisecond get different names.
QAtomicInt counter;

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    // A missing file gives an empty string, which toInt turns into port 0, an invalid server.
    return QString::fromUtf8(f.readAll()).trimmed();
}
} // namespace

ServerInfo testServer()
{
    ServerInfo s;
    const QString env = qEnvironmentVariable("HTSYS_TEST_MYSQL");
    if (!env.isEmpty()) {
        const QStringList parts = env.split(QLatin1Char(':'));
        s.host = parts.value(0);
        s.port = parts.value(1).toInt();
        s.socket = parts.value(2);
        return s;
    }
    const QString dir = QStringLiteral(HTSYS_BINARY_DIR "/mariadb");
    s.port = readFile(dir + QStringLiteral("/port")).toInt();
    s.socket = dir + QStringLiteral("/mysqld.sock");
    return s;
}

TestDatabase::TestDatabase(const QStringList &extraFixtures)
    : server(testServer())
{
    if (!server.valid()) {
        failure = QStringLiteral("the test MariaDB server is not running (tools/mariadb start)");
        return;
    }
    // With pid 4321, a clock of 123456789012 ms and a counter at 0, the name is t_4321_56789012_0.
    dbName = QStringLiteral("t_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QDateTime::currentMSecsSinceEpoch() % 100000000)
                 .arg(counter.fetchAndAddRelaxed(1));
    QString out;
    if (!client({}, QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;")
                        .arg(dbName).toUtf8(), &out)) {
        failure = out;
        return;
    }
    // Set before the fixtures load, so the destructor drops the database even when a fixture
    // fails.
    created = true;
    const QString fixtures = QStringLiteral(HTSYS_SOURCE_DIR "/tests/fixtures/");
    QStringList files{QStringLiteral("host_schema.sql")};
    files << extraFixtures;
    for (const QString &f : files) {
        if (!loadFile(fixtures + f)) {
            failure = QStringLiteral("cannot load fixture ") + f;
            return;
        }
    }
}

TestDatabase::~TestDatabase()
{
    // init_connect is server-wide, so it is emptied whenever connectionWithSqlMode ran.
    if (startupSet)
        client({}, QByteArrayLiteral("SET GLOBAL init_connect = '';"), nullptr);
    if (created && !qEnvironmentVariableIsSet("HTSYS_KEEP_TEST_DB"))
        client({}, QStringLiteral("DROP DATABASE IF EXISTS `%1`;").arg(dbName).toUtf8(), nullptr);
}

QString TestDatabase::connectionString() const
{
    return QStringLiteral("Provider Name=MySQL;Server=%1;Port=%2;Database=%3;User ID=%4;Password=%5;")
        .arg(server.host)
        .arg(server.port)
        .arg(dbName, server.user, server.password);
}

bool TestDatabase::client(const QStringList &args, const QByteArray &input, QString *output) const
{
    QProcess p;
    // Connects by TCP to host and port, not through the socket. The password follows -p with no
    // space, and --batch with --skip-column-names gives bare tab-separated rows.
    QStringList all{QStringLiteral("--protocol=TCP"), QStringLiteral("-h"), server.host,
                    QStringLiteral("-P"), QString::number(server.port), QStringLiteral("-u"),
                    server.user, QStringLiteral("-p") + server.password,
                    QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--batch"),
                    QStringLiteral("--skip-column-names")};
    all << args;
    p.start(QStringLiteral("mariadb"), all);
    if (!p.waitForStarted(10000))
        return false;
    p.write(input);
    p.closeWriteChannel();
    // Waits up to two minutes. Stdout and stderr are joined into one text, and success needs a
    // normal exit with code 0.
    p.waitForFinished(120000);
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool TestDatabase::run(const QString &sql, QString *output) const
{
    return client({dbName}, sql.toUtf8(), output);
}

bool TestDatabase::loadFile(const QString &path) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QString out;
    // The whole file is piped in as input, with this database as the default.
    const bool ok = client({dbName}, f.readAll(), &out);
    if (!ok)
        qWarning("fixture %s: %s", qPrintable(path), qPrintable(out));
    return ok;
}

QString TestDatabase::connectionWithSqlMode(const QString &user, const QString &mode)
{
    // Quotes inside the init_connect value are doubled. For user strict and mode NO_ZERO_DATE, a
    // session of strict gets its sql_mode plus ",NO_ZERO_DATE", and other users keep theirs.
    const QString sql
        = QStringLiteral(
              "CREATE USER IF NOT EXISTS '%1'@'%' IDENTIFIED BY '%3';"
              "CREATE USER IF NOT EXISTS '%1'@'localhost' IDENTIFIED BY '%3';"
              "GRANT ALL ON `%2`.* TO '%1'@'%'; GRANT ALL ON `%2`.* TO '%1'@'localhost';"
              "GRANT FILE ON *.* TO '%1'@'%'; GRANT FILE ON *.* TO '%1'@'localhost';"
              "SET GLOBAL init_connect = 'SET SESSION sql_mode = IF(SUBSTRING_INDEX(USER(),"
              "''@'',1)=''%1'', CONCAT(@@SESSION.sql_mode,'',%4''), @@SESSION.sql_mode)';")
              .arg(user, dbName, server.password, mode);
    // Marked before the statements run, so the destructor clears init_connect even if they fail
    // partway.
    startupSet = true;
    if (!client({}, sql.toUtf8(), nullptr))
        return QString();
    QString cs = connectionString();
    // Only the User ID changes. The password stays the server's, which CREATE USER also gave the
    // new user.
    cs.replace(QStringLiteral("User ID=%1;").arg(server.user),
               QStringLiteral("User ID=%1;").arg(user));
    return cs;
}

QStringList TestDatabase::column(const QString &sql) const
{
    QString out;
    if (!run(sql, &out))
        return {};
    // Each nonempty line is a row, and section keeps the text before its first tab.
    QStringList rows = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &r : rows)
        r = r.section(QLatin1Char('\t'), 0, 0);
    return rows;
}

QString TestDatabase::scalar(const QString &sql) const
{
    return column(sql).value(0);
}

} // namespace htsys::test
