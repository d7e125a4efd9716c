// Settings files (INI semantics) and the trade log files.
#include "AppPaths.h"
#include "Gbk.h"
#include "IniFile.h"
#include "ModuleContext.h"
#include "Settings.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace htsys;

// Each test gets its own temporary home, where the settings and log functions read the files the
// test writes. Overriding SetUp keeps the fixture's other steps.
class SettingsTest : public ::testing::Test
{
protected:
    // The module context is reset before every test, so a value one test sets, such as
    // ctx().WorkNo, never reaches the next one.
    void SetUp() override { resetModuleContext(); }
    test::TempHome home;
};

TEST_F(SettingsTest, ReadsWithTheDefaultsOfTheSettingsFiles)
{
    // The text uses CRLF line ends and a section and key that are not ASCII. It also has a key
    // with '$' and a value with '#' and '|', which must come back exactly as written.
    home.write("config.ini", QStringLiteral("[hzyb]\r\nisdebug=1\r\nname = 诊所 \r\ncount=abc\r\n"
                                            "[浏览器设置]\r\n默认浏览器=/usr/bin/firefox\r\n"
                                            "[Grid]\r\nstr$DBGridEh1=a#b#10|\r\n")
                                 .toUtf8());
    struct Case
    {
        const char *section, *key, *file;
        QString text;
        int integer;
        bool flag;
    } cases[] = {
        {"hzyb", "isdebug", "config.ini", "1", 1, true},
        {"HZYB", "ISDEBUG", "CONFIG.INI", "1", 1, true},      // sections, keys and file names in any case
        {"hzyb", "name", "config.ini", "诊所", 0, false},      // not a number reads 0
        {"hzyb", "count", "config.ini", "abc", 0, false},
        {"hzyb", "missing", "config.ini", "", 0, false},
        {"nosection", "isdebug", "config.ini", "", 0, false},
        {"hzyb", "isdebug", "missing.ini", "", 0, false},     // a missing file gives the defaults
        {"浏览器设置", "默认浏览器", "config.ini", "/usr/bin/firefox", 0, false},
        {"Grid", "str$DBGridEh1", "config.ini", "a#b#10|", 0, false},
    };
    // All three readers are checked against the same key. A value of "1" gives 1 and true, while
    // "abc" or a missing key gives 0 and false. The blanks around "name = 诊所 " are dropped, so the
    // text read is "诊所".
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ReadIniString(c.section, c.key, c.file), c.text);
        EXPECT_EQ(ReadIniInteger(c.section, c.key, c.file), c.integer);
        EXPECT_EQ(ReadIniBool(c.section, c.key, c.file), c.flag);
    }
}

TEST_F(SettingsTest, WritesAndRereadsEveryCall)
{
    // The two writes go to different files. The reads afterwards spell the section and key in
    // another case, so they find the entry only because the lookup ignores case.
    WriteIniString(QStringLiteral("system"), QStringLiteral("IP"), QStringLiteral("10.0.0.8"),
                   QStringLiteral("httpservice.ini"));
    WriteIniInteger(QStringLiteral("接口设置"), QStringLiteral("xthj"), 99, QStringLiteral("new_yb.ini"));
    EXPECT_EQ(ReadIniString("SYSTEM", "ip", "httpservice.ini"), "10.0.0.8");
    EXPECT_EQ(ReadIniInteger("接口设置", "xthj", "new_yb.ini"), 99);
    // A file edited behind the module's back is read anew.
    home.write("httpservice.ini", "[system]\nIP=10.0.0.9\n");
    EXPECT_EQ(ReadIniString("system", "IP", "httpservice.ini"), "10.0.0.9");
    // Writing one key keeps the others.
    WriteIniString("system", "MAC", "00-11", "httpservice.ini");
    EXPECT_EQ(ReadIniString("system", "IP", "httpservice.ini"), "10.0.0.9");
}

TEST_F(SettingsTest, ReadsSettingsFilesWrittenInTheOldCodePage)
{
    // These bytes are GBK, not UTF-8, so the reader must decide the file's encoding before it can
    // match the section and key.
    home.write("new_yb.ini", gbk::encode(QStringLiteral("[省医保]\r\n地址=杭州\r\n")));
    EXPECT_EQ(ReadIniString("省医保", "地址", "new_yb.ini"), "杭州");
}

// Files that are not UTF-8 are GB18030, which holds every character (the euro sign and
// characters beyond the basic plane included); whatever was read is saved as UTF-8.
TEST_F(SettingsTest, OldCodePageFilesAreReadAsGb18030AndSavedAsUtf8)
{
    // The name holds a character beyond the basic plane, which the GBK codec reports it cannot
    // encode. Reading it back whole therefore takes the GB18030 decoding.
    const QString name = QStringLiteral("诊所€𠀀");
    struct Case
    {
        const char *label;
        QByteArray bytes;
    } cases[] = {
        {"GB18030", QByteArray("[hzyb]\r\nname=\xD5\xEF\xCB\xF9\xA2\xE3\x95\x32\x82\x36\r\n")},
        {"UTF-8", QByteArray("[hzyb]\r\nname=") + name.toUtf8() + "\r\n"},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF[hzyb]\r\nname=") + name.toUtf8() + "\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        home.write("config.ini", c.bytes);
        EXPECT_EQ(ReadIniString("hzyb", "name", "config.ini"), name);
        // Writing another key saves the whole file again. After that, the name's UTF-8 bytes must
        // be in the file whatever encoding the file had before, and a reread must give the same
        // name.
        WriteIniString("hzyb", "count", "1", "config.ini");
        const QByteArray saved = home.read("config.ini");
        EXPECT_TRUE(saved.contains("name=" + name.toUtf8())) << saved.toHex(' ').toStdString();
        EXPECT_EQ(ReadIniString("hzyb", "name", "config.ini"), name);
    }
}

