// The record editor's rules: the diagnosis list text, who may save, the vital-sign warnings,
// the byte limit of the long texts, how a phrase joins a text, the category tree and the
// placeholder at the caret.
#include "records/BingLiRules.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace htsys;
using namespace htsys::records;

TEST(DiagnosisListText, WritesEachEntryWithoutCommasAndReadsItBack)
{
    EXPECT_EQ(diagnosisListText({}), "");
    EXPECT_EQ(diagnosisListText({{"J06.900", "急性上呼吸道感染"}, {"R50.900", "发热"}}),
              "J06.900,急性上呼吸道感染;R50.900,发热;");
    // A comma inside a name would split the entry when read: it is left out.
    EXPECT_EQ(diagnosisListText({{"A0,1", "甲,乙"}}), "A01,甲乙;");

    const struct
    {
        const char *text;
        bool skipBlank;
        QList<Diagnosis> read;
    } cases[] = {
        {"J06.900,急性上呼吸道感染;R50.900,发热;",
         true,
         {{"J06.900", "急性上呼吸道感染"}, {"R50.900", "发热"}}},
        // A piece without a comma has an empty name; further parts are ignored.
        {"A01,甲;B02;", true, {{"A01", "甲"}, {"B02", ""}}},
        {"A01,甲,多余", true, {{"A01", "甲"}}},
        // Blank pieces: skipped by the load, read as entries by the earlier records' copy.
        {"A01,甲; ;B02,乙;", true, {{"A01", "甲"}, {"B02", "乙"}}},
        {"A01,甲; ;B02,乙;", false, {{"A01", "甲"}, {" ", ""}, {"B02", "乙"}}},
        // Nothing is trimmed.
        {" A01 , 甲 ;", true, {{" A01 ", " 甲 "}}},
        {"", true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readDiagnosisList(QString::fromUtf8(c.text), c.skipBlank), c.read);
    }
}

TEST(RecordRights, ByModeLicenceAndDoctor)
{
    const QString notDoctor = "非医生不能修改病历！", notOwn = "医生只能修改自己的病历";
    const struct
    {
        int mode;
        bool licensed;
        const char *doctor;
        QString refusal;
    } cases[] = {
        {1, false, "7", notDoctor}, {1, false, "8", notDoctor}, {1, true, "7", ""},
        {1, true, "8", notOwn},     {1, true, "", notOwn},      {2, false, "8", ""},
        {2, false, "", ""},         {2, true, "7", ""},         {2, true, "8", notOwn},
        {2, true, "", notOwn},      {0, false, "8", ""},        {0, true, "", ""},
        {3, true, "8", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.licensed << " " << c.doctor);
        EXPECT_EQ(rightsRefusal(c.mode, c.licensed, c.doctor, 7), c.refusal);
    }
}

TEST(VitalSigns, WarnOutsideTheirRangesAndCountEmptyAsZero)
{
    const QString temperature = "体温值不在规定的范围35-42℃之间\r\n";
    const QString heartRate = "心率值不在规定的范围30-200次/分之间\r\n";
    const QString heartRateNormal = "心率值正常范围60-100次/分之间\r\n";
    const QString respiration = "呼吸值成人16～20次/分,儿童30～40次/分之间\r\n";
    const QString diastolic = "舒张压值不在正常范围\r\n";
    const QString systolic = "收缩压值不在正常范围\r\n";
    const struct
    {
        VitalSigns signs; // temperature, heart rate, respiration, systolic, diastolic
        QString warnings;
    } cases[] = {
        {{"36.5", "80", "18", "120", "80"}, ""},
        {{"35", "60", "16", "60", "30"}, ""},
        {{"42", "100", "50", "200", "200"}, ""},
        {{"34.9", "80", "18", "120", "80"}, temperature},
        {{"42.1", "80", "18", "120", "80"}, temperature},
        // The respiration test takes 16 to 50 whatever its line says.
        {{"36.5", "80", "45", "120", "80"}, ""},
        {{"36.5", "80", "51", "120", "80"}, respiration},
        {{"36.5", "20", "18", "120", "80"}, heartRate + heartRateNormal},
        {{"36.5", "110", "18", "120", "80"}, heartRateNormal},
        {{"36.5", "80", "18", "120", "25"}, diastolic},
        {{"36.5", "80", "18", "55", "80"}, systolic},
        // Empty or not a number is 0: every test fails, in the order of the checks.
        {{"", "", "", "", ""},
         temperature + heartRate + heartRateNormal + respiration + diastolic + systolic},
        {{"三十七", "80", "18", "120", "80"}, temperature},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.signs.temperature.toStdString() + "/" + c.signs.heartRate.toStdString());
        EXPECT_EQ(vitalSignWarnings(c.signs), c.warnings);
    }
}

