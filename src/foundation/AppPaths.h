// The module's base folder (the host executable's folder) and file lookup in it.
#pragma once

#include <QString>

namespace htsys {

class AppPaths
{
public:
    // The base folder: $HTSYS_HOME when set, else the folder of the running executable.
    static QString baseDir();
    // Overrides the base folder (tests); an empty text returns to the default.
    static void setBaseDir(const QString &dir);

    // Path of a file or folder below the base folder, matched case-insensitively
    // component by component ("Grid.ini" finds "grid.ini"). Components that do not
    // exist keep the spelling given, so the result is also the path to create.
    static QString file(const QString &relative);
    // Same, below any folder.
    static QString resolve(const QString &dir, const QString &relative);
};

} // namespace htsys
