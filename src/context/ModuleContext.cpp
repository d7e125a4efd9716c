#include "ModuleContext.h"

#include "Connection.h"
#include "Idb.h"
#include "Settings.h"

#include <QCoreApplication>

#include <cstdlib>

namespace htsys {

namespace {
ModuleContext *context = nullptr;
bool loaded = false;

// The module's own application and screen objects, kept aside at attach.
void *ownApplication = nullptr;
void *ownScreen = nullptr;

// The module unloads when the host's application object is destroyed (no screen can run
// after that) or when the library itself is unloaded, whichever comes first. At process
// exit it does not: Qt's objects it would release through are gone by then. For a library
// loaded by dlopen its own objects are destroyed before its destructor runs; for one the
// program was linked against they are not, but the exit handler registered at load has run.
bool staticsDestroyed = false;
struct StaticsWatch
{
    ~StaticsWatch() { staticsDestroyed = true; }
} staticsWatch;

bool processExiting = false;
void noteProcessExit()
{
    processExiting = true;
}

bool detachArranged = false;

void applicationDestroyed()
{
    db::removePostRoutineBeforeClientEnd(applicationDestroyed);
    detachArranged = false;
    DllHandler(0);
}

// The detach stops the module's threads, whose sessions use the MySQL client library: it
// runs before Qt's MySQL driver ends that library, which the driver does in a post routine
// of its own, added when the first connection is made (after the module's load).
void arrangeDetach()
{
    if (detachArranged || !QCoreApplication::instance())
        return;
    db::addPostRoutineBeforeClientEnd(applicationDestroyed);
    detachArranged = true;
}

__attribute__((destructor)) void libraryUnloaded()
{
    if (staticsDestroyed || processExiting)
        return;
    if (detachArranged) {
        db::removePostRoutineBeforeClientEnd(applicationDestroyed);
        detachArranged = false;
    }
    DllHandler(0);
}
} // namespace

ModuleContext &ctx()
{
    if (!context)
        context = new ModuleContext;
    return *context;
}

void ensureModuleLoaded()
{
    if (loaded)
        return;
    loaded = true;
    ModuleContext &c = ctx();
    c.DebugSqlLog = readDebugSqlSwitch();
    c.FieldList.clear();
    c.InsuranceQuery = new db::Query;
    c.InsuranceQuery2 = new db::Query;
    c.SecondVariantFlag = 1;
    runModuleLoadHooks();
    DllHandler(1);
    arrangeDetach();
    // Registered during the program's run, the handler runs at exit before the libraries'
    // destructors (and before those of Qt's objects made earlier in the run).
    static const bool exitWatched = (std::atexit(noteProcessExit), true);
    Q_UNUSED(exitWatched);
}

void resetModuleContext()
{
    runModuleResetHooks();
    if (context) {
        ModuleContext &c = *context;
        delete c.SharedQuery;
        delete c.OptionCache;
        delete c.DisplayOptionCache;
        delete c.InsuranceQuery;
        delete c.InsuranceQuery2;
        delete c.MainConnection;
        delete c.QueryConnection;
        delete c.SessionDb;
        delete context;
        context = nullptr;
    }
    clearDbSession();
    loaded = false;
}

QString ReadOperatorImeName()
{
    return ReadIniString(ctx().WorkNo, QStringLiteral("ZH_CN"), QStringLiteral("config.ini"));
}

db::Query &sharedWorkQuery()
{
    ModuleContext &c = ctx();
    if (!c.SharedQuery)
        c.SharedQuery = new db::Query(c.MainConnection);
    if (!c.SharedQuery->connection())
        c.SharedQuery->setConnection(c.MainConnection);
    return *c.SharedQuery;
}

int GetDBKind(const QString &providerName)
{
    const QString upper = providerName.toUpper();
    if (upper == QLatin1String("ACCESS"))
        return 1;
    if (upper == QLatin1String("MYSQL"))
        return 2;
    if (upper == QLatin1String("SQL SERVER"))
        return 3;
    if (upper == QLatin1String("ORACLE"))
        return 4;
    if (upper == QLatin1String("INTERBASE"))
        return 7;
    if (upper == QLatin1String("DB2"))
        return 8;
    if (upper == QLatin1String("ASE"))
        return 9;
    if (providerName.toLower() == QLatin1String("postgresql"))
        return 10;
    if (upper == QLatin1String("SQLITE"))
        return 11;
    return 0;
}

void DllHandler(int reason)
{
    ModuleContext &c = ctx();
    if (reason == 1) {
        ownApplication = c.Application;
        ownScreen = c.Screen;
    } else if (reason == 0) {
        c.Application = ownApplication;
        c.Screen = ownScreen;
        // Screens of the host may still hold the connections: forget them, do not free them.
        c.MainConnection = nullptr;
        c.QueryConnection = nullptr;
        // Free the transport library, close the local store and release the other
        // libraries and caches; a later call loads the module anew.
        if (loaded) {
            runModuleResetHooks();
            loaded = false;
        }
    }
}

} // namespace htsys
