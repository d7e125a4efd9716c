// The module as the benchmarks set it up: a temporary base folder, the test database checked,
// the context bound to it as the host's first call binds it, the simulator listening.
#pragma once

#include "AppPaths.h"
#include "Connection.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace htsys::bench {

// A temporary base folder installed as the module's base folder; the stand-in libraries find
// it through the environment.
class BenchHome
{
public:
    BenchHome()
    {
        AppPaths::setBaseDir(dir.path());
        qputenv("HTSYS_HOME", QFile::encodeName(dir.path()));
    }
    QString path() const { return dir.path(); }
    QString filePath(const QString &relative) const { return dir.filePath(relative); }

private:
    QTemporaryDir dir;
};

// Whether the test database could be made; says why not.
inline bool ready(const test::TestDatabase &database)
{
    if (!database.ok())
        std::fprintf(stderr, "%s\n", qPrintable(database.error()));
    return database.ok();
}

// Whether the simulator listens, given the port its start() returned; says when not.
inline bool listening(int port)
{
    if (port == 0)
        std::fprintf(stderr, "the simulator could not listen\n");
    return port != 0;
}

// The context's main connection on the test database.
inline ModuleContext &bindDatabase(const QString &connectionString)
{
    ensureModuleLoaded();
    ModuleContext &c = ctx();
    c.MainConnection = new db::Connection(connectionString);
    c.DbKind = GetDBKind(c.MainConnection->providerName());
    Idb::instance();
    return c;
}

// The signed-in operator 001 of organisation 1 and unit 1.
inline void bindOperator(ModuleContext &c)
{
    c.UserInfo.work_no = c.WorkNo = QStringLiteral("001");
    c.UserInfo.orgid = 1;
    c.UserInfo.uid = 1;
    c.UnitId = 1;
}

} // namespace htsys::bench
