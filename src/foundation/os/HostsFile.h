// The system's hosts file (host names mapped to addresses): read whole, merged with a list of
// entries, and written without ever leaving it cut short.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys::os {

// The default hosts file of this system.
QString defaultHostsFilePath();

// The file's text (UTF-8). False with the reason in error when it cannot be read.
bool readHostsFile(const QString &path, QString *text, QString *error);
// Replaces the file's text: written to a temporary file beside it, the old file kept as
// "<path>.bak", then the temporary file takes the file's name (keeping its permissions). On
// any failure the old file stays as it was; false with the reason in error.
bool writeHostsFile(const QString &path, const QString &text, QString *error);
// The backup writeHostsFile keeps.
QString hostsBackupPath(const QString &path);

// The lines of a text as an editor holds them: split at line ends (CR LF or LF), a line end
// at the very end making no empty last line.
QStringList textLines(const QString &text);
// The text of such lines, each ended by a line end.
QString linesText(const QStringList &lines);
// One line of a downloaded list of host entries: trimmed; empty lines and comments ("#")
// are skipped, and so is a line that one of the lines holds exactly (blanks included).
// True when the line was appended.
bool mergeHostEntry(QStringList &lines, const QString &downloadedLine);

} // namespace htsys::os
