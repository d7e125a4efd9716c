#include "SqliteStore.h"

#include "AppPaths.h"
#include "DbSession.h"
#include "Dialogs.h"
#include "ModuleHooks.h"
#include "Query.h"
#include "os/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <thread>

namespace htsys {

namespace {

// The statement query of ExecSqliteShared.
db::Query *execQuery = nullptr;

// The log insert, prepared once per connection of the store: every platform request adds a
// row. Its values are bound as the UTF-8 they are (the store's encoding), the time as a value.
class LogInsert
{
public:
    ~LogInsert() { reset(); }
    // Finalized before the connection closes, which it would otherwise keep from closing.
    void reset()
    {
        if (statement)
            sqlite3_finalize(statement);
        statement = nullptr;
        preparedOn = nullptr;
    }
    bool insert(sqlite3 *handle, QByteArrayView code, QByteArrayView infNo, QByteArrayView input,
                QByteArrayView output, QByteArrayView time)
    {
        if (!prepare(handle))
            return false;
        const QByteArrayView values[] = {code, infNo, input, output, time};
        int column = 0;
        for (const QByteArrayView v : values)
            sqlite3_bind_text(statement, ++column, v.data() ? v.data() : "", int(v.size()),
                              SQLITE_STATIC);
        const bool ok = sqlite3_step(statement) == SQLITE_DONE;
        error = ok ? QString() : QString::fromUtf8(sqlite3_errmsg(handle));
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return ok;
    }
    QString error;

private:
    bool prepare(sqlite3 *handle)
    {
        if (statement && preparedOn == handle)
            return true;
        reset();
        if (!handle) {
            error = QStringLiteral("本地数据库未打开");
            return false;
        }
        if (sqlite3_prepare_v2(handle,
                               "insert into ybrz(hoscode,jyh,instr,outstr,rq)values(?,?,?,?,?)", -1,
                               &statement, nullptr)
            != SQLITE_OK) {
            error = QString::fromUtf8(sqlite3_errmsg(handle));
            reset();
            return false;
        }
        preparedOn = handle;
        return true;
    }
    sqlite3_stmt *statement = nullptr;
    sqlite3 *preparedOn = nullptr;
};
LogInsert logInsert;
std::atomic<qint64> pauseTotalNs{0};
std::atomic<int> logPauseMs{10};
// The handovers alive (all on the user-interface thread) and the end of the pause owed.
int pauseHandovers = 0;
std::optional<std::chrono::steady_clock::time_point> pauseOwedUntil;

void sleepUntil(std::chrono::steady_clock::time_point end)
{
    const auto start = std::chrono::steady_clock::now();
    if (end <= start)
        return;
    std::this_thread::sleep_until(end);
    pauseTotalNs += std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
}

// The SQLite handle under a connection of the store, or null.
sqlite3 *handleOf(db::Connection *connection)
{
    if (!connection || !connection->ensureOpen())
        return nullptr;
    const QVariant handle = connection->database().driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

sqlite3 *storeHandle()
{
    return handleOf(dbSession().SqliteConnection);
}

// A "locked" store is reopened before a statement is tried again, but never inside a
// transaction: closing the connection would end it, and the statement tried again would
// commit alone while its caller still counts on a rollback. Only the store's own connection is
// reopened: a session of a caller's own (the console's) is never replaced unseen.
bool mayReopenAfter(const QString &error, db::Connection *connection)
{
    if (!error.contains(QLatin1String("locked"), Qt::CaseInsensitive)
        || connection != dbSession().SqliteConnection)
        return false;
    sqlite3 *handle = handleOf(connection);
    return !handle || sqlite3_get_autocommit(handle) != 0;
}

// "yyyy-MM-dd HH:mm:ss", as SQLite's datetime() writes it.
QByteArray rowTime(const QDateTime &moment)
{
    const QDate d = moment.date();
    const QTime t = moment.time();
    char text[20];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                  t.hour(), t.minute(), t.second());
    return QByteArray(text, 19);
}

QString storeFile(const QString &name)
{
    return QDir(AppPaths::file(QStringLiteral("db"))).filePath(name);
}

QString connectionString(const QString &path)
{
    return QStringLiteral("Provider Name=SQLite;Data Source=%1;Busy Timeout=10000").arg(path);
}

// Runs a statement quietly on a query of the store; false on failure.
bool run(db::Query *query, const QString &sql)
{
    if (!query)
        return false;
    query->close();
    query->clearParams();
    query->setSql(sql);
    return query->exec();
}

// Journal and sync settings apply per attached file.
void applyPragmas(db::Query *query, const QString &schema)
{
    const QString prefix = schema.isEmpty() ? QString() : schema + QLatin1Char('.');
    run(query, QStringLiteral("PRAGMA %1journal_mode=WAL").arg(prefix));
    run(query, QStringLiteral("PRAGMA %1synchronous=OFF").arg(prefix));
}

bool attach(db::Query *query, const QString &path, const QString &schema)
{
    if (!run(query, QStringLiteral("ATTACH database %1 as %2")
                        .arg(db::quote(path, db::Dialect::Sqlite), schema)))
        return false;
    applyPragmas(query, schema);
    return true;
}

// Attaches db/ybrz.db (created with its table when missing), db/base.db and db/by.db on the
// query's connection.
void attachFiles(db::Query *query)
{
    // ATTACH creates a missing file; the log table is created whenever the file lacks it,
    // so a file left empty by an interrupted first start still gets its table.
    if (!attach(query, storeFile(QStringLiteral("ybrz.db")), QStringLiteral("ybrz")))
        return;
    db::Query probe(query->connection());
    probe.setSql(
        QStringLiteral("select name from ybrz.sqlite_master where type='table' and name='ybrz'"));
    if (probe.open() && probe.isEmpty())
        run(query, ybrzTableDdl().replace(QStringLiteral("create table ybrz("),
                                          QStringLiteral("create table ybrz.ybrz(")));
    probe.close();
    run(query, ybrzMomentIndexDdl());
    for (const QString &name : {QStringLiteral("base"), QStringLiteral("by")}) {
        const QString path = storeFile(name + QStringLiteral(".db"));
        if (QFileInfo::exists(path))
            attach(query, path, name);
    }
}

void showSqliteError(const QString &sql, const db::DbError &e)
{
    ShowApiMessageBox(sql + QStringLiteral("\r\n\r\n") + e.text, QStringLiteral("error"),
                      MB_ICONERROR);
}

bool attemptStatement(db::Query &query, const QString &sql, const db::Bindings &values,
                      bool keepRows)
{
    query.close();
    query.setStatement(sql, values);
    if (!keepRows)
        return query.exec();
    if (!query.open())
        return false;
    if (!query.returnedRows())
        query.close();
    return true;
}

// One statement with the store's error handling; rows a statement produced stay open when
// keepRows. A "locked" store is reopened and the statement run once more.
int runStatement(db::Query *query, const QString &sql, const db::Bindings &values, bool keepRows)
{
    const bool shared = query == execQuery;
    if (attemptStatement(*query, sql, values, keepRows))
        return 0;
    if (mayReopenAfter(query->lastError().text, query->connection())) {
        OpenSqliteStore();
        if (shared)
            query = execQuery;
        else
            query->setConnection(dbSession().SqliteConnection);
        if (!query)
            return -1;
        if (attemptStatement(*query, sql, values, keepRows))
            return 0;
    }
    showSqliteError(sql, query->lastError());
    return -1;
}

void onLoad()
{
    OpenSqliteStore();
}

[[maybe_unused]] const bool registered = (addModuleLoadHook(&onLoad, &CloseSqliteStore), true);

} // namespace

QString ybrzTableDdl()
{
    return QStringLiteral("create table ybrz(_id INTEGER PRIMARY KEY AUTOINCREMENT, hoscode "
                          "varchar(20),rq datetime,jyh varchar(10),instr text,outstr text,bz int)");
}

QString ybrzMomentIndexDdl()
{
    return QStringLiteral("create index if not exists ybrz.ybrz_rq on ybrz(rq)");
}

std::chrono::milliseconds sqliteLogPause()
{
    return std::chrono::milliseconds(logPauseMs.load());
}

void setSqliteLogPause(std::chrono::milliseconds pause)
{
    logPauseMs = int(pause.count());
}

std::chrono::nanoseconds sqliteLogPauseTotal()
{
    return std::chrono::nanoseconds(pauseTotalNs.load());
}

void OpenSqliteStore()
{
    DbSession &c = dbSession();
    const QString folder = AppPaths::file(QStringLiteral("db"));
    QDir().mkpath(folder);
    const QString main = storeFile(QStringLiteral("his.db"));
    const QString wanted = connectionString(main);
    if (c.SqliteConnection && c.SqliteConnection->connectionString() != wanted)
        CloseSqliteStore(); // the base folder moved (tests)
    logInsert.reset();
    if (!c.SqliteConnection)
        c.SqliteConnection = new db::Connection(wanted);
    c.SqliteConnection->close();
    if (!c.SqliteQuery)
        c.SqliteQuery = new db::Query;
    if (!execQuery)
        execQuery = new db::Query;
    c.SqliteQuery->setConnection(c.SqliteConnection);
    execQuery->setConnection(c.SqliteConnection);
    // The request log holds personal data: its files are made before SQLite makes them
    // readable by everyone (its journal and WAL files take the mode of their database).
    os::ensurePrivateFile(main);
    os::ensurePrivateFile(storeFile(QStringLiteral("ybrz.db")));
    if (!c.SqliteConnection->ensureOpen())
        return;
    applyPragmas(execQuery, QString());
    AttachSqliteFiles();
}

void AttachSqliteFiles()
{
    attachFiles(execQuery);
}

std::unique_ptr<db::Connection> OpenSqliteSession()
{
    auto session = std::make_unique<db::Connection>(
        connectionString(storeFile(QStringLiteral("his.db"))), db::SessionKind::Console);
    if (!session->ensureOpen()) {
        ShowApiMessageBox(QStringLiteral("无法打开本地数据库：") + session->lastError().text,
                          QStringLiteral("error"), MB_ICONERROR);
        return nullptr;
    }
    db::Query query(session.get());
    applyPragmas(&query, QString());
    attachFiles(&query);
    return session;
}

void CloseSqliteStore()
{
    logInsert.reset();
    DbSession &c = dbSession();
    delete c.SqliteQuery;
    c.SqliteQuery = nullptr;
    delete execQuery;
    execQuery = nullptr;
    delete c.SqliteConnection;
    c.SqliteConnection = nullptr;
}

int ExecSqlite(db::Query &query, const QString &sql)
{
    return runStatement(&query, sql, {}, true);
}

int ExecSqlite(db::Query &query, const QString &sql, const db::Bindings &values)
{
    return runStatement(&query, sql, values, true);
}

int OpenSqliteTables(db::Query &query)
{
    return ExecSqlite(query, QStringLiteral("SELECT * FROM sqlite_master WHERE type = 'table';"));
}

int ExecSqliteShared(const QString &sql)
{
    if (!execQuery) {
        showSqliteError(sql, db::DbError{QStringLiteral("本地数据库未打开"), QString()});
        return -1;
    }
    return runStatement(execQuery, sql, {}, false);
}

int ExecSqliteBulk(const QString &sql, const db::BulkRows &rows)
{
    db::DbError failed{QStringLiteral("本地数据库未打开"), QString()};
    const auto attempt = [&] {
        if (!execQuery)
            return false;
        const auto run = [&](const QString &statement) {
            execQuery->close();
            execQuery->setSql(statement);
            if (execQuery->exec())
                return true;
            failed = execQuery->lastError();
            return false;
        };
        if (!run(QStringLiteral("BEGIN")))
            return false;
        if (execQuery->execBulk(sql, rows)) {
            if (run(QStringLiteral("COMMIT")))
                return true;
        } else {
            failed = execQuery->lastError();
        }
        const db::DbError cause = failed;
        run(QStringLiteral("ROLLBACK"));
        failed = cause;
        return false;
    };
    if (attempt())
        return 0;
    if (mayReopenAfter(failed.text, dbSession().SqliteConnection)) {
        OpenSqliteStore();
        if (attempt())
            return 0;
    }
    showSqliteError(sql, failed);
    return -1;
}

void WriteSqliteLog(const QString &infNo, const QString &institutionCode, const QString &input,
                    const QString &output)
{
    writeSqliteLogRow(infNo, institutionCode, input.toUtf8(), output.toUtf8(),
                      QDateTime::currentDateTime());
}

void writeSqliteLogRow(const QString &infNo, const QString &institutionCode,
                       QByteArrayView inputUtf8, QByteArrayView outputUtf8, const QDateTime &moment)
{
    if (!dbSession().SqliteQuery || !execQuery)
        return;
    serveOwedLogPause();
    const QByteArray code = institutionCode.toUtf8(), number = infNo.toUtf8(),
                     time = rowTime(moment);
    auto insert = [&] {
        return logInsert.insert(storeHandle(), code, number, inputUtf8, outputUtf8, time);
    };
    if (!insert()) {
        // Prepared again (the connection may have been opened anew); a locked store is
        // reopened first. The failed attempt wrote nothing, so the row is tried once more.
        const QString error = logInsert.error;
        logInsert.reset();
        if (mayReopenAfter(error, dbSession().SqliteConnection))
            OpenSqliteStore();
        insert();
    }
    if (sqliteLogPause().count() <= 0)
        return;
    const auto end = std::chrono::steady_clock::now() + sqliteLogPause();
    if (pauseHandovers > 0)
        pauseOwedUntil = end;
    else
        sleepUntil(end);
}

LogPauseHandover::LogPauseHandover()
{
    ++pauseHandovers;
}

LogPauseHandover::~LogPauseHandover()
{
    --pauseHandovers;
    serveOwedLogPause();
}

void serveOwedLogPause()
{
    if (!pauseOwedUntil)
        return;
    const auto end = *pauseOwedUntil;
    pauseOwedUntil.reset();
    sleepUntil(end);
}

} // namespace htsys
