#include "ExactDecimal.h"

#include <QtNumeric>

#include <limits>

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

// A plain decimal ("-12.50", "0012.3") of a few digits, read without copying the text (UTF-16
// or UTF-8); false (nothing read) for anything else.
template<typename Char>
bool parsePlain(const Char *p, qsizetype n, qint64 *units, int *scale)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < n && (p[i] == Char('-') || p[i] == Char('+')))
        negative = p[i++] == Char('-');
    qint64 value = 0;
    int significant = 0;
    int decimals = 0;
    bool dot = false;
    bool digits = false;
    for (; i < n; ++i) {
        const auto c = char16_t(p[i]);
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
        // Up to MaxWholeDigits before the point, 18 in all: within range of the units.
        if (significant > 18 || (!dot && significant > Decimal::MaxWholeDigits))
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

bool Decimal::parseUtf8(QByteArrayView utf8, Decimal *out)
{
    qint64 plainUnits = 0;
    int plainScale = 0;
    if (parsePlain(reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size(), &plainUnits,
                   &plainScale)) {
        *out = Decimal(plainUnits, plainScale);
        return true;
    }
    return parse(QString::fromUtf8(utf8), out);
}

bool Decimal::parse(const QString &text, Decimal *out)
{
    *out = Decimal();
    qint64 plainUnits = 0;
    int plainScale = 0;
    if (parsePlain(text.utf16(), text.size(), &plainUnits, &plainScale)) {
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
    if (whole.size() > MaxWholeDigits)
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

namespace {

// units, of from decimals, with to decimals; false when it does not fit.
bool widened(qint64 units, int from, int to, qint64 *out)
{
    if (to < from) {
        *out = divideRounded(units, pow10(from - to));
        return true;
    }
    return !qMulOverflow(units, pow10(to - from), out);
}

} // namespace

Decimal Decimal::rescaled(int scale) const
{
    scale = qBound(0, scale, MaxScale);
    qint64 wide = 0;
    if (!widened(units, digits, scale, &wide))
        wide = units < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return Decimal(wide, scale);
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
    // The finer scale of the two, or as many decimals as the sum fits; a sum beyond the
    // widest units stops there.
    for (int scale = qMax(digits, other.digits); scale >= 0; --scale) {
        qint64 a = 0, b = 0, sum = 0;
        if (widened(units, digits, scale, &a) && widened(other.units, other.digits, scale, &b)
            && !qAddOverflow(a, b, &sum)) {
            units = sum;
            digits = scale;
            return *this;
        }
    }
    // Only two values of one sign overflow with no decimals left.
    units = units < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    digits = 0;
    return *this;
}

bool Decimal::operator==(const Decimal &other) const
{
    const int scale = qMax(digits, other.digits);
    qint64 a = 0, b = 0;
    // A value too wide for the other's decimals is wider than the other.
    return widened(units, digits, scale, &a) && widened(other.units, other.digits, scale, &b)
           && a == b;
}

QString Decimal::toString() const
{
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    QString text = QString::number(magnitude / quint64(pow10(digits)));
    if (digits > 0)
        text += QLatin1Char('.')
                + QString::number(magnitude % quint64(pow10(digits)))
                      .rightJustified(digits, QLatin1Char('0'));
    return units < 0 ? QLatin1Char('-') + text : text;
}

} // namespace htsys
