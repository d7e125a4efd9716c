// The module's unload, in a process of its own: when the host destroys its application
// object the module has freed the transport library and closed the local store.
// Exits 0 when it has, 1 (with the reasons) when not.
#include "AppPaths.h"
#include "DbSession.h"
#include "ModuleContext.h"
#include "Transport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "unload probe: %s\n", what);
        ++failures;
    }
}

bool transportMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libferrylink.so");
}

// Open descriptors of files below the folder.
int openFilesBelow(const QString &folder)
{
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(root))
            ++n;
    return n;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    htsys::AppPaths::setBaseDir(home.path());
    auto *app = new QApplication(argc, argv);

    htsys::ensureModuleLoaded();
    QString answer;
    htsys::CallYbjk(QStringLiteral("POST"), QStringLiteral("{}"),
                    QStringLiteral("http://127.0.0.1:9/"), "{}", answer);
    check(transportMapped(), "the transport library was not loaded");
    check(openFilesBelow(home.path()) > 0, "the local store was not opened");
    if (failures)
        return 1;

    delete app;
    check(!transportMapped(), "the transport library is still loaded");
    check(htsys::transportLibraryPath().isEmpty(), "the transport handle is still held");
    check(openFilesBelow(home.path()) == 0, "files of the local store are still open");
    check(htsys::dbSession().SqliteConnection == nullptr, "the local store is still connected");
    if (failures == 0)
        std::printf("unload probe: 1 passed, 0 failed\n");
    return failures ? 1 : 0;
}
