#include "Connection.h"

#include "LockWaitWatch.h"
#include "StatementReader.h"
#include "ThreadStop.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlDriver>
#include <QSqlError>
#include <QStringList>
#include <QVariant>

#include <mysql.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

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

std::mutex routinesLock;
std::vector<void (*)()> &routinesBeforeClientEnd()
{
    static auto *routines = new std::vector<void (*)()>; // used up to the process's end
    return *routines;
}

// After a MySQL driver was made (and with it, maybe, its post routine that ends the client
// library): the routines go ahead of it again, in the order they were added.
void keepRoutinesAheadOfClientEnd()
{
    std::lock_guard guard(routinesLock);
    for (void (*routine)() : routinesBeforeClientEnd()) {
        qRemovePostRoutine(routine);
        qAddPostRoutine(routine);
    }
}

DbError stoppedError()
{
    return DbError{QStringLiteral("数据库连接已停止（模块正在卸载）"), QString(), true};
}
} // namespace

void addPostRoutineBeforeClientEnd(void (*routine)())
{
    std::lock_guard guard(routinesLock);
    auto &routines = routinesBeforeClientEnd();
    if (std::find(routines.begin(), routines.end(), routine) == routines.end())
        routines.push_back(routine);
    qRemovePostRoutine(routine);
    qAddPostRoutine(routine);
}

void removePostRoutineBeforeClientEnd(void (*routine)())
{
    std::lock_guard guard(routinesLock);
    auto &routines = routinesBeforeClientEnd();
    routines.erase(std::remove(routines.begin(), routines.end(), routine), routines.end());
    qRemovePostRoutine(routine);
}

bool DbError::isConnectionLost() const
{
    return !connecting && !sessionEnded && lostCodes.contains(nativeCode.trimmed());
}

bool DbError::isConnectFailure() const
{
    return connecting || connectCodes.contains(nativeCode.trimmed());
}

