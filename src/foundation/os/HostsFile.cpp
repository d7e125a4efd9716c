/*
 * Reads, writes and merges hosts files. Reading decides one encoding for the whole file and hands
 * it back, so a write can store the text the same way. Writing goes through QSaveFile, so the file
 * is only ever replaced whole, with a backup copied in between. HostEntryMerger indexes each line
 * verbatim and the names each line maps, then judges each downloaded line against those indexes,
 * extending them with every line it appends.
 */
#include "os/HostsFile.h"

#include "os/NetworkCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace htsys::os {

QString defaultHostsFilePath()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Windows/System32/drivers/etc/hosts");
#else
    return QStringLiteral("/etc/hosts");
#endif
}

QString hostsBackupPath(const QString &path)
{
    return path + QStringLiteral(".bak");
}

bool readHostsFile(const QString &path, QString *text, QString *error, gbk::FileEncoding *encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The encoding is decided for the bytes as a whole, not line by line, so one file never mixes
    // decodings.
    const gbk::FileEncoding found = gbk::decideEncoding(bytes);
    *text = gbk::decodeFile(bytes, found);
    if (encoding)
        *encoding = found;
    return true;
}

bool writeHostsFile(const QString &path, const QString &text, QString *error,
                    const gbk::FileEncoding &encoding)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    bool unencodable = false;
    const QByteArray bytes = gbk::encodeFile(text, encoding, &unencodable);
    // The refusal comes before any file is touched.
    if (unencodable)
        return fail(QStringLiteral("文件是GBK编码，其中有GBK无法保存的字符"));
    // The new text is complete in a file of its own before anything happens to the old one.
    QSaveFile file(path);
    // Without the fallback, a folder where no temporary file can be made fails the open instead of
    // letting the old file be rewritten in place.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return fail(reason);
    }
    if (QFileInfo::exists(path)) {
        const QString backup = hostsBackupPath(path);
        // QFile::copy does not overwrite, so the old backup is removed first. The copy is taken
        // only once the new text is written in full, and a failed copy cancels, leaving the file
        // as it was.
        QFile::remove(backup);
        if (!QFile::copy(path, backup)) {
            file.cancelWriting();
            return fail(QStringLiteral("无法保留原文件的备份：") + backup);
        }
    }
    // commit puts the temporary file in the file's place; until here the old file is unchanged.
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QStringList textLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\r\nb\n" gives "a" and "b"; "a\n\n" gives "a" and an empty line, since only one trailing
    // line end is dropped.
    if (lines.last().isEmpty())
        lines.removeLast();
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

QString linesText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + QLatin1Char('\n');
    return text;
}

namespace {

// The words of a line: the runs between blanks and tabs.
QStringList blankSeparatedWords(QStringView line)
{
    QStringList words;
    qsizetype start = -1;
    // i runs one past the end so that a word reaching the end of the line is closed too: " a\tb "
    // gives "a" and "b".
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool blank
            = i == line.size() || line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t');
        if (blank && start >= 0) {
            words << line.sliced(start, i - start).toString();
            start = -1;
        } else if (!blank && start < 0) {
            start = i;
        }
    }
    return words;
}

bool isLabelCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')
           || u == u'-';
}

// The names a line of a hosts text maps to its address (a comment left out); none when the
// line maps nothing.
QStringList mappedNames(const QString &line, QString *address)
{
    const qsizetype hash = line.indexOf(QLatin1Char('#'));
    QStringList words
        = blankSeparatedWords(hash < 0 ? QStringView(line) : QStringView(line).first(hash));
    if (words.size() < 2)
        return {};
    *address = words.takeFirst();
    return words;
}

} // namespace

bool isHostName(const QString &text)
{
    if (text.isEmpty() || text.size() > 253)
        return false;
    QStringView last;
    for (const QStringView label : QStringView(text).tokenize(u'.')) {
        // Empty labels refuse doubled or trailing dots, as in "a..b" or "a.".
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-')
            || !std::all_of(label.cbegin(), label.cend(), isLabelCharacter))
            return false;
        last = label;
    }
    // "10.0.0.1" is an address, not a name.
    bool number = false;
    // Only the last label is tested: "host1" is a name, "a.5" is not.
    static_cast<void>(last.toLongLong(&number));
    return !number;
}

bool readHostEntry(QStringView line, QString *address, QStringList *names)
{
    QStringList words = blankSeparatedWords(line);
    // Every word after the address must be a host name, so a trailing "# comment" makes the line
    // no entry.
    if (words.size() < 2 || !(isIPv4Address(words.first()) || isIPv6Address(words.first()))
        || !std::all_of(words.cbegin() + 1, words.cend(), isHostName))
        return false;
    *address = words.takeFirst();
    *names = std::move(words);
    return true;
}

HostEntryMerger::HostEntryMerger(QStringList lines)
    : all(std::move(lines))
{
    present.reserve(all.size());
    for (const QString &line : std::as_const(all)) {
        // Each line is indexed verbatim for the exact-match Present test, comments and blank lines
        // included.
        present.insert(line);
        QString address;
        const QStringList names = mappedNames(line, &address);
        QHash<QString, Mapping> &mappings = isIPv4Address(address) ? ipv4Names : otherNames;
        for (const QString &name : names)
            map(mappings, name.toCaseFolded(), address);
    }
}

void HostEntryMerger::map(QHash<QString, Mapping> &mappings, const QString &foldedName,
                          const QString &address)
{
    Mapping &mapping = mappings[foldedName];
    // The first address stays; a different later one only marks several, and a repeat of the same
    // address changes nothing.
    if (mapping.address.isNull())
        mapping.address = address;
    else if (mapping.address != address)
        mapping.several = true;
}

HostEntryMerge HostEntryMerger::merge(const QString &downloadedLine)
{
    const QString entry = downloadedLine.trimmed();
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
        return HostEntryMerge::Skipped;
    if (present.contains(entry))
        return HostEntryMerge::Present;
    // The line read once: an address and host names (a comment's "#" is in no name).
    QString address;
    QStringList names;
    if (!readHostEntry(entry, &address, &names))
        return HostEntryMerge::NotAnEntry;
    const bool ipv4 = isIPv4Address(address);
    // A name the text already maps to another address of the same kind is not moved by a list
    // from outside: the operator changes such a line himself.
    QHash<QString, Mapping> &mappings = ipv4 ? ipv4Names : otherNames;
    for (QString &name : names) {
        name = name.toCaseFolded();
        const auto found = mappings.constFind(name);
        if (found != mappings.cend() && (found->several || found->address != address))
            return HostEntryMerge::Conflicting;
    }
    // The appended entry is indexed at once, so later lines of the same list are judged against it
    // too.
    all << entry;
    present.insert(entry);
    for (const QString &name : std::as_const(names))
        map(mappings, name, address);
    return HostEntryMerge::Added;
}

} // namespace htsys::os
