/*
 * Runs the module's SQL through one session object, choosing a connection for each statement.
 * Plain reads go to the read connection, and everything else goes to the main one. Failures are
 * logged and shown, except for lost connections, which the reconnecting variants handle. Also
 * holds cached option lookups and checks for tables and columns that build different SQL for each
 * database kind. The transaction calls go through Exec so they share the main connection with the
 * writes that follow.
 */
#include "core/Idb.h"

#include "core/Dialogs.h"
#include "core/ModuleContext.h"
#include "core/Settings.h"

#include <QRegularExpression>

namespace htsys {

using db::Query;

// Created lazily and owned through the module context, so each context has its own object.
Idb &Idb::instance()
{
    if (!ctx().SessionDb)
        ctx().SessionDb = new Idb;
    return *ctx().SessionDb;
}

bool Idb::isPlainRead(const QString &sql)
{
    // Leading spaces and opening parentheses are skipped, so "  (select 1)" counts as a read.
    static const QRegularExpression lead(
        QStringLiteral("^\\s*\\(*\\s*(SELECT|SHOW|WITH|DESC|DESCRIBE|EXPLAIN)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Excludes reads that take locks or write files or variables, and also a semicolon followed by
    // more text. So "select 1; delete from t" goes to the main connection, while a trailing
    // "select 1;" is still a read.
    static const QRegularExpression locking(
        QStringLiteral("\\bFOR\\s+UPDATE\\b|\\bLOCK\\s+IN\\s+SHARE\\s+MODE\\b|\\bINTO\\s+(OUTFILE|DUMPFILE|@)"
                       "|;\\s*\\S"),
        QRegularExpression::CaseInsensitiveOption);
    return lead.match(sql).hasMatch() && !locking.match(sql).hasMatch();
}

namespace {

void logStatement(const QString &sql)
{
    // The statement is written base64-encoded into the trade log under the "mysql" tag.
    WriteTradeLog(QString::fromLatin1(sql.toUtf8().toBase64()), QStringLiteral("mysql"));
}

// Statements and transaction control belong on the main connection, unless the
// caller bound the query to a store of its own (the local SQLite file).
void bindForWrite(Query &query)
{
    ModuleContext &c = ctx();
    // An unbound query, or one on the read connection, is moved to the main connection.
    if (!query.connection() || query.connection() == c.QueryConnection)
        query.setConnection(c.MainConnection);
}

} // namespace

int Idb::Open(Query &query, const QString &sql)
{
    return openShowingError(query, sql, QString());
}

int openShowingError(Query &query, const QString &sql, const QString &messagePrefix)
{
    ModuleContext &c = ctx();
    // A query bound to a store of its own (the local SQLite file) keeps it.
    const bool hostConnection = !query.connection() || query.connection() == c.MainConnection
                                || query.connection() == c.QueryConnection;
    // A non-read always goes to the main connection. A read uses the read connection when one
    // exists. Otherwise an unbound read falls back to main, and a read already bound to main stays
    // there.
    if (!hostConnection) {
        // stays where the caller put it
    } else if (!Idb::isPlainRead(sql)) {
        query.setConnection(c.MainConnection);
    } else if (c.QueryConnection) {
        query.setConnection(c.QueryConnection);
    } else if (!query.connection()) {
        query.setConnection(c.MainConnection);
    }
    // Closing first drops any previous result set before the new SQL is set.
    query.close();
    query.setSql(sql);
    if (c.DebugSqlLog)
        logStatement(sql);
    if (query.open())
        return 0;
    const db::DbError e = query.lastError();
    // A lost connection is neither logged nor shown. The caller only gets -1, and the reconnecting
    // variants exist to handle that case.
    if (!e.isConnectionLost()) {
        logStatement(sql);
        ShowApiMessageBox(messagePrefix + e.text, QStringLiteral("错误"), MB_ICONERROR);
    }
    return -1;
}

// Runs with exec() rather than open(), so no result set is expected.
int Idb::Exec(Query &query, const QString &sql)
{
    bindForWrite(query);
    query.close();
    query.setSql(sql);
    if (ctx().DebugSqlLog)
        logStatement(sql);
    if (query.exec())
        return 0;
    const db::DbError e = query.lastError();
    if (!e.isConnectionLost()) {
        logStatement(sql);
        ShowApiMessageBox(QStringLiteral("数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n")
                              + e.text,
                          QStringLiteral("错误"), MB_ICONERROR);
    }
    return -1;
}

int Idb::StartTransaction(Query &query)
{
    return Exec(query, QStringLiteral("start transaction;"));
}

int Idb::Commit(Query &query)
{
    return Exec(query, QStringLiteral("commit;"));
}

int Idb::Rollback(Query &query)
{
    return Exec(query, QStringLiteral("rollback;"));
}

// There is no connection routing and no error box. Only a lost connection triggers one reconnect
// of the main connection and a second open.
int OpenQueryReconnect(Query &query, const QString &sql)
{
    query.close();
    query.setSql(sql);
    if (query.open())
        return 0;
    if (query.lastError().isConnectionLost() && ctx().MainConnection) {
        ctx().MainConnection->reconnect();
        if (query.open())
            return 0;
    }
    return -1;
}

int ExecSqlReconnect(Query &query, const QString &sql)
{
    query.close();
    query.setSql(sql);
    if (query.exec())
        return 0;
    // The statement is not run again after reconnecting, so the result stays -1.
    if (query.lastError().isConnectionLost() && ctx().MainConnection)
        ctx().MainConnection->reconnect();
    return -1;
}

namespace {

// Same lookup as the option cache: a failed first open leaves the cache null, and a missing id or
// column gives 0.
int lookupOption(Query *&cache, const QString &sql, bool reopenWhenEmpty, int number)
{
    if (!cache) {
        cache = new Query(ctx().MainConnection);
        if (Idb::instance().Open(*cache, sql) != 0) {
            delete cache;
            cache = nullptr;
            return 0;
        }
    } else if (reopenWhenEmpty && cache->isEmpty()) {
        Idb::instance().Open(*cache, sql);
    }
    const int idCol = cache->fieldIndex(QStringLiteral("id"));
    const int valueCol = cache->fieldIndex(QStringLiteral("value"));
    if (idCol < 0 || valueCol < 0)
        return 0;
    for (int r = 0; r < cache->recordCount(); ++r) {
        if (cache->valueAt(r, idCol).toInt() == number)
            return cache->valueAt(r, valueCol).toString().trimmed().toInt();
    }
    return 0;
}

} // namespace

int ReadOption(int number)
{
    return lookupOption(ctx().OptionCache,
                        QStringLiteral("select id,value from tp_flowpara where `orgid`=%1")
                            .arg(ctx().UserInfo.orgid),
                        false, number);
}

int ReadDisplayOption(int number)
{
    return lookupOption(
        ctx().DisplayOptionCache,
        QStringLiteral("select id,value from tp_flowpara where isdisplay=1 and (`orgid`=%1 or `orgid`=0)")
            .arg(ctx().UserInfo.orgid),
        true, number);
}

void clearOptionCaches()
{
    delete ctx().OptionCache;
    ctx().OptionCache = nullptr;
    delete ctx().DisplayOptionCache;
    ctx().DisplayOptionCache = nullptr;
}

namespace {

// Doubles quotes and closing brackets so the name fits inside N'[dbo].[...]'. For example, a]b'c
// becomes a]]b''c.
QString sqlServerName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\''), QLatin1String("''"));
    n.replace(QLatin1Char(']'), QLatin1String("]]"));
    return n;
}

// Empty SQL, meaning a database kind with no check, is false without querying. Otherwise the query
// opens through Idb::Open, so a failure is shown and gives false.
bool returnsRows(const QString &sql)
{
    if (sql.isEmpty())
        return false;
    Query temp(ctx().MainConnection);
    if (Idb::instance().Open(temp, sql) != 0)
        return false;
    return !temp.isEmpty();
}

QString mainDatabaseName()
{
    return ctx().MainConnection ? ctx().MainConnection->databaseName() : QString();
}

} // namespace

