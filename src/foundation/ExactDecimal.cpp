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

namespace {

// A plain decimal ("-12.50", "0012.3") of a few digits, read without copying the text; false
// (nothing read) for anything else.
bool parsePlain(const QString &text, qint64 *units, int *scale)
{
    const QChar *p = text.constData();
    const qsizetype n = text.size();
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == QLatin1Char('-') || p[i] == QLatin1Char('+')))
        negative = p[i++] == QLatin1Char('-');
    qint64 value = 0;
    int significant = 0;
    int decimals = 0;
    bool dot = false;
    bool digits = false;
    for (; i < n; ++i) {
        const char16_t c = p[i].unicode();
        if (c == u'.' && !dot) {
            dot = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return false;
        digits = true;
        if (dot && ++decimals > Decimal::MaxScale)
            return false;
        if (value != 0 || c != u'0')
            ++significant;
        // Up to 17 digits before the point, 18 in all: within range of the units.
        if (significant > 18 || (!dot && significant > 17))
            return false;
        value = value * 10 + (c - u'0');
    }
    if (!digits)
        return false;
    *units = negative ? -value : value;
    *scale = decimals;
    return true;
}

} // namespace

bool Decimal::parse(const QString &text, Decimal *out)
{
    *out = Decimal();
    qint64 plainUnits = 0;
    int plainScale = 0;
    if (parsePlain(text, &plainUnits, &plainScale)) {
        *out = Decimal(plainUnits, plainScale);
        return true;
    }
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
    // At most 18 digits in all fit the units: a long fraction is rounded to fewer decimals.
    const qsizetype decimals = qMin<qsizetype>(MaxScale, 18 - whole.size());
    bool roundUp = false;
    if (frac.size() > decimals) {
        roundUp = frac.at(decimals) >= QLatin1Char('5');
        frac.truncate(decimals);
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

Decimal Decimal::multipliedBy(const Decimal &other, int scale) const
{
    scale = qBound(0, scale, MaxScale);
    __int128 product = __int128(units) * other.units;
    int productScale = digits + other.digits;
    // Down to the wanted decimals, half away from zero.
    while (productScale > scale) {
        const __int128 rest = product % 10;
        product /= 10;
        if (productScale == scale + 1 && (rest >= 5 || rest <= -5))
            product += product < 0 || (product == 0 && rest < 0) ? -1 : 1;
        --productScale;
    }
    return Decimal(qint64(product), productScale).rescaled(scale);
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
