// The organisation's units (tr_unit) and their operators (tr_person, tr_login) as the
// configuration loader, lists and screens read them. Statements run through Idb on the
// caller's query with bound values; every call returns 0 or -1.
#pragma once

#include <QString>

namespace htsys::db {

class Query;

class UnitStore
{
public:
    explicit UnitStore(Query &query)
        : query(query)
    {}

    // The organisation's active stores that settle with the platform (unit_no, uname, uid,
    // tcbm); the query stays open on them.
    int openSettlingUnits(int orgid);
    // The operator's row of tr_person (every column) by work number; empty without one.
    int openOperator(const QString &workNo);
    // The unit's row of tr_unit (every column) with its organisation's name (orgname).
    int openUnitWithOrganisation(int uid);
    // The unit's warning line of list reports ("waring"); found false without the unit.
    int readWarning(int uid, QString &warning, bool &found);
    // The operator's rights text (tr_login.access) by person id; empty without the row.
    int readAccess(int personId, QString &access);

private:
    Query &query;
};

} // namespace htsys::db
