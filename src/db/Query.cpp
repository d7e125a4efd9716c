#include "Query.h"

#include "Dialogs.h"
#include "ExactDecimal.h"
#include "ServerDates.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <mysql.h>
#include <sqlite3.h>

#include <cstring>
#include <vector>

namespace htsys::db {

namespace {

// Two names equal whatever their letter case. Names of another length differ (the case
// folding keeps lengths); ASCII letters are compared here, the rest by Qt's folding.
bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x == y)
            continue;
        if (x >= 0x80 || y >= 0x80)
            return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive) == 0;
        if (x >= u'A' && x <= u'Z')
            x += u'a' - u'A';
        if (y >= u'A' && y <= u'Z')
            y += u'a' - u'A';
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

QString Field::name() const
{
    return isValid() ? query->fieldNames().value(col) : QString();
}

QVariant Field::value() const
{
    return isValid() ? query->value(col) : QVariant();
}

bool Field::isNull() const
{
    const QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    QString text;
    if (isValid() && query->serverDateTimeAt(col, &text))
        return text;
    const QVariant v = value();
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QDateTime)
        return dateTimeText(v.toDateTime(), false);
    if (v.typeId() == QMetaType::QDate)
        return dateText(v.toDate());
    return v.toString();
}

int Field::asInteger() const
{
    const QString s = asString().trimmed();
    bool ok = false;
    int n = s.toInt(&ok);
    if (ok)
        return n;
    const double d = s.toDouble(&ok);
    return ok ? int(d) : 0;
}

qint64 Field::asLargeInt() const
{
    const QString s = asString().trimmed();
    bool ok = false;
    qint64 n = s.toLongLong(&ok);
    if (ok)
        return n;
    const double d = s.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double Field::asFloat() const
{
    return asString().trimmed().toDouble();
}

qint64 Field::asCents() const
{
    // Decimal text from the server is read digit by digit so no binary rounding creeps in.
    Decimal amount;
    Decimal::parse(asString().trimmed(), &amount);
    return amount.toCents();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = asString().trimmed();
    for (const char *fmt : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz",
                            "yyyy-MM-dd", "yyyyMMddHHmmss"}) {
        const QDateTime dt = QDateTime::fromString(s, QString::fromLatin1(fmt));
        if (dt.isValid())
            return dt;
    }
    return QDateTime();
}

namespace {

// The SQLite library's handle of a store's session; null for any other database.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(h.constData());
}

// A text in quotes for MySQL: quotes doubled, backslashes escaped.
void appendQuoted(QString &out, QStringView value)
{
    out.reserve(out.size() + value.size() + 2);
    out += u'\'';
    qsizetype from = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\'' && c != u'\\')
            continue;
        out += value.mid(from, i - from);
        out += c;
        out += c;
        from = i + 1;
    }
    out += value.mid(from);
    out += u'\'';
}

// A bound value as a MySQL literal, appended.
void appendLiteral(QString &out, const QVariant &v)
{
    if (!v.isValid() || v.isNull()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::QString:
        appendQuoted(out, *static_cast<const QString *>(v.constData()));
        return;
    case QMetaType::Bool:
        out += v.toBool() ? u'1' : u'0';
        return;
    case QMetaType::Int:
    case QMetaType::Short:
        out += QString::number(v.toInt());
        return;
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        out += v.toString();
        return;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        out += std::isfinite(d) ? QString::number(d, 'g', 17) : QStringLiteral("NULL");
        return;
    }
    case QMetaType::QDate:
        appendQuoted(out, dateText(v.toDate()));
        return;
    case QMetaType::QTime: {
        QString time;
        appendTime(time, v.toTime(), false);
        appendQuoted(out, time);
        return;
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        appendQuoted(out, dateTimeText(t, t.time().msec() != 0));
        return;
    }
    case QMetaType::QByteArray:
        out += QLatin1String("X'") + QString::fromLatin1(v.toByteArray().toHex()) + u'\'';
        return;
    default:
        appendQuoted(out, v.toString());
        return;
    }
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// A character that may begin a quoted part, a comment or a placeholder.
bool mayStartToken(QChar c)
{
    switch (c.unicode()) {
    case '\'':
    case '"':
    case '`':
    case '-':
    case '#':
    case '/':
    case ':':
        return true;
    default:
        return false;
    }
}

// The statement with each ":name" outside quotes, backticks and comments replaced by the
// literal of its value. MySQL gets one text statement instead of a prepared one (which
// costs two more round trips per statement); the values are still never spliced by the
// callers. False with the placeholder's name when one has no value.
bool expandPlaceholders(const QString &sql, const QList<std::pair<QString, QVariant>> &params,
                        QString &out, QString &missing)
{
    out.clear();
    out.reserve(sql.size() + 64);
    const int n = int(sql.size());
    for (int i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // A quoted part: doubled quotes and (outside backticks) backslash escapes.
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == QLatin1Char('\\') && c != QLatin1Char('`')) {
                    j += 2;
                } else if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c)
                        j += 2;
                    else
                        break;
                } else {
                    ++j;
                }
            }
            j = qMin(j + 1, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if ((c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-'))
                   || c == QLatin1Char('#')) {
            int j = int(sql.indexOf(QLatin1Char('\n'), i));
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            int j = int(sql.indexOf(QStringLiteral("*/"), i + 2));
            j = j < 0 ? n : j + 2;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == QLatin1Char(':') && i + 1 < n && isNameChar(sql.at(i + 1))
                   && (i == 0 || sql.at(i - 1) != QLatin1Char(':'))) {
            int j = i + 1;
            while (j < n && isNameChar(sql.at(j)))
                ++j;
            const QStringView name = QStringView(sql).mid(i, j - i);
            const auto it = std::find_if(params.begin(), params.end(),
                                         [&](const auto &p) { return p.first == name; });
            if (it == params.end()) {
                missing = name.toString();
                return false;
            }
            appendLiteral(out, it->second);
            i = j;
        } else {
            // A run of characters that start nothing of the above, copied at once.
            int j = i + 1;
            while (j < n && !mayStartToken(sql.at(j)))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        }
    }
    return true;
}

