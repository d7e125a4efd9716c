// The exact decimal: reading texts of amounts, rounding and sums without binary error.
#include "ExactDecimal.h"

#include <gtest/gtest.h>

#include <limits>

using namespace htsys;

TEST(ExactDecimal, ReadsPlainAndWrittenNumbers)
{
    struct Case
    {
        const char *text;
        bool ok;
        const char *value; // toString() of what was read
        qint64 cents;
    } cases[] = {
        {"12", true, "12", 1200},
        {"-3.50", true, "-3.50", -350},
        {"+0.125", true, "0.125", 13}, // half away from zero
        {"-0.125", true, "-0.125", -13},
        {"0012.3", true, "12.3", 1230},
        {".5", true, "0.5", 50},
        {"5.", true, "5", 500},
        {" 7.25 ", true, "7.25", 725},
        {"1.5e2", true, "150", 15000},
        {"1.5E-2", true, "0.015", 2},
        {"0.30000000000000004", true, "0.30000000", 30}, // a double's text: eight decimals kept
        {"0.123456785", true, "0.12345679", 12},
        // Many digits on both sides: fewer decimals are kept, the value stays right.
        {"1234567890123.123456789", true, "1234567890123.12346", 123456789012312},
        {"-98765432109876.555", true, "-98765432109876.555", -9876543210987656},
        {"12345678901234.55", true, "12345678901234.55", 1234567890123455},
        // More whole digits than an amount column holds: unreadable, not wrapped around.
        {"123456789012345", false, "0", 0},
        {"12345678901234567.55", false, "0", 0},
        {"99999999999999999", false, "0", 0},
        {"-99999999999999999999", false, "0", 0},
        {"1e17", false, "0", 0},
        {"123456789012345678", false, "0", 0},
        {"", false, "0", 0},
        {"-", false, "0", 0},
        {"abc", false, "0", 0},
        {"1.2.3", false, "0", 0},
        {"1e", false, "0", 0},
        {"1e19", false, "0", 0},
        {"+-1", false, "0", 0},
        {"12,50", false, "0", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Decimal d = Decimal::fromCents(99);
        EXPECT_EQ(Decimal::parse(QString::fromUtf8(c.text), &d), c.ok);
        EXPECT_EQ(d.toString(), QString::fromLatin1(c.value));
        EXPECT_EQ(d.toCents(), c.cents);
    }
}

TEST(ExactDecimal, SumsAndDividesExactly)
{
    Decimal sum;
    for (int i = 0; i < 10; ++i) {
        Decimal tenth;
        ASSERT_TRUE(Decimal::parse(QStringLiteral("0.1"), &tenth));
        sum += tenth;
    }
    EXPECT_EQ(sum, Decimal::fromCents(100));
    EXPECT_EQ((Decimal::fromCents(-5) + Decimal::fromCents(15)).toString(), "0.10");
    EXPECT_EQ(Decimal::fromCents(1000).dividedBy(3, 2).toString(), "3.33");
    EXPECT_EQ(Decimal::fromCents(-1000).dividedBy(6, 1).toString(), "-1.7");
    EXPECT_EQ(Decimal::fromCents(1000).dividedBy(0, 2).toString(), "0.00");
    EXPECT_EQ(Decimal::fromCents(12345).rescaled(0).toString(), "123");
    EXPECT_EQ(Decimal::fromCents(-250).rescaled(0).toString(), "-3");
}

// Whatever is read, the arithmetic stays defined: every amount fits four decimals; a sum
// too wide for its decimals keeps fewer, and a value too wide for more stops at the edge.
TEST(ExactDecimal, WideValuesStayDefined)
{
    Decimal widest, fine;
    ASSERT_TRUE(Decimal::parse(QStringLiteral("-99999999999999.99"), &widest));
    ASSERT_TRUE(Decimal::parse(QStringLiteral("0.12345678"), &fine));
    EXPECT_EQ(widest.rescaled(4).toString(), "-99999999999999.9900");
    EXPECT_EQ(widest.toCents(), -9999999999999999);
    EXPECT_EQ((widest + fine).toString(), "-99999999999999.8665");
    EXPECT_EQ(widest.rescaled(8).unscaled(), std::numeric_limits<qint64>::min());
    EXPECT_FALSE(widest == fine);
    EXPECT_TRUE(widest == widest.rescaled(2));
    Decimal sum = widest;
    for (int i = 0; i < 100000; ++i)
        sum += widest;
    EXPECT_LT(sum.unscaled(), 0);
    EXPECT_FALSE(sum.toString().isEmpty());
}
