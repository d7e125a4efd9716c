// The face device over the stand-in reader: the request texts, the messages of its codes, the
// sign-in and sign-out runs with their rows in yb_face, the registration of an unknown staff
// face, and the day's log file.
#include "FaceDevice.h"

#include "AppPaths.h"
#include "AuxLibraries.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "Query.h"
#include "support/ModuleFixture.h"
#include "support/StandInReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace htsys;
using test::StandInReader;

TEST(FaceRequests, WrittenByTheJsonWriter)
{
    // The first argument becomes personkind and the flag becomes loginflag "1" or "0". Arguments
    // left out are written as empty texts, always in this member order.
    EXPECT_EQ(faceRequest(1, true, QStringLiteral("H1")),
              QStringLiteral(R"({"personkind":"1","loginflag":"1","hospid":"H1","name":"",)"
                             R"("idcard":"","faceseq":""})"));
    // A typed name with a quote and a backslash stays one text.
    EXPECT_EQ(
        faceRequest(0, false, QStringLiteral("H1"), QStringLiteral("王\"小\\二"),
                    QStringLiteral("33010119800101001X"), QStringLiteral("S9")),
        QStringLiteral(R"({"personkind":"0","loginflag":"0","hospid":"H1",)"
                       R"("name":"王\"小\\二","idcard":"33010119800101001X","faceseq":"S9"})"));
}

