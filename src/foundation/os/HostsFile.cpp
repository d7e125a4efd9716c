#include "os/HostsFile.h"

#include "os/NetworkCommands.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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
    if (unencodable)
        return fail(QStringLiteral("文件是GBK编码，其中有GBK无法保存的字符"));
    // The new text is complete in a file of its own before anything happens to the old one.
    QSaveFile file(path);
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
        QFile::remove(backup);
        if (!QFile::copy(path, backup)) {
            file.cancelWriting();
            return fail(QStringLiteral("无法保留原文件的备份：") + backup);
        }
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

QStringList textLines(const QString &text)
{
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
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

const QRegularExpression &blanks()
{
    static const QRegularExpression separators(QStringLiteral("[ \\t]+"));
    return separators;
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
    QStringList words = (hash < 0 ? line : line.left(hash)).split(blanks(), Qt::SkipEmptyParts);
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
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-'))
            || !std::all_of(label.cbegin(), label.cend(), isLabelCharacter))
            return false;
    }
    // "10.0.0.1" is an address, not a name.
    bool number = false;
    labels.last().toLongLong(&number);
    return !number;
}

bool isHostEntry(const QString &line)
{
    const QStringList words = line.trimmed().split(blanks(), Qt::SkipEmptyParts);
    if (words.size() < 2 || !(isIPv4Address(words.first()) || isIPv6Address(words.first())))
        return false;
    return std::all_of(words.cbegin() + 1, words.cend(), isHostName);
}

HostEntryMerge mergeHostEntry(QStringList &lines, const QString &downloadedLine)
{
    const QString entry = downloadedLine.trimmed();
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')))
        return HostEntryMerge::Skipped;
    if (lines.contains(entry))
        return HostEntryMerge::Present;
    if (!isHostEntry(entry))
        return HostEntryMerge::NotAnEntry;
    QString address;
    const QStringList names = mappedNames(entry, &address);
    const bool v4 = isIPv4Address(address);
    // A name the text already maps to another address of the same kind is not moved by a list
    // from outside: the operator changes such a line himself.
    for (const QString &line : std::as_const(lines)) {
        QString other;
        const QStringList mapped = mappedNames(line, &other);
        if (mapped.isEmpty() || other == address || isIPv4Address(other) != v4)
            continue;
        for (const QString &name : names)
            if (mapped.contains(name, Qt::CaseInsensitive))
                return HostEntryMerge::Conflicting;
    }
    lines << entry;
    return HostEntryMerge::Added;
}

} // namespace htsys::os