// The statement with its bound values written in (see expandPlaceholders); false with the
// error set when one has no value.
bool expandedStatement(const QString &sql, const QList<std::pair<QString, QVariant>> &params,
                       QString &out, DbError &error)
{
    QString missing;
    if (expandPlaceholders(sql, params, out, missing))
        return true;
    error = DbError{QStringLiteral("语句参数%1没有值").arg(missing), QString()};
    return false;
}

// A statement given up after waiting on a lock longer than its session's bound (MariaDB 1205:
// a row lock, or a table, global read, backup or metadata lock; on a console also 1317, the
// statement the console's watch ended), in the operator's words. The server undid the
// statement; what a statement that runs others (a call, a compound statement) ran before it
// stands, unless the server undid the whole transaction it was in.
DbError lockWaitEndedError(bool console, bool runsOthers, bool transactionUndone)
{
    DbError e{(console ? QStringLiteral("另一个会话（例如数据库备份、其他工作站的操作、另一个"
                                        "“查询二”中未结束的事务或锁）")
                       : QStringLiteral("另一个会话（例如维护工具“查询二”中未结束的事务或锁、"
                                        "数据库备份、其他工作站的操作）"))
                  + QStringLiteral("锁住了本次语句要用的数据，等待超过了锁等待的时限（行锁为"
                                   "数据库的innodb_lock_wait_timeout，其他锁为它与"
                                   "lock_wait_timeout中较短的一个），本次语句已放弃执行。")
                  + (transactionUndone
                         ? QStringLiteral("数据库还回滚了本次语句所在的整个事务"
                                          "（innodb_rollback_on_timeout），事务中此前的修改都已"
                                          "撤销，请重新操作。")
                     : runsOthers ? QStringLiteral("它所调用或执行的语句中在此之前已执行的可能"
                                                   "已经生效，请核对后再重试。")
                                  : QStringLiteral("本次语句没有修改任何数据，请待对方结束后"
                                                   "重试。")),
              QStringLiteral("1205")};
    e.lockWaitEnded = true;
    return e;
}

// A statement the server gave up as a deadlock's loser (MariaDB 1213), in the operator's words:
// it and another session each waited on what the other had locked. The server undid the
// statement, and inside a transaction the whole transaction, which must be done again.
DbError deadlockError(bool runsOthers, bool transactionUndone)
{
    DbError e{QStringLiteral("本次语句与另一个会话互相等待对方锁住的数据（死锁），数据库放弃了"
                             "本次语句。")
                  + (transactionUndone
                         ? QStringLiteral("数据库还回滚了本次语句所在的整个事务，事务中此前的"
                                          "修改都已撤销，请重新操作整个事务。")
                     : runsOthers ? QStringLiteral("它所调用或执行的语句中在此之前已执行的可能"
                                                   "已经生效，请核对后再重试。")
                                  : QStringLiteral("本次语句没有修改任何数据，请重试。")),
              QStringLiteral("1213")};
    e.lockWaitEnded = true;
    return e;
}

} // namespace

Query::Query(Connection *connection, QObject *parent)
    : QObject(parent)
    , conn(connection)
{}

Query::~Query() = default;

void Query::bindValue(const QString &placeholder, const QVariant &value)
{
    params.append({placeholder, value});
}

bool Query::run(bool keepRows)
{
    return runWith([this, keepRows] { return execute(keepRows); });
}

bool Query::execBulk(const QString &sql, const BulkRows &rows)
{
    text = sql;
    params.clear();
    const bool ok = runWith([this, &rows] { return executeBulk(rows); });
    close();
    return ok;
}

