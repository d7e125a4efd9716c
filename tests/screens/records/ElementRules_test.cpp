// The rules of data elements without widgets: the name of a new element, inserting at the
// caret, the kind of a placeholder that is no element, the date patterns, the unit list, the
// keypad's sequences, the tooth chart and the menstrual data.
#include "records/ElementRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace htsys::records;

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

TEST(ElementNames, AreBracedUnlessTheyHaveTheirDelimitersAndBracesOnlyAtTheEnds)
{
    const QString first = u("数据错误，大括号只能出现在首位！");
    const QString last = u("数据错误，大括号只能出现在末尾！");
    const struct
    {
        const char *typed;
        const char *stored;
        QString refusal;
    } cases[] = {
        {"体温", "{体温}", {}},
        {"{体温", "{体温}", {}},
        {"体温}", "{体温}", {}},
        {"{体温}", "{体温}", {}},
        {"", "{}", {}},
        {"<牙位>", "<牙位>", {}},
        {"<牙位", "<牙位}", {}}, // "<" keeps the front, a missing end gets "}"
        {"牙位>", "{牙位>", {}},
        {" 体温\n", "{ 体温\n}", {}}, // as typed: blanks and line breaks stay
        {"体{温}", "", first},
        {"体温{", "", first},
        {"{体}温", "", last},
        {"}体温", "", last},
        {"体}温", "", last},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        QString refusal = u("stale");
        EXPECT_EQ(normaliseElementName(u(c.typed), &refusal), u(c.stored));
        EXPECT_EQ(refusal, c.refusal);
    }
}

