/*
 * Keeps a shown list in step with one record read again. putRow finds the list row whose key field
 * has the same text, then removes it, overwrites it in place, or appends a new row, and makes that
 * row current. rowText reads a field by name, with range checks.
 */
#include "catalogue/ListRows.h"

namespace htsys::catalogue {

int putRow(db::Query &list, const QString &keyField, const QVariant &key, const db::Query &fresh)
{
    const int keyColumn = list.fieldIndex(keyField);
    // A list without the key field is left untouched.
    if (keyColumn < 0)
        return -1;
    int at = -1;
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.valueAt(r, keyColumn).toString() == key.toString()) {
            at = r;
            break;
        }
    QVector<QVector<QVariant>> rows = list.allRows();
    if (!fresh.isOpen() || fresh.isEmpty()) {
        if (at < 0)
            return -1;
        rows.remove(at);
        list.setRows(list.fieldNames(), rows, list.fieldTypeIds());
        // The current row stays at the same position. For example, removing row 3 of 5 leaves 4
        // rows, and qMin(3, 4) selects the row that followed it.
        list.setRecNo(qMin(at, int(rows.size())));
        return -1;
    }
    QVector<QVariant> row(list.fieldCount());
    for (int c = 0; c < list.fieldCount(); ++c) {
        // Columns are matched by name; a list field that fresh lacks is set to null.
        const int source = fresh.fieldIndex(list.fieldNames().at(c));
        row[c] = source >= 0 ? fresh.valueAt(0, source) : QVariant();
    }
    if (at >= 0) {
        for (int c = 0; c < row.size(); ++c)
            list.setValueAt(at, c, row.at(c));
    } else {
        rows.append(row);
        // Appending needs the whole rowset reset, with the same names and types.
        list.setRows(list.fieldNames(), rows, list.fieldTypeIds());
        at = int(rows.size()) - 1;
    }
    list.setRecNo(at);
    return at;
}

QString rowText(const db::Query &list, int row, const QString &field)
{
    const int c = list.fieldIndex(field);
    if (c < 0 || row < 0 || row >= list.recordCount())
        return QString();
    const QVariant v = list.valueAt(row, c);
    return v.isNull() ? QString() : v.toString();
}

} // namespace htsys::catalogue
