// The database side of the module-wide values: the host's connections, the session's
// database object and the local store. The module context names the same values
// (ctx().MainConnection is dbSession().MainConnection), so the layers above keep
// reading them through the context.
#pragma once

namespace htsys {

class Idb;

namespace db {
class Connection;
class Query;
enum class Dialect;
} // namespace db

struct DbSession
{
    db::Connection *MainConnection = nullptr;
    db::Connection *QueryConnection = nullptr;
    Idb *SessionDb = nullptr;
    int DbKind = 0;
    db::Query *SharedQuery = nullptr;
    db::Query *OptionCache = nullptr;        // rows read by ReadOption
    db::Query *DisplayOptionCache = nullptr; // rows read by ReadDisplayOption
    bool DebugSqlLog = false;
    db::Connection *SqliteConnection = nullptr;
    db::Query *SqliteQuery = nullptr;
};

// The one session; lives as long as the module.
DbSession &dbSession();
// Returns every value to its load-time state; what they pointed to is freed by the owner.
void clearDbSession();
// The dialect of the session's database kind (DbKind).
db::Dialect currentDialect();

} // namespace htsys
