/*
 * Tests the wrappers over the archive and card-reader libraries against files in a temporary home.
 * The archive tests cover packing and unpacking round trips, GBK entry names, refusal of entries
 * that would land outside the target or pass through a folder link, and the unpacked-size limit
 * read from config.ini. The card-reader tests cover how the read-card calls pass requests and
 * report results; pinyin initials are checked too. Each test starts from a reset module context
 * and a new TempHome. storedZip writes entry names as raw bytes, so a test can choose any name.
 */
#include "AuxLibraries.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "SimArchive.h"
#include "bundlix.h"
#include "support/ModuleFixture.h"
#include "support/StandInReader.h"

#include "readcardinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <memory>

using namespace htsys;

namespace {

// A zip archive with stored entries under any name (the simulator's archive writer).
QByteArray storedZip(const QList<std::pair<QByteArray, QByteArray>> &entries)
{
    // Names go over byte for byte, so GBK names and names that climb out of a folder reach the
    // archive unchanged.
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto &[name, data] : entries)
        list.emplace_back(name.toStdString(), data.toStdString());
    return QByteArray::fromStdString(sim::storedZip(list));
}

class AuxLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context is reset on both sides of each test, so settings such as VoucherUrl cannot
        // carry over between tests.
        resetModuleContext();
        home = std::make_unique<test::TempHome>();
    }
    void TearDown() override
    {
        resetModuleContext();
        home.reset();
    }
    std::unique_ptr<test::TempHome> home;
};

} // namespace

TEST_F(AuxLibraries, ZipAndUnzipRoundTrip)
{
    const QByteArray content = QStringLiteral("H12345\t张三\t12.50\r\n").toUtf8();
    home->write(QStringLiteral("dl/对账H13.txt"), content);

    QString archive;
    // The folder is given with backslashes and surrounding separators. The archive's name comes
    // back through the out parameter, with .zip in place of .txt.
    ASSERT_EQ(ZipFile(QStringLiteral("对账H13.txt"), archive, QStringLiteral(".\\dl\\")), 0);
    EXPECT_EQ(archive, QStringLiteral("对账H13.zip"));
    ASSERT_TRUE(QFile::exists(home->file("dl/对账H13.zip")));

    // The source is removed first, so the compared content can only come from unpacking.
    QFile::remove(home->file("dl/对账H13.txt"));
    QString unpacked;
    ASSERT_EQ(UnzipFile(archive, unpacked, QStringLiteral(".\\dl\\")), 0);
    EXPECT_EQ(unpacked, QStringLiteral("对账H13.txt"));
    EXPECT_EQ(home->read("dl/对账H13.txt"), content);
}

TEST_F(AuxLibraries, UnzipTakesEntryNamesInChineseCodePage)
{
    const QByteArray gbkName = gbk::encode(QStringLiteral("目录.txt"));
    home->write(QStringLiteral("dl/cat.zip"), storedZip({{gbkName, "line\n"}}));
    QString unpacked;
    // The folder here is a bare "dl", the other form the wrappers accept.
    ASSERT_EQ(UnzipFile(QStringLiteral("cat.zip"), unpacked, QStringLiteral("dl")), 0);
    EXPECT_EQ(unpacked, QStringLiteral("目录.txt"));
    EXPECT_EQ(home->read(QStringLiteral("dl/目录.txt")), QByteArray("line\n"));
}

TEST_F(AuxLibraries, FailuresOfTheLibraryAreReported)
{
    // Nothing to pack, nothing to unpack: the library's own code, the message kept.
    QString message = QStringLiteral("kept");
    EXPECT_NE(ZipFile(QStringLiteral("missing.txt"), message, QStringLiteral("dl")), 0);
    EXPECT_NE(UnzipFile(QStringLiteral("missing.zip"), message, QStringLiteral("dl")), 0);
    home->write(QStringLiteral("dl/broken.zip"), "not an archive");
    EXPECT_NE(UnzipFile(QStringLiteral("broken.zip"), message, QStringLiteral("dl")), 0);
    EXPECT_NE(CallZipLibrary(QStringLiteral("pack"), QStringLiteral("a.txt"), message,
                             QStringLiteral("dl")),
              0);
    // On each failure the message keeps its old text.
    EXPECT_EQ(message, QStringLiteral("kept"));
}