bool TableExists(const QString &tableName, const QString &objectProperty)
{
    QString sql;
    // Kind 2 searches information_schema in the main connection's database, kind 3 searches
    // sysobjects with the given object property, and kind 11 searches sqlite_master. Any other
    // kind leaves the SQL empty, so the result is false.
    switch (ctx().DbKind) {
    case 2:
        sql = QStringLiteral("select 1 from information_schema.tables where table_schema=")
              + db::quote(mainDatabaseName()) + QStringLiteral(" and table_name =")
              + db::quote(tableName);
        break;
    case 3:
        sql = QStringLiteral("select * from dbo.sysobjects where id = object_id(N'[dbo].[")
              + sqlServerName(tableName) + QStringLiteral("]') and OBJECTPROPERTY(id, N")
              + db::quote(objectProperty, db::Dialect::SqlServer) + QStringLiteral(") = 1");
        break;
    case 11:
        sql = QStringLiteral("SELECT * FROM sqlite_master WHERE type='table' AND name =")
              + db::quote(tableName, db::Dialect::Sqlite);
        break;
    default:
        break;
    }
    return returnsRows(sql);
}

bool UserTableExists(const QString &tableName, const QString &)
{
    QString sql;
    switch (ctx().DbKind) {
    case 2:
        sql = QStringLiteral("select 1 from information_schema.tables where table_schema=")
              + db::quote(mainDatabaseName()) + QStringLiteral(" and table_name =")
              + db::quote(tableName);
        break;
    case 3:
        sql = QStringLiteral("select 1 from sysobjects where xtype='U' and name=")
              + db::quote(tableName, db::Dialect::SqlServer);
        break;
    default:
        return false;
    }
    // Opened directly rather than through Idb::Open, so it uses the read connection when present.
    // Errors go to a plain message box and are not logged.
    Query temp(ctx().MainConnection);
    temp.setSql(sql);
    if (ctx().QueryConnection)
        temp.setConnection(ctx().QueryConnection);
    if (!temp.open()) {
        ShowMessageBox(temp.lastError().text, QStringLiteral("错误"), QStringLiteral("error"), 1);
        return false;
    }
    return !temp.isEmpty();
}

