/*
 * Opens every interface settings row, ordered by uid, on the caller's query; Idb reports any
 * failure.
 */
#include "stores/InterfaceSettingsStore.h"

#include "Idb.h"
#include "Query.h"

namespace htsys::db {

int InterfaceSettingsStore::openAll()
{
    return Idb::instance().Open(query, QStringLiteral("select * from yb_syspara_new order by uid"));
}

} // namespace htsys::db