TEST_F(AuxLibraries, UnzipNeverWritesOutsideTheTargetFolder)
{
    // Four ways out: a parent reference, a climb through a subfolder, a backslash separator and an
    // absolute path into the home.
    const QList<QByteArray> unsafe = {"../evil.txt", "sub/../../evil.txt", "..\\evil.txt",
                                      QFile::encodeName(home->file("evil.txt"))};
    for (const QByteArray &name : unsafe) {
        SCOPED_TRACE(name.toStdString());
        home->write(QStringLiteral("dl/slip.zip"), storedZip({{"good.txt", "ok"}, {name, "bad"}}));
        QString unpacked = QStringLiteral("kept");
        EXPECT_EQ(UnzipFile(home->file("dl/slip.zip"), unpacked, QStringLiteral("dl/out")),
                  BUNDLIX_UNSAFE_ENTRY);
        EXPECT_EQ(unpacked, QStringLiteral("kept"));
        EXPECT_FALSE(QFile::exists(home->file("evil.txt")));
        EXPECT_FALSE(QFile::exists(home->file("dl/evil.txt")));
        // The archive is refused whole: not even its sound entries are written.
        EXPECT_FALSE(QFile::exists(home->file("dl/out/good.txt")));
    }
}

TEST_F(AuxLibraries, UnzipDoesNotFollowAFolderLinkOutOfTheTarget)
{
    QDir().mkpath(home->file("dl/out"));
    QDir().mkpath(home->file("elsewhere"));
    // A folder link inside the target points to a folder beside it, which must stay empty.
    ASSERT_TRUE(QFile::link(home->file("elsewhere"), home->file("dl/out/sub")));
    // A file through the link, and a new folder below it: refused before anything is made.
    for (const QByteArray name : {"sub/x.txt", "sub/newdir/x.txt", "sub/newdir/"}) {
        SCOPED_TRACE(name.toStdString());
        home->write(QStringLiteral("dl/link.zip"),
                    storedZip({{"good.txt", "ok"}, {"inner/y.txt", "ok"}, {name, "bad"}}));
        QString unpacked;
        EXPECT_EQ(UnzipFile(home->file("dl/link.zip"), unpacked, QStringLiteral("dl/out")),
                  BUNDLIX_UNSAFE_ENTRY);
        EXPECT_EQ(QDir(home->file("elsewhere")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                  QStringList());
        EXPECT_FALSE(QFile::exists(home->file("dl/out/good.txt")));
        EXPECT_FALSE(QFile::exists(home->file("dl/out/inner")));
    }
}

// The unpacked size is capped ("config.ini" [limits] unzip_mb, 2048 by default): an
// archive that unpacks to more is refused whole with its own code.
TEST_F(AuxLibraries, UnzipRefusesAnArchiveThatUnpacksBeyondTheLimit)
{
    // Three megabytes of zeros pack into a few kilobytes.
    home->write(QStringLiteral("dl/zeros.txt"), QByteArray(3 << 20, '\0'));
    QString archive;
    ASSERT_EQ(ZipFile(QStringLiteral("zeros.txt"), archive, QStringLiteral("dl")), 0);
    // Under 64 KiB packed against 3 MiB unpacked, so the limit is tested on output size, not
    // archive size.
    ASSERT_LT(QFileInfo(home->file("dl/zeros.zip")).size(), 64 * 1024);
    // The same archive stating 100 bytes for its file: the bytes that come out count.
    QByteArray lying = home->read(QStringLiteral("dl/zeros.zip"));
    const qsizetype central = lying.indexOf(QByteArray("PK\x01\x02", 4));
    ASSERT_TRUE(lying.startsWith(QByteArray("PK\x03\x04", 4)) && central > 0);
    // Offset 22 of the local header and offset 24 of the central header hold the uncompressed
    // size; both are set to 100 so the stated size is far below the real one.
    for (const qsizetype at : {qsizetype(22), central + 24})
        qToLittleEndian<quint32>(100, lying.data() + at);
    home->write(QStringLiteral("dl/lying.zip"), lying);
    // Each entry is 614400 bytes; together they are 1228800 bytes, more than 1 MiB (1048576) and
    // less than 2 MiB.
    const QByteArray half(600 * 1024, 'x');
    home->write(QStringLiteral("dl/two.zip"),
                storedZip({{"a/one.txt", half}, {"b/two.txt", half}}));

    struct Case
    {
        const char *setting; // config.ini content
        const char *archive;
        int result;
    } cases[] = {
        {"[limits]\r\nunzip_mb=1\r\n", "zeros.zip", BUNDLIX_TOO_LARGE},
        {"[limits]\r\nunzip_mb=1\r\n", "two.zip", BUNDLIX_TOO_LARGE}, // each fits, not both
        {"[limits]\r\nunzip_mb=1\r\n", "lying.zip", BUNDLIX_TOO_LARGE},
        {"[limits]\r\nunzip_mb=2\r\n", "two.zip", 0},
        {"", "zeros.zip", 0}, // the default
        {"[limits]\r\nunzip_mb=abc\r\n", "zeros.zip", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setting) + c.archive);
        home->write(QStringLiteral("config.ini"), c.setting);
        // The output folder is emptied per case, so written lists only that case's files.
        QDir(home->file("dl/out")).removeRecursively();
        QString unpacked = QStringLiteral("kept");
        EXPECT_EQ(UnzipFile(home->file("dl/" + QString::fromLatin1(c.archive)), unpacked,
                            QStringLiteral("dl/out")),
                  c.result);
        const QStringList written
            = QDir(home->file("dl/out")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
        // Success changes the out parameter and writes files; a refusal leaves both untouched.
        if (c.result == 0) {
            EXPECT_NE(unpacked, QStringLiteral("kept"));
            EXPECT_FALSE(written.isEmpty());
        } else {
            EXPECT_EQ(unpacked, QStringLiteral("kept"));
            EXPECT_EQ(written, QStringList());
        }
    }
}

TEST_F(AuxLibraries, ArchiveLibraryThatCannotBeLoaded)
{
    // A file that isn't a library under the expected name makes ZipFile return ZipLibraryMissing,
    // and HanziToPinyin yield an empty string.
    home->write(QStringLiteral("libbundlix.so"), "not a library");
    QString message = QStringLiteral("kept");
    EXPECT_EQ(ZipFile(QStringLiteral("a.txt"), message, QStringLiteral("dl")), ZipLibraryMissing);
    EXPECT_EQ(message, QStringLiteral("kept"));
    EXPECT_EQ(HanziToPinyin(QStringLiteral("张三")), QString());
}

TEST_F(AuxLibraries, PinyinInitialsOfNames)
{
    // Hanzi become upper-case initials; Latin letters, digits and punctuation stay as given, so
    // "0.25g" keeps its lower-case g.
    const QList<std::pair<QString, QString>> cases = {
        {QStringLiteral("张三"), QStringLiteral("ZS")},
        {QStringLiteral("王小明"), QStringLiteral("WXM")},
        {QStringLiteral("阿莫西林胶囊0.25g"), QStringLiteral("AMXLJN0.25g")},
        {QStringLiteral("ABC药店"), QStringLiteral("ABCYD")},
        {QString(), QString()},
    };
    for (const auto &[text, initials] : cases)
        EXPECT_EQ(HanziToPinyin(text), initials) << text.toStdString();
}

TEST_F(AuxLibraries, ReadCardInfoAnswers)
{
    test::StandInReader reader(*home);
    ASSERT_TRUE(reader.ok());
    struct Case
    {
        QString code;
        QByteArray answer;
        int result; // the reader's
        int flags;
        int returned; // the wrapper's
        QString text; // the wrapper's text afterwards
    };
    const QList<Case> cases = {
        {"7779", gbk::encode("{\"姓名\":\"张三\"}"), 0, 0, 0, "{\"姓名\":\"张三\"}"},
        {"1117", "", 0, 0, 0, ""},
        {"1117", "busy", 3, 0, 3, "busy"},
        {"1117", "device not ready", 0, READCARD_THROW, -1, "device not ready:交易错误！"},
        // After the exception the library is loaded anew (the test's hold keeps its queues).
        {"1", "again", 0, 0, 0, "again"},
        // An answer that fills the whole buffer without a terminator is read within it.
        {"1", QByteArray(ReadCardTextBufferSize, 'A'), 0, READCARD_NO_TERMINATOR, 0,
         QString(ReadCardTextBufferSize, QLatin1Char('A'))},
    };
    // All answers are registered before any call and taken per code in call order, so the three
    // "1117" cases and the two "1" cases must stay in this order.
    for (const Case &c : cases)
        reader.answerBytes(c.code, c.answer, c.result, c.flags);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Every call starts from the same request text, which must arrive in GBK.
        QString text = QStringLiteral("请求");
        EXPECT_EQ(InvokeReadCardInfo(text, c.code), c.returned);
        EXPECT_EQ(text, c.text);
    }
    // Every call handed over the request in GBK and no voucher address.
    const auto calls = reader.calls();
    ASSERT_EQ(calls.size(), cases.size());
    for (const auto &call : calls) {
        EXPECT_EQ(call.request, gbk::encode("请求"));
        EXPECT_FALSE(call.address.has_value());
    }
    // The first call carries the first registered code.
    EXPECT_EQ(calls[0].code, "7779");
}

