/*
 * Free helpers sharing nothing but the digit test in allDigits: identity number checks, splitting
 * on a delimiter, form URL encoding, stamp formatting and reading a NUL-ended buffer.
 * CheckIdNumber tests in a fixed order (length, century, digits, month, day, then the check
 * character from IdCheckDigit) and returns the message of the first rule that fails.
 */
#include "TextRoutines.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstring>

namespace htsys {

namespace {

bool allDigits(const QString &text, int from, int count)
{
    // A range that passes the end of the text gives false, so short input needs no separate length
    // check.
    if (from + count > text.size())
        return false;
    for (int i = from; i < from + count; ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return false;
    return true;
}

bool isLeapYear(int year)
{
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return isLeapYear(year) ? 29 : 28;
    default: return 31;
    }
}

} // namespace

QChar IdCheckDigit(const QString &number, QString *error)
{
    static const int weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static const char digits[] = "10X98765432";
    if (!allDigits(number, 0, 17)) {
        if (error)
            *error = QStringLiteral("身份证号码无效:前17位必须是数字(%1)").arg(number);
        return QChar();
    }
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (number.at(i).unicode() - '0') * weights[i];
    if (error)
        error->clear();
    return QLatin1Char(digits[sum % 11]);
}

QString CheckIdNumber(const QString &number)
{
    if (number.isEmpty())
        return QString();
    const int length = int(number.size());
    if (length != 15 && length != 18)
        return QStringLiteral("身份证号不是15位或18位(%1, 实际位数:%2)").arg(number).arg(length);

    QString year, month, day;
    // Only the 18-character form carries the century; the 15-character form reads its two-digit
    // year as 19xx. The century test runs before the digit test, so a letter there is reported as
    // a bad century.
    if (length == 18) {
        const QString century = number.mid(6, 2);
        if (century != QLatin1String("18") && century != QLatin1String("19")
            && century != QLatin1String("20"))
            return QStringLiteral("身份证号码无效:18位证号的年份前两位必须在18-20之间(%1)")
                .arg(century);
        year = number.mid(6, 4);
        month = number.mid(10, 2);
        day = number.mid(12, 2);
    } else {
        year = QStringLiteral("19") + number.mid(6, 2);
        month = number.mid(8, 2);
        day = number.mid(10, 2);
    }
    // Every position but the check character is a digit.
    if (!allDigits(number, 0, length == 18 ? 17 : 15))
        return QStringLiteral("身份证号码无效:含有非数字字符(%1)").arg(number);

    const int m = month.toInt();
    if (m < 1 || m > 12)
        return QStringLiteral("身份证号码无效:月份必须在01-12之间(%1)").arg(month);
    const int d = day.toInt();
    // The day limit follows month and year: day 29 of month 02 passes for 2000 but fails for 1900.
    if (d < 1 || d > daysInMonth(year.toInt(), m))
        return QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(%1)").arg(day);
    // IdCheckDigit returns an upper-case 'X', so a final lower-case 'x' does not match.
    if (length == 18 && number.at(17) != IdCheckDigit(number))
        return QStringLiteral("身份证号码无效:校验位(第18位)错:(%1)").arg(number);
    return QString();
}

QStringList SplitString(const QString &text, const QString &delimiter)
{
    QStringList pieces;
    if (delimiter.isEmpty()) {
        if (!text.isEmpty())
            pieces << text;
        return pieces;
    }
    // Traced with "a,,b," and ",": the pieces are "a", "" and "b", and from ends at 5, the text's
    // size, so the empty tail is dropped.
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, from);
        if (at < 0)
            break;
        pieces << text.mid(from, at - from);
        from = at + delimiter.size();
    }
    if (from < text.size())
        pieces << text.mid(from);
    return pieces;
}

QStringList SplitUtf8String(const QString &text, const QString &delimiter, QStringList *list)
{
    QStringList pieces;
    // Splitting the UTF-8 bytes finds the delimiter only at character boundaries, since no UTF-8
    // character starts inside another, so each piece decodes whole.
    const QByteArray bytes = text.toUtf8();
    const QByteArray delim = delimiter.toUtf8();
    if (delim.isEmpty()) {
        if (!bytes.isEmpty())
            pieces << text;
    } else {
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = bytes.indexOf(delim, from);
            if (at < 0)
                break;
            pieces << QString::fromUtf8(bytes.mid(from, at - from));
            from = at + delim.size();
        }
        if (from < bytes.size())
            pieces << QString::fromUtf8(bytes.mid(from));
    }
    // list is overwritten with the result, not appended to.
    if (list)
        *list = pieces;
    return pieces;
}

QString UrlEncodeForm(const QByteArray &bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // strchr also matches the terminating NUL of its set, so byte 0 would count as kept; the b
        // != 0 test sends it to "%00".
        const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9')
                          || std::strchr("!$'()*-.@_", b) != nullptr;
        if (kept && b != 0) {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += QLatin1Char('+');
        } else {
            out += QLatin1Char('%');
            // High nibble then low: byte 0xE4 becomes "%E4" and '/' becomes "%2F".
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 0xF]);
        }
    }
    return out;
}

void UnixTimeToText(const QString &stamp, QString &result)
{
    // Anything but 10 or 13 digits returns before result is touched.
    if (stamp.size() != 10 && stamp.size() != 13)
        return;
    if (!allDigits(stamp, 0, int(stamp.size())))
        return;
    // The platform's stamps are shown in China's time, whatever the machine's zone.
    static const QTimeZone china(8 * 3600);
    // A fixed UTC+8 offset with no daylight rules; only the first 10 digits count as seconds.
    const QDateTime time = QDateTime::fromSecsSinceEpoch(stamp.left(10).toLongLong(), china);
    result = time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The last three digits are appended as written, so a stamp ending in 123 gives ".123" with no
    // rounding.
    if (stamp.size() == 13)
        result += QLatin1Char('.') + stamp.mid(10, 3);
}

QString UnixTimeToText(const QString &stamp)
{
    QString result;
    UnixTimeToText(stamp, result);
    return result;
}

QByteArray textInBuffer(const QByteArray &buffer)
{
    const qsizetype nul = buffer.indexOf('\0');
    // A NUL at index 0 gives an empty array; with no NUL the whole buffer is returned.
    return nul < 0 ? buffer : buffer.first(nul);
}

} // namespace htsys
