// The platform day log: LOG/new_yyMMdd.log in the base folder, one line per event of an
// exchange with the platform, in GBK with CR LF. It holds personal data: the file is
// readable by its owner and group only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace htsys {

// One line. Kind by its first letter: K start, G general, I request, O reply, H elapsed,
// E end; any other writes nothing (the file is still created).
void WritePlatformLog(const QString &Kind, const QString &Text, const QDateTime &Moment);
QString platformLogPath(const QDate &day);

// Lines of the day log gathered and appended in one write (the lines of one exchange).
class PlatformLogBatch
{
public:
    void add(const QString &Kind, const QString &Text, const QDateTime &Moment);
    // A line whose text is already in the log's encoding (a request as it was sent: ASCII in
    // the escaped form, GBK in the plain one).
    void addEncoded(const QString &Kind, QByteArrayView Text, const QDateTime &Moment);
    // Appends the gathered lines (creating the folder and the day file when missing).
    void flush();

private:
    QByteArray bytes; // GBK with CR LF
};

// Deletes the file when present and creates it empty, readable by its owner and group
// only; false when it could not.
bool CreateEmptyFile(const QString &FileName);

// Closes the day file kept open between writes (unload, a moved base folder).
void closePlatformLog();

} // namespace htsys
