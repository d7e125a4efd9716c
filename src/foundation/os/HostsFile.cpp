#include "os/HostsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

bool readHostsFile(const QString &path, QString *text, QString *error)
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
    *text = QString::fromUtf8(bytes);
    return true;
}

bool writeHostsFile(const QString &path, const QString &text, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    // The new text is complete in a file of its own before anything happens to the old one.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    const QByteArray bytes = text.toUtf8();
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

bool mergeHostEntry(QStringList &lines, const QString &downloadedLine)
{
    const QString entry = downloadedLine.trimmed();
    if (entry.isEmpty() || entry.startsWith(QLatin1Char('#')) || lines.contains(entry))
        return false;
    lines << entry;
    return true;
}

} // namespace htsys::os