// Kind 2 searches information_schema.columns and kind 3 searches syscolumns of a user table. Other
// kinds give false.
bool ColumnExists(const QString &tableName, const QString &columnName)
{
    QString sql;
    switch (ctx().DbKind) {
    case 2:
        sql = QStringLiteral("select 1 from information_schema.columns  where table_schema=")
              + db::quote(mainDatabaseName()) + QStringLiteral(" and table_name=")
              + db::quote(tableName) + QStringLiteral(" and column_name =")
              + db::quote(columnName);
        break;
    case 3:
        sql = QStringLiteral("select * from dbo.syscolumns where name = ")
              + db::quote(columnName, db::Dialect::SqlServer)
              + QStringLiteral(" and id  in(select id from dbo.sysobjects where id = object_id(N'")
              + sqlServerName(tableName)
              + QStringLiteral("') and OBJECTPROPERTY(id, N'IsUserTable') = 1)");
        break;
    default:
        break;
    }
    return returnsRows(sql);
}

bool readDebugSqlSwitch()
{
    // Any nonzero isdebug value in the hzyb section of config.ini turns the switch on.
    return ReadIniInteger(QStringLiteral("hzyb"), QStringLiteral("isdebug"),
                          QStringLiteral("config.ini"))
           != 0;
}

} // namespace htsys
