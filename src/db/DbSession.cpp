/*
 * Holds the module's one DbSession, made on first call; clearing assigns a fresh
 * default-constructed value.
 */
#include "DbSession.h"

#include "Query.h"

namespace htsys {

DbSession &dbSession()
{
    static DbSession session;
    return session;
}

void clearDbSession()
{
    dbSession() = DbSession{};
}

db::Dialect currentDialect()
{
    return db::dialectOfKind(dbSession().DbKind);
}

} // namespace htsys
