#include "Query.h"

#include "ExactDecimal.h"
#include "ServerDates.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <mysql.h>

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
    if (!send()) {
        // The driver keeps calling a dropped session open: end it, so the next statement
        // connects again (and a transaction in it counts as lost).
        if (error.isConnectionLost())
            conn->close();
        return false;
    }
    conn->noteTransactionControl(control);
    conn->keepSessionAfter(text);
    return true;
}

bool Query::execute(bool keepRows)
{
    if (MYSQL *m = conn->mysqlClient())
        return executeOn(m, keepRows);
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
    for (int r = 0; r < data.size(); ++r) {
        if (data[r].value(c).toString() == wanted) {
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
    if (rowIndex < 0 || rowIndex >= data.size() || column < 0 || column >= names.size())
        return QVariant();
    return data[rowIndex].value(column);
}

void Query::setRows(const QStringList &fieldNames, const QVector<QVector<QVariant>> &rows,
                    const QVector<int> &fieldTypeIds)
{
    names = fieldNames;
    data = rows;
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
    if (rowIndex < 0 || rowIndex >= data.size() || column < 0 || column >= names.size())
        return;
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

// The type the MySQL driver gives a column (its text-protocol reading), as a QMetaType id.
int driverTypeOf(const MYSQL_FIELD &f)
{
    const bool isUnsigned = f.flags & UNSIGNED_FLAG;
    switch (f.type) {
    case MYSQL_TYPE_TINY:
        return isUnsigned ? QMetaType::UChar : QMetaType::Char;
    case MYSQL_TYPE_SHORT:
        return isUnsigned ? QMetaType::UShort : QMetaType::Short;
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_INT24:
        return isUnsigned ? QMetaType::UInt : QMetaType::Int;
    case MYSQL_TYPE_YEAR:
        return QMetaType::Int;
    case MYSQL_TYPE_LONGLONG:
        return isUnsigned ? QMetaType::ULongLong : QMetaType::LongLong;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QMetaType::Double;
    case MYSQL_TYPE_DATE:
        return QMetaType::QDate;
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP:
        return QMetaType::QDateTime;
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_GEOMETRY:
    case MYSQL_TYPE_JSON:
        return (f.flags & BINARY_FLAG) ? QMetaType::QByteArray : QMetaType::QString;
    default:
        return QMetaType::QString; // TIME (it may pass 24 hours), BIT, ENUM, SET and the rest
    }
}

// A value as the driver gives it: exact decimals as their text (the module's precision
// policy), dates and date-times parsed, integers as numbers, texts from UTF-8.
QVariant driverValue(int type, const char *bytes, unsigned long length)
{
    if (!bytes)
        return QVariant(QMetaType(type));
    const QByteArrayView raw(bytes, qsizetype(length));
    switch (type) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return type == QMetaType::LongLong ? QVariant(raw.toLongLong())
                                           : QVariant(raw.toULongLong());
    case QMetaType::Char:
    case QMetaType::Short:
    case QMetaType::Int:
        return QVariant(raw.toInt());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QVariant(raw.toUInt());
    case QMetaType::Double:
        return QVariant(QString::fromLatin1(raw));
    case QMetaType::QDate:
        return raw.isEmpty() ? QVariant(QDate()) : QVariant(readDate(raw));
    case QMetaType::QDateTime:
        return raw.isEmpty() ? QVariant(QDateTime()) : QVariant(readDateTime(raw));
    case QMetaType::QByteArray:
        return QVariant(raw.toByteArray());
    default:
        return QVariant(QString::fromUtf8(raw));
    }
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
        types << driverTypeOf(fields[c]);
    data.clear();
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        QVector<QVariant> r;
        r.reserve(columns);
        for (unsigned c = 0; c < columns; ++c)
            r.append(driverValue(types[c], values[c], lengths[c]));
        data.append(std::move(r));
    }
    affected = int(data.size());
    // Rows that could not be fetched are a failure, not a shorter result.
    const bool complete = mysql_errno(m) == 0;
    mysql_free_result(result);
    return complete ? finishResults(m) : failedOn(m);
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

bool Query::failedOn(MYSQL *m)
{
    error = DbError{QString::fromUtf8(mysql_error(m)), QString::number(mysql_errno(m))};
    names.clear();
    types.clear();
    data.clear();
    return false;
}

} // namespace htsys::db
