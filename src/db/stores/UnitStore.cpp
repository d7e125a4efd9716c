#include "stores/UnitStore.h"

#include "Idb.h"
#include "Query.h"

namespace htsys::db {

int UnitStore::openSettlingUnits(int orgid)
{
    return Idb::instance().Open(query,
                                QStringLiteral("select unit_no,uname,uid,tcbm from tr_unit"
                                               " where simple_no='0' and state=1 and inner_type=3"
                                               " and orgid=:orgid"),
                                {{QStringLiteral(":orgid"), orgid}});
}

int UnitStore::readWarning(int uid, QString &warning, bool &found)
{
    found = false;
    if (Idb::instance().Open(query, QStringLiteral("select `waring` from tr_unit where uid=:uid"),
                             {{QStringLiteral(":uid"), uid}})
        != 0)
        return -1;
    if (query.isEmpty())
        return 0;
    query.first();
    found = true;
    warning = query.field(QStringLiteral("waring")).asString();
    return 0;
}

} // namespace htsys::db
