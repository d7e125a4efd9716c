/*
 * Tests the module's text helpers: ID-number check digits and validation, string splitting, Unix
 * stamps shown as China time, pinyin initials looked up in a spelling table, form URL encoding,
 * and the text held in a NUL-padded buffer. Most tests are plain tables of input and expected
 * output. The pinyin tests run in a ModuleTest fixture with a connected module and three rows
 * seeded into tc_spellcode. Their dialogs recorder tells whether a message box was shown.
 */
#include "Idb.h"
#include "PinyinInitials.h"
#include "TextRoutines.h"
#include "support/ModuleFixture.h"

using namespace htsys;

TEST(IdNumber, CheckDigit)
{
    EXPECT_EQ(IdCheckDigit(QStringLiteral("11010519491231002")), QLatin1Char('X'));
    // Weighted sum a multiple of 11, and a remainder of 2.
    EXPECT_EQ(IdCheckDigit(QStringLiteral("11010519900307004")), QLatin1Char('1'));
    // An 18-character number gives the check character of its first 17 digits. That is why
    // "11010519900307005X" passes in the table below.
    EXPECT_EQ(IdCheckDigit(QStringLiteral("110105199003070051")), QLatin1Char('X'));

    QString error;
    // A non-digit among the first 17 characters gives a null QChar and an error naming the whole
    // number. A number that is too short also gives a null QChar and some message.
    EXPECT_TRUE(IdCheckDigit(QStringLiteral("1101051990030700A"), &error).isNull());
    EXPECT_EQ(error, QStringLiteral("身份证号码无效:前17位必须是数字(1101051990030700A)"));
    EXPECT_TRUE(IdCheckDigit(QStringLiteral("1101"), &error).isNull());
    EXPECT_FALSE(error.isEmpty());
}

