// How the stores bind texts: a text column gets an empty text for a null QString (QtSql
// would store SQL null), and a column that may be null is given an invalid QVariant.
#pragma once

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

// A LIKE pattern for a part of a text: its wildcards and the escape character taken literally.
inline QString containsPattern(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

} // namespace htsys::stores