TEST(RecordTexts, AreMeasuredInGbkBytes)
{
    EXPECT_EQ(gbkByteLength(QString(250, QChar(0x54B3))), RecordTextByteLimit); // 咳
    EXPECT_GT(gbkByteLength(QString(251, QChar(0x54B3))), RecordTextByteLimit);
    EXPECT_EQ(gbkByteLength(QString(500, QLatin1Char('a'))), RecordTextByteLimit);
    EXPECT_EQ(gbkByteLength("咳嗽a"), 5);
}

TEST(Phrases, JoinATextOnce)
{
    const struct
    {
        const char *text, *phrase, *result;
    } cases[] = {
        {"", "头痛", "头痛"},
        {"  ", "头痛", "  头痛"},
        {"发热", "头痛", "发热,头痛"},
        {"发热,头痛", "头痛", "发热,头痛"},
        {"剧烈头痛三天", "头痛", "剧烈头痛三天"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(appendPhrase(QString::fromUtf8(c.text), QString::fromUtf8(c.phrase)),
                  QString::fromUtf8(c.result));
    }
}

TEST(PhraseCategories, HangBelowTheirParentsAndWithoutOneAreDropped)
{
    const QList<CategoryRow> rows{
        {"01", "呼吸", "", 0, {}},   {"02", "消化", "", 0, {}},   {"03", "发热类", "01", 1, {}},
        {"04", "孤儿", "99", 1, {}}, {"05", "高热", "03", 2, {}}, {"06", "孤儿之子", "04", 2, {}},
    };
    EXPECT_EQ(categoryParents(rows), QVector<int>({-1, -1, 0, -2, 2, -2}));
}

TEST(Placeholders, AreFoundAroundTheCaret)
{
    const struct
    {
        const char *text;
        int caret;
        bool angle;
        const char *found;
    } cases[] = {
        {"体温{体温}度", 3, false, "{体温}"}, // just after "{"
        {"体温{体温}度", 5, false, "{体温}"}, // just before "}"
        {"体温{体温}度", 6, false, ""},       // just after "}"
        {"体温{体温}度", 2, false, ""},       // before "{"
        {"{a}{b}", 3, false, ""},             // between "}" and "{"
        {"{a}{b}", 4, false, "{b}"},
        {"{体温", 2, false, ""}, // no end
        {"体温}", 1, false, ""}, // no start
        {"{a}", 3, false, ""},   // caret at the end
        {"{a}", 0, false, ""},   // caret at the start
        // Angle brackets count only in the variant, in any pairing.
        {"复查<3天>后", 4, false, ""},
        {"复查<3天>后", 4, true, "<3天>"},
        {"复查<3天}后", 4, true, "<3天}"},
        {"<a>{b}", 4, true, "{b}"},
        {"<a<b>", 2, true, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " @" << c.caret);
        EXPECT_EQ(FindPlaceholderAtCaret(QString::fromUtf8(c.text), c.caret, c.angle),
                  QString::fromUtf8(c.found));
    }
}
