// The column rules of the maker's file layouts: which lines each layout takes and the values it
// binds for each of its statements (herbal codes, prices of 0 or none, trimmed fields, header
// lines, short lines, NULL), without a database.
#include "stores/MakerFileStore.h"

#include <gtest/gtest.h>

using namespace htsys;
using db::MakerLayout;

namespace {

// The values each statement of the layout gets from the line ("NULL" for SQL NULL); empty when
// the line is not taken.
QList<QStringList> valuesOf(MakerLayout layout, const QString &line, int statements)
{
    db::MakerFilePlan plan(layout);
    // One value per row, so that every value appended can be read back in order.
    QList<db::BulkRows> rows;
    for (int i = 0; i < statements; ++i)
        rows.append(db::BulkRows(1));
    const QByteArray bytes = line.toUtf8();
    db::LineFields fields;
    db::splitFields(bytes, fields);
    if (!plan.appendRows(fields, rows))
        return {};
    QList<QStringList> out;
    for (const db::BulkRows &r : rows) {
        QStringList values;
        for (int i = 0; i < r.rowCount(); ++i)
            values << (r.isNull(i, 0) ? QStringLiteral("NULL") : QString::fromUtf8(r.value(i, 0)));
        out << values;
    }
    return out;
}

QString tabs(const QStringList &fields)
{
    return fields.join(QLatin1Char('\t'));
}

} // namespace

