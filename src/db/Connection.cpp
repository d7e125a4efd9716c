#include "Connection.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>

#include <mysql.h>
#include <poll.h>

namespace htsys::db {

namespace {
QAtomicInt connectionCounter;

// Server gone during a statement; server shutdown, KILL and idle time-out reported as such.
const QStringList lostCodes
    = {QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055"),
       QStringLiteral("1927"), QStringLiteral("4031")};
const QStringList connectCodes
    = {QStringLiteral("2002"), QStringLiteral("2003"), QStringLiteral("2005"),
       QStringLiteral("1045"), QStringLiteral("1049")};

// The client library's handle of an open MySQL connection, or null.
MYSQL *mysqlHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    const char *type = h.typeName();
    if (!type || (qstrcmp(type, "MYSQL*") != 0 && qstrcmp(type, "st_mysql*") != 0))
        return nullptr;
    return *static_cast<MYSQL *const *>(h.constData());
}
} // namespace

bool DbError::isConnectionLost() const
{
    return !connecting && lostCodes.contains(nativeCode.trimmed());
}

bool DbError::isConnectFailure() const
{
    return connecting || connectCodes.contains(nativeCode.trimmed());
}

TransactionControl transactionControl(const QString &sql)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(?:(start\\s+transaction|begin(?:\\s+work)?)|(commit(?:\\s+work)?)"
                       "|(rollback(?:\\s+work)?))\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = pattern.match(sql);
    if (!m.hasMatch())
        return TransactionControl::None;
    if (m.capturedLength(1) > 0)
        return TransactionControl::Start;
    return m.capturedLength(2) > 0 ? TransactionControl::Commit : TransactionControl::Rollback;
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
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"'))
            && value.endsWith(QLatin1Char('"')))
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
{}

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

bool Connection::isMySql() const
{
    return config.provider.compare(QLatin1String("MySQL"), Qt::CaseInsensitive) == 0;
}

bool Connection::isOpen() const
{
    return db.isValid() && db.isOpen();
}

bool Connection::configure()
{
    if (isSqlite()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(config.database);
        QString opts
            = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1")
                  .arg(config.extra.value(QStringLiteral("busy timeout"), QStringLiteral("10000")));
        db.setConnectOptions(opts);
    } else if (isMySql()) {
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
        error = DbError{QStringLiteral("不支持的数据库类型: ") + config.provider, QString(), true};
        return false;
    }
    return true;
}

bool Connection::ensureOpen()
{
    if (isOpen()) {
        if (!sessionDropped())
            return true;
        close();
    }
    if (transaction == Transaction::Lost) {
        error = lostTransactionError();
        return false;
    }
    if (connectFailedAt.isValid() && connectFailedAt.elapsed() < ConnectHoldMs) {
        error = connectFailure;
        error.repeated = true;
        return false;
    }
    if (!db.isValid() && !configure())
        return false;
    if (!db.open()) {
        const QSqlError e = db.lastError();
        error = DbError{e.text(), e.nativeErrorCode(), true};
        connectFailure = error;
        connectFailedAt.start();
        return false;
    }
    connectFailedAt.invalidate();
    ++sessions;
    // The driver asks for several statements per call; one call runs one statement here,
    // so a value that slipped into a statement cannot append another.
    if (MYSQL *m = mysqlHandle(db)) {
        if (mysql_set_server_option(m, MYSQL_OPTION_MULTI_STATEMENTS_OFF) != 0) {
            error
                = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m)), true};
            db.close();
            return false;
        }
    } else if (isMySql()) {
        qWarning("htsys: no client handle; multiple statements per call stay allowed");
    }
    error = DbError{};
    return true;
}

st_mysql *Connection::mysqlClient() const
{
    return mysqlHandle(db);
}

void Connection::close()
{
    if (db.isValid())
        db.close();
    if (transaction == Transaction::Open)
        transaction = Transaction::Lost;
}

void Connection::holdConnecting()
{
    if (connectFailedAt.isValid())
        connectFailedAt.start();
}

bool Connection::sessionDropped()
{
    if (!isOpen() || !isMySql())
        return false;
    MYSQL *m = mysqlHandle(db);
    if (!m)
        return false;
    const int fd = int(mysql_get_socket(m));
    if (fd < 0)
        return true;
    // Between statements nothing is due from the server: a readable socket is an end of
    // file (the server closed it) or a notice sent before closing, unless the ping succeeds.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    return mysql_ping(m) != 0;
}

void Connection::noteTransactionControl(TransactionControl control)
{
    switch (control) {
    case TransactionControl::Start:
        transaction = Transaction::Open;
        break;
    case TransactionControl::Commit:
    case TransactionControl::Rollback:
        transaction = Transaction::None;
        break;
    case TransactionControl::None:
        break;
    }
}

DbError Connection::lostTransactionError()
{
    return DbError{
        QStringLiteral(
            "与数据库的连接在事务中断开，事务中的数据未保存（数据库已撤销），请重新操作。"),
        QString()};
}

} // namespace htsys::db
