// How the stores bind values: a text column gets an empty text for a null QString (QtSql
// would store SQL null), a column that may be null is given an invalid QVariant, LIKE
// patterns take the searched text literally (with LikeEscape after the LIKE), and amounts go as
// exact decimal text.
#pragma once

#include "ExactDecimal.h"

#include <QString>
#include <QVariant>

namespace htsys::stores {

inline QVariant boundText(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

inline QVariant boundNullable(const QVariant &value)
{
    return value.isValid() ? boundText(value.toString()) : QVariant();
}

// An amount in hundredths as the decimal text bound to a DECIMAL column ("-0.05").
inline QVariant boundAmount(qint64 cents)
{
    return Decimal::fromCents(cents).toString();
}

// The escape character of the LIKE patterns below. A statement names it after each LIKE of
// such a pattern (LikeEscape): no dialect or sql_mode gives "!" a meaning of its own, while
// SQLite has no default escape and a MySQL session may have switched the backslash off.
inline const QString LikeEscape = QStringLiteral(" escape '!'");

// The text with the LIKE wildcards ("%", "_", and "[" of SQL Server) and the escape character
// taken literally. A NUL is escaped too: SQLite ends a pattern at a NUL, and an escape with
// nothing after it matches no text, where the NUL would otherwise match every row.
inline QString likeLiteral(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_' || c == u'[' || c == QChar(0))
            escaped += u'!';
        escaped += c;
    }
    return escaped;
}

// A LIKE pattern for a text that starts with the given one.
inline QString prefixPattern(const QString &prefix)
{
    return likeLiteral(prefix) + QLatin1Char('%');
}

// A LIKE pattern for a part of a text.
inline QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + likeLiteral(text) + QLatin1Char('%');
}

} // namespace htsys::stores
