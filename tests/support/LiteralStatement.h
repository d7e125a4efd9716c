// A statement as a query last ran it, its bound values written in as literals, so that the
// MariaDB client can run it or explain its plan.
#pragma once

#include "Query.h"

#include <QRegularExpression>

namespace htsys::test {

inline QString literalStatement(const db::Query &query)
{
    QString sql = query.sql();
    for (const auto &[name, value] : query.boundValues()) {
        const QString literal
            = value.typeId() == QMetaType::Int ? value.toString() : db::quote(value.toString());
        sql.replace(QRegularExpression(QRegularExpression::escape(name) + QStringLiteral("\\b")),
                    literal);
    }
    return sql;
}

} // namespace htsys::test
