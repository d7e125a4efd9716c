// Dates and times written and read in the server's own forms ("yyyy-MM-dd HH:mm:ss"), without
// the locale machinery of QDate::toString and QDateTime::fromString, which cost more than the
// rest of a statement.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace htsys::db {

// "yyyy-MM-dd".
QString dateText(QDate date);
// "yyyy-MM-dd HH:mm:ss" (".zzz" after it when asked); empty for an invalid date-time.
QString dateTimeText(const QDateTime &value, bool milliseconds);
// "HH:mm:ss", with ".zzz" when asked, appended; nothing for an invalid time.
void appendTime(QString &out, QTime time, bool milliseconds);
// The server's "yyyy-MM-dd" and "yyyy-MM-dd HH:mm:ss" of a valid date read directly; any other
// text (a zero date, fractions of a second, "yyyyMMddhhmmss") as Qt's driver reads it.
QDate readDate(QByteArrayView raw);
QDateTime readDateTime(QByteArrayView raw);
// The text dateTimeText(readDateTime(raw), false) gives, read without making the local
// date-time where that text is the server's own: a valid "yyyy-MM-dd HH:mm:ss" on a day whose
// local time keeps one offset from UTC (no hour skipped or repeated). Any other text goes the
// long way.
QString dateTimeTextOfServer(QByteArrayView raw);

} // namespace htsys::db