bool Query::runWith(const std::function<bool()> &send)
{
    close();
    error = DbError{};
    affected = 0;
    insertId = QVariant();
    producedRows = false;
    if (!conn) {
        error = DbError{QStringLiteral("查询没有连接"), QString()};
        return false;
    }
    const TransactionControl control = transactionControl(text);
    // A session the server dropped is let go first, so a transaction in it shows as lost.
    if (conn->sessionDropped())
        conn->close();
    if (conn->sessionEnded()) {
        error = Connection::sessionEndedError(Connection::EndedWhen::Before);
        return false;
    }
    if (conn->transactionLost()) {
        // The server has undone the transaction already: its rollback is done, its commit
        // fails, and anything in between is refused rather than run outside it. A new
        // transaction begins new work, on a new session.
        if (control == TransactionControl::Rollback) {
            conn->noteTransactionControl(control);
            return true;
        }
        if (control != TransactionControl::Start) {
            error = Connection::lostTransactionError();
            if (control == TransactionControl::Commit)
                conn->noteTransactionControl(control);
            return false;
        }
        conn->noteTransactionControl(TransactionControl::Rollback);
    }
    if (!conn->isOpen() && !conn->connect()) {
        error = conn->lastError();
        return false;
    }
    // Judged as the session that runs it reads it; bound values are written in by a reading
    // of the module's own, so a checked statement has none.
    if (guard && (!params.isEmpty() || !guard(text, conn->reading()))) {
        error = DbError{QStringLiteral("语句未通过执行前的检查，没有执行"), QString()};
        error.refused = true;
        return false;
    }
    // On a console, what the statement may leave its session holding: refused before it is
    // sent, or watched around it (a statement that runs others may take what it could not).
    const LockJudgment locks = conn->consoleJudgment(text);
    if (!locks.kept.isEmpty()) {
        error = DbError{conn->consoleRefusal(locks.kept), QString()};
        error.refused = true;
        return false;
    }
    // What the console's watch cannot end is said before the statement, once a session.
    const QString unwatched = conn->prepareLockWatch();
    if (!unwatched.isEmpty())
        ShowApiMessageBox(unwatched, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
    const bool watched = locks.watched && conn->mysqlClient();
    if (watched)
        conn->noteLockStatements();
    const bool inTransaction = conn->serverInTransaction();
    conn->watchLockWaits();
    const bool sent = send();
    QString unwatchedThen;
    const bool waitEnded = conn->lockWaitEndedByWatch(&unwatchedThen);
    if (!unwatchedThen.isEmpty())
        ShowApiMessageBox(unwatchedThen, QStringLiteral("提示"), MB_OK | MB_ICONWARNING);
    if (!sent && error.isConnectionLost()) {
        // The driver keeps calling a dropped session open: end it, so the next statement
        // connects again (and a transaction in it counts as lost). A console's session is
        // not replaced: its end is told at once.
        conn->close();
        if (conn->isConsole())
            error = Connection::sessionEndedError(Connection::EndedWhen::During);
        return false;
    }
    // Read before anything else is sent on the session: a statement sent between counts.
    if (watched && conn->lockTakenSinceNoted()) {
        conn->close();
        error = Connection::sessionEndedError(Connection::EndedWhen::After);
        return false;
    }
    const QString code = error.nativeCode.trimmed();
    const bool timedOut = code == QLatin1String("1205");
    const bool deadlock = code == QLatin1String("1213");
    // A row lock's time-out (on a server set to undo the whole transaction then) and a deadlock
    // may have ended the transaction the statement was in.
    const bool undone = !sent && conn->isMySql() && inTransaction && (timedOut || deadlock)
                        && conn->transactionEndedByServer();
    if (undone)
        conn->noteTransactionUndone();
    if (!sent && conn->isMySql()
        && (timedOut || deadlock || (waitEnded && code == QLatin1String("1317")))) {
        const bool runsOthers
            = locks.watched
              || StatementReader(text, conn->reading()).firstAfterParentheses().is("call");
        error = deadlock ? deadlockError(runsOthers, undone)
                         : lockWaitEndedError(conn->isConsole(), runsOthers, undone);
    }
    if (!sent)
        return false;
    conn->noteTransactionControl(control);
    conn->keepSessionAfter(text);
    return true;
}

bool Query::execute(bool keepRows)
{
    if (MYSQL *m = conn->mysqlClient())
        return executeOn(m, keepRows);
    if (sqlite3 *handle = sqliteHandle(conn->database()))
        return runSqlite(handle, keepRows);
    QSqlQuery q(conn->database());
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    bool ok;
    const QString driver = conn->database().driverName();
    if (params.isEmpty()) {
        ok = q.exec(text);
    } else if (driver == QLatin1String("QMYSQL") || driver == QLatin1String("QMARIADB")) {
        QString expanded;
        if (!expandedStatement(text, params, expanded, error))
            return false;
        ok = q.exec(expanded);
    } else {
        ok = q.prepare(text);
        if (ok) {
            for (const auto &p : params)
                q.bindValue(p.first, p.second);
            ok = q.exec();
        }
    }
    if (!ok) {
        const QSqlError e = q.lastError();
        error = DbError{e.text().trimmed().isEmpty() ? e.databaseText() : e.text(),
                        e.nativeErrorCode()};
        return false;
    }
    producedRows = q.isSelect();
    affected = q.numRowsAffected();
    insertId = q.lastInsertId();
    if (keepRows && producedRows) {
        emit executed();
        const QSqlRecord rec = q.record();
        names.clear();
        types.clear();
        for (int i = 0; i < rec.count(); ++i) {
            names << rec.fieldName(i);
            types << rec.field(i).metaType().id();
        }
        data.clear();
        compact = false;
        while (q.next()) {
            QVector<QVariant> r;
            r.reserve(rec.count());
            for (int i = 0; i < rec.count(); ++i)
                r.append(q.value(i));
            data.append(std::move(r));
        }
        // Rows that could not be fetched are a failure, not an empty result.
        if (q.lastError().isValid()) {
            const QSqlError e = q.lastError();
            error = DbError{e.text().trimmed().isEmpty() ? e.databaseText() : e.text(),
                            e.nativeErrorCode()};
            data.clear();
            return false;
        }
    }
    return true;
}

bool Query::executeBulk(const BulkRows &rows)
{
    if (rows.rowCount() == 0)
        return true;
    MYSQL *m = conn->mysqlClient();
    if (!m) {
        if (sqlite3 *handle = sqliteHandle(conn->database()))
            return executeBulkOnSqlite(handle, rows);
        // Without the client library's arrays: the statement once per row.
        QSqlQuery q(conn->database());
        if (!q.prepare(text)) {
            error = DbError{q.lastError().text(), q.lastError().nativeErrorCode()};
            return false;
        }
        for (int r = 0; r < rows.rowCount(); ++r) {
            for (int c = 0; c < rows.columns(); ++c)
                q.bindValue(c, rows.isNull(r, c) ? QVariant(QMetaType::fromType<QString>())
                                                 : QVariant(QString::fromUtf8(rows.value(r, c))));
            if (!q.exec()) {
                error = DbError{q.lastError().text(), q.lastError().nativeErrorCode()};
                return false;
            }
            affected += q.numRowsAffected();
        }
        return true;
    }
    const auto fail = [this](MYSQL_STMT *st) {
        error = DbError{QString::fromUtf8(mysql_stmt_error(st)),
                        QString::number(mysql_stmt_errno(st))};
        mysql_stmt_close(st);
        return false;
    };
    MYSQL_STMT *st = mysql_stmt_init(m);
    if (!st) {
        error = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m))};
        return false;
    }
    const QByteArray sql = text.toUtf8();
    if (mysql_stmt_prepare(st, sql.constData(), (unsigned long)sql.size()) != 0)
        return fail(st);
    const int columns = rows.columns();
    if (int(mysql_stmt_param_count(st)) != columns) {
        error = DbError{QStringLiteral("语句的参数个数与数据列数不符"), QString()};
        mysql_stmt_close(st);
        return false;
    }
    // The values column by column: a pointer, a length and a NULL mark per row.
    unsigned int count = unsigned(rows.rowCount());
    const size_t width = size_t(columns);
    std::vector<std::vector<char *>> pointers(width, std::vector<char *>(count));
    std::vector<std::vector<unsigned long>> lengths(width, std::vector<unsigned long>(count));
    std::vector<std::vector<char>> marks(width, std::vector<char>(count));
    std::vector<MYSQL_BIND> binds(width);
    for (int c = 0; c < columns; ++c) {
        for (unsigned r = 0; r < count; ++r) {
            const QByteArrayView v = rows.value(int(r), c);
            pointers[c][r] = const_cast<char *>(v.data());
            lengths[c][r] = (unsigned long)v.size();
            marks[c][r] = rows.isNull(int(r), c) ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE;
        }
        MYSQL_BIND &b = binds[size_t(c)];
        std::memset(&b, 0, sizeof b);
        b.buffer_type = MYSQL_TYPE_STRING;
        b.buffer = pointers[c].data();
        b.length = lengths[c].data();
        b.u.indicator = marks[c].data();
    }
    if (mysql_stmt_attr_set(st, STMT_ATTR_ARRAY_SIZE, &count) != 0
        || mysql_stmt_bind_param(st, binds.data()) != 0 || mysql_stmt_execute(st) != 0)
        return fail(st);
    affected = int(mysql_stmt_affected_rows(st));
    mysql_stmt_close(st);
    return true;
}

