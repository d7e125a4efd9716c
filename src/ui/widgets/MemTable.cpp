#include "widgets/MemTable.h"

#include <QRegularExpression>

namespace htsys::ui {

MemTable::MemTable(QObject *parent)
    : db::Query(nullptr, parent)
{}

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
    setRows(names, rows);
    if (current > 0 && current < rows.size())
        setRecNo(current);
}

QVariant MemTable::coerce(int column, const QVariant &value) const
{
    if (column < 0 || column >= defs.size() || !value.isValid() || value.isNull())
        return value;
    const MemField &f = defs[column];
    if (f.type == FieldType::String && f.size > 0) {
        const QString text = value.toString();
        return text.size() > f.size ? QVariant(text.left(f.size)) : QVariant(text);
    }
    return value;
}

int MemTable::appendRow(const QVariantMap &values)
{
    if (!isOpen())
        createTable();
    QVector<QVariant> row(defs.size());
    for (auto it = values.begin(); it != values.end(); ++it) {
        const int c = fieldIndex(it.key());
        if (c >= 0)
            row[c] = coerce(c, it.value());
    }
    QVector<QVector<QVariant>> all = rows();
    all.append(row);
    const int index = int(all.size()) - 1;
    reload(all, index);
    setRecNo(index);
    return index;
}

void MemTable::appendRows(const QVector<QVector<QVariant>> &added)
{
    if (!isOpen())
        createTable();
    QVector<QVector<QVariant>> all = rows();
    all.reserve(all.size() + added.size());
    for (QVector<QVariant> row : added) {
        row.resize(defs.size());
        for (int c = 0; c < row.size(); ++c)
            row[c] = coerce(c, row[c]);
        all.append(std::move(row));
    }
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
    QVector<QVector<QVariant>> all = rows();
    all.removeAt(rowIndex);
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
    if (auto *mem = qobject_cast<const MemTable *>(&query))
        return mem->fieldType(column);
    if (column < 0 || column >= query.fieldCount())
        return FieldType::Other;
    // Decimal columns arrive as text (exact); a decimal point and no leading zero tell
    // them from codes, which keep their zeros as text.
    static const QRegularExpression decimalText(
        QStringLiteral("^-?(0|[1-9][0-9]{0,14})\\.[0-9]+$"));
    FieldType seen = FieldType::Other;
    bool anyText = false;
    for (const auto &row : query.rows()) {
        const QVariant v = row.value(column);
        if (!v.isValid() || v.isNull())
            continue;
        FieldType t;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            t = FieldType::Integer;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            t = FieldType::Float;
            break;
        case QMetaType::QDateTime:
            t = FieldType::DateTime;
            break;
        case QMetaType::QDate:
            t = FieldType::Date;
            break;
        case QMetaType::Bool:
            t = FieldType::Boolean;
            break;
        default:
            // One text that is not a plain decimal makes the column a text column.
            if (!decimalText.match(v.toString()).hasMatch())
                return FieldType::String;
            t = FieldType::String;
            anyText = true;
            break;
        }
        if (t == FieldType::String)
            continue;
        if (seen == FieldType::Other)
            seen = t;
        else if (seen != t && !(isNumericType(seen) && isNumericType(t)))
            return FieldType::String;
        else if (seen == FieldType::Integer && t == FieldType::Float)
            seen = FieldType::Float;
    }
    if (anyText)
        return (seen == FieldType::Other || isNumericType(seen)) ? FieldType::Float
                                                                 : FieldType::String;
    return seen == FieldType::Other ? FieldType::String : seen;
}

} // namespace htsys::ui
