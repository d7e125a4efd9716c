// An in-memory table: a query whose fields are declared in code and whose rows
// are appended, edited and deleted in memory, shown by a DataGrid like any query.
#pragma once

#include "Query.h"

#include <QList>
#include <QVariantMap>

namespace htsys::ui {

// The kind of a field, as the grid aligns it and the spreadsheet export formats it.
enum class FieldType { String, Integer, Float, Currency, Date, DateTime, Boolean, Other };

struct MemField
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // characters of a string field; 0 for no limit
};

class MemTable : public db::Query
{
    Q_OBJECT
public:
    explicit MemTable(QObject *parent = nullptr);

    void addField(const QString &name, FieldType type = FieldType::String, int size = 0);
    void setFields(const QList<MemField> &fields);
    QList<MemField> fields() const { return defs; }
    FieldType fieldType(int column) const;

    // Opens the table without rows (the fields stay).
    void createTable();
    // Appends a row (values by field name, case-insensitive; missing fields are null)
    // and moves to it. The new row's index.
    int appendRow(const QVariantMap &values = QVariantMap());
    // Appends rows given in field order, in one go (no per-row refresh).
    void appendRows(const QVector<QVector<QVariant>> &rows);
    // The same taking the rows over (no copy of a large load).
    void appendRows(QVector<QVector<QVariant>> &&rows);
    // Sets a field of the current row; false when the field or row is missing.
    bool setValue(const QString &fieldName, const QVariant &value);
    bool setValue(int rowIndex, const QString &fieldName, const QVariant &value);
    // Deletes the current row (or the given one); the current row stays in range.
    bool deleteRow();
    bool deleteRow(int rowIndex);
    void clearRows();

signals:
    // A value was set in place (appends and deletes reopen the rows and signal opened()).
    void valueChanged(int rowIndex, int column);

private:
    void reload(const QVector<QVector<QVariant>> &rows, int current);
    QVariant coerce(int column, const QVariant &value) const;

    QList<MemField> defs;
};

// The field type of a query's column: declared for a MemTable, otherwise the type the
// driver gives the field (DECIMAL is Float; a text column is String whatever its
// values look like).
FieldType fieldTypeOf(const db::Query &query, int column);
// The field type of a QMetaType id (a driver's field type or a value's type).
FieldType fieldTypeOfMetaType(int typeId);
bool isNumericType(FieldType type);

} // namespace htsys::ui