bool Query::open()
{
    if (!run(true))
        return false;
    active = true;
    row = 0;
    emit opened();
    return true;
}

bool Query::exec()
{
    const bool ok = run(false);
    close();
    return ok;
}

void Query::close()
{
    const bool was = active;
    active = false;
    names.clear();
    types.clear();
    data.clear();
    fetched.clear();
    compact = false;
    row = 0;
    if (was)
        emit closed();
}

bool Query::locate(const QString &fieldName, const QVariant &value)
{
    const int c = fieldIndex(fieldName);
    if (c < 0)
        return false;
    const QString wanted = value.toString();
    const QByteArray wantedUtf8 = wanted.toUtf8();
    const int rows = recordCount();
    for (int r = 0; r < rows; ++r) {
        QByteArrayView text;
        if (textAt(r, c, &text) ? text == wantedUtf8 : valueAt(r, c).toString() == wanted) {
            row = r;
            emit currentChanged();
            return true;
        }
    }
    return false;
}

int Query::fieldIndex(const QString &name) const
{
    for (int i = 0; i < names.size(); ++i)
        if (sameName(names[i], name))
            return i;
    return -1;
}

QVariant Query::value(const QString &name) const
{
    return value(fieldIndex(name));
}

QVariant Query::value(int column) const
{
    return valueAt(row, column);
}

QVariant Query::valueAt(int rowIndex, int column) const
{
    if (rowIndex < 0 || rowIndex >= recordCount() || column < 0 || column >= names.size())
        return QVariant();
    return compact ? fetched.value(rowIndex, column) : data[rowIndex].value(column);
}

bool Query::textAt(int rowIndex, int column, QByteArrayView *utf8) const
{
    if (!compact || rowIndex < 0 || rowIndex >= fetched.rowCount() || column < 0
        || column >= fetched.columnCount())
        return false;
    return fetched.text(rowIndex, column, utf8);
}

