#include "TextFiles.h"

#include "Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace htsys {

bool readTextLines(const QString &path, QStringList *lines, QString *error)
{
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Read no further than the bound: a device or a pipe reports no size.
    const QByteArray bytes = file.read(MaxTextFileBytes + 1);
    if (bytes.size() > MaxTextFileBytes) {
        if (error)
            *error = QStringLiteral("文件超过%1 MB，无法读取").arg(MaxTextFileBytes >> 20);
        return false;
    }
    qint64 number = 1;
    for (qsizetype start = 0; start < bytes.size(); ++number) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const qsizetype length = end - start - (end > start && bytes.at(end - 1) == '\r');
        if (length > MaxTextLineBytes) {
            if (error)
                *error = QStringLiteral("第%1行超过%2 MB，无法读取")
                             .arg(number)
                             .arg(MaxTextLineBytes >> 20);
            return false;
        }
        start = end + 1;
    }
    QString text = gbk::decodeFile(bytes, gbk::decideEncoding(bytes));
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    *lines = text.split(QLatin1Char('\n'));
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

bool writeTextLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += gbk::encode(line) + "\r\n";
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace htsys
