// Finding the outside libraries the module loads by name (archive, reader and
// report libraries): the base folder first, then the folder of the module itself.
#pragma once

#include <QString>

namespace htsys::os {

// Folder of the module's own shared library; empty when it cannot be told.
QString moduleDir();
// The platform's file name of a library: "Bundlix" -> "libBundlix.so" ("Bundlix.dll").
QString libraryFileName(const QString &name);
// Full path of the library named, looked up case-insensitively in the base
// folder and then in the module's folder; empty when neither holds it.
QString findLibrary(const QString &name);
// Full path of a file the module ships (a library, a helper program), looked up the same way.
QString findBesideModule(const QString &fileName);

} // namespace htsys::os
