/*
 * Finds the module's base folder and builds paths below it that tolerate differences of letter
 * case. baseDir checks, in order, the override set by setBaseDir, the HTSYS_HOME variable and then
 * the executable's folder. resolve walks the relative path one component at a time.
 */
#include "AppPaths.h"

#include "os/OsServices.h"

#include <QDir>
#include <QFileInfo>

namespace htsys {

namespace {
QString &overrideDir()
{
    static QString dir;
    return dir;
}
} // namespace

QString AppPaths::baseDir()
{
    if (!overrideDir().isEmpty())
        return overrideDir();
    const QString env = qEnvironmentVariable("HTSYS_HOME");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QFileInfo(os::executablePath()).absolutePath();
}

void AppPaths::setBaseDir(const QString &dir)
{
    overrideDir() = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString AppPaths::file(const QString &relative)
{
    return resolve(baseDir(), relative);
}

QString AppPaths::resolve(const QString &dir, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.startsWith(QLatin1String("./")))
        rel = rel.mid(2);
    QString current = dir;
    const QStringList parts = rel.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        QDir d(current);
        QString match = part;
        // Only a component missing under its exact spelling, in a folder that exists, is looked up
        // in the listing, and the first case-insensitive match wins: part "Grid.ini" takes entry
        // "grid.ini". Below a missing folder, every deeper part keeps its given spelling.
        if (!QFileInfo::exists(d.filePath(part)) && d.exists()) {
            const QStringList entries = d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                    | QDir::NoDotAndDotDot);
            for (const QString &e : entries) {
                if (e.compare(part, Qt::CaseInsensitive) == 0) {
                    match = e;
                    break;
                }
            }
        }
        current = d.filePath(match);
    }
    return current;
}

} // namespace htsys
