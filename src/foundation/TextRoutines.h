// Small shared routines: the check of resident identity numbers, text splitting,
// Unix time stamps, the text a library left in a buffer and the conditional value helpers.
#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace htsys {

// Check character of the first 17 digits of an identity number (GB 11643,
// ISO 7064 MOD 11-2). A null character with the reason in error when the first
// 17 characters are not all digits.
QChar IdCheckDigit(const QString &number, QString *error = nullptr);
// Empty when the number is valid (or empty), else the reason.
QString CheckIdNumber(const QString &number);

// The pieces between delimiters: empty pieces between two delimiters are kept,
// an empty last piece is dropped.
QStringList SplitString(const QString &text, const QString &delimiter);
// The same over the UTF-8 form of the text; fills list (cleared first) when given.
QStringList SplitUtf8String(const QString &text, const QString &delimiter,
                            QStringList *list = nullptr);

// Form-style URL encoding of bytes (callers pass the UTF-8 form of a file name): letters,
// digits and !$'()*-.@_ stay, a blank becomes "+", every other byte "%" and two upper-case
// hexadecimal digits.
QString UrlEncodeForm(const QByteArray &bytes);

// A stamp of 10 digits (seconds since 1970) or 13 digits (milliseconds) as
// "yyyy-MM-dd HH:mm:ss" in UTC+8, the 13-digit form followed by "." and the
// milliseconds. Other stamps leave result as it was.
void UnixTimeToText(const QString &stamp, QString &result);
QString UnixTimeToText(const QString &stamp);

// The text a library wrote into a buffer of the caller's: up to its first NUL, or the whole
// buffer where the text fills it.
QByteArray textInBuffer(const QByteArray &buffer);

inline QString IfThenStr(bool condition, const QString &ifTrue, const QString &ifFalse = QString())
{
    return condition ? ifTrue : ifFalse;
}
inline double IfThenFloat(bool condition, double ifTrue, double ifFalse = 0)
{
    return condition ? ifTrue : ifFalse;
}
inline int IfThenInt(bool condition, int ifTrue, int ifFalse = 0)
{
    return condition ? ifTrue : ifFalse;
}
inline bool IfThenBool(bool condition, bool ifTrue, bool ifFalse = false)
{
    return condition ? ifTrue : ifFalse;
}

} // namespace htsys
