// The local request log (table ybrz of the attached store file "ybrz"): every exchange with the
// platform, request and reply, as the call pipeline writes it. Statements run through
// ExecSqlite on the caller's query (bound to the local store), so a failure is shown with its
// statement; every call returns 0 or -1.
#pragma once

#include <QDate>

namespace htsys::db {

class Query;

class RequestLogStore
{
public:
    explicit RequestLogStore(Query &query)
        : query(query)
    {}

    // The records of the days first to last (from 00:00:00 of the first to 23:59:59 of the
    // last, compared as the stored text), newest first: _id, jyh, rq, hoscode, instr, outstr, bz.
    // Found through the index of the moments, however long the log is.
    int openDays(const QDate &first, const QDate &last);
    // Empties the log and restarts its numbering at 1, in one transaction: when a statement
    // fails (shown) nothing is removed.
    int clear();

private:
    Query &query;
};

} // namespace htsys::db
