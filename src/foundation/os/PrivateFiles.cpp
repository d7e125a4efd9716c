#include "os/PrivateFiles.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace htsys::os {

bool ensurePrivateFile(const QString &path)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && (info.st_mode & (S_IRWXO | S_IWGRP | S_IXGRP)) != 0)
        ::fchmod(fd, info.st_mode & 0740 & ~S_IXUSR);
    ::close(fd);
    return true;
#else
    // Windows: files under the program folder take the folder's access list, which the
    // installation restricts; the module creates the file and leaves the list alone.
    QFile f(path);
    return f.exists() || f.open(QIODevice::WriteOnly);
#endif
}

bool openFileRemoved(int handle)
{
#ifdef Q_OS_UNIX
    struct stat info
    {
    };
    return handle >= 0 && ::fstat(handle, &info) == 0 && info.st_nlink == 0;
#else
    Q_UNUSED(handle);
    return false; // Windows refuses to remove a file the module holds open
#endif
}

} // namespace htsys::os
