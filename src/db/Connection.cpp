#include "Connection.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QStringList>

namespace htsys::db {

namespace {
QAtomicInt connectionCounter;

const QStringList lostCodes = {QStringLiteral("2002"), QStringLiteral("2003"),
                               QStringLiteral("2005"), QStringLiteral("2006"),
                               QStringLiteral("2013"), QStringLiteral("2055")};
const QStringList connectCodes = {QStringLiteral("2002"), QStringLiteral("2003"),
                                  QStringLiteral("2005"), QStringLiteral("1045"),
                                  QStringLiteral("1049")};
} // namespace

bool DbError::isConnectionLost() const
{
    return lostCodes.contains(nativeCode.trimmed());
}

bool DbError::isConnectFailure() const
{
    return connectCodes.contains(nativeCode.trimmed());
}

ConnectionSettings ConnectionSettings::parse(const QString &connectionString)
{
    ConnectionSettings s;
    const QStringList parts = connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed().toLower();
        QString value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        if (key == QLatin1String("provider name") || key == QLatin1String("provider"))
            s.provider = value;
        else if (key == QLatin1String("server") || key == QLatin1String("host"))
            s.server = value;
        else if (key == QLatin1String("port"))
            s.port = value.toInt();
        else if (key == QLatin1String("database") || key == QLatin1String("data source")
                 || key == QLatin1String("initial catalog"))
            s.database = value;
        else if (key == QLatin1String("user id") || key == QLatin1String("username")
                 || key == QLatin1String("user") || key == QLatin1String("uid"))
            s.user = value;
        else if (key == QLatin1String("password") || key == QLatin1String("pwd"))
            s.password = value;
        else
            s.extra.insert(key, value);
    }
    return s;
}

Connection::Connection(const QString &connectionString)
    : text(connectionString)
    , name(QStringLiteral("htsys_%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , config(ConnectionSettings::parse(connectionString))
{
}

Connection::~Connection()
{
    if (db.isValid()) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
}

QString Connection::databaseName() const
{
    return config.database;
}

bool Connection::isSqlite() const
{
    return config.provider.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

bool Connection::isOpen() const
{
    return db.isValid() && db.isOpen();
}

bool Connection::ensureOpen()
{
    if (isOpen())
        return true;
    if (!db.isValid()) {
        if (isSqlite()) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(config.database);
            QString opts = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                               .arg(config.extra.value(QStringLiteral("busy timeout"),
                                                       QStringLiteral("10000")));
            db.setConnectOptions(opts);
        } else if (config.provider.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0) {
            db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
            QStringList opts{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"),
                             QStringLiteral("MYSQL_OPT_READ_TIMEOUT=600"),
                             QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=600")};
            if (config.server.startsWith(QLatin1Char('/')))
                opts << QStringLiteral("UNIX_SOCKET=") + config.server;
            else
                db.setHostName(config.server.isEmpty() ? QStringLiteral("127.0.0.1") : config.server);
            if (config.port > 0)
                db.setPort(config.port);
            db.setDatabaseName(config.database);
            db.setUserName(config.user);
            db.setPassword(config.password);
            db.setConnectOptions(opts.join(QLatin1Char(';')));
        } else {
            error = DbError{QStringLiteral("不支持的数据库类型: ") + config.provider, QString()};
            return false;
        }
    }
    if (!db.open()) {
        const QSqlError e = db.lastError();
        error = DbError{e.text(), e.nativeErrorCode()};
        return false;
    }
    error = DbError{};
    return true;
}

void Connection::close()
{
    if (db.isValid())
        db.close();
}

bool Connection::reconnect()
{
    close();
    return ensureOpen();
}

} // namespace htsys::db
