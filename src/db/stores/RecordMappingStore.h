// The categories of electronic-record data the record uploads gather (yb_dzgx, one row per
// category: SCFLM the code, SCMC the name, SQL the statement gathering its rows, state 1
// enabled, qyrq enabled from, BUSINESSID the order). Every call returns 0 or -1 (shown by
// Idb).
#pragma once

#include <QDateTime>
#include <QString>

namespace htsys::db {
class Query;
struct StatementReading;
} // namespace htsys::db

namespace htsys::stores {

// The categories by BUSINESSID: those with a statement, or every one.
int openRecordCategories(db::Query &query, bool all);
// One category, every column.
int openRecordCategory(db::Query &query, const QString &code);
// Saves a category's statement, its state and the moment it is enabled from (NULL when the
// moment is not valid).
int saveRecordCategory(db::Query &query, const QString &code, const QString &statement,
                       bool enabled, const QDateTime &from);

// Whether a text is one statement that only reads, as a session that reads statements so
// reads it: a single SELECT (a closing semicolon allowed), without a locking clause or any
// INTO (quoted texts and names, comments, and the versioned comments the server runs).
bool isSingleReadOnlySelect(QStringView statement, const db::StatementReading &reading);
// Runs a category's statement, unchanged, for a look at its rows, on a session of its own made
// as the main connection's, and only when that session reads it as a single read-only SELECT.
// The rows stay with the query, which is bound to its connection again; the session ends with
// the call. 0 when open, 1 when refused (nothing runs, nothing is shown), -1 after the error was
// shown.
int openCategoryTest(db::Query &query, const QString &statement);

} // namespace htsys::stores
