#include "stores/CodeDictionaryStore.h"

#include "Idb.h"

namespace htsys::stores {

int openCodes(db::Query &query, const QString &kind)
{
    return openShowingError(
        query,
        QStringLiteral("select * from yb_dmzd_new where state=1 and dmlb=:dmlb order by dmsb"),
        statementErrorPrefix(), {{QStringLiteral(":dmlb"), kind}});
}

} // namespace htsys::stores
