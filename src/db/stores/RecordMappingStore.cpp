/*
 * Reads the record categories of yb_dzgx, saves one by its code, and test-runs a category's
 * statement. The column named SQL is quoted with brackets on SQL Server and backticks elsewhere,
 * as the current dialect needs. A test opens a connection of its own from the main connection's
 * string and points the caller's query at it for one admitted open. It then binds the query back
 * to its earlier connection, so the rows stay with the query while the session ends with the call.
 */
#include "stores/RecordMappingStore.h"

#include "Connection.h"
#include "DbSession.h"
#include "Dialogs.h"
#include "Idb.h"
#include "StatementReader.h"
#include "stores/BoundText.h"
#include "stores/KeyedWrite.h"

namespace htsys::stores {

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

bool sqlServer()
{
    return currentDialect() == db::Dialect::SqlServer;
}

} // namespace

int openRecordCategories(db::Query &query, bool all)
{
    QString sql = s("select * from yb_dzgx ");
    // Without all, only categories whose statement has at least one character are read; len and
    // length are the two dialects' spellings of the same test.
    if (!all)
        sql += sqlServer() ? s("where len([SQL])>0 ") : s("where length(`SQL`)>0 ");
    return Idb::instance().Open(query, sql + s("order by BUSINESSID"));
}

int openRecordCategory(db::Query &query, const QString &code)
{
    return Idb::instance().Open(query, s("select * from yb_dzgx where SCFLM=:code"),
                                {{s(":code"), boundText(code)}});
}

int saveRecordCategory(db::Query &query, const QString &code, const QString &statement,
                       bool enabled, const QDateTime &from)
{
    // An invalid moment binds a null of string type, so qyrq is written as NULL; a valid one is
    // bound as its "yyyy-MM-dd HH:mm:ss" text.
    return execByKey(
        query,
        (sqlServer() ? s("update yb_dzgx set [SQL]=:sql,") : s("update yb_dzgx set `SQL`=:sql,"))
            + s("state=:state,qyrq=:qyrq where SCFLM=:code"),
        {{s(":code"), boundText(code)}},
        {{s(":sql"), boundText(statement)},
         {s(":state"), enabled ? 1 : 0},
         {s(":qyrq"), from.isValid() ? QVariant(from.toString(s("yyyy-MM-dd HH:mm:ss")))
                                     : QVariant(QMetaType::fromType<QString>())}});
}

bool isSingleReadOnlySelect(QStringView statement, const db::StatementReading &reading)
{
    // Both checks must pass: the first word after any opening parentheses is select, and
    // isPlainRead accepts the whole text under the same reading.
    return db::StatementReader(statement, reading).firstAfterParentheses().is("select")
           && db::isPlainRead(statement, reading);
}

int openCategoryTest(db::Query &query, const QString &statement)
{
    // What a read may leave in its session (a named lock, a variable, LAST_INSERT_ID) ends with
    // the session instead of reaching the module's statements.
    const db::Connection *main = dbSession().MainConnection;
    // Without a main connection there is no connection string to copy, so nothing runs.
    if (!main)
        return -1;
    db::Connection session(main->connectionString());
    // Open before the query is touched, so that a refused statement leaves its rows as they
    // were.
    if (!session.ensureOpen()) {
        ShowApiMessageBox(session.lastError().text, QStringLiteral("错误"), MB_ICONERROR);
        return -1;
    }
    // The query's own connection is kept and restored after OpenAdmitted whatever it returns,
    // since nothing between the swap and the restore returns early.
    db::Connection *const bound = query.connection();
    query.setConnection(&session);
    const int result = Idb::instance().OpenAdmitted(query, statement, isSingleReadOnlySelect);
    query.setConnection(bound);
    return result;
}

} // namespace htsys::stores
