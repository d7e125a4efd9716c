// The database object through which every statement of the module runs, with
// the numbered options, the existence checks and the reconnecting variants.
#pragma once

#include "Query.h"

#include <QString>

namespace htsys {

// Values for the ":name" placeholders of a statement (a name may occur several times).
using BoundValues = QList<std::pair<QString, QVariant>>;

class Idb
{
public:
    // The session's object (dbSession().SessionDb, created on first use).
    static Idb &instance();

    // Routes the query (plain reads to the read connection when there is one, anything
    // else to the main connection; a query bound to another store, such as the local
    // SQLite file, keeps it) and opens it. 0, or -1 after showing the error.
    int Open(db::Query &query, const QString &sql);
    // Executes a statement on the main connection (a query bound to another store,
    // such as the local SQLite file, keeps its connection) and closes the query.
    int Exec(db::Query &query, const QString &sql);
    // The same with values bound to the statement's placeholders, for statements built
    // around run-time values.
    int Open(db::Query &query, const QString &sql, const BoundValues &values);
    int Exec(db::Query &query, const QString &sql, const BoundValues &values);
    int StartTransaction(db::Query &query);
    int Commit(db::Query &query);
    int Rollback(db::Query &query);

    // True for statements that only read: SELECT, SHOW, WITH, DESCRIBE, EXPLAIN,
    // without a locking clause or INTO.
    static bool isPlainRead(const QString &sql);
};

// Idb::Open with a text before the database's message in the error box.
int openShowingError(db::Query &query, const QString &sql, const QString &messagePrefix,
                     const BoundValues &values = {});

// Opens; after a lost connection reconnects the main connection and opens once more.
// 0 when the query is open, -1 otherwise (nothing is shown).
int OpenQueryReconnect(db::Query &query, const QString &sql);
// Executes; after a lost connection reconnects the main connection (the statement is
// not repeated, so a transaction in progress is never continued on a new session).
// 0 when the statement ran, -1 otherwise (nothing is shown).
int ExecSqlReconnect(db::Query &query, const QString &sql);

bool TableExists(const QString &tableName, const QString &objectProperty = QStringLiteral("IsUserTable"));
bool UserTableExists(const QString &tableName, const QString &unused = QString());
bool ColumnExists(const QString &tableName, const QString &columnName);

// Opens the SQL on the query through Idb and lets the operator pick a row;
// 1 when a row was chosen (the query stays on it).
int ShowQueryPicker(db::Query &query, const QString &sql);

// The SQL debug switch of config.ini [hzyb] isdebug.
bool readDebugSqlSwitch();

} // namespace htsys
