// A mark writes on the host's rows what the platform or the gateway booked (an upload flag, a
// match's state). A mark that changes no row recorded nothing: the row it names is gone or was
// marked by something else, so the booking is not known to be written anywhere. It fails like a
// statement that failed, and the booking's record of requests in flight stays open. Where the
// caller asks, a row found holding the mark already is told apart from a row that is gone (which
// has nothing to mark: settling the booking as booked closes its record).
#pragma once

#include "Idb.h"
#include "Query.h"

namespace htsys::stores {

// What a mark that changed no row gives (a failure beside -1, which the statement's own failure
// gives after its error was shown; nothing is shown for this one).
constexpr int NothingMarked = -2;
// What a mark that changed no row gives when the rows it names are there, holding the mark
// already: they are as the booking leaves them, written by something else.
constexpr int AlreadyMarked = -3;

// The outcome of a mark statement just run on query, whose result was result: the result when
// it failed, NothingMarked when it changed no row (a row already holding the mark is not
// changed), else 0.
inline int marked(const db::Query &query, int result)
{
    if (result != 0)
        return result;
    return query.rowsAffected() > 0 ? 0 : NothingMarked;
}

// A mark as its store states it: the table, what the mark writes and the rows it names (with
// their parameters). Its statement and the counts of its rows are made from these, once.
struct Mark
{
    QString table;
    QString assignment; // "scflag=99"
    QString rows;       // the condition naming the rows
    QString statement() const
    {
        return QStringLiteral("update %1 set %2 where %3").arg(table, assignment, rows);
    }
    // The rows it names, marked or not.
    QString countStatement() const
    {
        return QStringLiteral("select count(*) from %1 where %2").arg(table, rows);
    }
    // The rows it names that do not hold the mark (a mark never written included).
    QString pendingStatement() const
    {
        return QStringLiteral("select count(*) from %1 where %2 and ifnull(%3,0)=0")
            .arg(table, rows, assignment);
    }
};

// As marked, for mark run with values: when it changed no row, AlreadyMarked if the rows it
// names are there, NothingMarked if there are none, -1 when they could not be counted (after
// the error was shown; nothing is said of a row that was not seen). The count runs on the
// mark's own session, in its transaction: a read connection may lag behind it.
inline int markedOrHeld(db::Query &query, int result, const Mark &mark, const db::Bindings &values)
{
    const int outcome = marked(query, result);
    if (outcome != NothingMarked)
        return outcome;
    if (Idb::instance().OpenBatch(query, mark.countStatement(), values) != 0 || query.isEmpty())
        return -1;
    query.first();
    const int rows = query.field(0).asInteger();
    query.close();
    return rows > 0 ? AlreadyMarked : NothingMarked;
}

// Runs mark with values: markedOrHeld's outcome.
inline int markRows(db::Query &query, const Mark &mark, const db::Bindings &values)
{
    return markedOrHeld(query, Idb::instance().Exec(query, mark.statement(), values), mark, values);
}

} // namespace htsys::stores