TransactionControl transactionControl(QStringView sql)
{
    // "start transaction", "begin [work]", "commit [work]" or "rollback [work]", alone.
    StatementReader reader(sql);
    StatementReader::Token t = reader.next();
    TransactionControl control = TransactionControl::None;
    if (t.is("start")) {
        if (!reader.next().is("transaction"))
            return TransactionControl::None;
        control = TransactionControl::Start;
        t = reader.next();
    } else {
        if (t.is("begin"))
            control = TransactionControl::Start;
        else if (t.is("commit"))
            control = TransactionControl::Commit;
        else if (t.is("rollback"))
            control = TransactionControl::Rollback;
        else
            return TransactionControl::None;
        t = reader.next();
        if (t.is("work"))
            t = reader.next();
    }
    while (t.isSymbol(u';'))
        t = reader.next();
    return t.kind == StatementReader::Kind::End ? control : TransactionControl::None;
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

Connection::Connection(const QString &connectionString, SessionKind kind)
    : text(connectionString)
    , name(QStringLiteral("htsys_%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
    , config(ConnectionSettings::parse(connectionString))
    , use(kind)
{}

Connection::~Connection()
{
    if (stopper)
        stopper->forget(this);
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
        keepRoutinesAheadOfClientEnd();
        QStringList opts{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"),
                         QStringLiteral("MYSQL_OPT_READ_TIMEOUT=600"),
                         QStringLiteral("MYSQL_OPT_WRITE_TIMEOUT=600")};
        if (config.viaSocket())
            opts << QStringLiteral("UNIX_SOCKET=") + config.server;
        else
            db.setHostName(config.hostName());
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
    return connect();
}

bool Connection::connect()
{
    if (isConsole() && sessions > 0) {
        error = sessionEndedError(EndedWhen::Before);
        return false;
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
    const std::shared_ptr<ThreadStop> stop = ThreadStop::current();
    if (stop && stop->requested()) {
        error = stoppedError();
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
        pinnedMode.clear();
        if (!pinSession(m)) {
            db.close();
            return false;
        }
        if (stop && !stop->admit(this, int(mysql_get_socket(m)))) {
            error = stoppedError();
            db.close();
            return false;
        }
        stopper = stop;
        client = m;
        if (isConsole())
            makeLockWaitWatch();
    } else if (isMySql()) {
        qWarning("htsys: no client handle; multiple statements per call stay allowed");
    }
    error = DbError{};
    return true;
}

namespace {

// The session variables the module pins, which the server reports after every statement that
// sets one of them.
constexpr char pinnedVariables[] = "character_set_client,character_set_connection,"
                                   "character_set_results,collation_connection,sql_mode";

// The values the server reported for the variables the last statement set, as name and value.
template<typename Visit>
void visitReportedVariables(MYSQL *m, Visit visit)
{
    const char *data = nullptr;
    size_t length = 0;
    int more = mysql_session_track_get_first(m, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
    while (more == 0) {
        const QByteArrayView name(data, qsizetype(length));
        if (mysql_session_track_get_next(m, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length) != 0)
            break;
        visit(name, QByteArrayView(data, qsizetype(length)));
        more = mysql_session_track_get_next(m, SESSION_TRACK_SYSTEM_VARIABLES, &data, &length);
    }
}

} // namespace

bool Connection::pinSession(st_mysql *m)
{
    // The client library's own character set too, so that it and the server agree.
    if (mysql_set_character_set(m, "utf8mb4") != 0) {
        error = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m)), true};
        return false;
    }
    // The session's first pin keeps the server's sql_mode without NO_BACKSLASH_ESCAPES; a pin
    // again restores the mode found then.
    QByteArray mode = "sql_mode=";
    if (pinnedMode.isEmpty())
        mode += "trim(both ',' from replace(concat(',',@@session.sql_mode,','),"
                "',NO_BACKSLASH_ESCAPES,',','))";
    else
        mode += '\'' + pinnedMode + '\''; // names of modes only: letters, '_' and ','
    // Where the server reports the variables a statement set, it is asked to report these.
    bool tracking = m->server_capabilities & CLIENT_SESSION_TRACKING;
    // A statement waits on a table, global read, backup or metadata lock no longer than on a
    // row lock: the lesser of the server's two waits, innodb_lock_wait_timeout (50 s by
    // default) and lock_wait_timeout (a day by default), so a lock no check reaches (a
    // console's, a backup's, another workstation's) never holds the screen's thread without
    // bound. The lesser is in lock_wait_timeout's range, whatever innodb_lock_wait_timeout is.
    // A server without InnoDB has no row-lock wait: its default (50 s) stands in for it.
    enum class Bound { Lesser, RowDefault, None } bound = Bound::Lesser;
    const auto pin = [&] {
        QByteArray statement = "set session ";
        if (tracking)
            statement += QByteArray("session_track_system_variables='") + pinnedVariables + "', ";
        statement += mode;
        if (bound == Bound::Lesser)
            statement += ", lock_wait_timeout=least(@@session.innodb_lock_wait_timeout,"
                         "@@session.lock_wait_timeout)";
        else if (bound == Bound::RowDefault)
            statement += ", lock_wait_timeout=least(" + QByteArray::number(DefaultRowLockWait)
                         + ",@@session.lock_wait_timeout)";
        return mysql_real_query(m, statement.constData(), (unsigned long)statement.size());
    };
    int failed = pin();
    // A server without one of the variables (its error names it): asked again without it.
    while (failed && mysql_errno(m) == 1193 && (tracking || bound != Bound::None)) {
        const char *unknown = mysql_error(m);
        if (bound == Bound::Lesser && std::strstr(unknown, "innodb_lock_wait_timeout"))
            bound = Bound::RowDefault;
        else if (bound != Bound::None && std::strstr(unknown, "lock_wait_timeout"))
            bound = Bound::None;
        else if (tracking)
            tracking = false;
        else
            bound = Bound::None;
        failed = pin();
    }
    if (failed) {
        error = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m)), true};
        return false;
    }
    tracksSession = false;
    if (tracking)
        visitReportedVariables(m, [this](QByteArrayView name, QByteArrayView value) {
            if (name == "sql_mode") {
                pinnedMode = value.toByteArray();
                tracksSession = true;
            }
        });
    // A server that did not report the mode is asked for it once: how the session reads a
    // statement depends on it (reading()).
    if (!tracksSession && pinnedMode.isEmpty()) {
        bool refused = false;
        const QList<QByteArray> row = firstRowOf(m, "select @@session.sql_mode", &refused);
        if (refused) {
            error
                = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m)), true};
            return false;
        }
        pinnedMode = row.value(0);
    }
    return true;
}

