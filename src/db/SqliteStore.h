// The local SQLite store: db/his.db in the base folder with db/ybrz.db (the platform
// request log, table ybrz), db/base.db and db/by.db attached. Opened at module load.
#pragma once

#include "Query.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <memory>

namespace htsys {

namespace db {
class BulkRows;
class Query;
} // namespace db

// Opens (or reopens) the store: creates the folder "db", connects to db/his.db and attaches
// the other files. Never fails loudly; a broken store leaves dbSession().SqliteConnection unusable.
void OpenSqliteStore();
// Attaches db/ybrz.db (created with its table when missing), db/base.db and db/by.db.
void AttachSqliteFiles();
// Disconnects and frees the connection and its queries.
void CloseSqliteStore();
// A session of the caller's own on the store's files, with the same attachments and settings:
// what runs on it (a pragma, a transaction, an attachment) never reaches the module's
// connection, and it ends when it is freed. A console session (db::SessionKind::Console): never
// opened again, and refusing what would keep the store locked past its statement. Null after
// showing why when it cannot be opened.
std::unique_ptr<db::Connection> OpenSqliteSession();

// Runs one statement on the caller's query (bound to the store by the caller). A statement
// that produced rows leaves the query open on them; any other is executed and the query
// closed. A "locked" error reopens the store and runs the statement once more. Errors are
// shown with the statement; 0 or -1.
int ExecSqlite(db::Query &query, const QString &sql);
// The same with values bound to the statement's ":name" placeholders.
int ExecSqlite(db::Query &query, const QString &sql, const db::Bindings &values);
// Opens the store's table list (sqlite_master's rows of tables) on the caller's query; 0 or -1.
int OpenSqliteTables(db::Query &query);
// Executes one statement that returns no rows on the store's own statement query.
int ExecSqliteShared(const QString &sql);
// Runs a statement of one row ("?" for each value) for every row, in one transaction of the
// store: all rows or none. Errors as ExecSqlite's (a locked store is reopened and the batch run
// once more); 0 or -1.
int ExecSqliteBulk(const QString &sql, const db::BulkRows &rows);
// Records one platform exchange in ybrz, timed now; never reports a failure.
void WriteSqliteLog(const QString &infNo, const QString &institutionCode, const QString &input,
                    const QString &output);
// The same with the request and the reply as UTF-8 and the moment of the row (rq) given.
void writeSqliteLogRow(const QString &infNo, const QString &institutionCode,
                       QByteArrayView inputUtf8, QByteArrayView outputUtf8,
                       const QDateTime &moment);

// The statement that creates the log table.
QString ybrzTableDdl();
// The index of the log's moments, which a day's records are found by; made whenever the log
// file is attached and lacks it (so also in a store that existed before it).
QString ybrzMomentIndexDdl();
// The pause after each log row (10 ms), and the time spent in it since the process started.
std::chrono::milliseconds sqliteLogPause();
std::chrono::nanoseconds sqliteLogPauseTotal();
// Replaces the pause: benchmarks measure the rest of a request without it.
void setSqliteLogPause(std::chrono::milliseconds pause);

// The pause handed to the caller: while one lives, the log writer does not sleep after its
// row but leaves the pause owed until the row's moment plus the pause, so the caller's own
// work (an upload's mark) runs inside it. An owed pause is served before the next log row is
// written, before the next request leaves (serveOwedLogPause) and when the handover ends.
class LogPauseHandover
{
public:
    LogPauseHandover();
    ~LogPauseHandover();
    LogPauseHandover(const LogPauseHandover &) = delete;
    LogPauseHandover &operator=(const LogPauseHandover &) = delete;
};
// Sleeps out what is left of an owed pause; returns at once when none is owed.
void serveOwedLogPause();

} // namespace htsys
