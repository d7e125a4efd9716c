// A query's rows as texts ("a|b|c" per row, the fields given, as a grid shows their values),
// so that a test compares a whole result in one line.
#pragma once

#include "Query.h"
#include "widgets/DataGrid.h"

#include <QStringList>

namespace htsys::test {

inline QStringList queryRows(const db::Query &query, const QStringList &fields)
{
    QStringList rows;
    for (int r = 0; query.isOpen() && r < query.recordCount(); ++r) {
        QStringList values;
        for (const QString &field : fields) {
            const int column = query.fieldIndex(field);
            values << (column < 0 ? QStringLiteral("<no %1>").arg(field)
                                  : ui::DataGrid::displayText(query.valueAt(r, column)));
        }
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace htsys::test
