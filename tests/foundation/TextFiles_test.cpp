// Line files the operator imports: read within bounds of size and line length, whatever the
// file is (a device or a pipe reports no size), and refused naming the bound they pass.
#include "TextFiles.h"

#include "Gbk.h"
#include "support/PeakMemory.h"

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

// What the module writes reads back as it was, whatever the text: GBK where GBK holds it and
// reads back as itself, UTF-8 with a byte-order mark otherwise. Short GBK words are valid UTF-8
// by chance ("药品" is D2 A9 C6 B7, which UTF-8 reads as "ҩƷ"), and "涓瑻" is even valid UTF-8
// of a Chinese character ("中@").
TEST(TextFiles, WhatIsWrittenReadsBackAsItWas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        QStringList lines;
        bool gbk; // written as GBK
    } cases[] = {
        {"药品", {"药品"}, true},
        {"医药", {"k1\t医药", "k2\t职业", "k3\t住院"}, true},
        {"a line of each", {"药品", "", "住院 3\t1"}, true},
        {"ASCII", {"127.0.0.1 localhost"}, true},
        {"GBK that reads as a Chinese character in UTF-8", {"涓瑻"}, false},
        {"a character GBK cannot hold", {"药😀"}, false},
        {"none", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath("written.txt");
        QString error;
        ASSERT_TRUE(writeTextLines(path, c.lines, &error)) << error.toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        if (c.gbk) {
            EXPECT_EQ(bytes, gbk::encode(c.lines.join("\r\n") + (c.lines.isEmpty() ? "" : "\r\n")));
        } else {
            EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        }
        QStringList lines;
        ASSERT_TRUE(readTextLines(path, &lines, &error)) << error.toStdString();
        EXPECT_EQ(lines, c.lines);
    }
}

// A file from elsewhere is read in the encoding of its whole text: UTF-8 with or without a
// byte-order mark when it holds a character beyond U+07FF, GBK when its bytes are no UTF-8 or
// only two-byte sequences of it.
TEST(TextFiles, AFilesEncodingIsTheOneItsWholeTextIsWrittenIn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QStringList drugs{"阿莫西林胶囊 0.25g×24粒", "维生素D 5μg"};
    const QStringList words{"药品", "医药", "职业", "住院"};
    const QByteArray bom("\xEF\xBB\xBF");
    const struct
    {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"UTF-8", drugs.join("\r\n").toUtf8(), drugs},
        {"UTF-8 with a byte-order mark", bom + drugs.join("\n").toUtf8() + "\n", drugs},
        {"UTF-8 of one word", QString("住院").toUtf8(), {"住院"}},
        {"GBK", gbk::encode(drugs.join("\r\n")), drugs},
        {"GBK of words valid as UTF-8", gbk::encode(words.join("\r\n") + "\r\n"), words},
        {"GBK of one such word", gbk::encode("药品"), {"药品"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList lines;
        QString error;
        ASSERT_TRUE(readTextLines(writeFile(dir, "from-elsewhere.txt", c.bytes), &lines, &error))
            << error.toStdString();
        EXPECT_EQ(lines, c.lines);
    }
}

// The lines of a file are bounded too: a file of many short lines is refused, naming the bound,
// before a line of it is made, and holds no more than its bytes meanwhile.
TEST(TextFiles, AFileOfTooManyLinesIsRefusedWithinItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList lines;
    QString error;
    ASSERT_TRUE(readTextLines(
        writeFile(dir, "at-lines.txt", QByteArray("7\n").repeated(int(MaxTextFileLines))), &lines,
        &error))
        << error.toStdString();
    EXPECT_EQ(lines.size(), MaxTextFileLines);
    EXPECT_EQ(lines.last(), "7");
    lines.clear();

    const QString many
        = writeFile(dir, "many-lines.txt", QByteArray("7\n").repeated(int(MaxTextFileBytes / 2)));
    const test::PeakMemory peak;
    EXPECT_FALSE(readTextLines(many, &lines, &error));
    EXPECT_LT(peak.growth(), test::PeakMemory::MB(160) * test::SanitizerFactor);
    EXPECT_TRUE(error.contains("1000000行")) << error.toStdString();
    EXPECT_TRUE(lines.isEmpty());
}
