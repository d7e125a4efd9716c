// A query over a Connection: SQL text, open (rows buffered in memory), execute,
// fields by name (case-insensitive), navigation and locate. The rows a statement returns are
// read from the client library once, as they arrive, and held compactly (ResultRows); rows
// set in code are held as values.
#pragma once

#include "Connection.h"
#include "ResultRows.h"
#include "StatementReader.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

struct sqlite3;

namespace htsys::db {

class Query;

// Values bound to a statement's ":name" placeholders, in order.
using Bindings = QList<std::pair<QString, QVariant>>;

// A check of a statement as the session that is to run it reads it; false refuses it.
using StatementCheck = std::function<bool(QStringView statement, const StatementReading &reading)>;

// The rows of one statement executed with arrays of bound values: per row one value for
// each "?" of the statement, a text or NULL. The texts are kept as UTF-8 in one buffer, so
// a batch of thousands of values makes no allocation per value.
class BulkRows
{
public:
    explicit BulkRows(int columns = 0)
        : width(columns)
    {}
    void setColumns(int columns) { width = columns; }
    int columns() const { return width; }
    int rowCount() const { return width > 0 ? int(cells.size() / width) : 0; }
    bool isEmpty() const { return cells.isEmpty(); }
    // Empties the rows, keeping the room for the next batch.
    void clear()
    {
        data.resize(0);
        cells.resize(0);
    }
    void reserve(qsizetype bytes, qsizetype values)
    {
        data.reserve(bytes);
        cells.reserve(values);
    }
    void addNull() { cells.append({-1, 0}); }
    // A text given as UTF-8 bytes (valid UTF-8), or as text.
    void addUtf8(QByteArrayView bytes)
    {
        cells.append({data.size(), bytes.size()});
        data.append(bytes);
    }
    void addText(QStringView text) { addUtf8(text.toUtf8()); }
    bool isNull(int row, int column) const { return cell(row, column).offset < 0; }
    QByteArrayView value(int row, int column) const
    {
        const Cell c = cell(row, column);
        return c.offset < 0 ? QByteArrayView()
                            : QByteArrayView(data.constData() + c.offset, c.size);
    }

private:
    struct Cell
    {
        qsizetype offset; // -1: NULL
        qsizetype size;
    };
    Cell cell(int row, int column) const { return cells.at(qsizetype(row) * width + column); }
    int width;
    QByteArray data;
    QList<Cell> cells;
};

// One field of the current row.
class Field
{
public:
    Field() = default;
    Field(const Query *q, int column)
        : query(q)
        , col(column)
    {}
    bool isValid() const { return query && col >= 0; }
    QString name() const;
    QVariant value() const;
    bool isNull() const;
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    // Exact amount in hundredths (two decimal places, half away from zero).
    qint64 asCents() const;
    QDateTime asDateTime() const;

private:
    const Query *query = nullptr;
    int col = -1;
};

class Query : public QObject
{
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return conn; }
    void setConnection(Connection *connection) { conn = connection; }

    QString sql() const { return text; }
    void setSql(const QString &sql)
    {
        text = sql;
        params.clear();
    }
    // Bound parameters (":name" placeholders); cleared by clearParams or a new setSql.
    void bindValue(const QString &placeholder, const QVariant &value);
    void clearParams() { params.clear(); }
    // The statement and its bound values at once.
    void setStatement(const QString &sql, const Bindings &values)
    {
        text = sql;
        params = values;
    }
    const Bindings &boundValues() const { return params; }
    // A check made each time a statement is about to be sent, with the reading of the session
    // that is to run it (a statement sent once more on a new session is judged again). A
    // statement it refuses, or one with bound values, is not sent and fails with
    // DbError::refused. It stays for the statements that follow until it is replaced.
    void setCheck(StatementCheck check) { guard = std::move(check); }

    // Runs the statement and buffers its rows; false with lastError on failure. On MySQL and
    // SQLite the rows are taken from the client library one by one as they arrive (the
    // library never holds the whole result beside the query's copy), with the values and
    // types Qt's driver gives.
    bool open();
    // Runs a statement that returns no rows; the query stays closed.
    bool exec();
    // Runs sql (one row's values as "?") once for all rows, as one command with arrays of
    // bound values (MySQL); elsewhere once per row. False with lastError on failure.
    bool execBulk(const QString &sql, const BulkRows &rows);
    void close();
    bool isOpen() const { return active; }
    // True when the last statement produced a result set.
    bool returnedRows() const { return producedRows; }
    int rowsAffected() const { return affected; }
    QVariant lastInsertId() const { return insertId; }
    DbError lastError() const { return error; }

