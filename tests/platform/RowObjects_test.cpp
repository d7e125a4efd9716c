// The request objects made from a result row: by the columns' declared types, never by the
// look of the values.
#include "RowObjects.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// A query holding one row of the given values and declared types (columns C0, C1, ...).
void row(db::Query &q, const QVector<QVariant> &values, const QVector<int> &types)
{
    QStringList names;
    for (int i = 0; i < values.size(); ++i)
        names << QStringLiteral("C%1").arg(i);
    q.setRows(names, {values}, types);
}

} // namespace

TEST(RowObjects, TheReportRuleByColumnType)
{
    const struct
    {
        QVariant value;
        int type;
        int decimals;
        const char *sent; // nullptr: left out
    } cases[] = {
        {QStringLiteral("12.5"), QMetaType::Double, 6, "12.500000"},
        {QStringLiteral("25.125"), QMetaType::Double, 2, "25.13"}, // half away from zero
        {QStringLiteral("-0.005"), QMetaType::Double, 2, "-0.01"},
        {0.1, QMetaType::Double, 6, "0.100000"},
        {QStringLiteral("1.10"), QMetaType::QString, 6, "1.10"}, // a text stays as it is
        {7, QMetaType::Int, 6, "7"},
        {QDateTime(QDate(2025, 3, 1), QTime(9, 5, 7)), QMetaType::QDateTime, 6,
         "2025-03-01 09:05:07"},
        {QDate(2025, 3, 1), QMetaType::QDate, 6, "2025-03-01 00:00:00"},
        {QStringLiteral(" 内科 "), QMetaType::QString, 6, " 内科 "}, // untrimmed
        {QStringLiteral("   "), QMetaType::QString, 6, nullptr},
        {QString(), QMetaType::QString, 6, nullptr},
        {QVariant(), QMetaType::Double, 6, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        db::Query q;
        row(q, {c.value}, {c.type});
        const nlohmann::ordered_json object = reportRowObject(q, c.decimals);
        if (!c.sent) {
            EXPECT_TRUE(object.empty()) << object.dump();
            continue;
        }
        ASSERT_TRUE(object.contains("C0"));
        ASSERT_TRUE(object["C0"].is_string()) << object.dump();
        EXPECT_EQ(object["C0"].get<std::string>(), c.sent);
    }
}

TEST(RowObjects, EveryColumnAsTextWithItsNameOrLowerCased)
{
    db::Query q;
    row(q, {QVariant(), 0, QStringLiteral(""), QDateTime(QDate(2016, 9, 15), QTime(8, 30))},
        {QMetaType::QString, QMetaType::Int, QMetaType::QString, QMetaType::QDateTime});
    EXPECT_EQ(rowTextObject(q, MemberNames::AsColumn).dump(),
              R"({"C0":"","C1":"0","C2":"","C3":"2016-09-15 08:30:00"})");
    EXPECT_EQ(rowTextObject(q, MemberNames::LowerCase).dump(),
              R"({"c0":"","c1":"0","c2":"","c3":"2016-09-15 08:30:00"})");
}