bool Query::serverDateTimeAt(int column, QString *out) const
{
    if (!compact || row < 0 || row >= fetched.rowCount() || column < 0
        || column >= fetched.columnCount())
        return false;
    return fetched.serverDateTime(row, column, out);
}

QVector<QVariant> Query::rowValues(int rowIndex) const
{
    if (!compact)
        return data.value(rowIndex);
    QVector<QVariant> values;
    if (rowIndex < 0 || rowIndex >= fetched.rowCount())
        return values;
    values.reserve(fetched.columnCount());
    for (int c = 0; c < fetched.columnCount(); ++c)
        values.append(fetched.value(rowIndex, c));
    return values;
}

QVector<QVector<QVariant>> Query::allRows() const
{
    if (!compact)
        return data;
    QVector<QVector<QVariant>> rows;
    rows.reserve(fetched.rowCount());
    for (int r = 0; r < fetched.rowCount(); ++r)
        rows.append(rowValues(r));
    return rows;
}

void Query::holdValues()
{
    if (!compact)
        return;
    data = allRows();
    fetched.clear();
    compact = false;
}

void Query::takeResult(Query &other)
{
    close();
    conn = other.conn;
    text = other.text;
    params = other.params;
    names = std::move(other.names);
    types = std::move(other.types);
    data = std::move(other.data);
    fetched = std::move(other.fetched);
    compact = other.compact;
    other.close();
    row = 0;
    active = true;
    emit opened();
}

void Query::setRows(const QStringList &fieldNames, const QVector<QVector<QVariant>> &rows,
                    const QVector<int> &fieldTypeIds)
{
    names = fieldNames;
    data = rows;
    fetched.clear();
    compact = false;
    types = fieldTypeIds;
    types.resize(names.size(), QMetaType::UnknownType);
    for (int c = 0; c < names.size(); ++c) {
        if (c < fieldTypeIds.size())
            continue;
        for (const QVector<QVariant> &r : rows) {
            const QVariant v = r.value(c);
            if (v.isValid() && !v.isNull()) {
                types[c] = v.typeId();
                break;
            }
        }
    }
    row = 0;
    active = true;
    emit opened();
}

void Query::setValueAt(int rowIndex, int column, const QVariant &value)
{
    if (rowIndex < 0 || rowIndex >= recordCount() || column < 0 || column >= names.size())
        return;
    holdValues();
    data[rowIndex].resize(names.size());
    data[rowIndex][column] = value;
}

Dialect dialectOfKind(int dbKind)
{
    switch (dbKind) {
    case 3:
        return Dialect::SqlServer;
    case 11:
        return Dialect::Sqlite;
    default:
        return Dialect::MySql;
    }
}

QString serverNow(Dialect dialect)
{
    switch (dialect) {
    case Dialect::SqlServer:
        return QStringLiteral("getdate()");
    case Dialect::Sqlite:
        return QStringLiteral("datetime('now','localtime')");
    default:
        return QStringLiteral("now()");
    }
}

QStringList splitStatements(const QString &batch, Dialect dialect)
{
    QStringList statements;
    QString current;
    const auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    const qsizetype n = batch.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = batch.at(i);
        const QChar next = i + 1 < n ? batch.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            // A quoted text or name runs to its closing quote; a doubled quote stays inside,
            // and in MySQL texts a backslash escapes the next character.
            current += c;
            for (++i; i < n; ++i) {
                const QChar q = batch.at(i);
                current += q;
                if (q == u'\\' && dialect == Dialect::MySql && c != u'`' && i + 1 < n) {
                    current += batch.at(++i);
                } else if (q == c) {
                    if (i + 1 < n && batch.at(i + 1) == c)
                        current += batch.at(++i);
                    else
                        break;
                }
            }
        } else if ((c == u'-' && next == u'-' && (i + 2 >= n || batch.at(i + 2).isSpace()))
                   || (c == u'#' && dialect == Dialect::MySql)) {
            // A line comment: dropped up to the end of its line.
            while (i < n && batch.at(i) != u'\n')
                ++i;
            current += u'\n';
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = batch.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 1;
            current += u' ';
        } else if (c == u';') {
            flush();
        } else {
            current += c;
        }
    }
    flush();
    return statements;
}

