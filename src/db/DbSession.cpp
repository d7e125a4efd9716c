#include "DbSession.h"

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

} // namespace htsys
