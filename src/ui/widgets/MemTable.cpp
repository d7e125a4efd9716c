/*
 * Keeps an in-memory table on top of db::Query. Field definitions live in defs. A change to the
 * row set copies the current rows, edits the copy and hands it back through reload, which rebuilds
 * the field names from defs and calls setRows. Incoming values pass through coerce, which cuts
 * text that is longer than its field. A value changed in place goes through setValueAt and emits
 * valueChanged instead of reloading. The free functions map a query column to a FieldType: the
 * declared type for a MemTable, the driver's QMetaType otherwise.
 */
#include "widgets/MemTable.h"

namespace htsys::ui {

MemTable::MemTable(QObject *parent)
    : db::Query(nullptr, parent)
{}

// Declared fields reach the query only on the next reload (createTable, an append, a delete or
// clearRows), because reload takes the field names from defs.
void MemTable::addField(const QString &name, FieldType type, int size)
{
    defs.append({name, type, size});
}

void MemTable::setFields(const QList<MemField> &fields)
{
    defs = fields;
}

FieldType MemTable::fieldType(int column) const
{
    return column >= 0 && column < defs.size() ? defs[column].type : FieldType::Other;
}

void MemTable::createTable()
{
    reload({}, 0);
}

void MemTable::reload(const QVector<QVector<QVariant>> &rows, int current)
{
    QStringList names;
    for (const MemField &f : defs)
        names << f.name;
    // A current row is set here only when it is above 0 and inside the new rows. For 0 or an index
    // out of range, the position is whatever setRows leaves, so a caller that needs row 0 sets it
    // itself (appendRow).
    setRows(names, rows);
    if (current > 0 && current < rows.size())
        setRecNo(current);
}

QVariant MemTable::coerce(int column, const QVariant &value) const
{
    if (column < 0 || column >= defs.size() || !value.isValid() || value.isNull())
        return value;
    const MemField &f = defs[column];
    // Only string fields with a size are cut: with size 4, "ABCDEF" becomes "ABCD". A non-text
    // value in such a field comes back as its text (12 as "12"). Null and invalid values, unknown
    // columns and other field types pass unchanged.
    if (f.type == FieldType::String && f.size > 0) {
        const QString text = value.toString();
        return text.size() > f.size ? QVariant(text.left(f.size)) : QVariant(text);
    }
    return value;
}

int MemTable::appendRow(const QVariantMap &values)
{
    // A table that was never opened is opened first, so fieldIndex can find the declared names.
    if (!isOpen())
        createTable();
    QVector<QVariant> row(defs.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Keys that match no field are dropped; fields that aren't given stay null.
        const int c = fieldIndex(it.key());
        if (c >= 0)
            row[c] = coerce(c, it.value());
    }
    // Every append copies all rows and reloads them, so a load of many rows goes through
    // appendRows instead.
    QVector<QVector<QVariant>> all = allRows();
    all.append(row);
    const int index = int(all.size()) - 1;
    reload(all, index);
    // This call is needed for a first row: reload does not move to index 0, so an append to an
    // empty table would otherwise leave the position to setRows.
    setRecNo(index);
    return index;
}

void MemTable::appendRows(const QVector<QVector<QVariant>> &added)
{
    if (!isOpen())
        createTable();
    QVector<QVector<QVariant>> all = allRows();
    all.reserve(all.size() + added.size());
    // Each row is taken by value, so resize pads a short row with nulls or drops cells beyond the
    // declared fields without touching the caller's rows.
    for (QVector<QVariant> row : added) {
        row.resize(defs.size());
        for (int c = 0; c < row.size(); ++c)
            row[c] = coerce(c, row[c]);
        all.append(std::move(row));
    }
    // Passing recNo keeps the current row where it was.
    reload(all, recNo());
}

void MemTable::appendRows(QVector<QVector<QVariant>> &&added)
{
    if (!isOpen())
        createTable();
    // Only a text longer than its field is replaced; the others are looked at in place.
    const QList<MemField> &fields = defs;
    // fit reads the stored type in place and calls coerce only for a QString longer than its
    // field. Unlike the copying overload, it keeps a non-text value in a string field as it is.
    const auto fit = [this, &fields](QVector<QVariant> &row) {
        row.resize(fields.size());
        QVariant *values = row.data();
        for (int c = 0; c < row.size(); ++c)
            if (fields.at(c).type == FieldType::String && fields.at(c).size > 0
                && values[c].typeId() == QMetaType::QString
                && static_cast<const QString *>(values[c].constData())->size() > fields.at(c).size)
                values[c] = coerce(c, values[c]);
    };
    // An empty table takes the caller's rows directly, with no copy of existing rows.
    if (recordCount() == 0) {
        for (QVector<QVariant> &row : added)
            fit(row);
        reload(added, 0);
        added.clear();
        return;
    }
    QVector<QVector<QVariant>> all = allRows();
    all.reserve(all.size() + added.size());
    for (QVector<QVariant> &row : added) {
        fit(row);
        all.append(std::move(row));
    }
    // The rows were moved out, so the caller's vector is left empty.
    added.clear();
    reload(all, recNo());
}

bool MemTable::setValue(const QString &fieldName, const QVariant &value)
{
    return setValue(recNo(), fieldName, value);
}

bool MemTable::setValue(int rowIndex, const QString &fieldName, const QVariant &value)
{
    const int c = fieldIndex(fieldName);
    if (c < 0 || rowIndex < 0 || rowIndex >= recordCount())
        return false;
    // This does not reload; valueChanged tells a view to refresh.
    setValueAt(rowIndex, c, coerce(c, value));
    emit valueChanged(rowIndex, c);
    return true;
}

bool MemTable::deleteRow()
{
    return deleteRow(recNo());
}

bool MemTable::deleteRow(int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= recordCount())
        return false;
    QVector<QVector<QVariant>> all = allRows();
    all.removeAt(rowIndex);
    // The current row becomes the one after the deleted row, or the new last row: deleting index 2
    // of 3 rows leaves current 1. Deleting the only row gives -1, which reload ignores.
    reload(all, qMin(rowIndex, int(all.size()) - 1));
    return true;
}

void MemTable::clearRows()
{
    reload({}, 0);
}

bool isNumericType(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::Float || type == FieldType::Currency;
}

FieldType fieldTypeOf(const db::Query &query, int column)
{
    // A MemTable's declared type comes first. That is the only source of Currency, since
    // fieldTypeOfMetaType never returns it.
    if (auto *mem = qobject_cast<const MemTable *>(&query))
        return mem->fieldType(column);
    if (column < 0 || column >= query.fieldCount())
        return FieldType::Other;
    // The driver's type, never the look of the values: a code "1.10" in a text
    // column stays text.
    return fieldTypeOfMetaType(query.fieldTypeId(column));
}

FieldType fieldTypeOfMetaType(int typeId)
{
    // A meta type not listed here, such as QTime, maps to Other; QChar maps to String and the char
    // kinds to Integer.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return FieldType::String;
    default:
        return FieldType::Other;
    }
}

} // namespace htsys::ui
