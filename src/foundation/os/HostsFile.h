// The system's hosts file (host names mapped to addresses): read whole in its own encoding,
// merged with a list of entries, and written in that encoding without ever leaving it cut short.
#pragma once

#include "Gbk.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace htsys::os {

// The default hosts file of this system.
QString defaultHostsFilePath();

// The file's text, read as its encoding is decided for the whole file (UTF-8, or GBK as
// Chinese systems often keep their comments), which encoding receives. False with the reason
// in error when it cannot be read.
bool readHostsFile(const QString &path, QString *text, QString *error,
                   gbk::FileEncoding *encoding = nullptr);
// Replaces the file's text, stored in the given encoding: written to a temporary file beside
// it, the old file kept as "<path>.bak", then the temporary file takes the file's name (keeping
// its permissions). A text the encoding cannot hold is refused. On any failure the old file
// stays as it was; false with the reason in error.
bool writeHostsFile(const QString &path, const QString &text, QString *error,
                    const gbk::FileEncoding &encoding = {});
// The backup writeHostsFile keeps.
QString hostsBackupPath(const QString &path);

// The lines of a text as an editor holds them: split at line ends (CR LF or LF), a line end
// at the very end making no empty last line.
QStringList textLines(const QString &text);
// The text of such lines, each ended by a line end.
QString linesText(const QStringList &lines);
// A host name: labels of letters, digits and hyphens (none at a label's ends, 63 characters
// at most) joined by ".", 253 characters at most, the last label not a number.
bool isHostName(const QString &text);
// A line in the form of a hosts file's entry: an IPv4 or IPv6 address and one or more host
// names, separated by blanks or tabs (leading and trailing ones allowed). Gives the address
// and the names; false (both left as they were) when the line is not such an entry.
bool readHostEntry(QStringView line, QString *address, QStringList *names);

enum class HostEntryMerge {
    Added,       // appended
    Skipped,     // empty or a comment ("#")
    Present,     // one of the lines holds it exactly (blanks included)
    NotAnEntry,  // not an address and host names: left out
    Conflicting, // names a host the lines map to another address: left out
};

// The lines of a hosts text into which a downloaded list of host entries is merged, line by
// line. The lines and the names they map are indexed once, and each appended entry with them,
// so a line is judged in constant time however many lines there are: a merge takes time in
// proportion to the list and the text, never to their product.
class HostEntryMerger
{
public:
    explicit HostEntryMerger(QStringList lines);
    // One line of the list, trimmed, appended when it is an entry that neither the lines hold
    // already nor contradicts what they map.
    HostEntryMerge merge(const QString &downloadedLine);
    // The lines with the entries appended, in order.
    const QStringList &lines() const { return all; }

private:
    // The addresses that the lines map a name to (a comment left out), for names case-folded,
    // IPv4 addresses apart from the others: the first one, and whether there is another.
    struct Mapping
    {
        QString address;
        bool several = false;
    };
    static void map(QHash<QString, Mapping> &mappings, const QString &foldedName,
                    const QString &address);

    QStringList all;
    QSet<QString> present;
    QHash<QString, Mapping> ipv4Names, otherNames;
};

} // namespace htsys::os
