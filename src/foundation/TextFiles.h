// Line files the operator imports and exports: read as UTF-8 when they are valid UTF-8,
// else as GBK (the files of the platform the module comes from); written as GBK lines ended
// by CR LF, through a temporary file that replaces the old one only when complete.
#pragma once

#include <QString>
#include <QStringList>

namespace htsys {

// The lines of a file (CR LF or LF ends; an empty last line left out). False with the
// reason in error when it cannot be read.
bool readTextLines(const QString &path, QStringList *lines, QString *error = nullptr);
// Writes the lines, each ended by CR LF. False with the reason in error.
bool writeTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

} // namespace htsys
