#include "ExactDecimal.h"

namespace htsys {

namespace {

qint64 pow10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// Integer division rounding half away from zero.
qint64 divideRounded(qint64 value, qint64 divisor)
{
    if (divisor < 0) {
        value = -value;
        divisor = -divisor;
    }
    const qint64 q = value / divisor;
    const qint64 r = value % divisor;
    if (2 * (r < 0 ? -r : r) >= divisor)
        return value < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

bool Decimal::parse(const QString &text, Decimal *out)
{
    *out = Decimal();
    QString s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    int exponent = 0;
    const int e = s.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
    if (e >= 0) {
        bool ok = false;
        exponent = s.mid(e + 1).toInt(&ok);
        if (!ok || exponent > 18 || exponent < -18)
            return false;
        s = s.left(e);
    }
    const int dot = s.indexOf(QLatin1Char('.'));
    QString whole = dot < 0 ? s : s.left(dot);
    QString frac = dot < 0 ? QString() : s.mid(dot + 1);
    if (whole.isEmpty() && frac.isEmpty())
        return false;
    for (const QString &part : {whole, frac})
        for (QChar ch : part)
            if (!ch.isDigit() || ch.unicode() > '9')
                return false;
    // Shift the decimal point by the exponent.
    if (exponent > 0) {
        const QString moved = (frac + QString(exponent, QLatin1Char('0'))).left(exponent);
        whole += moved;
        frac = frac.mid(exponent);
    } else if (exponent < 0) {
        const QString padded = QString(-exponent, QLatin1Char('0')) + whole;
        whole = padded.left(padded.size() + exponent);
        frac = padded.mid(padded.size() + exponent) + frac;
    }
    while (whole.size() > 1 && whole.startsWith(QLatin1Char('0')))
        whole.remove(0, 1);
    if (whole.size() > 17)
        return false;
    bool roundUp = false;
    if (frac.size() > MaxScale) {
        roundUp = frac.at(MaxScale) >= QLatin1Char('5');
        frac.truncate(MaxScale);
    }
    qint64 units
        = whole.toLongLong() * pow10(int(frac.size())) + (frac.isEmpty() ? 0 : frac.toLongLong());
    if (roundUp)
        ++units;
    *out = Decimal(negative ? -units : units, int(frac.size()));
    return true;
}

Decimal Decimal::rescaled(int scale) const
{
    scale = qBound(0, scale, MaxScale);
    if (scale >= digits)
        return Decimal(units * pow10(scale - digits), scale);
    return Decimal(divideRounded(units, pow10(digits - scale)), scale);
}

Decimal Decimal::dividedBy(qint64 divisor, int scale) const
{
    if (divisor == 0)
        return Decimal(0, scale);
    const Decimal wide = rescaled(scale);
    return Decimal(divideRounded(wide.units, divisor), wide.digits);
}

Decimal &Decimal::operator+=(const Decimal &other)
{
    const int scale = qMax(digits, other.digits);
    units = rescaled(scale).units + other.rescaled(scale).units;
    digits = scale;
    return *this;
}

bool Decimal::operator==(const Decimal &other) const
{
    const int scale = qMax(digits, other.digits);
    return rescaled(scale).units == other.rescaled(scale).units;
}

QString Decimal::toString() const
{
    const qint64 magnitude = units < 0 ? -units : units;
    QString text = QString::number(magnitude / pow10(digits));
    if (digits > 0)
        text += QLatin1Char('.')
                + QString::number(magnitude % pow10(digits))
                      .rightJustified(digits, QLatin1Char('0'));
    return units < 0 ? QLatin1Char('-') + text : text;
}

} // namespace htsys