TEST_F(AuxLibraries, TheCardDialogsCallHandsOverTheVoucherAddress)
{
    test::StandInReader reader(*home);
    // CallReadCardInfo passes the context's VoucherUrl as the address; InvokeReadCardInfo passes
    // none. The request is plain ASCII, so its GBK bytes equal its text.
    ctx().VoucherUrl = QStringLiteral("http://127.0.0.1:8080/voucher");
    reader.answer("3116", "{\"code\":0}");
    QString text = QStringLiteral("H1|01101|001|");
    EXPECT_EQ(CallReadCardInfo(text, QStringLiteral("3116")), 0);
    EXPECT_EQ(text, "{\"code\":0}");
    const auto calls = reader.calls();
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].code, "3116");
    EXPECT_EQ(calls[0].request, "H1|01101|001|");
    EXPECT_EQ(calls[0].address, "http://127.0.0.1:8080/voucher");
}

TEST_F(AuxLibraries, ReadCardInfoWithoutLibraryOrExport)
{
    const QString missing = QStringLiteral("加载动态库【ReadCardInfo.dll】失败或未进行初始化！");
    QString text = QStringLiteral("request");
    // With no reader library present, both wrappers return -1 and replace the text with the
    // loading message.
    EXPECT_EQ(InvokeReadCardInfo(text, QStringLiteral("1117")), -1);
    EXPECT_EQ(text, missing);
    text = QStringLiteral("request");
    EXPECT_EQ(CallReadCardInfo(text, QStringLiteral("3116")), -1);
    EXPECT_EQ(text, missing);

    // With a library that lacks the function, both wrappers return -1 with the missing-function
    // message.
    test::StandInReader reader(*home, test::StandInReader::Variant::WithoutExport);
    for (auto call : {InvokeReadCardInfo, CallReadCardInfo}) {
        text = QStringLiteral("request");
        EXPECT_EQ(call(text, QStringLiteral("1117")), -1);
        EXPECT_EQ(text, QStringLiteral("读卡动态库中没有ReadCardInfo函数！"));
    }
}