TEST(FaceRequests, ErrorTexts)
{
    // Codes 0 and 5 give an empty text. Other codes give the code, a blank and a message. 63 and
    // -99 share one message, and -60's message is its own number.
    const struct
    {
        int code;
        const char *text;
    } cases[] = {
        {5, ""},
        {0, ""},
        {-247, "-247 重复签到，请先签退"},
        {63, "63 卡管服务器未知错误（1115.1116,1117,1118,1119）"},
        {-99, "-99 卡管服务器未知错误（1115.1116,1117,1118,1119）"},
        {-60, "-60 -60"},
        {-187, "-187 用户检索失败，请进行人脸建档"},
        {-200100, "-200100 动态库加载错误"},
        {-200078, "-200078 外部认证错误"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FaceErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
}

namespace {

// Two identity numbers, so a test can tell from the row which person the device answered for.
const QString Staff = QStringLiteral("330101198001010011");
const QString Insured = QStringLiteral("330101199002020022");

class FaceSessionTest : public test::ModuleTest
{
protected:
    // The module is connected before the reader is made. The query runs on the module's main
    // connection, and the session's log lines are collected into log for the tests to read.
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
        reader = std::make_unique<StandInReader>(*home);
        work = std::make_unique<db::Query>(main());
        session = std::make_unique<FaceSession>(*work, QStringLiteral("HOSP1"),
                                                [this](const QString &line) { log << line; });
    }
    // Tears down in reverse order: the session and its query first, then the auxiliary libraries,
    // then the reader.
    void TearDown() override
    {
        session.reset();
        work.reset();
        releaseAuxLibraries();
        reader.reset();
        ModuleTest::TearDown();
    }
    // The reader's answer to code "7779": a JSON object with the identity number and search
    // number.
    QString device(const QString &identity, const QString &seq) const
    {
        return QStringLiteral(R"({"idcard":"%1","faceseq":"%2"})").arg(identity, seq);
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    // The requests the reader got for one code, in call order, so value(1) is the second one.
    QList<QByteArray> requests(const QString &code) const
    {
        QList<QByteArray> list;
        for (const auto &call : reader->calls())
            if (call.code == code)
                list << call.request;
        return list;
    }

    std::unique_ptr<StandInReader> reader;
    std::unique_ptr<db::Query> work;
    std::unique_ptr<FaceSession> session;
    QStringList log;
};

} // namespace

TEST_F(FaceSessionTest, SignInThenSignOut)
{
    reader->answer("7779", device(Staff, "S1"));
    ASSERT_EQ(session->signIn(FaceStaff), 0);
    EXPECT_EQ(log.value(0), QStringLiteral("###医护人员签到###"));
    // A staff sign-in writes one row: typeid 0, the identity as both userno and sfzh, qdd 1, zt 1,
    // uid 1, and today's date in rq.
    EXPECT_EQ(scalar("select concat(typeid,'|',userno,'|',sfzh,'|',hospid,'|',faceseq,'|',qdd,'|',"
                     "zt,'|',uid,'|',rq=date_format(now(),'%Y%m%d')) from yb_face"),
              QStringLiteral("0|%1|%1|HOSP1|S1|1|1|1|1").arg(Staff));

    // The device reads the person first; signed in less than an hour ago, the operator is asked.
    reader->answer("1117", QStringLiteral("0|卡|x|%1|张三").arg(Staff));
    // The "1117" answer is '|'-separated with the identity in the fourth field. It lets the
    // session find today's sign-in before the sign-out request goes out.
    reader->answer("7779", device(Staff, "S2"));
    QStringList asked;
    session->confirm = [&asked](const QString &q) {
        asked << q;
        return true;
    };
    ASSERT_EQ(session->signOut(FaceStaff), 0);
    EXPECT_EQ(asked, QStringList{QStringLiteral("签到不足一小时，是否继续签退？")});
    // Sign-out completes the same row: zt 2, the new search number in faceseq2, and qtsj set.
    EXPECT_EQ(scalar("select concat(zt,'|',faceseq2,'|',qtsj is not null) from yb_face"),
              QStringLiteral("2|S2|1"));
    EXPECT_EQ(requests("7779").value(1),
              R"({"personkind":"0","loginflag":"1","hospid":"HOSP1","name":"","idcard":"",)"
              R"("faceseq":""})");
    EXPECT_TRUE(log.contains(QStringLiteral("###医护人员签退###")));
}

TEST_F(FaceSessionTest, SignOutWithoutSignInSaysSo)
{
    dialogs->acceptMessages();
    // The person the device reads has no sign-in today: asked, then declined.
    reader->answer("1117", QStringLiteral("0|卡|x|%1").arg(Insured));
    session->confirm = [](const QString &) {
        return false;
    };
    // Declining the question returns -1 before anything is sent to "7779".
    EXPECT_EQ(session->signOut(FaceInsured), -1);
    EXPECT_EQ(requests("7779").size(), 0);

    // Continued, the device signs out but no row is completed: said, not taken as done.
    reader->answer("1117", QStringLiteral("0|卡|x|%1").arg(Insured));
    reader->answer("7779", device(Insured, "S5"));
    session->confirm = [](const QString &) {
        return true;
    };
    // The device answered, but there was no sign-in row to complete, so the session shows a
    // message and still returns -1.
    EXPECT_EQ(session->signOut(FaceInsured), -1);
    ASSERT_FALSE(dialogs->messages().isEmpty());
    EXPECT_TRUE(dialogs->messages().last().contains(QStringLiteral("签退未记录")));

    // A person answer of fewer than four fields skips the check and still signs out.
    reader->answer("1117", QStringLiteral("0|卡"));
    reader->answer("7779", device(Insured, "S6"));
    session->confirm = [](const QString &) -> bool {
        ADD_FAILURE() << "no check without an identity";
        return false;
    };
    EXPECT_EQ(session->signOut(FaceInsured), -1);
    // The request did go out (the second "7779" request in total), but without a sign-in row the
    // result is still -1.
    EXPECT_EQ(requests("7779").size(), 2);
}

// A host database that takes the sign-in's statement and keeps no row (here a SQLite store
// whose trigger drops it): said in a box, not taken as signed in.
TEST_F(FaceSessionTest, SignInThatWritesNoRowSaysSo)
{
    QTemporaryDir dir;
    // A SQLite store whose trigger silently ignores every insert: the statement succeeds but no
    // row remains.
    db::Connection sqlite(
        QStringLiteral("Provider Name=SQLite;Data Source=%1").arg(dir.filePath("face.db")));
    db::Query local(&sqlite);
    for (const char *ddl :
         {"create table yb_face(rq text,typeid int,userno text,sfzh text,qdsj text,qtsj text,"
          "hospid text,faceseq text,faceseq2 text,qdd int,zt int,uid int)",
          "create trigger kept_nowhere before insert on yb_face begin select raise(ignore); end"}) {
        local.setSql(QString::fromUtf8(ddl));
        ASSERT_TRUE(local.exec()) << local.lastError().text.toStdString();
    }
    ctx().DbKind = 11; // the host's database kind SQLite
    // No log callback is given here; the outcome is checked through the message box alone.
    FaceSession onSqlite(local, QStringLiteral("HOSP1"), {});
    dialogs->acceptMessages();
    reader->answer("7779", device(Insured, "S1"));
    EXPECT_EQ(onSqlite.signIn(FaceInsured), -1);
    // The message names the identity number whose row was not kept.
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("签到记录未能保存（身份证号：%1）").arg(Insured)});
}

