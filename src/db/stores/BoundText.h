// How the stores bind values: a text column gets an empty text for a null QString (QtSql
// would store SQL null), a column that may be null is given an invalid QVariant, LIKE
// patterns take the searched text literally, and amounts go as exact decimal text.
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

// The text with the LIKE wildcards and the escape character taken literally.
inline QString likeLiteral(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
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