TEST(MakerFileRules, PriceFileAsServed)
{
    struct Case
    {
        const char *name;
        MakerLayout layout;
        QString line;
        QList<QStringList> values; // per statement: limit, remark, negotiated flag
    } cases[] = {
        {"limits: a price above 0",
         MakerLayout::PriceLimits,
         "X01\t12.50\t限门诊\t甲类",
         {{"X01", "12.5"}, {"甲类", "限门诊", "X01"}, {}}},
        {"limits: herbal codes are taken",
         MakerLayout::PriceLimits,
         "T01\t3\t\t乙类",
         {{"T01", "3"}, {"乙类", "", "T01"}, {}}},
        {"limits: price 0 skipped", MakerLayout::PriceLimits, "X01\t0\tm\t甲类", {}},
        {"limits: a price that is no number skipped",
         MakerLayout::PriceLimits,
         "X01\tabc\tm\t甲类",
         {}},
        {"limits: a blank code skipped", MakerLayout::PriceLimits, "  \t5\tm\t甲类", {}},
        {"limits: negotiated with blanks around",
         MakerLayout::PriceLimits,
         "X02\t8\t\t 国谈药品 ",
         {{"X02", "8"}, {" 国谈药品 ", "", "X02"}, {"X02"}}},
        {"prices: herbal codes skipped", MakerLayout::ServerPrices, "T01\t3\t\t乙类", {}},
        {"prices: a blank-led herbal code skipped", MakerLayout::ServerPrices, " T01\t3", {}},
        {"prices: price 0 written",
         MakerLayout::ServerPrices,
         "X01\t0\tm\t甲类",
         {{"X01", "0"}, {"甲类", "m", "X01"}, {}}},
        {"prices: a price that is no number is 0",
         MakerLayout::ServerPrices,
         "X01\t-",
         {{"X01", "0"}, {"", "", "X01"}, {}}},
        {"prices: a short line reads empty fields",
         MakerLayout::ServerPrices,
         "X01\t1e1",
         {{"X01", "10"}, {"", "", "X01"}, {}}},
        {"remarks: code and remark",
         MakerLayout::Restrictions,
         "X01\t9\t限儿童",
         {{"限儿童", "X01"}}},
        {"remarks: without a remark skipped", MakerLayout::Restrictions, "X01\t9\t  ", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(valuesOf(c.layout, c.line, c.layout == MakerLayout::Restrictions ? 1 : 3),
                  c.values);
    }
}

TEST(MakerFileRules, CatalogueLayoutsAndTreatmentItems)
{
    // Fields 0..16 of the catalogue layout: 1 code, 2 level, 7 name, 9 form, 10 package,
    // 11 unit, 12 ratio, 14 maker, 15 price, 16 negotiated.
    QStringList f(17);
    f[1] = "XA01";
    f[2] = "3";
    f[7] = "阿莫西林";
    f[9] = "胶囊剂";
    f[10] = "  0.25g*24粒 ";
    f[11] = "盒";
    f[12] = "2.5";
    f[14] = "华东";
    f[15] = "12.345678";
    f[16] = "国谈药品";
    const QStringList row = {"XA01", "03", "阿莫西林", "阿莫西林", "12.3457",   "胶囊剂",
                             "华东", "1",  "盒",       "1",        "0.25g*24粒"};
    EXPECT_EQ(valuesOf(MakerLayout::PaymentPrices, tabs(f), 1), QList<QStringList>{row});
    EXPECT_EQ(valuesOf(MakerLayout::TemporaryCatalogue, tabs(f), 1), QList<QStringList>{row});

    struct Case
    {
        const char *name;
        int field;
        QString value;
        int column;      // -1: the line is not taken
        QString written; // the column's value
    } cases[] = {
        {"herbal code", 1, "T001", -1, ""},
        {"blank code", 1, "   ", -1, ""},
        {"level that is no number", 2, "甲", 1, "00"},
        {"negative level", 2, "-4", 1, "-04"},
        {"ratio 12", 12, "12", 7, "12"},
        {"no price", 15, "", 4, "0.0000"},
        {"negotiated must read exactly", 16, " 国谈药品", 9, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList line = f;
        line[c.field] = c.value;
        const QList<QStringList> v = valuesOf(MakerLayout::PaymentPrices, tabs(line), 1);
        if (c.column < 0) {
            EXPECT_TRUE(v.isEmpty());
            continue;
        }
        ASSERT_EQ(v.size(), 1);
        EXPECT_EQ(v[0].value(c.column), c.written);
    }
    // A line of the code only reads the other fields as empty.
    EXPECT_EQ(valuesOf(MakerLayout::PaymentPrices, "1\tXB02", 1),
              (QList<QStringList>{{"XB02", "00", "", "", "0.0000", "", "", "1", "", "0", ""}}));

    // Treatment items: 9 code, 4 level, 8 and 2 names, 10 price, 5 unit, 6 remark; taken by
    // field 1.
    QStringList t(17);
    t[1] = " 一般诊疗费";
    t[2] = "诊疗费";
    t[4] = "1";
    t[5] = "次";
    t[6] = "限门诊";
    t[8] = "一般诊疗";
    t[9] = "001101000010000";
    t[10] = "10.5";
    EXPECT_EQ(valuesOf(MakerLayout::TreatmentItems, tabs(t), 1),
              (QList<QStringList>{
                  {"001101000010000", "01", "一般诊疗", "诊疗费", "10.50", "次", "限门诊"}}));
    t[1] = " ";
    EXPECT_TRUE(valuesOf(MakerLayout::TreatmentItems, tabs(t), 1).isEmpty());

    db::MakerFilePlan catalogue(MakerLayout::PaymentPrices), changes(MakerLayout::ChangesServer);
    EXPECT_EQ(catalogue.firstLine(), 1); // the header
    EXPECT_EQ(changes.firstLine(), 0);
    EXPECT_EQ(catalogue.batchLines(), 500);
    EXPECT_EQ(db::MakerFilePlan(MakerLayout::TemporaryCatalogue).batchLines(), 1000);
}

TEST(MakerFileRules, ChangeFilesAndNull)
{
    QStringList f;
    for (int i = 0; i < 18; ++i)
        f << QStringLiteral("v%1").arg(i);
    f[2] = "null";
    f[4] = "备注";
    f[6] = "NULL";
    QStringList local = f, served = f;
    local[2] = "NULL";
    local[4] = "NULL";
    served[4] = "";
    EXPECT_EQ(valuesOf(MakerLayout::ChangesLocal, tabs(f), 1), QList<QStringList>{local});
    EXPECT_EQ(valuesOf(MakerLayout::ChangesServer, tabs(f), 1), QList<QStringList>{served});
    // A short line is padded: the missing fields read as empty texts.
    EXPECT_EQ(valuesOf(MakerLayout::ChangesServer, "C01\tx", 1).value(0).size(), 18);
    EXPECT_EQ(valuesOf(MakerLayout::ChangesServer, "C01\tx", 1).value(0).last(), "");
    EXPECT_TRUE(valuesOf(MakerLayout::ChangesLocal, "\tx", 1).isEmpty());
}

TEST(MakerFileRules, NumbersAndTrimming)
{
    EXPECT_EQ(db::shortestDecimal(12.5), "12.5");
    EXPECT_EQ(db::shortestDecimal(3), "3");
    EXPECT_EQ(db::shortestDecimal(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(db::shortestDecimal(1e6), "1000000");
    EXPECT_EQ(db::fieldPrice(" 7.25 "), 7.25);
    for (const char *none : {"", "abc", "inf", "nan", "1,5"})
        EXPECT_EQ(db::fieldPrice(none), 0) << none;
    EXPECT_EQ(db::trimmedField("\t x \r"), "x");
}
