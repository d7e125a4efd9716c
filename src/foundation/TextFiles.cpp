#include "TextFiles.h"

#include "Gbk.h"

#include <QFile>
#include <QSaveFile>

namespace htsys {

namespace {

void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// The next line of bytes from start: its length without the CR of a CR LF, and where the line
// after it starts.
struct LineSpan
{
    qsizetype length = 0;
    qsizetype next = 0;
};

LineSpan lineAt(QByteArrayView bytes, qsizetype start)
{
    const qsizetype end = bytes.indexOf('\n', start);
    if (end < 0)
        return {bytes.size() - start, bytes.size()};
    return {end - start - (end > start && bytes.at(end - 1) == '\r'), end + 1};
}

} // namespace

bool readTextLines(const QString &path, QStringList *lines, QString *error)
{
    lines->clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, file.errorString());
        return false;
    }
    // Read no further than the bound: a device or a pipe reports no size.
    const QByteArray read = file.read(MaxTextFileBytes + 1);
    if (read.size() > MaxTextFileBytes) {
        fail(error, QStringLiteral("文件超过%1 MB，无法读取").arg(MaxTextFileBytes >> 20));
        return false;
    }
    const gbk::FileEncoding encoding = gbk::decideEncoding(read);
    const QByteArrayView bytes = QByteArrayView(read).sliced(encoding.byteOrderMark ? 3 : 0);
    // The lines are counted and measured before any is made, so that a file past a bound
    // holds no more than its bytes; then each is decoded on its own (no line end is a byte of
    // a GBK or UTF-8 character).
    qint64 count = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        const LineSpan line = lineAt(bytes, start);
        if (++count > MaxTextFileLines) {
            fail(error, QStringLiteral("文件超过%1行，无法读取").arg(MaxTextFileLines));
            return false;
        }
        if (line.length > MaxTextLineBytes) {
            fail(
                error,
                QStringLiteral("第%1行超过%2 MB，无法读取").arg(count).arg(MaxTextLineBytes >> 20));
            return false;
        }
        start = line.next;
    }
    lines->reserve(count);
    for (qsizetype start = 0; start < bytes.size();) {
        const LineSpan line = lineAt(bytes, start);
        const QByteArrayView piece = bytes.sliced(start, line.length);
        *lines << (encoding.utf8 ? QString::fromUtf8(piece) : gbk::decode(piece.toByteArray()));
        start = line.next;
    }
    return true;
}

bool writeTextLines(const QString &path, const QStringList &lines, QString *error)
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += gbk::encode(line) + "\r\n";
    // What the reader would make of the GBK bytes must be the text: else the file is written
    // in UTF-8, marked so that the reader takes it as such.
    const QString text
        = lines.isEmpty() ? QString() : lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (gbk::decodeFile(bytes, gbk::decideEncoding(bytes)) != text)
        bytes = gbk::encodeFile(text, {true, true});
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        fail(error, file.errorString());
        return false;
    }
    return true;
}

} // namespace htsys
