// What the record editor's look-up dialogs read: the earlier records (out_patientinfo) of the
// patients (tr_member, joined by the card number the records keep as binglihao) whose name
// contains a text, and the active licensed persons (tr_person) who may own a template. Values
// bound; each returns 0 or -1 (shown by Idb).
#pragma once

#include <QString>

namespace htsys::db {

class Query;

class RecordLookupStore
{
public:
    explicit RecordLookupStore(Query &query)
        : query(query)
    {}

    // Every column of each record, with the patient's uname, dwname, mobile and sr; the name
    // part is taken literally (no wildcards of its own).
    int openEarlierRecords(const QString &namePart);
    // PID, PNAME of the active persons with a licence, in the order the server gives.
    int openLicensedPersons();

private:
    Query &query;
};

} // namespace htsys::db