namespace {

// Whether a sql_mode ("A,B,C") holds the mode.
bool holdsMode(QByteArrayView modes, QByteArrayView mode)
{
    for (qsizetype from = 0; from <= modes.size();) {
        qsizetype to = modes.indexOf(',', from);
        if (to < 0)
            to = modes.size();
        if (modes.sliced(from, to - from).compare(mode, Qt::CaseInsensitive) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

} // namespace

StatementReading Connection::reading() const
{
    StatementReading r;
    if (isSqlite()) {
        r.dialect = Dialect::Sqlite;
    } else if (!isMySql()) {
        r.dialect = config.provider.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0
                        ? Dialect::SqlServer
                        : Dialect::Other;
    } else if (client) {
        r.serverVersion = mysql_get_server_version(client);
        r.mariaDb = mariadb_connection(client);
        r.ansiQuotes = holdsMode(pinnedMode, "ANSI_QUOTES");
        r.noBackslashEscapes = holdsMode(pinnedMode, "NO_BACKSLASH_ESCAPES");
        r.oracle = holdsMode(pinnedMode, "ORACLE");
    }
    return r;
}

void Connection::makeLockWaitWatch()
{
    // The waits as pinned, each read apart: a server without InnoDB has no row-lock wait (the
    // variable is unknown, 1193), and a wait that cannot be read is taken as the row-lock
    // wait's default, as the pin takes it.
    std::optional<int> waits[2] = {DefaultRowLockWait, DefaultRowLockWait};
    const char *const reads[2]
        = {"select @@session.innodb_lock_wait_timeout", "select @@session.lock_wait_timeout"};
    for (int i = 0; i < 2; ++i) {
        bool refused = false, read = false;
        const int seconds = firstRowOf(client, reads[i], &refused).value(0).toInt(&read);
        if (read && seconds >= 0)
            waits[i] = seconds;
        else if (i == 0 && refused && mysql_errno(client) == 1193)
            waits[i].reset();
    }
    lockWatch = std::make_unique<LockWaitWatch>(config, mysql_thread_id(client),
                                                mariadb_connection(client), waits[0], *waits[1]);
}

QString Connection::prepareLockWatch()
{
    return lockWatch && client ? lockWatch->prepare() : QString();
}

void Connection::watchLockWaits()
{
    if (lockWatch && client)
        lockWatch->begin();
}

bool Connection::lockWaitEndedByWatch(QString *unwatched)
{
    unwatched->clear();
    return lockWatch && lockWatch->end(unwatched);
}

bool Connection::sessionSwitched(QStringView statement) const
{
    if (!tracksSession) {
        // Without the server's report, by the statement: what sets variables or may run
        // anything.
        const StatementReader::Token first = StatementReader(statement).firstAfterParentheses();
        return first.is("set") || first.is("execute") || first.is("call");
    }
    bool switched = false;
    visitReportedVariables(client, [&](QByteArrayView name, QByteArrayView value) {
        if (name.startsWith("character_set_"))
            switched = switched || value != "utf8mb4";
        else if (name == "collation_connection")
            switched = switched || !value.startsWith("utf8mb4_");
        else if (name == "sql_mode")
            switched = switched || value != pinnedMode;
    });
    return switched;
}

void Connection::keepSessionAfter(QStringView statement)
{
    if (client && sessionSwitched(statement))
        restoreSession();
}

void Connection::restoreSession()
{
    if (client && !pinSession(client))
        close(); // the next statement connects again, and pins a new session
}

void Connection::close()
{
    if (stopper) {
        stopper->forget(this);
        stopper.reset();
    }
    client = nullptr;
    lockWatch.reset(); // its session is gone: so is its thread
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
    return client && sessionGone(client);
}

bool sessionGone(st_mysql *m)
{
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

void Connection::noteTransactionUndone()
{
    // The module's transaction is lost, as when its session drops: what its caller runs next is
    // refused instead of committing on its own, and its commit fails. A console's has ended, as
    // in any SQL client; its box said so.
    if (transaction == Transaction::Open)
        transaction = isConsole() ? Transaction::None : Transaction::Lost;
}

bool Connection::serverInTransaction() const
{
    unsigned int status = 0;
    return client && mariadb_get_infov(client, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0
           && (status & SERVER_STATUS_IN_TRANS) != 0;
}

bool Connection::transactionEndedByServer()
{
    // A statement's failure leaves the status of the answer before it: a statement that does
    // nothing brings the server's status now.
    static const char nothing[] = "do 0";
    return client && mysql_real_query(client, nothing, sizeof nothing - 1) == 0
           && !serverInTransaction();
}

LockJudgment Connection::consoleJudgment(QStringView statement) const
{
    return isConsole() ? judgeLocks(statement, reading()) : LockJudgment();
}

QString Connection::consoleRefusal(const QString &kept) const
{
    if (isSqlite())
        return QStringLiteral("这里不执行会让本地库在语句结束后仍保持锁的语句（%1）：锁会一直"
                              "保持到会话结束，其间模块写本地库（请求日志等）都要等待它。"
                              "本次语句未执行。")
            .arg(kept);
    return QStringLiteral("这里不执行会让会话在语句结束后仍保持锁的语句（%1）：锁会一直保持到"
                          "会话结束，其间模块的语句都要等待它，而且是在界面所在的线程上等待。"
                          "本次语句未执行。")
        .arg(kept);
}

namespace {

// The statements counted that take a lock kept past their end, and the session's count of the
// statements its client sent (Questions), which only a reset of the counts (FLUSH STATUS) takes
// back and nothing run inside a statement raises.
constexpr char lockCounts[] = "show session status where variable_name in "
                              "('Com_lock_tables','Com_flush','Com_backup','Com_backup_lock',"
                              "'Com_xa_start','Questions')";

// The lock counters as "name=value", in the server's order, and the statements sent; false
// when they could not be read.
bool readLockCounts(MYSQL *m, QList<QByteArray> &counts, qulonglong &statements)
{
    counts.clear();
    statements = 0;
    if (mysql_real_query(m, lockCounts, sizeof lockCounts - 1) != 0)
        return false;
    MYSQL_RES *result = mysql_store_result(m);
    if (!result)
        return false;
    bool counted = false;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const QByteArray name(row[0] ? row[0] : "");
        const QByteArray value(row[1] ? row[1] : "");
        if (name.compare("Questions", Qt::CaseInsensitive) == 0)
            statements = value.toULongLong(&counted);
        else
            counts << name + '=' + value;
    }
    mysql_free_result(result);
    return counted;
}

} // namespace

void Connection::noteLockStatements()
{
    if (!client || !readLockCounts(client, lockStatementCounts, statementsNoted))
        lockStatementCounts.clear();
}

bool Connection::lockTakenSinceNoted()
{
    if (!client || lockStatementCounts.isEmpty())
        return true;
    QList<QByteArray> now;
    qulonglong statements = 0;
    // The statement and this read were sent since: fewer counted means the counts were reset
    // under the statement, and a lock statement it ran may have been counted away.
    if (!readLockCounts(client, now, statements) || now != lockStatementCounts
        || statements <= statementsNoted)
        return true;
    // A named lock, taken by a function or procedure, is let go here; found, it is told.
    const StatementReading r = reading();
    if (r.serverVersion < (r.mariaDb ? 100502UL : 50700UL))
        return false;
    const QList<QByteArray> row = firstRowOf(client, "select release_all_locks()");
    return row.isEmpty() || row.first().isNull() || row.first().toLongLong() != 0;
}

DbError Connection::sessionEndedError(EndedWhen when)
{
    const QString held = QStringLiteral("会话中未提交的事务、会话设置、变量和锁都已随之结束");
    DbError e;
    e.sessionEnded = true;
    switch (when) {
    case EndedWhen::Before:
        e.text = QStringLiteral("与数据库的会话已被数据库结束，%1。本次语句未执行。").arg(held);
        break;
    case EndedWhen::During:
        e.text = QStringLiteral("与数据库的会话在本次语句执行中被数据库结束，%1；本次语句的结果"
                                "未知（修改若未在事务中，可能已经生效）。")
                     .arg(held);
        break;
    case EndedWhen::After:
        e.text = QStringLiteral(
                     "本次语句（或它调用、执行的语句）让会话取得了模块的语句要等待的锁（表锁、全局"
                     "读锁、备份锁、XA事务或命名锁），或无法确认它没有取得。会话已"
                     "结束，%1。")
                     .arg(held);
        break;
    }
    return e;
}

DbError Connection::lostTransactionError()
{
    return DbError{
        QStringLiteral(
            "事务已被数据库撤销（与数据库的连接在事务中断开，或锁等待超时、死锁时数据库回滚了"
            "整个事务），事务中的数据未保存，请重新操作。"),
        QString()};
}

QList<QByteArray> firstRowOf(st_mysql *m, QByteArrayView query, bool *refused)
{
    QList<QByteArray> out;
    const bool sent = mysql_real_query(m, query.data(), (unsigned long)query.size()) == 0;
    if (refused)
        *refused = !sent;
    MYSQL_RES *result = sent ? mysql_store_result(m) : nullptr;
    if (!result)
        return out;
    if (MYSQL_ROW row = mysql_fetch_row(result)) {
        for (unsigned int i = 0; i < mysql_num_fields(result); ++i)
            out << (row[i] ? QByteArray(row[i]) : QByteArray());
    }
    mysql_free_result(result);
    return out;
}

} // namespace htsys::db