QString quote(const QString &value, Dialect dialect)
{
    QString out;
    if (dialect == Dialect::MySql) {
        appendQuoted(out, value);
        return out;
    }
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

QString quoteIdentifier(const QString &name, Dialect dialect)
{
    if (dialect == Dialect::SqlServer) {
        QString v = name;
        v.replace(QLatin1Char(']'), QLatin1String("]]"));
        return QLatin1Char('[') + v + QLatin1Char(']');
    }
    if (dialect == Dialect::Sqlite) {
        QString v = name;
        v.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + v + QLatin1Char('"');
    }
    QString v = name;
    v.replace(QLatin1Char('`'), QLatin1String("``"));
    return QLatin1Char('`') + v + QLatin1Char('`');
}

namespace {

// Whether bytes of UTF-8 are the text, all of them ASCII (any other is taken as different).
bool isAsciiText(const QString &text, const char *bytes, unsigned length)
{
    if (text.size() != qsizetype(length))
        return false;
    for (unsigned i = 0; i < length; ++i)
        if (uchar(bytes[i]) >= 0x80 || text[i].unicode() != uchar(bytes[i]))
            return false;
    return true;
}

// Binds a value as Qt's SQLite driver does: NULL for a null value (a null text or an invalid
// moment included), whole numbers and doubles as numbers, bytes as a blob, moments as ISO
// text, anything else as its text.
int bindSqlite(sqlite3_stmt *st, int index, const QVariant &v)
{
    const auto text = [&](const QString &s) {
        const QByteArray utf8 = s.toUtf8();
        return sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    };
    if (!v.isValid() || v.isNull())
        return sqlite3_bind_null(st, index);
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString *s = static_cast<const QString *>(v.constData());
        return s->isNull() ? sqlite3_bind_null(st, index) : text(*s);
    }
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(v.constData());
        return bytes->isNull() ? sqlite3_bind_null(st, index)
                               : sqlite3_bind_blob(st, index, bytes->constData(),
                                                   int(bytes->size()), SQLITE_TRANSIENT);
    }
    case QMetaType::Int:
    case QMetaType::Bool:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
        return sqlite3_bind_int(st, index, v.toInt());
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(st, index, v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(st, index, v.toDouble());
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        return t.isValid() ? text(t.toString(Qt::ISODateWithMs)) : sqlite3_bind_null(st, index);
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? text(d.toString(Qt::ISODate)) : sqlite3_bind_null(st, index);
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? text(t.toString(Qt::ISODateWithMs)) : sqlite3_bind_null(st, index);
    }
    default:
        return text(v.toString());
    }
}

// The error of a row too long to hold.
DbError rowsTooLong()
{
    return DbError{QStringLiteral("一行数据超过%1字节，无法读取").arg(ResultRows::MaxRowBytes),
                   QString()};
}

// The error of a SQLite text, taken from its session.
DbError sqliteError(sqlite3 *handle)
{
    return DbError{QString::fromUtf8(sqlite3_errmsg(handle)),
                   QString::number(sqlite3_extended_errcode(handle))};
}

// Where the statement of a SQLite text that starts at or after at begins, past what SQLite reads
// as no statement (blanks, comments and bare semicolons); the text's end when none does.
qsizetype sqliteStatementStart(QByteArrayView sql, qsizetype at)
{
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == ';' || c == ' ' || (c >= '\t' && c <= '\r')) {
            ++at;
        } else if (sql.sliced(at).startsWith("--")) {
            const qsizetype end = sql.indexOf('\n', at);
            at = end < 0 ? sql.size() : end + 1;
        } else if (sql.sliced(at).startsWith("/*")) {
            const qsizetype end = sql.indexOf("*/", at + 2);
            at = end < 0 ? sql.size() : end + 2;
        } else {
            break;
        }
    }
    return at;
}

// Where the statement that begins at start ends: just past the semicolon that completes it, or
// the text's end. The semicolons outside quotes and comments are its candidates, and SQLite's own
// reading (sqlite3_complete) decides, so a trigger's body is read whole. Nothing is prepared:
// SQLite applies most pragmas while preparing them.
qsizetype sqliteStatementEnd(QByteArrayView sql, qsizetype start)
{
    qsizetype at = start;
    const auto past = [&sql](qsizetype end, qsizetype length) {
        return end < 0 ? sql.size() : end + length;
    };
    while (at < sql.size()) {
        const char c = sql[at];
        if (c == '\'' || c == '"' || c == '`') {
            // A quote doubled inside is one quote of the text.
            qsizetype end = sql.indexOf(c, at + 1);
            while (end >= 0 && end + 1 < sql.size() && sql[end + 1] == c)
                end = sql.indexOf(c, end + 2);
            at = past(end, 1);
        } else if (c == '[') {
            at = past(sql.indexOf(']', at + 1), 1);
        } else if (sql.sliced(at).startsWith("--")) {
            at = past(sql.indexOf('\n', at), 1);
        } else if (sql.sliced(at).startsWith("/*")) {
            at = past(sql.indexOf("*/", at + 2), 2);
        } else if (c == ';') {
            ++at;
            if (sqlite3_complete(sql.sliced(start, at - start).toByteArray().constData()))
                return at;
        } else {
            ++at;
        }
    }
    return sql.size();
}

