// The database object through which every statement of the module runs, with
// the numbered options, the existence checks and the reconnecting variants.
#pragma once

#include "core/db/Query.h"

#include <QString>

namespace htsys {

class Idb
{
public:
    // The session's object (ctx().SessionDb, created on first use).
    static Idb &instance();

    // Routes the query (plain reads to the read connection when there is one, anything
    // else to the main connection; a query bound to another store, such as the local
    // SQLite file, keeps it) and opens it. 0, or -1 after showing the error.
    int Open(db::Query &query, const QString &sql);
    // Executes a statement on the main connection (a query bound to another store,
    // such as the local SQLite file, keeps its connection) and closes the query.
    int Exec(db::Query &query, const QString &sql);
    int StartTransaction(db::Query &query);
    int Commit(db::Query &query);
    int Rollback(db::Query &query);

    // True for statements that only read: SELECT, SHOW, WITH, DESCRIBE, EXPLAIN,
    // without a locking clause or INTO.
    static bool isPlainRead(const QString &sql);
};

// Idb::Open with a text before the database's message in the error box.
int openShowingError(db::Query &query, const QString &sql, const QString &messagePrefix);

// Opens; after a lost connection reconnects the main connection and opens once more.
// 0 when the query is open, -1 otherwise (nothing is shown).
int OpenQueryReconnect(db::Query &query, const QString &sql);
// Executes; after a lost connection reconnects the main connection (the statement is
// not repeated, so a transaction in progress is never continued on a new session).
// 0 when the statement ran, -1 otherwise (nothing is shown).
int ExecSqlReconnect(db::Query &query, const QString &sql);

// Numbered options of tp_flowpara for the organisation; 0 when absent.
int ReadOption(int number);
// Options marked for display, of the organisation or of all organisations; 0 when absent.
int ReadDisplayOption(int number);
// Drops both option caches (tests, or after the options were edited).
void clearOptionCaches();

bool TableExists(const QString &tableName, const QString &objectProperty = QStringLiteral("IsUserTable"));
bool UserTableExists(const QString &tableName, const QString &unused = QString());
bool ColumnExists(const QString &tableName, const QString &columnName);

// The SQL debug switch of config.ini [hzyb] isdebug.
bool readDebugSqlSwitch();

} // namespace htsys
