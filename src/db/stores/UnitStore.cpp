/*
 * Runs UnitStore's unit and operator lookups on the query it was built with, through
 * Idb::instance().Open with named bound values. The open methods leave the result set open on that
 * query for the caller to read. readWarning and readAccess read their one value themselves, and
 * readAccess also closes the query.
 */
#include "stores/UnitStore.h"

#include "Idb.h"
#include "Query.h"
#include "stores/BoundText.h"

namespace htsys::db {

int UnitStore::openSettlingUnits(int orgid)
{
    return Idb::instance().Open(query,
                                QStringLiteral("select unit_no,uname,uid,tcbm from tr_unit"
                                               " where simple_no='0' and state=1 and inner_type=3"
                                               " and orgid=:orgid"),
                                {{QStringLiteral(":orgid"), orgid}});
}

int UnitStore::openOperator(const QString &workNo)
{
    return Idb::instance().Open(query,
                                QStringLiteral("select * from tr_person where work_no=:work_no"),
                                {{QStringLiteral(":work_no"), stores::boundText(workNo)}});
}

int UnitStore::openUnitWithOrganisation(int uid)
{
    return Idb::instance().Open(query,
                                QStringLiteral("select a.*,orgname from tr_unit a,tw_group b"
                                               " where a.orgid=b._id and a.uid=:uid"),
                                {{QStringLiteral(":uid"), uid}});
}

// found is cleared first, so a failed open and a missing unit both leave it false. -1 reports a
// failed open; 0 covers both a found and a missing unit.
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

int UnitStore::readAccess(int personId, QString &access)
{
    access.clear();
    const int rc
        = Idb::instance().Open(query, QStringLiteral("select access from tr_login where pid=:pid"),
                               {{QStringLiteral(":pid"), personId}});
    // access stays cleared when the open fails or no login row matches. The open's result code is
    // returned either way, and the query is closed in every case.
    if (rc == 0 && !query.isEmpty())
        access = query.field(0).asString();
    query.close();
    return rc;
}

} // namespace htsys::db
