// Line files the operator imports and exports: read as UTF-8 when they are valid UTF-8,
// else as GBK (the files of the platform the module comes from); written as GBK lines ended
// by CR LF, through a temporary file that replaces the old one only when complete.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys {

// The largest file and line (its end left out) read; a device or a pipe is read no further.
constexpr qint64 MaxTextFileBytes = 64ll << 20;
constexpr qint64 MaxTextLineBytes = 1ll << 20;

// The lines of a file (CR LF or LF ends; an empty last line left out). False with the
// reason in error when it cannot be read or passes a bound (nothing of it is taken).
bool readTextLines(const QString &path, QStringList *lines, QString *error = nullptr);
// Writes the lines, each ended by CR LF. False with the reason in error.
bool writeTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace htsys