TEST_F(FaceSessionTest, UnknownFaceRegistersStaffOnly)
{
    int asked = 0;
    session->registerPerson = [&asked](QString &identity, QString &name) {
        ++asked;
        identity = Staff;
        name = QStringLiteral("李\"四");
        return true;
    };
    // An insured person is not registered here.
    reader->answer("7779", R"({"faceseq":"F0"})", FaceNotRegistered);
    // An insured face with the not-registered code fails at once without calling registerPerson.
    // The log line ends with a tab and that code's message.
    EXPECT_EQ(session->signIn(FaceInsured), -1);
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(log.last().endsWith(QStringLiteral("\t-187 用户检索失败，请进行人脸建档")));

    // Staff are: the request goes again with the name, the number and the first search number.
    reader->answer("7779", R"({"faceseq":"F1"})", FaceNotRegistered);
    // The first answer fails with search number F1. The second, sent after registration, succeeds
    // with F2, and F2 is what the row stores.
    reader->answer("7779", device(Staff, "F2"));
    ASSERT_EQ(session->signIn(FaceStaff), 0);
    EXPECT_EQ(asked, 1);
    // The device reads the system's Chinese code page.
    EXPECT_EQ(requests("7779").value(2),
              gbk::encode(QStringLiteral(R"({"personkind":"0","loginflag":"0","hospid":"HOSP1",)"
                                         R"("name":"李\"四","idcard":"%1","faceseq":"F1"})")
                              .arg(Staff)));
    EXPECT_EQ(scalar("select concat(typeid,'|',userno,'|',faceseq,'|',qdd) from yb_face"),
              QStringLiteral("0|%1|F2|0").arg(Staff));

    // Cancelled: nothing more goes to the device.
    session->registerPerson = [](QString &, QString &) {
        return false;
    };
    reader->answer("7779", R"({"faceseq":"F3"})", FaceNotRegistered);
    EXPECT_EQ(session->signIn(FaceStaff), -1);
    // With registration cancelled, only the failed request is sent: one insured, two staff and
    // this one make four.
    EXPECT_EQ(requests("7779").size(), 4);
}

TEST_F(FaceSessionTest, AnswerThatIsNoObjectWritesNothing)
{
    reader->answer("7779", QStringLiteral("设备忙"));
    // A non-JSON answer gives -1 and writes no row.
    EXPECT_EQ(session->signIn(FaceInsured), -1);
    EXPECT_EQ(scalar("select count(*) from yb_face"), "0");
}

TEST_F(FaceSessionTest, ReaderWithoutExportStoresNoRow)
{
    // The fixture's session, libraries and reader are dropped first, so the session built below
    // loads the variant reader. Libraries are released again before that variant is destroyed.
    session.reset();
    releaseAuxLibraries();
    reader.reset();
    StandInReader noExport(*home, StandInReader::Variant::WithoutExport);
    FaceSession s(*work, QStringLiteral("HOSP1"), [this](const QString &line) { log << line; });
    EXPECT_EQ(s.signIn(FaceStaff), -1);
    EXPECT_EQ(scalar("select count(*) from yb_face"), "0");
    releaseAuxLibraries();
}

TEST_F(FaceSessionTest, DayLogFolderMadeAndLinesAppended)
{
    const QString folder = AppPaths::file(QStringLiteral("log"));
    // The log folder is removed so that appendFaceLog has to create it.
    QDir(folder).removeRecursively();
    ASSERT_TRUE(appendFaceLog(QStringLiteral("一")));
    ASSERT_TRUE(appendFaceLog(QStringLiteral("二")));
    QFile file(faceLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line is appended in UTF-8 and ended by LF.
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("一\n二\n"));
    // faceLogLine puts a prefix and a tab before the text.
    EXPECT_TRUE(faceLogLine(QStringLiteral("x")).endsWith(QStringLiteral("\tx")));
}

TEST_F(FaceSessionTest, InsuredSignOutIsNotAskedAboutARecentSignIn)
{
    reader->answer("7779", device(Insured, "I1"));
    ASSERT_EQ(session->signIn(FaceInsured), 0);
    reader->answer("1117", QStringLiteral("0|卡|x|%1").arg(Insured));
    reader->answer("7779", device(Insured, "I2"));
    session->confirm = [](const QString &) -> bool {
        ADD_FAILURE() << "an insured person's recent sign-in is not asked about";
        return false;
    };
    ASSERT_EQ(session->signOut(FaceInsured), 0);
    // The insured row has typeid 1 and qdd 0, and is completed without the confirm question even
    // though the sign-in was moments ago.
    EXPECT_EQ(scalar("select concat(typeid,'|',zt,'|',faceseq2,'|',qdd) from yb_face"),
              QStringLiteral("1|2|I2|0"));
}