TEST(IdNumber, CheckTable)
{
    // Each pair holds a number and the message CheckIdNumber must return; an empty message means
    // the number is accepted, a null number included. A lowercase x as check character is refused.
    // The 15-digit form has a two-digit year, and of its two Feb 29 cases "960229" is accepted
    // while "000229" is refused.
    const QList<std::pair<QString, QString>> cases = {
        {QString(), QString()},
        {QStringLiteral("110105199003070041"), QString()},
        {QStringLiteral("11010519900307005X"), QString()},
        {QStringLiteral("11010519900307005x"),
         QStringLiteral("身份证号码无效:校验位(第18位)错:(11010519900307005x)")},
        {QStringLiteral("110105199003070042"),
         QStringLiteral("身份证号码无效:校验位(第18位)错:(110105199003070042)")},
        {QStringLiteral("11010519900307004"),
         QStringLiteral("身份证号不是15位或18位(11010519900307004, 实际位数:17)")},
        {QStringLiteral("110105219003070041"),
         QStringLiteral("身份证号码无效:18位证号的年份前两位必须在18-20之间(21)")},
        {QStringLiteral("110105199013070041"),
         QStringLiteral("身份证号码无效:月份必须在01-12之间(13)")},
        {QStringLiteral("110105199000070041"),
         QStringLiteral("身份证号码无效:月份必须在01-12之间(00)")},
        {QStringLiteral("110105199004310041"),
         QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(31)")},
        {QStringLiteral("110105200002290048"), QString()}, // 2000 is a leap year ...
        {QStringLiteral("110105190002290041"),             // ... 1900 is not
         QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(29)")},
        {QStringLiteral("110105960229001"), QString()},
        {QStringLiteral("110105000229001"),
         QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(29)")},
        {QStringLiteral("110105960200001"),
         QStringLiteral("身份证号码无效:日期无效,不能为零或超出当月最大值(00)")},
        // Letters where digits belong are reported, not raised.
        {QStringLiteral("1101051990030700A1"),
         QStringLiteral("身份证号码无效:含有非数字字符(1101051990030700A1)")},
        {QStringLiteral("1101051990AB070041"),
         QStringLiteral("身份证号码无效:含有非数字字符(1101051990AB070041)")},
        {QStringLiteral("11010A960229001"),
         QStringLiteral("身份证号码无效:含有非数字字符(11010A960229001)")},
    };
    for (const auto &[number, message] : cases)
        EXPECT_EQ(CheckIdNumber(number), message) << number.toStdString();
}

// SplitString and SplitUtf8String must give the same pieces. One trailing delimiter drops its
// empty piece: "a,,b," gives three pieces. A leading delimiter keeps its empty piece, and ","
// alone gives one empty piece. A null text gives no pieces, and a null delimiter returns the text
// whole.
TEST(Split, Table)
{
    struct Case
    {
        QString text;
        QString delimiter;
        QStringList pieces;
    };
    const QList<Case> cases = {
        {QString(), QStringLiteral(","), {}},
        {QStringLiteral(","), QStringLiteral(","), {QString()}},
        {QStringLiteral("a,,b,"), QStringLiteral(","), {"a", "", "b"}},
        {QStringLiteral("a,b"), QStringLiteral(","), {"a", "b"}},
        {QStringLiteral(",a"), QStringLiteral(","), {"", "a"}},
        {QStringLiteral("a||b||"), QStringLiteral("||"), {"a", "b"}},
        {QStringLiteral("张三\t\t12.50\t"), QStringLiteral("\t"), {"张三", "", "12.50"}},
        {QStringLiteral("abc"), QString(), {"abc"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitString(c.text, c.delimiter), c.pieces);
        // The list starts with "old", so the check shows SplitUtf8String replaces the list's
        // contents rather than appending to them. It also returns the same pieces it stored.
        QStringList list{QStringLiteral("old")};
        EXPECT_EQ(SplitUtf8String(c.text, c.delimiter, &list), c.pieces);
        EXPECT_EQ(list, c.pieces);
    }
}

// Ten-digit stamps are seconds and thirteen-digit stamps milliseconds, the latter shown with three
// decimals. Any other length, or a non-digit, leaves the result as it was. The January and July
// stamps both show 08:00, so no daylight-saving shift applies.
TEST(UnixTime, TextInChinaTime)
{
    // The tests run in New York: the result must not follow the machine's zone,
    // in winter or in summer.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("1640995200"), QStringLiteral("2022-01-01 08:00:00")},
        {QStringLiteral("1656633600"), QStringLiteral("2022-07-01 08:00:00")},
        {QStringLiteral("1641038399"), QStringLiteral("2022-01-01 19:59:59")},
        {QStringLiteral("1640995200123"), QStringLiteral("2022-01-01 08:00:00.123")},
        {QStringLiteral("1640995200999"), QStringLiteral("2022-01-01 08:00:00.999")},
        {QStringLiteral("12345"), QStringLiteral("unchanged")},
        {QStringLiteral("16409952001"), QStringLiteral("unchanged")},
        {QStringLiteral("164099520x"), QStringLiteral("unchanged")},
    };
    for (const auto &[stamp, text] : cases) {
        // The preset text lets the cases that must leave the result alone be told apart from a
        // conversion.
        QString result = QStringLiteral("unchanged");
        UnixTimeToText(stamp, result);
        EXPECT_EQ(result, text) << stamp.toStdString();
    }
}

// Seeds three spelling rows. The uppercase of '重' is stored as " C " so the lookup's trimming can
// be checked.
class PinyinInitials : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        // A fatal failure in the base SetUp ends here, so nothing is inserted into an unusable
        // connection.
        if (HasFatalFailure())
            return;
        connectModule();
        db::Query q(main());
        ASSERT_EQ(Idb::instance().Exec(q, "insert into tc_spellcode(name,uppercase,lowcase,wubi) "
                                          "values ('张','Z','z','XT'),('三','S','s','DG'),"
                                          "('重',' C ','c','TGJ')"),
                  0);
    }
};

TEST_F(PinyinInitials, FromTheSpellingTable)
{
    // Each case holds a text, the maximum number of characters, and the expected initials.
    // Characters missing from the table and ASCII pass through unchanged, and a maximum of 3 stops
    // after three characters. Maximums of 0 and -1 both cover the whole text.
    const QList<std::tuple<QString, int, QString>> cases = {
        {QStringLiteral("张三"), 0, QStringLiteral("ZS")},
        {QStringLiteral("张三丰"), 0, QStringLiteral("ZS丰")},  // not in the table
        {QStringLiteral("张A1三重"), 3, QStringLiteral("ZA1")}, // first three only
        {QStringLiteral("重"), -1, QStringLiteral("C")},        // trimmed
        {QStringLiteral("  "), 0, QString()},
        {QString(), 0, QString()},
    };
    for (const auto &[text, maximum, initials] : cases)
        EXPECT_EQ(GetPinyinInitials(text, maximum), initials) << text.toStdString();
    // No lookup in the table, even of a missing character, may show a box.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(PinyinInitials, AnUnreadableTableIsShownOnceForAWholeImport)
{
    db::Query q(main());
    ASSERT_EQ(Idb::instance().Exec(q, "rename table tc_spellcode to tc_spellcode_away"), 0);
    // Messages are accepted automatically, so the error box does not block the loop.
    dialogs->acceptMessages();
    int kept = 0;
    // Three thousand lookups stand for a whole import. Every one falls back to the text itself,
    // yet only one box is shown.
    for (int row = 0; row < 3000; ++row)
        kept += GetPinyinInitials(QStringLiteral("张三")) == QStringLiteral("张三");
    EXPECT_EQ(kept, 3000);
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs().first().caption, QStringLiteral("错误"));

    // Once the table is back it is read again after the pause, without a box.
    ASSERT_EQ(Idb::instance().Exec(q, "rename table tc_spellcode_away to tc_spellcode"), 0);
    // A zero pause lets the next lookup try the restored table at once.
    setPinyinRetryPause(std::chrono::milliseconds(0));
    EXPECT_EQ(GetPinyinInitials(QStringLiteral("张三")), QStringLiteral("ZS"));
    // The successful retry adds no box, so the count stays at one.
    EXPECT_EQ(dialogs->dialogs().size(), 1);
    setPinyinRetryPause(std::chrono::minutes(1));
}

// Letters, digits and the characters of "@!_()*$'-." are kept as they are. A space becomes '+',
// and every other byte becomes %XX in uppercase hex, '~' included. "价" becomes its three UTF-8
// bytes.
TEST(TextRoutines, UrlEncodeFormKeepsTheSafeBytesOnly)
{
    const struct
    {
        QString text;
        QString encoded;
    } cases[] = {
        {"price.txt", "price.txt"},
        {"a b~c", "a+b%7Ec"},
        {"x@y!z_(1)*$'-", "x@y!z_(1)*$'-"},
        {"a/b%c?d&e=f#g", "a%2Fb%25c%3Fd%26e%3Df%23g"},
        {"价", "%E4%BB%B7"},
        {"\t\n", "%09%0A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UrlEncodeForm(c.text.toUtf8()), c.encoded) << c.text.toStdString();
}

// A library's answer in a buffer of ours ends at its first NUL, or fills the whole buffer.
TEST(TextRoutines, TheTextInABufferEndsAtItsFirstNul)
{
    // Bytes after the first NUL are dropped, even text that follows it. A buffer without NUL is
    // taken whole, and an empty buffer gives empty text.
    const struct
    {
        QByteArray buffer;
        QByteArray text;
    } cases[] = {
        {QByteArray("ok\0\0\0", 5), "ok"},
        {QByteArray("\0rest", 5), ""},
        {QByteArray("a\0b\0", 4), "a"},
        {QByteArray("full", 4), "full"},
        {QByteArray(), ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(textInBuffer(c.buffer), c.text) << c.buffer.toHex().constData();
}
