// A program linked directly against the module, not loaded by dlopen as the host does,
// that ends by exit() while its application object and the module are still alive (a host
// that quits without tearing down). The process must end cleanly: exit code 0, no crash.
#include "AppPaths.h"
#include "DbSession.h"
#include "ModuleContext.h"
#include "Query.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir home;
    htsys::AppPaths::setBaseDir(home.path());
    new QApplication(argc, argv); // never destroyed

    htsys::ensureModuleLoaded();
    htsys::db::Query q(htsys::dbSession().SqliteConnection);
    q.setSql(QStringLiteral("select count(*) from ybrz.ybrz"));
    if (!q.open()) {
        std::fprintf(stderr, "linked exit probe: the local store did not open\n");
        return 1;
    }
    std::printf("linked exit probe: the module is loaded; exiting\n");
    std::fflush(stdout);
    std::exit(0);
}
