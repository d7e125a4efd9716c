// The centre's record file that the provincial gateway writes for 1110: one settlement per
// line, the 48 fields of a centre record separated by tabs, in the gateway's encoding (GBK).
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace htsys {

// One line as the values of the 48 columns: missing fields are "0", fields beyond them are
// ignored, a blank field (after trimming) is null, and the 25th (JSRQ2), a compact time, is
// written "yyyy-MM-dd HH:mm:ss" (null when it is no time).
QVector<QVariant> parseCentreRecordLine(const QString &line);

// Reads the file the gateway named (relative names in the base folder), blank lines left out.
// 0 with the rows; -1 with the reason when it cannot be read.
int readCentreRecordFile(const QString &fileName, QVector<QVector<QVariant>> &rows, QString &error);

} // namespace htsys
