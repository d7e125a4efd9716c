// An exact decimal for amounts that are read and summed (money, footers, totals):
// the value is an integer count of units of 10^-scale, never a binary
// floating-point number.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace htsys {

class Decimal
{
public:
    Decimal() = default;

    // Reads "12", "-3.50", "+0.125", "1.5e2"; false (and zero) for anything else, and for a
    // value of more than MaxWholeDigits whole digits. Up to MaxScale decimals and 18 digits
    // in all are kept, the rest rounded half away from zero.
    static bool parse(const QString &text, Decimal *out);
    // The same from UTF-8 text; a plain decimal is read without making a QString.
    static bool parseUtf8(QByteArrayView utf8, Decimal *out);
    static Decimal fromCents(qint64 cents) { return Decimal(cents, 2); }

    int scale() const { return digits; }
    qint64 unscaled() const { return units; }
    // The value in hundredths, half away from zero.
    qint64 toCents() const { return rescaled(2).units; }
    // The same value with another number of decimals (rounded half away from zero). A value
    // too wide for more decimals stops at the widest units rather than overflowing; every
    // value parse reads fits four decimals.
    Decimal rescaled(int scale) const;
    // The quotient by a count, with the given number of decimals.
    Decimal dividedBy(qint64 divisor, int scale) const;
    // The product, with the given number of decimals (rounded half away from zero).
    Decimal multipliedBy(const Decimal &other, int scale) const;

    Decimal &operator+=(const Decimal &other);
    Decimal operator+(const Decimal &other) const
    {
        Decimal r = *this;
        r += other;
        return r;
    }
    bool operator==(const Decimal &other) const;

    // "-12.50" with exactly scale() decimals.
    QString toString() const;

    static constexpr int MaxScale = 8;
    // The widest amount read: the host's amount columns (DECIMAL(16,2)) hold 14 whole digits,
    // and so many whole digits still fit the units in ten-thousandths.
    static constexpr int MaxWholeDigits = 14;

private:
    Decimal(qint64 units, int scale)
        : units(units)
        , digits(scale)
    {}

    qint64 units = 0;
    int digits = 0;
};

} // namespace htsys
