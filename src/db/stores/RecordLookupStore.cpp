/*
 * Runs the look-up dialogs' two reads through Idb on the store's query. Records are joined to
 * members whose uname matches a contains-pattern of the bound name part, with the LikeEscape
 * clause appended. The persons read are those with STATE 1 and a licence.
 */
#include "stores/RecordLookupStore.h"

#include "Idb.h"
#include "stores/BoundText.h"

namespace htsys::db {

int RecordLookupStore::openEarlierRecords(const QString &namePart)
{
    return Idb::instance().Open(
        query,
        QStringLiteral("select a.*,b.uname,b.dwname,b.mobile,b.sr from out_patientinfo a,"
                       "tr_member b where a.binglihao=b.cardno and b.uname like :name")
            + stores::LikeEscape,
        {{QStringLiteral(":name"), stores::boundText(stores::containsPattern(namePart))}});
}

int RecordLookupStore::openLicensedPersons()
{
    return Idb::instance().Open(
        query, QStringLiteral("SELECT PID,PNAME FROM tr_person WHERE STATE=1 AND IS_LICENSED>0"));
}

} // namespace htsys::db
