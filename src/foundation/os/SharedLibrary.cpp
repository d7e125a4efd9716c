/*
 * Locates files that ship beside the program: `findBesideModule` searches the application's base
 * folder first and then the folder of the binary holding this code. `libraryFileName` adds the
 * platform's shared-library naming.
 */
#include "os/SharedLibrary.h"

#include "AppPaths.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace htsys::os {

QString moduleDir()
{
#ifdef Q_OS_UNIX
    Dl_info info{};
    // `dladdr` on one of this file's own functions returns the shared object or executable that
    // contains it.
    if (dladdr(reinterpret_cast<void *>(&moduleDir), &info) && info.dli_fname)
        return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
    return QString();
}

QString libraryFileName(const QString &name)
{
#ifdef Q_OS_WIN
    return name + QStringLiteral(".dll");
#else
    // "foo" becomes "libfoo.so" here and "foo.dll" on Windows.
    return QStringLiteral("lib") + name + QStringLiteral(".so");
#endif
}

QString findLibrary(const QString &name)
{
    return findBesideModule(libraryFileName(name));
}

QString findBesideModule(const QString &fileName)
{
    // The base folder wins over the module folder, and an empty folder, such as `moduleDir` off
    // Unix, is skipped.
    for (const QString &dir : {AppPaths::baseDir(), moduleDir()}) {
        if (dir.isEmpty())
            continue;
        const QString path = AppPaths::resolve(dir, fileName);
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

} // namespace htsys::os
