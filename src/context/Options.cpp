/*
 * Looks up numbered integer options in tp_flowpara, keeping each lookup's result set in a query
 * owned by the module context. The query is opened on the first call and then reused. ReadOption
 * reads only the operator's organisation and never reopens its query. ReadDisplayOption also takes
 * organisation 0 rows and reopens an empty set. clearOptionCaches frees both queries so the next
 * lookup reads again.
 */
#include "Options.h"

#include "Idb.h"
#include "ModuleContext.h"

namespace htsys {

using db::Query;

namespace {

// If the first open fails, the cache stays null, so the next call tries again. A value of " 7 "
// trims to 7. A missing id, or a value that is not a number, gives 0.
int lookupOption(Query *&cache, const QString &sql, bool reopenWhenEmpty, int number)
{
    if (!cache) {
        cache = new Query(ctx().MainConnection);
        if (Idb::instance().Open(*cache, sql) != 0) {
            delete cache;
            cache = nullptr;
            return 0;
        }
    } else if (reopenWhenEmpty && cache->isEmpty()) {
        Idb::instance().Open(*cache, sql);
    }
    const int idCol = cache->fieldIndex(QStringLiteral("id"));
    const int valueCol = cache->fieldIndex(QStringLiteral("value"));
    // A result without an id or value column gives 0 for every number.
    if (idCol < 0 || valueCol < 0)
        return 0;
    for (int r = 0; r < cache->recordCount(); ++r) {
        if (cache->valueAt(r, idCol).toInt() == number)
            return cache->valueAt(r, valueCol).toString().trimmed().toInt();
    }
    return 0;
}

} // namespace

int ReadOption(int number)
{
    return lookupOption(ctx().OptionCache,
                        QStringLiteral("select id,value from tp_flowpara where `orgid`=%1")
                            .arg(ctx().UserInfo.orgid),
                        false, number);
}

int ReadDisplayOption(int number)
{
    return lookupOption(
        ctx().DisplayOptionCache,
        QStringLiteral(
            "select id,value from tp_flowpara where isdisplay=1 and (`orgid`=%1 or `orgid`=0)")
            .arg(ctx().UserInfo.orgid),
        true, number);
}

void clearOptionCaches()
{
    delete ctx().OptionCache;
    ctx().OptionCache = nullptr;
    delete ctx().DisplayOptionCache;
    ctx().DisplayOptionCache = nullptr;
}

} // namespace htsys
