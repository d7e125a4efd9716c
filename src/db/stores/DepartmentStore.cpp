/*
 * A single read: the registered departments of tr_unit, mapped onto the platform's department
 * members, with begntime set to the database's current time in the session's dialect.
 */
#include "stores/DepartmentStore.h"

#include "DbSession.h"
#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::stores {

int openDepartments(db::Query &query, const QString &nameContains)
{
    const bool sqlServer = currentDialect() == db::Dialect::SqlServer;
    // SQL Server gets getdate() and any other dialect now(); %1 fills begntime and %2 puts the
    // escape clause right after the like pattern.
    const QString now = sqlServer ? QStringLiteral("getdate()") : QStringLiteral("now()");
    return Idb::instance().Open(
        query,
        QStringLiteral("select a.uid hosp_dept_codg,a.note caty,a.uname hosp_dept_name,%1 begntime,"
                       "a.uname itro,a.linkman dept_resper_name,a.phone dept_resper_tel,"
                       "a.uname dept_med_serv_scp,a.writedate dept_estbdat,0 aprv_bed_cnt,"
                       "0 hi_crtf_bed_cnt,a.dr_psncnt,a.phar_psncnt,a.nurs_psncnt,a.tecn_psncnt "
                       "from tr_unit a where a.state=1 and a.inner_type=1 "
                       "and a.uname like :pattern%2 order by a.uid")
            .arg(now, LikeEscape),
        {{QStringLiteral(":pattern"), boundText(containsPattern(nameContains))}});
}

} // namespace htsys::stores
