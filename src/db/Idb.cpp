#include "Idb.h"

#include "DbSession.h"
#include "Dialogs.h"
#include "Settings.h"

#include <QRegularExpression>

#include <algorithm>

namespace htsys {

using db::Query;

Idb &Idb::instance()
{
    if (!dbSession().SessionDb)
        dbSession().SessionDb = new Idb;
    return *dbSession().SessionDb;
}

bool Idb::isPlainRead(const QString &sql, db::Dialect dialect)
{
    return db::isPlainRead(sql, dialect);
}

namespace {

void logStatement(const QString &sql)
{
    WriteTradeLog(QString::fromLatin1(sql.toUtf8().toBase64()), QStringLiteral("mysql"));
}

// The statement as the trade log keeps it: its text, then its bound values.
QString loggedStatement(const Query &query)
{
    QString text = query.sql();
    if (!query.boundValues().isEmpty()) {
        QStringList values;
        for (const auto &[name, value] : query.boundValues())
            values << name + QLatin1Char('=')
                          + (value.isNull() ? QStringLiteral("NULL") : db::quote(value.toString()));
        text += QStringLiteral("\n-- ") + values.join(QStringLiteral(", "));
    }
    return text;
}

// Statements and transaction control belong on the main connection, unless the
// caller bound the query to a store of its own (the local SQLite file).
void bindForWrite(Query &query)
{
    DbSession &c = dbSession();
    if (!query.connection() || query.connection() == c.QueryConnection)
        query.setConnection(c.MainConnection);
}

// Whether the statement only reads, judged once, and only when a choice depends on it.
class PlainRead
{
public:
    explicit PlainRead(const QString &sql)
        : sql(sql)
    {}
    bool operator()()
    {
        if (known < 0)
            known = Idb::isPlainRead(sql) ? 1 : 0;
        return known == 1;
    }

private:
    const QString &sql;
    int known = -1;
};

// Plain reads go to the read connection when there is one, anything else to the main one;
// a query bound to a store of its own (the local SQLite file) keeps it.
void routeForOpen(Query &query, PlainRead &plainRead)
{
    DbSession &c = dbSession();
    const bool hostConnection = !query.connection() || query.connection() == c.MainConnection
                                || query.connection() == c.QueryConnection;
    if (!hostConnection)
        return; // stays where the caller put it
    query.setConnection(c.QueryConnection && plainRead() ? c.QueryConnection : c.MainConnection);
}

// Runs the statement the query holds (opening it when it is a read, or executing and
// closing it) and shows the failure that remains, the box text being messagePrefix + the
// database's message. A plain read cut by a dropped session is sent once more.
int runStatement(Query &query, bool open, PlainRead &plainRead, const QString &messagePrefix)
{
    if (dbSession().DebugSqlLog)
        logStatement(loggedStatement(query));
    bool ok = open ? query.open() : query.exec();
    // The failed statement ended the dropped session: a read goes once more on a new one.
    const bool lost = !ok && query.lastError().isConnectionLost();
    const bool read = lost && open && plainRead();
    if (read)
        ok = query.open();
    if (ok)
        return 0;
    const db::DbError e = query.lastError();
    if (e.refused)
        return -1; // nothing was sent; the caller says why
    // A write cut while it ran may have taken effect: not sent again, and not an error of
    // the statement to show; the next statement connects anew.
    if (e.isConnectionLost() && !read)
        return -1;
    logStatement(loggedStatement(query));
    // One box for a server that cannot be reached, not one per statement that follows.
    if (e.repeated)
        return -1;
    // A console's session that ended, or a lock waited on too long, is said as it is, not as a
    // fault of the statement.
    ShowApiMessageBox(e.sessionEnded || e.lockWaitEnded ? e.text : messagePrefix + e.text,
                      QStringLiteral("错误"), MB_ICONERROR);
    if (e.connecting && query.connection())
        query.connection()->holdConnecting();
    return -1;
}

} // namespace

QString statementErrorPrefix()
{
    return QStringLiteral("数据执行错误,请自行检查数据是否正确或联系系统开发商：\r\n\r\n");
}

int Idb::Open(Query &query, const QString &sql)
{
    return openShowingError(query, sql, QString());
}

int Idb::Open(Query &query, const QString &sql, const db::Bindings &values)
{
    return openShowingError(query, sql, QString(), values);
}

int openShowingError(Query &query, const QString &sql, const QString &messagePrefix,
                     const db::Bindings &values)
{
    query.close();
    query.setStatement(sql, values);
    PlainRead plainRead(sql);
    routeForOpen(query, plainRead);
    return runStatement(query, true, plainRead, messagePrefix);
}

int Idb::Exec(Query &query, const QString &sql)
{
    return Exec(query, sql, {});
}

int Idb::Exec(Query &query, const QString &sql, const db::Bindings &values)
{
    bindForWrite(query);
    query.close();
    query.setStatement(sql, values);
    PlainRead notConsulted(sql);
    return runStatement(query, false, notConsulted, statementErrorPrefix());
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

int Idb::InTransaction(Query &query, const std::function<bool()> &statements)
{
    if (StartTransaction(query) != 0)
        return -1;
    if (!statements() || Commit(query) != 0) {
        Rollback(query);
        return -1;
    }
    return 0;
}

int Idb::ExecBatch(Query &query, const QString &batch)
{
    bool started = false;
    const QStringList statements = db::splitStatements(batch, currentDialect());
    for (const QString &statement : statements) {
        const db::TransactionControl control = db::transactionControl(statement);
        if (Exec(query, statement) != 0) {
            if (started) {
                query.setSql(QStringLiteral("rollback"));
                query.exec();
            }
            return -1;
        }
        if (control == db::TransactionControl::Start)
            started = true;
        else if (control != db::TransactionControl::None)
            started = false;
    }
    return 0;
}

namespace {

// A statement that only sets session variables ("set @a=...", "select ... into @a, @b").
bool setsVariablesOnly(const QString &sql)
{
    static const QRegularExpression set(QStringLiteral("^\\s*SET\\s+@"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression into(QStringLiteral("\\bINTO\\s+@[^;]*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (set.match(sql).hasMatch())
        return true;
    QString withoutInto = sql;
    withoutInto.remove(into);
    return into.match(sql).hasMatch() && Idb::isPlainRead(withoutInto);
}

} // namespace

int Idb::OpenBatch(Query &query, const QString &batch, const db::Bindings &values)
{
    const QStringList statements = db::splitStatements(batch, currentDialect());
    if (statements.isEmpty())
        return Open(query, batch, values);
    const bool repeatable = std::all_of(statements.begin(), statements.end(), [](const QString &s) {
        return isPlainRead(s) || setsVariablesOnly(s);
    });
    bindForWrite(query);
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool replaced = false;
        quint64 session = 0;
        for (int i = 0; i < statements.size() && !replaced; ++i) {
            const bool last = i == statements.size() - 1;
            query.close();
            query.setStatement(statements.at(i), values);
            PlainRead plainRead(statements.at(i));
            const int result
                = runStatement(query, last, plainRead, last ? QString() : statementErrorPrefix());
            const db::Connection *conn = query.connection();
            if (result != 0) {
                // A variable's statement cut by a dropped session has said nothing yet: the
                // batch runs again below. The last one, a read, was sent once more already.
                if (last || !query.lastError().isConnectionLost())
                    return -1;
                replaced = true;
            } else if (i == 0) {
                session = conn ? conn->sessionNumber() : 0;
            } else if (conn && conn->sessionNumber() != session) {
                replaced = true;
            }
        }
        if (!replaced)
            return 0;
        query.close();
        if (!repeatable)
            break;
    }
    ShowApiMessageBox(QStringLiteral("与数据库的连接在查询中断开，结果不完整，请重新查询。"),
                      QStringLiteral("错误"), MB_ICONERROR);
    return -1;
}

int Idb::OpenAdmitted(Query &query, const QString &sql, const db::StatementCheck &admits)
{
    // The main connection, whatever the statement: the reading judged is that of the session
    // that runs it, never the read connection's.
    bindForWrite(query);
    // On an open session judged once before the query is touched, so that a refused
    // statement leaves its rows as they were; the check at the send judges it again, on the
    // session that runs it.
    db::Connection *connection = query.connection();
    if (connection && connection->isOpen() && !admits(sql, connection->reading()))
        return 1;
    query.close();
    query.setStatement(sql, {});
    query.setCheck(admits);
    PlainRead plainRead(sql);
    const int result = runStatement(query, true, plainRead, QString());
    query.setCheck({});
    return result != 0 && query.lastError().refused ? 1 : result;
}

int OpenQueryReconnect(Query &query, const QString &sql)
{
    query.close();
    query.setSql(sql);
    if (query.open())
        return 0;
    if (query.lastError().isConnectionLost() && query.open())
        return 0;
    return -1;
}

int ExecSqlReconnect(Query &query, const QString &sql)
{
    query.close();
    query.setSql(sql);
    return query.exec() ? 0 : -1;
}

namespace {

QString sqlServerName(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\''), QLatin1String("''"));
    n.replace(QLatin1Char(']'), QLatin1String("]]"));
    return n;
}

bool returnsRows(const QString &sql)
{
    if (sql.isEmpty())
        return false;
    Query temp(dbSession().MainConnection);
    if (Idb::instance().Open(temp, sql) != 0)
        return false;
    return !temp.isEmpty();
}

QString mainDatabaseName()
{
    return dbSession().MainConnection ? dbSession().MainConnection->databaseName() : QString();
}

} // namespace

bool TableExists(const QString &tableName, const QString &objectProperty)
{
    QString sql;
    switch (dbSession().DbKind) {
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
    switch (dbSession().DbKind) {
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
    Query temp(dbSession().MainConnection);
    temp.setSql(sql);
    if (dbSession().QueryConnection)
        temp.setConnection(dbSession().QueryConnection);
    if (!temp.open()) {
        ShowMessageBox(temp.lastError().text, QStringLiteral("错误"), QStringLiteral("error"), 1);
        return false;
    }
    return !temp.isEmpty();
}

bool ColumnExists(const QString &tableName, const QString &columnName)
{
    QString sql;
    switch (dbSession().DbKind) {
    case 2:
        sql = QStringLiteral("select 1 from information_schema.columns  where table_schema=")
              + db::quote(mainDatabaseName()) + QStringLiteral(" and table_name=")
              + db::quote(tableName) + QStringLiteral(" and column_name =") + db::quote(columnName);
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

int ShowQueryPicker(Query &query, const QString &sql)
{
    return ShowQueryPicker(query, sql, {});
}

int ShowQueryPicker(Query &query, const QString &sql, const db::Bindings &values)
{
    Idb::instance().Open(query, sql, values);
    if (DialogResponder *responder = dialogResponder()) {
        DialogRequest r;
        r.kind = DialogRequest::Picker;
        r.caption = QStringLiteral("通用查询");
        r.text = sql;
        r.query = &query;
        const QVariant answer = responder->respond(r);
        // The scripted answer may name the row to choose as {1, row}.
        if (answer.typeId() == QMetaType::QVariantList) {
            const QVariantList l = answer.toList();
            if (l.size() > 1)
                query.setRecNo(l.at(1).toInt());
            return (query.isOpen() && !query.isEmpty()) ? l.value(0).toInt() : 2;
        }
        const int result = answer.toInt();
        return (result == 1 && (!query.isOpen() || query.isEmpty())) ? 2 : result;
    }
    if (auto f = dialogImplementations().queryPicker)
        return f(query);
    return 2;
}

bool readDebugSqlSwitch()
{
    return ReadIniInteger(QStringLiteral("hzyb"), QStringLiteral("isdebug"),
                          QStringLiteral("config.ini"))
           != 0;
}

} // namespace htsys
