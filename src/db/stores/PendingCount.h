// Whether rows are still to send, read quietly: the caller decides what a failed read means.
#pragma once

#include "DbSession.h"
#include "Query.h"

namespace htsys::stores {

// 1 when the count the statement gives is above 0, 0 when it is 0, -1 when it could not be
// read (nothing shown). The query gets the main connection when it has none.
inline int anyCounted(db::Query &query, const QString &countStatement, const db::Bindings &values)
{
    if (!query.connection())
        query.setConnection(dbSession().MainConnection);
    query.close();
    query.setStatement(countStatement, values);
    if (!query.open() || query.isEmpty())
        return -1;
    query.first();
    const int count = query.field(0).asInteger();
    query.close();
    return count > 0 ? 1 : 0;
}

} // namespace htsys::stores
