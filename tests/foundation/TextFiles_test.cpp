// Line files the operator imports: read within bounds of size and line length, whatever the
// file is (a device or a pipe reports no size), and refused naming the bound they pass.
#include "TextFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace htsys;

namespace {

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(bytes), bytes.size());
    return path;
}

// Lines of a thousand digits, filling exactly size bytes.
QByteArray shortLines(qint64 size)
{
    const QByteArray line = QByteArray(1022, '1') + "\r\n";
    QByteArray bytes = line.repeated(int(size / line.size()));
    return bytes + QByteArray(int(size - bytes.size()), 'x');
}

} // namespace

TEST(TextFiles, AFileIsReadWithinItsBoundsOfSizeAndLineLength)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool read;
        const char *named; // in the refusal
    };
    const QByteArray longLine(int(MaxTextLineBytes), 'y');
    const Case cases[] = {
        {"at-size.txt", shortLines(MaxTextFileBytes), true, ""},
        {"past-size.txt", shortLines(MaxTextFileBytes + 1), false, "64 MB"},
        {"at-line.txt", "a\r\n" + longLine + "\r\nb\r\n", true, ""},
        {"past-line.txt", "a\n" + longLine + "z\nb\n", false, "第2行"},
        {"past-line-last.txt", "a\n" + longLine + "z", false, "第2行"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        QString error;
        EXPECT_EQ(readTextLines(writeFile(dir, c.name, c.bytes), &lines, &error), c.read)
            << error.toStdString();
        if (c.read) {
            EXPECT_TRUE(error.isEmpty());
            EXPECT_FALSE(lines.isEmpty());
        } else {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
            EXPECT_TRUE(lines.isEmpty());
        }
    }
    QStringList lines;
    ASSERT_TRUE(
        readTextLines(writeFile(dir, "at-line-2.txt", "a\r\n" + longLine + "\r\n"), &lines));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("a"), QString::fromLatin1(longLine)}));
}

// A device without end is read no further than the bound.
TEST(TextFiles, ADeviceWithoutEndIsRefusedAtTheBound)
{
    QStringList lines;
    QString error;
    EXPECT_FALSE(readTextLines(QStringLiteral("/dev/zero"), &lines, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("64 MB"))) << error.toStdString();
    EXPECT_TRUE(lines.isEmpty());
}