    // Navigation over the buffered rows.
    int recordCount() const { return compact ? fetched.rowCount() : int(data.size()); }
    bool isEmpty() const { return recordCount() == 0; }
    bool eof() const { return row >= recordCount(); }
    bool bof() const { return row <= 0; }
    void first() { row = 0; }
    void last() { row = qMax(0, recordCount() - 1); }
    void next()
    {
        if (row < recordCount())
            ++row;
    }
    void prior()
    {
        if (row > 0)
            --row;
    }
    int recNo() const { return row; }
    void setRecNo(int r)
    {
        row = r;
        emit currentChanged();
    }
    // Moves to the first row whose field equals the value (as text, case-sensitive).
    bool locate(const QString &fieldName, const QVariant &value);

    int fieldCount() const { return int(names.size()); }
    QStringList fieldNames() const { return names; }
    int fieldIndex(const QString &name) const;
    bool hasField(const QString &name) const { return fieldIndex(name) >= 0; }
    // The type the database declared for a column (Double for floating-point and decimal
    // columns, whose values arrive as exact text); invalid for rows set by setRows.
    QMetaType fieldType(int column) const { return QMetaType(fieldTypeId(column)); }
    Field field(const QString &name) const { return Field(this, fieldIndex(name)); }
    Field field(int column) const { return Field(this, column); }
    QVariant value(const QString &name) const;
    QVariant value(int column) const;
    QVariant valueAt(int rowIndex, int column) const;
    // The UTF-8 text of a value that is a text (a decimal's text included), without making
    // the value; false for any other value, which valueAt gives.
    bool textAt(int rowIndex, int column, QByteArrayView *utf8) const;
    // The current row's date-time in a column as Field::asString gives it, without making the
    // value where the rows are held compactly; false for any other value.
    bool serverDateTimeAt(int column, QString *out) const;
    // The values of a row, and of every row.
    QVector<QVariant> rowValues(int rowIndex) const;
    QVector<QVector<QVariant>> allRows() const;
    // The type of a field as the driver declares it (QMetaType id; DECIMAL is Double
    // although its values arrive as exact text), QMetaType::UnknownType when unknown.
    int fieldTypeId(int column) const { return types.value(column, QMetaType::UnknownType); }
    QVector<int> fieldTypeIds() const { return types; }

    // Replaces the rows (in-memory tables, tests). Without types, a field's type is
    // that of its first non-null value.
    void setRows(const QStringList &fieldNames, const QVector<QVector<QVariant>> &rows,
                 const QVector<int> &fieldTypeIds = {});
    void setValueAt(int rowIndex, int column, const QVariant &value);
    // Takes over the other query's statement, fields and rows (without copying them) and
    // opens on them; the other query is left closed.
    void takeResult(Query &other);

signals:
    void opened();
    void closed();
    void currentChanged();
    // A statement of open() succeeded; its rows are read next (a caller that shows an older
    // result lets it go here, so two results are never held at once).
    void executed();

private:
    bool run(bool keepRows);
    // Runs send on the open connection, following the session's transaction state.
    bool runWith(const std::function<bool()> &send);
    // Sends the statement on the open connection.
    bool execute(bool keepRows);
    bool executeBulk(const BulkRows &rows);
    // Sends the statement through the MySQL client library.
    bool executeOn(st_mysql *client, bool keepRows);
    bool finishResults(st_mysql *client);
    bool failedOn(st_mysql *client);
    // Runs the statement through the SQLite library, its rows held when keepRows.
    bool runSqlite(sqlite3 *client, bool keepRows);
    bool executeBulkOnSqlite(sqlite3 *client, const BulkRows &rows);
    // Rows read compactly become values (before one is set in place).
    void holdValues();

    Connection *conn = nullptr;
    QString text;
    Bindings params;
    StatementCheck guard;
    bool active = false;
    bool producedRows = false;
    int affected = 0;
    QVariant insertId;
    DbError error;
    QStringList names;
    QStringList lastNames; // the field names of the last MySQL result, kept for the next
    QVector<int> types;
    // The rows read from the database (compact), or rows set in code as values.
    ResultRows fetched;
    QVector<QVector<QVariant>> data;
    bool compact = false;
    int row = 0;
};

// The dialect of a database kind (2 MySQL, 3 SQL Server, 11 SQLite; MySQL otherwise): the one
// place a statement that has to stay text looks up how to write it.
Dialect dialectOfKind(int dbKind);
// The database server's current date and time, as a dialect writes it in a statement.
QString serverNow(Dialect dialect);
// The statements of a batch written as one text ("start transaction;insert ...;commit;"),
// split at the semicolons outside quotes and comments; empty pieces are left out.
QStringList splitStatements(const QString &batch, Dialect dialect = Dialect::MySql);
// Quotes a text value for a statement of the given dialect: single quotes around,
// inner quotes doubled, and for MySQL backslashes escaped.
QString quote(const QString &value, Dialect dialect = Dialect::MySql);
// An identifier learned at run time, in backticks (MySQL) or brackets (SQL Server).
QString quoteIdentifier(const QString &name, Dialect dialect = Dialect::MySql);

} // namespace htsys::db
