// Line files the operator imports and exports. A file is read in the encoding decided once for
// all of its bytes (gbk::decideEncoding: UTF-8 with a byte-order mark or with a character beyond
// U+07FF, else GBK, the files of the platform the module comes from). It is written as GBK lines
// ended by CR LF, through a temporary file that replaces the old one only when complete; a text
// that GBK cannot hold, or whose GBK bytes would read back as UTF-8, is written as UTF-8 with a
// byte-order mark instead, so that what is written reads back as it was.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys {

// The largest file and line (its end left out) read, and the most lines taken; a device or a
// pipe is read no further.
constexpr qint64 MaxTextFileBytes = 64ll << 20;
constexpr qint64 MaxTextLineBytes = 1ll << 20;
constexpr qint64 MaxTextFileLines = 1000000;

// The lines of a file (CR LF or LF ends; an empty last line left out). False with the
// reason in error when it cannot be read or passes a bound (nothing of it is taken).
bool readTextLines(const QString &path, QStringList *lines, QString *error = nullptr);
// Writes the lines, each ended by CR LF. False with the reason in error.
bool writeTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace htsys