// Prepares the one statement of a SQLite text. A text that holds a second statement is
// refused whole before anything of it is prepared (SQLite's own preparing would take the first
// and leave the rest unrun without a word), and so is a text with a NUL, where SQLite stops
// reading, and a pragma that is not whole. True with *st null for a text of blanks and
// comments only; false with the error set.
bool prepareSqliteStatement(sqlite3 *handle, const QByteArray &sql, sqlite3_stmt **st,
                            DbError &error)
{
    *st = nullptr;
    if (sql.contains('\0')) {
        error = DbError{QStringLiteral("文本中有空字符（NUL），文本中的语句都未执行。"), QString()};
        return false;
    }
    const qsizetype begin = sqliteStatementStart(sql, 0);
    if (begin == sql.size())
        return true;
    const qsizetype end = sqliteStatementEnd(sql, begin);
    const auto refuse = [&] {
        error = DbError{QStringLiteral("一次只能执行一条语句，文本中的语句都未执行。"), QString()};
        return false;
    };
    if (sqliteStatementStart(sql, end) != sql.size())
        return refuse();
    // SQLite applies a pragma while it prepares it, before what follows may fail: "pragma
    // query_only=1 select 1" turned a store read-only and was reported as a syntax error. Only a
    // statement that starts as one is read as one (sqliteStatementStart has passed what comes
    // before a statement's first word).
    const auto startsWith = [&](const char *word) {
        const qsizetype n = qsizetype(qstrlen(word));
        return end - begin >= n && qstrnicmp(sql.constData() + begin, word, n) == 0;
    };
    if (startsWith("pragma") || startsWith("explain")) {
        const QString statement = QString::fromUtf8(sql.sliced(begin, end - begin));
        const SqlitePragma pragma = readSqlitePragma(statement);
        if (pragma.isPragma && !pragma.whole) {
            error = DbError{QStringLiteral("PRAGMA 语句不完整或其后还有别的内容，未执行（PRAGMA "
                                           "在准备时就会生效，写错的 PRAGMA 也会改变本地库）。"),
                            QString()};
            return false;
        }
    }
    const char *tail = nullptr;
    if (sqlite3_prepare_v2(handle, sql.constData() + begin, int(end - begin), st, &tail)
        != SQLITE_OK) {
        error = sqliteError(handle);
        sqlite3_finalize(*st);
        *st = nullptr;
        return false;
    }
    // SQLite read the statement where the reading above did.
    if (*st && tail && sqliteStatementStart(sql, tail - sql.constData()) != sql.size()) {
        sqlite3_finalize(*st);
        *st = nullptr;
        return refuse();
    }
    return true;
}

} // namespace

bool Query::executeOn(MYSQL *m, bool keepRows)
{
    QString sql;
    if (!params.isEmpty() && !expandedStatement(text, params, sql, error))
        return false;
    const QByteArray bytes = (params.isEmpty() ? text : sql).toUtf8();
    if (mysql_real_query(m, bytes.constData(), (unsigned long)bytes.size()) != 0)
        return failedOn(m);
    // The rows are copied as they arrive (the library does not hold the result first); a
    // statement whose rows are not kept lets the library take them at once.
    MYSQL_RES *result = keepRows ? mysql_use_result(m) : mysql_store_result(m);
    if (!result) {
        if (mysql_field_count(m) != 0)
            return failedOn(m);
        affected = int(mysql_affected_rows(m));
        insertId = mysql_insert_id(m) ? QVariant(qulonglong(mysql_insert_id(m))) : QVariant();
        return finishResults(m);
    }
    producedRows = true;
    if (!keepRows) {
        affected = int(mysql_affected_rows(m));
        mysql_free_result(result);
        return finishResults(m);
    }
    emit executed();
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD *fields = mysql_fetch_fields(result);
    // A statement run again names its fields as before: the names read last are kept.
    bool sameFields = int(columns) == lastNames.size();
    for (unsigned c = 0; c < columns && sameFields; ++c)
        sameFields = isAsciiText(lastNames[int(c)], fields[c].name, fields[c].name_length);
    if (!sameFields) {
        lastNames.clear();
        lastNames.reserve(columns);
        for (unsigned c = 0; c < columns; ++c)
            lastNames << QString::fromUtf8(fields[c].name, fields[c].name_length);
    }
    names = lastNames;
    types.clear();
    types.reserve(columns);
    for (unsigned c = 0; c < columns; ++c)
        types << mysqlColumnType(fields[c].type, fields[c].flags);
    fetched.reset(types);
    compact = true;
    std::vector<ResultRows::Cell> cells(columns);
    bool fits = true;
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c)
            cells[c] = values[c] ? ResultRows::Cell{ResultRows::Kind::Typed, values[c], lengths[c]}
                                 : ResultRows::Cell{ResultRows::Kind::Null, nullptr, 0};
        // A row too long to hold is read to the end of the result, which the session needs.
        fits = fits && fetched.append(cells.data());
    }
    affected = fetched.rowCount();
    // Rows that could not be fetched are a failure, not a shorter result.
    const bool complete = mysql_errno(m) == 0;
    mysql_free_result(result);
    if (!complete)
        return failedOn(m);
    if (!finishResults(m))
        return false;
    if (!fits) {
        error = rowsTooLong();
        fetched.clear();
        return false;
    }
    return true;
}

bool Query::finishResults(MYSQL *m)
{
    // A procedure's call ends with one more result (and may give several): each is read and
    // let go, so the session takes the next statement; a failure in one fails the statement.
    while (mysql_more_results(m)) {
        const int next = mysql_next_result(m);
        if (next > 0)
            return failedOn(m);
        if (next < 0)
            break;
        if (MYSQL_RES *more = mysql_store_result(m))
            mysql_free_result(more);
        else if (mysql_field_count(m) != 0)
            return failedOn(m);
    }
    return true;
}