TEST_F(SettingsTest, OperatorInputMethodComesFromTheWorkNumberSection)
{
    home.write("config.ini", "[0007]\nZH_CN=pinyin\n");
    // The work number picks the config section. A work number with no section of its own gives an
    // empty name.
    ctx().WorkNo = "0007";
    EXPECT_EQ(ReadOperatorImeName(), "pinyin");
    ctx().WorkNo = "0008";
    EXPECT_EQ(ReadOperatorImeName(), "");
}

TEST_F(SettingsTest, TradeLogLinesInTheDayFile)
{
    ASSERT_TRUE(WriteTradeLog("U0VMRUNUIDE=", "mysql"));
    ASSERT_TRUE(WriteTradeLog("入参", "JYRZ", "出参", "1101"));
    ASSERT_TRUE(WriteTradeLog("   \t", "JYRZ")); // blank input: nothing but the file

    const QDate today = QDate::currentDate();
    // There is one log file per prefix and day, under LOG, named by the prefix and the day's
    // yyMMdd.
    const QString name = "LOG/mysql_" + today.toString("yyMMdd") + ".log";
    // Logs are read through the GBK codec and split on CRLF. The final line end leaves one empty
    // part, so three parts means a date line and one entry.
    const QStringList mysql = gbk::decode(home.read(name)).split("\r\n");
    ASSERT_EQ(mysql.size(), 3) << mysql.join("|").toStdString();
    EXPECT_EQ(mysql[0], today.toString("yyyy年MM月dd日"));
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d输入参数=====>U0VMRUNUIDE=$").match(mysql[1]).hasMatch())
        << mysql[1].toStdString();
    EXPECT_EQ(mysql[2], "");

    const QStringList jy = gbk::decode(home.read("LOG/JYRZ_" + today.toString("yyMMdd") + ".log"))
                               .split("\r\n");
    // The six parts are the date, the opening separator with the trade number, the input, the
    // output, the closing separator, and the empty tail. That count shows the blank third write
    // added no line.
    ASSERT_EQ(jy.size(), 6);
    EXPECT_EQ(jy[1], "==================交易号1101=========================");
    EXPECT_TRUE(jy[2].endsWith("输入参数=====>入参"));
    EXPECT_TRUE(jy[3].endsWith("输出参数=====>出参"));
    EXPECT_EQ(jy[4], "==================交易结束=============================");
}

#ifdef Q_OS_UNIX
// The statement log keeps the values written to the host's tables (names, identity numbers).
TEST_F(SettingsTest, TradeLogIsNotReadableByOthers)
{
    ASSERT_TRUE(WriteTradeLog("U0VMRUNUIDE=", "mysql"));
    ASSERT_TRUE(WriteTradeLog("入参", "JYRZ", "出参", "1101"));
    for (const char *prefix : {"mysql", "JYRZ"}) {
        // Both prefixes are checked: the owner may read and write, and others get no permission
        // bits at all.
        const QString path = tradeLogPath(prefix, QDate::currentDate());
        SCOPED_TRACE(path.toStdString());
        const QFile::Permissions p = QFileInfo(path).permissions();
        EXPECT_FALSE(p & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
        EXPECT_TRUE(p & QFile::ReadOwner);
        EXPECT_TRUE(p & QFile::WriteOwner);
    }
}
#endif

TEST_F(SettingsTest, TradeLogFailureIsReportedNotThrown)
{
    // A plain file named LOG takes the folder's place, so the log cannot be created. The failure
    // shows as false, not as an exception.
    home.write("LOG", "a file where the folder should be");
    EXPECT_FALSE(WriteTradeLog("x", "mysql"));
}

TEST_F(SettingsTest, FileLookupIgnoresCase)
{
    home.write("Grid.ini", "[a]\nb=1\n");
    // An existing file is found whatever the case of the name, and the result is its name as spelt
    // on disk.
    EXPECT_EQ(AppPaths::file("grid.INI"), home.file("Grid.ini"));
    EXPECT_EQ(AppPaths::file("LOG/new.log"), home.file("LOG/new.log")); // missing: spelt as given
}

TEST(Gbk, EncodesAndReportsWhatItCannotHold)
{
    // The flag starts as true, so the first check shows that encode clears it for text GBK can
    // hold.
    bool lost = true;
    EXPECT_EQ(gbk::decode(gbk::encode("医保 abc", &lost)), "医保 abc");
    EXPECT_FALSE(lost);
    gbk::encode(QString::fromUcs4(U"\U0001F600"), &lost);
    EXPECT_TRUE(lost);
}