TEST(ElementNames, GoInAtTheCaretCountingCharacters)
{
    const struct
    {
        const char *text;
        int caret;
        const char *result;
    } cases[] = {
        {"体温正常", 2, "体温{脉搏}正常"}, // between two Chinese characters
        {"体温正常", 0, "{脉搏}体温正常"}, {"体温正常", 4, "体温正常{脉搏}"},
        {"体温正常", 9, "体温正常{脉搏}"}, {"", 0, "{脉搏}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.caret);
        EXPECT_EQ(insertAtCaret(u(c.text), c.caret, u("{脉搏}")), u(c.result));
    }
}

TEST(ElementKinds, NamesFollowTheCodesAndWordsDecideForUnknownPlaceholders)
{
    QStringList codes, names;
    for (const auto &[code, name] : offeredElementKinds()) {
        codes << code;
        names << name;
    }
    EXPECT_EQ(codes, (QStringList{"N", "MS", "D", "DT", "RS", "S", "YW", "YJ"}));
    EXPECT_EQ(names, (QStringList{u("数值"), u("多选"), u("日期"), u("日期时间"), u("单选"),
                                  u("文本"), u("牙位"), u("月经")}));
    EXPECT_EQ(elementKindName("T"), "");

    const struct
    {
        const char *placeholder;
        const char *kind;
    } cases[] = {
        {"<左上牙位:21,右下牙位:3>", "YW"},
        {"{右下牙位:12}", "YW"},
        {"{月经周期}", "YJ"},
        {"<末次月经时间LMP:2024-05-01>", "YJ"},
        {"{左上牙位:1,带经时间:5\t天}", "YJ"}, // both: the menstrual page
        {"{体温}", ""},
        {"<3天>", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.placeholder);
        EXPECT_EQ(elementKindByWords(u(c.placeholder)), u(c.kind));
    }
}

TEST(ElementDates, PatternsWriteTheMomentWithMinutesAfterHours)
{
    EXPECT_EQ(elementDatePatterns().value(DefaultDatePattern), "yyyy-MM-dd");
    EXPECT_EQ(elementTimePatterns().value(DefaultTimePattern), "h:mm");
    const QDateTime morning(QDate(2024, 5, 1), QTime(9, 5, 7));
    const QDateTime evening(QDate(2024, 12, 31), QTime(21, 45, 30));
    const struct
    {
        const char *pattern;
        QDateTime moment;
        const char *text;
    } cases[] = {
        {"yyyy年M月d日", morning, "2024年5月1日"},
        {"yyyy年MM月dd日", morning, "2024年05月01日"},
        {"yyyy-M-d", morning, "2024-5-1"},
        {"yyyy/MM/dd", evening, "2024/12/31"},
        {"h时m分", morning, "9时5分"},
        {"h时m分s秒", morning, "9时5分7秒"},
        {"hh:mm:ss", morning, "09:05:07"},
        {"h:m:s", morning, "9:5:7"},
        {"hh:mm", evening, "21:45"},
        {"yyyy-MM-dd hh:mm", morning, "2024-05-01 09:05"}, // a date and time together
        {"YYYY-mm-DD", morning, "2024-05-01"},             // letters in any case
        {"m/d h:m", morning, "5/1 9:5"},                   // m before an h is the month
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(formatElementDateTime(u(c.pattern), c.moment), u(c.text));
        // The editors show the same text as the pattern writes.
        EXPECT_EQ(c.moment.toString(elementDisplayFormat(u(c.pattern))), u(c.text));
    }
}

TEST(ElementUnits, SplitAtCommasAndBlanksWithQuotesKeepingAUnitWhole)
{
    const struct
    {
        const char *units;
        QStringList list;
    } cases[] = {
        {"", {}},
        {"度", {u("度")}},
        {"mmHg,kPa", {"mmHg", "kPa"}},
        {"次/分, 次/秒", {u("次/分"), u("次/秒")}},
        {"mg ml", {"mg", "ml"}},
        {"\"m g\",ml", {"m g", "ml"}},
        {"a,,b", {"a", "", "b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(splitUnitList(u(c.units)), c.list);
    }
}

// A keypad sequence: digits, ".", "+-*/", "=", "C" (clear), "E" (CE), "T<n>" a quick
// temperature button of n degrees.
QString press(Keypad &pad, const QString &keys)
{
    for (int i = 0; i < keys.size(); ++i) {
        const QChar k = keys[i];
        if (k.isDigit())
            pad.digit(k.digitValue());
        else if (k == '.')
            pad.dot();
        else if (QStringLiteral("+-*/").contains(k))
            pad.operatorPressed(QString(k));
        else if (k == '=')
            pad.result();
        else if (k == 'C')
            pad.clear();
        else if (k == 'E')
            pad.clearEntry();
        else if (k == 'T') {
            pad.quickTemperature(keys.mid(i + 1, 2).toInt());
            i += 2;
        }
    }
    return pad.value;
}

TEST(ElementKeypad, SequencesGiveTheValuesAnOperatorExpects)
{
    const struct
    {
        const char *keys;
        const char *value;
    } cases[] = {
        {"12+3=", "15"},  {"12+3==", "18"},
        {"2+3===", "11"}, {"5+=", "10"}, // the value shown is the second operand
        {"5+C=", "10"},                  // an emptied value: the first operand again
        {"7/0=", "0"},                   // division by zero: operands forgotten, value stays
        {"7/0==", "0"},   {"8/0=+2=", "2"},
        {"2+3+", "5"}, // chained: the sum waits for the next operand
        {"2+3+4=", "9"},  {"1/3=", "0.333333333333333"},
        {"5/2=", "2.5"},  {"1.5*2=", "3"},
        {"1..5", "1.5"},  {"123C", "12"},
        {"12+3=C", ""},   {"12+E", ""},
        {"T37", "37"},    {"T372", "37.2"},
        {"T370", "37"},   {"T3705", "37.5"},
        {"T36E5", "5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        Keypad pad;
        EXPECT_EQ(press(pad, u(c.keys)), u(c.value));
    }
}

TEST(ElementKeypad, AValueThatIsNoNumberIsIgnoredByTheOperators)
{
    Keypad pad;
    pad.value = "{体温}"; // typed into the value field
    pad.ValueCleared = true;
    pad.operatorPressed("+");
    EXPECT_EQ(pad.value, u("{体温}"));
    EXPECT_FALSE(pad.OperatorPending);
    pad.result();
    EXPECT_EQ(pad.value, u("{体温}"));
    // A digit replaces what does not read as a number.
    pad.digit(4);
    EXPECT_EQ(pad.value, "4");

    Keypad pending;
    press(pending, "6+");
    pending.value = "abc";
    pending.result();
    EXPECT_EQ(pending.value, "abc");
    pending.value = "2";
    pending.result();
    EXPECT_EQ(pending.value, "8");
}

TEST(ElementToothChart, QuadrantsKeepEachToothOnceTowardsTheMidline)
{
    const QString count = u("牙位错误，最多只能有8颗牙齿！");
    const QString high = u("牙位最大只能是8！"), low = u("牙位最小只能是1！");
    const struct
    {
        const char *typed;
        bool left;
        const char *kept;
        QString refusal;
    } cases[] = {
        {"2215", false, "125", {}},
        {"2215", true, "521", {}},
        {"123", true, "321", {}},
        {"321", false, "123", {}},
        {" 12 ", false, "12", {}},
        {"", true, "", {}},
        {"12345678", false, "12345678", {}},
        {"123456781", false, "", count}, // more than 8 characters
        {"1239", true, "", high},
        {"109", true, "", low}, // the first bad tooth decides
        {"1a", false, "", low},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed << (c.left ? " left" : " right"));
        QString refusal;
        EXPECT_EQ(normaliseQuadrant(u(c.typed), c.left, &refusal), u(c.kept));
        EXPECT_EQ(refusal, c.refusal);
    }
}

TEST(ElementToothChart, ComposesTheQuadrantsThatHoldTeethAndReadsThemBack)
{
    EXPECT_EQ(toothValue({}), "");
    EXPECT_EQ(toothValue({"", "", "", "12"}), u("<右下牙位:12>"));
    const QString full = u("<左上牙位:21,右上牙位:3,左下牙位:1,右下牙位:45>");
    EXPECT_EQ(toothValue({"21", "3", "1", "45"}), full);
    const ToothChart back = readToothValue(full);
    EXPECT_EQ(back.upperLeft, "21");
    EXPECT_EQ(back.upperRight, "3");
    EXPECT_EQ(back.lowerLeft, "1");
    EXPECT_EQ(back.lowerRight, "45");
    // Between braces, with pieces of no key and text after a second colon.
    const ToothChart braced = readToothValue(u("{左上牙位:21:9,其他,右下牙位:3}"));
    EXPECT_EQ(braced.upperLeft, "21");
    EXPECT_EQ(braced.upperRight, "");
    EXPECT_EQ(braced.lowerRight, "3");
}

TEST(ElementMenstrualData, ComposesWithTabsAndReadsBack)
{
    const QDate may1(2024, 5, 1), today(2026, 1, 2);
    const QString full = u("<初潮年龄:13\t岁,带经时间:5\t天,月经周期:28\t天,"
                           "末次月经时间LMP:2024-05-01>");
    EXPECT_EQ(menstrualValue({"13", "5", "28", may1}), full);
    EXPECT_EQ(menstrualValue({"", "", "", may1}), u("<末次月经时间LMP:2024-05-01>"));
    EXPECT_EQ(menstrualValue({"", "6", "", may1}),
              u("<带经时间:6\t天,末次月经时间LMP:2024-05-01>"));

    const MenstrualData back = readMenstrualValue(full, today);
    EXPECT_EQ(back.menarcheAge, "13");
    EXPECT_EQ(back.flowDays, "5");
    EXPECT_EQ(back.cycleDays, "28");
    EXPECT_EQ(back.lastPeriod, may1);

    // A value without a TAB gives nothing; a date that does not read gives today.
    const MenstrualData odd
        = readMenstrualValue(u("{初潮年龄:13,月经周期,末次月经时间LMP:x}"), today);
    EXPECT_EQ(odd.menarcheAge, "");
    EXPECT_EQ(odd.cycleDays, "");
    EXPECT_EQ(odd.lastPeriod, today);
}
