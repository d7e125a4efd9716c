// A mark writes on the host's rows what the platform or the gateway booked (an upload flag, a
// match's state). A mark that changes no row recorded nothing: the row it names is gone or was
// marked by something else, so the booking is not known to be written anywhere. It fails like a
// statement that failed, and the booking's record of requests in flight stays open. Where the
// caller asks, a row found holding the mark already is told apart from a row that is gone.
#pragma once

#include "Query.h"
#include "stores/PendingCount.h"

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

// The parts of a mark "update <table> set <assignment> where <rows>"; all empty when the
// statement is not of that form.
struct MarkStatementParts
{
    QString table, assignment, rows;
};
inline MarkStatementParts markStatementParts(const QString &mark)
{
    const qsizetype set = mark.indexOf(QLatin1String(" set "), 0, Qt::CaseInsensitive);
    const qsizetype where = mark.indexOf(QLatin1String(" where "), 0, Qt::CaseInsensitive);
    if (!mark.startsWith(QLatin1String("update "), Qt::CaseInsensitive) || set < 0 || where < set)
        return {};
    return {mark.mid(7, set - 7), mark.mid(set + 5, where - set - 5), mark.mid(where + 7)};
}

// As marked, for the mark statement run with values: when it changed no row, AlreadyMarked if
// the rows it names are there, NothingMarked if there are none, -1 when they could not be
// counted (nothing is said of a row that was not seen).
inline int markedOrHeld(db::Query &query, int result, const QString &markStatement,
                        const db::Bindings &values)
{
    const int outcome = marked(query, result);
    if (outcome != NothingMarked)
        return outcome;
    const MarkStatementParts mark = markStatementParts(markStatement);
    if (mark.table.isEmpty())
        return -1;
    const QString count
        = QStringLiteral("select count(*) from %1 where %2").arg(mark.table, mark.rows);
    switch (anyCounted(query, count, values)) {
    case 1:
        return AlreadyMarked;
    case 0:
        return NothingMarked;
    default:
        return -1;
    }
}

} // namespace htsys::stores