bool Query::runSqlite(sqlite3 *handle, bool keepRows)
{
    sqlite3_stmt *st = nullptr;
    auto failed = [&] {
        error = sqliteError(handle);
        sqlite3_finalize(st);
        fetched.clear();
        return false;
    };
    if (!prepareSqliteStatement(handle, text.toUtf8(), &st, error))
        return false;
    if (!st) // blanks or comments only
        return true;
    const int parameters = sqlite3_bind_parameter_count(st);
    for (int i = 1; i <= parameters; ++i) {
        const char *name = sqlite3_bind_parameter_name(st, i);
        const auto bound = std::find_if(params.cbegin(), params.cend(), [name](const auto &p) {
            return name && p.first == QLatin1String(name);
        });
        if (bound == params.cend()) {
            error = DbError{QStringLiteral("语句参数%1没有值")
                                .arg(name ? QString::fromUtf8(name) : QString::number(i)),
                            QString()};
            sqlite3_finalize(st);
            return false;
        }
        if (bindSqlite(st, i, bound->second) != SQLITE_OK)
            return failed();
    }
    const int columns = sqlite3_column_count(st);
    if (columns == 0) {
        if (sqlite3_step(st) != SQLITE_DONE)
            return failed();
        affected = sqlite3_changes(handle);
        const qint64 id = sqlite3_last_insert_rowid(handle);
        insertId = id ? QVariant(id) : QVariant();
        sqlite3_finalize(st);
        return true;
    }
    producedRows = true;
    if (!keepRows) {
        // Run to its end (a pragma's or a RETURNING clause's rows), the rows let go.
        int step;
        while ((step = sqlite3_step(st)) == SQLITE_ROW)
            ++affected;
        if (step != SQLITE_DONE)
            return failed();
        sqlite3_finalize(st);
        return true;
    }
    emit executed();
    names.clear();
    types.clear();
    QVector<bool> declared(columns);
    for (int c = 0; c < columns; ++c) {
        names << QString::fromUtf8(sqlite3_column_name(st, c)).remove(u'"');
        const char *declaredType = sqlite3_column_decltype(st, c);
        declared[c] = declaredType && *declaredType;
        types << sqliteColumnType(declaredType, SQLITE_NULL);
    }
    fetched.reset(types);
    compact = true;
    std::vector<ResultRows::Cell> cells(static_cast<size_t>(columns));
    std::vector<qint64> numbers(static_cast<size_t>(columns));
    int step;
    bool first = true;
    while ((step = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            const int storage = sqlite3_column_type(st, c);
            // A column without a declared type takes the type of its first value.
            if (first && !declared[c])
                fetched.setColumnType(c, types[c] = sqliteColumnType(nullptr, storage));
            ResultRows::Cell &cell = cells[size_t(c)];
            switch (storage) {
            case SQLITE_INTEGER:
                numbers[size_t(c)] = sqlite3_column_int64(st, c);
                cell = {ResultRows::Kind::Integer, reinterpret_cast<const char *>(&numbers[c]), 8};
                break;
            case SQLITE_FLOAT: {
                const double d = sqlite3_column_double(st, c);
                std::memcpy(&numbers[size_t(c)], &d, sizeof d);
                cell = {ResultRows::Kind::Real, reinterpret_cast<const char *>(&numbers[c]), 8};
                break;
            }
            case SQLITE_TEXT: {
                const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                cell = {ResultRows::Kind::Text, bytes, size_t(sqlite3_column_bytes(st, c))};
                break;
            }
            case SQLITE_BLOB: {
                const auto *bytes = static_cast<const char *>(sqlite3_column_blob(st, c));
                cell = {ResultRows::Kind::Bytes, bytes, size_t(sqlite3_column_bytes(st, c))};
                break;
            }
            default:
                cell = {ResultRows::Kind::NullText, nullptr, 0};
                break;
            }
        }
        first = false;
        if (!fetched.append(cells.data())) {
            error = rowsTooLong();
            sqlite3_finalize(st);
            fetched.clear();
            return false;
        }
    }
    if (step != SQLITE_DONE)
        return failed();
    affected = fetched.rowCount();
    sqlite3_finalize(st);
    return true;
}

bool Query::executeBulkOnSqlite(sqlite3 *handle, const BulkRows &rows)
{
    // One statement prepared once and run for each row, its "?" bound in order.
    sqlite3_stmt *st = nullptr;
    if (!prepareSqliteStatement(handle, text.toUtf8(), &st, error))
        return false;
    if (!st)
        return true;
    if (sqlite3_bind_parameter_count(st) != rows.columns()) {
        error = DbError{QStringLiteral("语句的参数个数与数据列数不符"), QString()};
        sqlite3_finalize(st);
        return false;
    }
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < rows.columns(); ++c) {
            const QByteArrayView v = rows.value(r, c);
            const int bound = rows.isNull(r, c)
                                  ? sqlite3_bind_null(st, c + 1)
                                  : sqlite3_bind_text(st, c + 1, v.data() ? v.data() : "",
                                                      int(v.size()), SQLITE_STATIC);
            if (bound != SQLITE_OK) {
                error = sqliteError(handle);
                sqlite3_finalize(st);
                return false;
            }
        }
        const int step = sqlite3_step(st);
        if (step != SQLITE_DONE && step != SQLITE_ROW) {
            error = sqliteError(handle);
            sqlite3_finalize(st);
            return false;
        }
        affected += sqlite3_changes(handle);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return true;
}

bool Query::failedOn(MYSQL *m)
{
    error = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m))};
    names.clear();
    types.clear();
    data.clear();
    fetched.clear();
    return false;
}

} // namespace htsys::db
