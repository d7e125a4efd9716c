// A mark writes on the host's rows what the platform or the gateway booked (an upload flag, a
// match's state). A mark that changes no row recorded nothing: the row it names is gone or was
// marked by something else, so the booking is not known to be written anywhere. It fails like a
// statement that failed, and the booking's record of requests in flight stays open.
#pragma once

#include "Query.h"

namespace htsys::stores {

// What a mark that changed no row gives (a failure beside -1, which the statement's own failure
// gives after its error was shown; nothing is shown for this one).
constexpr int NothingMarked = -2;

// The outcome of a mark statement just run on query, whose result was result: the result when
// it failed, NothingMarked when it changed no row (a row already holding the mark is not
// changed), else 0.
inline int marked(const db::Query &query, int result)
{
    if (result != 0)
        return result;
    return query.rowsAffected() > 0 ? 0 : NothingMarked;
}

} // namespace htsys::stores
