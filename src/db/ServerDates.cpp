/*
 * Writes and reads dates and date-times in the server's fixed "yyyy-MM-dd HH:mm:ss" form with
 * hand-written digit code. It falls back to QDate and QDateTime parsing and formatting only when
 * the text or the value leaves that form. dateTimeTextOfServer uses a per-thread cache of days
 * with a steady local UTC offset. On such days it returns a valid server text unchanged instead of
 * building a local QDateTime from it.
 */
#include "ServerDates.h"

namespace htsys::db {

namespace {

char16_t *putDigits(char16_t *at, int value, int width)
{
    // Digits are written right to left, so smaller numbers are padded with zeros: 7 at width 2
    // becomes "07".
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    return at + width;
}

// "yyyy-MM-dd"; false (nothing written) for a date outside the years 1 to 9999.
bool appendDate(QString &out, QDate date)
{
    int y = 0, m = 0, d = 0;
    date.getDate(&y, &m, &d);
    if (!date.isValid() || y < 1 || y > 9999)
        return false;
    char16_t text[10];
    char16_t *at = putDigits(text, y, 4);
    *at++ = u'-';
    at = putDigits(at, m, 2);
    *at++ = u'-';
    putDigits(at, d, 2);
    out.append(QStringView(text, 10));
    return true;
}

// The number of `width` digits at `at`; -1 when one is not a digit.
int digitsAt(QByteArrayView text, qsizetype at, int width)
{
    int value = 0;
    for (int i = 0; i < width; ++i) {
        // There is no bounds check here, so each caller tests the text's length and separators
        // first. The -1 makes the QDate or QTime built from it invalid.
        const char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Whether local time runs through the day with one offset from UTC, so that every time of the
// day names itself; the last days asked are remembered, per thread.
bool steadyLocalDay(QDate date)
{
    struct Day
    {
        qint64 julian = -1;
        bool steady = false;
    };
    // A small round-robin cache of eight days per thread. Julian -1 marks an empty slot, and the
    // slot written next is overwritten regardless of how often it was used.
    thread_local Day days[8];
    thread_local unsigned next = 0;
    const qint64 julian = date.toJulianDay();
    for (const Day &d : days)
        if (d.julian == julian)
            return d.steady;
    const QDateTime start = date.startOfDay(), end = date.endOfDay();
    // A day is steady only if local time starts at 00:00 and has the same UTC offset at its end. A
    // day whose clocks jump at midnight, or change during the day, takes the long way.
    const bool steady = start.isValid() && end.isValid() && start.time() == QTime(0, 0)
                        && start.offsetFromUtc() == end.offsetFromUtc();
    days[next++ % 8] = {julian, steady};
    return steady;
}

} // namespace

void appendTime(QString &out, QTime time, bool milliseconds)
{
    if (!time.isValid())
        return;
    char16_t text[12];
    char16_t *at = putDigits(text, time.hour(), 2);
    *at++ = u':';
    at = putDigits(at, time.minute(), 2);
    *at++ = u':';
    at = putDigits(at, time.second(), 2);
    if (milliseconds) {
        *at++ = u'.';
        at = putDigits(at, time.msec(), 3);
    }
    out.append(QStringView(text, at - text));
}

QString dateText(QDate date)
{
    QString out;
    out.reserve(10);
    // Dates outside years 1 to 9999, and invalid ones, go through QDate::toString instead.
    return appendDate(out, date) ? out : date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString dateTimeText(const QDateTime &value, bool milliseconds)
{
    if (!value.isValid())
        return QString();
    QString out;
    out.reserve(23);
    if (!appendDate(out, value.date()))
        return value.toString(milliseconds ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                           : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out += u' ';
    appendTime(out, value.time(), milliseconds);
    return out;
}

QDate readDate(QByteArrayView raw)
{
    // A non-digit in any field makes the QDate invalid, and the text then goes to Qt's ISO parser.
    if (raw.size() == 10 && raw[4] == '-' && raw[7] == '-') {
        const QDate date(digitsAt(raw, 0, 4), digitsAt(raw, 5, 2), digitsAt(raw, 8, 2));
        if (date.isValid())
            return date;
    }
    return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
}

QDateTime readDateTime(QByteArrayView raw)
{
    if (raw.size() == 19 && raw[10] == ' ' && raw[13] == ':' && raw[16] == ':') {
        const QDate date = readDate(raw.first(10));
        const QTime time(digitsAt(raw, 11, 2), digitsAt(raw, 14, 2), digitsAt(raw, 17, 2));
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    QString text = QString::fromLatin1(raw);
    // The compact form gets separators inserted at shifting positions 4, 7, 10, 13 and 16, which
    // turns it into "yyyy-MM-ddThh:mm:ss" for the ISO parser.
    if (text.size() == 14) // yyyyMMddhhmmss
        text.insert(4, u'-').insert(7, u'-').insert(10, u'T').insert(13, u':').insert(16, u':');
    return QDateTime::fromString(text, Qt::ISODate);
}

QString dateTimeTextOfServer(QByteArrayView raw)
{
    if (raw.size() == 19 && raw[4] == '-' && raw[7] == '-' && raw[10] == ' ' && raw[13] == ':'
        && raw[16] == ':') {
        const int year = digitsAt(raw, 0, 4);
        const QDate date(year, digitsAt(raw, 5, 2), digitsAt(raw, 8, 2));
        // Year 0 is excluded because appendDate rejects it, so dateTimeText would not give the
        // same text. Only then does the raw text equal what the long way would produce.
        if (year >= 1 && date.isValid()
            && QTime::isValid(digitsAt(raw, 11, 2), digitsAt(raw, 14, 2), digitsAt(raw, 17, 2))
            && steadyLocalDay(date))
            return QString::fromLatin1(raw);
    }
    return dateTimeText(readDateTime(raw), false);
}

} // namespace htsys::db
