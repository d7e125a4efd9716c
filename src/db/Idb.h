// The database object through which every statement of the module runs, with
// the numbered options, the existence checks and the reconnecting variants.
#pragma once

#include "Query.h"

#include <QString>

#include <functional>

namespace htsys {

class Idb
{
public:
    // The session's object (dbSession().SessionDb, created on first use).
    static Idb &instance();

    // Routes the query (plain reads to the read connection when there is one, anything
    // else to the main connection; a query bound to another store, such as the local
    // SQLite file, keeps it) and opens it. 0, or -1 after showing the error.
    //
    // A session the server dropped is replaced before the statement is sent. When it is
    // dropped while the statement runs, a plain read is sent once more on a new session
    // and a write is not (it may have taken effect): the write gives -1 without a box,
    // as the server's closing is no error of the statement. Any other failure, a failed
    // connection or a read that fails again included, is shown.
    int Open(db::Query &query, const QString &sql);
    int Open(db::Query &query, const QString &sql, const db::Bindings &values);
    // Executes a statement on the main connection (a query bound to another store,
    // such as the local SQLite file, keeps its connection) and closes the query.
    // Failures as Open's; a write is never sent twice.
    int Exec(db::Query &query, const QString &sql);
    int Exec(db::Query &query, const QString &sql, const db::Bindings &values);
    int StartTransaction(db::Query &query);
    int Commit(db::Query &query);
    int Rollback(db::Query &query);
    // Runs statements (true when every one of them ran) between "start transaction" and
    // "commit", rolling back when one failed or the commit did. 0 or -1.
    int InTransaction(db::Query &query, const std::function<bool()> &statements);
    // A batch written as one text runs statement by statement through Exec (one call runs
    // one statement), stopping at the first failure; a transaction the batch started and
    // has not ended then is rolled back. 0 or -1.
    int ExecBatch(db::Query &query, const QString &batch);
    // A read written as several statements that hand values on through session variables
    // ("select ... into @d; select @d ..."): run statement by statement, all on the main
    // connection (a plain read is never sent to the read connection here, where the
    // variables are not set), the query left open on the rows of the last. When the
    // session is replaced part way (dropped by the server) the batch runs once more from
    // its first statement, if it only reads and sets variables; otherwise, or when it
    // happens again, the operator is told. Values are bound as in Open. 0 or -1.
    int OpenBatch(db::Query &query, const QString &batch, const db::Bindings &values = {});
    // Opens a statement the operator typed, unchanged, on the main connection, when `admits`
    // accepts it as read by the session that runs it (judged again should it be sent once
    // more on a new session). 0 when open, 1 when refused (nothing sent, nothing shown), -1
    // after showing the error.
    int OpenAdmitted(db::Query &query, const QString &sql, const db::StatementCheck &admits);

    // True for statements that only read, read as the server reads them (db::isPlainRead):
    // SELECT, SHOW, WITH, DESCRIBE, EXPLAIN, without a locking clause, INTO or a second
    // statement.
    static bool isPlainRead(const QString &sql, db::Dialect dialect = db::Dialect::MySql);
};

// The text before the database's message in the box of a failed statement.
QString statementErrorPrefix();

// Idb::Open with a text before the database's message in the error box.
int openShowingError(db::Query &query, const QString &sql, const QString &messagePrefix,
                     const db::Bindings &values = {});

// Opens on the query's own connection; a read cut by a dropped session is sent once more
// on a new one. 0 when the query is open, -1 otherwise (nothing is shown).
int OpenQueryReconnect(db::Query &query, const QString &sql);
// Executes on the query's own connection, which is connected anew when the server dropped
// it; a statement cut while it ran is not sent again, and a transaction in progress is never
// continued on a new session. 0 when the statement ran, -1 otherwise (nothing is shown).
int ExecSqlReconnect(db::Query &query, const QString &sql);

bool TableExists(const QString &tableName,
                 const QString &objectProperty = QStringLiteral("IsUserTable"));
bool UserTableExists(const QString &tableName, const QString &unused = QString());
bool ColumnExists(const QString &tableName, const QString &columnName);

// Opens the SQL on the query through Idb and lets the operator pick a row;
// 1 when a row was chosen (the query stays on it).
int ShowQueryPicker(db::Query &query, const QString &sql);
int ShowQueryPicker(db::Query &query, const QString &sql, const db::Bindings &values);

// The SQL debug switch of config.ini [hzyb] isdebug.
bool readDebugSqlSwitch();

} // namespace htsys
