// The face sign-in screen driven as an operator does, over the stand-in reader: the kinds that
// cannot sign in here refused, a staff sign-in whose face the device does not know registered
// through the registration dialog, the log on screen and in the day's file, and the list.
#include "person/FaceLoginout.h"

#include "AuxLibraries.h"
#include "Dialogs.h"
#include "FaceDevice.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "support/StandInReader.h"
#include "widgets/RadioGroup.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace htsys;
using test::StandInReader;

namespace {

const QString Staff = QStringLiteral("330101198001010011");

class FaceScreenTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
        // HOSP1 is what a sign-in stores in yb_face.hospid.
        ctx().UserInfo.face_hospital_id = QStringLiteral("HOSP1");
        reader = std::make_unique<StandInReader>(*home);
        screen = new tfrm_face_loginout;
        // TearDown deletes the screen itself, so closing it must not delete it first.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
    }
    void TearDown() override
    {
        // The screen goes before the auxiliary libraries are released and the reader is reset.
        delete screen;
        releaseAuxLibraries();
        reader.reset();
        ModuleTest::TearDown();
    }

    std::unique_ptr<StandInReader> reader;
    tfrm_face_loginout *screen = nullptr;
};

} // namespace

TEST_F(FaceScreenTest, OnlyStaffAndInsuredSignHere)
{
    tfrm_face_loginout &s = *screen;
    EXPECT_EQ(s.windowTitle(), "监管签到签退");
    dialogs->acceptMessages();
    // With no kind chosen, sign-in only asks for one. Card and proxy kinds are then refused for
    // both sign-in and sign-out, giving four messages, and the reader is never called.
    s.BitBtn1->click();
    EXPECT_EQ(dialogs->messages().value(0), QStringLiteral("请选择签到人员类型"));
    dialogs->clear();
    dialogs->acceptMessages();
    for (int kind : {FaceCard, FaceProxy}) {
        s.RadioGroup1->setItemIndex(kind);
        s.BitBtn1->click();
        s.BitBtn2->click();
    }
    EXPECT_EQ(dialogs->messages(), (QStringList{"签到人员类型只能选择医保/药师和参保人员",
                                                "签退人员类型只能选择医保/药师和参保人员",
                                                "签到人员类型只能选择医保/药师和参保人员",
                                                "签退人员类型只能选择医保/药师和参保人员"}));
    EXPECT_TRUE(reader->calls().isEmpty());
}

TEST_F(FaceScreenTest, UnknownStaffFaceRegisteredThenListed)
{
    tfrm_face_loginout &s = *screen;
    s.RadioGroup1->setItemIndex(FaceStaff);
    // Two answers are queued for 7779. The first reports the face unknown, which opens
    // registration; the second returns the idcard and faceseq F2. pending() of 0 shows both were
    // used.
    reader->answer("7779", R"({"faceseq":"F1"})", FaceNotRegistered);
    reader->answer("7779", QStringLiteral(R"({"idcard":"%1","faceseq":"F2"})").arg(Staff));
    // The dialog handler returns 1 to accept the filled registration dialog, and 2 for any other
    // dialog.
    dialogs->answerDialog([](QObject *dialog) {
        auto *d = qobject_cast<Tfrm_YH_SFZH *>(dialog);
        EXPECT_NE(d, nullptr);
        if (!d)
            return 2;
        EXPECT_EQ(d->windowTitle(), "录入医保人员信息建档");
        d->Edit1->setText(Staff);
        d->Edit2->setText(QStringLiteral("李四"));
        return 1;
    });
    s.BitBtn1->click();
    EXPECT_EQ(reader->pending("7779"), 0);
    EXPECT_EQ(database->scalar("select concat(userno,'|',faceseq,'|',hospid) from yb_face"),
              QStringLiteral("%1|F2|HOSP1").arg(Staff));
    EXPECT_TRUE(
        s.Memo1->toPlainText().contains(QStringLiteral("-187 用户检索失败，请进行人脸建档")));
    EXPECT_TRUE(s.Memo1->toPlainText().contains(QStringLiteral("###医护人员签到###")));
    QFile log(faceLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("###医护人员签到###")));

    // The list of today's staff sign-ins, newest first, as many as the count asks; a count
    // that is no number, or less than one, lists one row.
    EXPECT_EQ(test::queryRows(*s.ADOQuery1, {"身份证号", "签到状态", "签到搜索号"}),
              QStringList{QStringLiteral("%1|1|F2").arg(Staff)});
    // A copy row, S0 with faceseq F0, is timed one second earlier, so the newest-first list puts
    // F2 ahead of it.
    ASSERT_TRUE(database->run("insert into yb_face(rq,typeid,userno,sfzh,qdsj,hospid,faceseq,zt,"
                              "uid) select rq,0,'S0','S0',qdsj - interval 1 second,hospid,'F0',"
                              "1,uid from yb_face"));
    const struct
    {
        const char *count;
        QStringList listed;
    } counts[] = {
        {"100", {"F2", "F0"}},
        {"很多", {"F2"}},
        {"0", {"F2"}},
    };
    // A count of 100 lists both rows. "很多" and "0" each list only the newest.
    for (const auto &c : counts) {
        s.Edit1->setText(QString::fromUtf8(c.count));
        s.BitBtn3->click();
        EXPECT_EQ(test::queryRows(*s.ADOQuery1, {"签到搜索号"}), c.listed) << c.count;
    }

    // Reopened, the screen shows the day's log so far.
    tfrm_face_loginout again;
    EXPECT_TRUE(again.Memo1->toPlainText().contains(QStringLiteral("###医护人员签到###")));
}

TEST_F(FaceScreenTest, RegistrationNeedsBothEntriesAndAConfirmation)
{
    Tfrm_YH_SFZH dialog;
    int result = 0;
    QObject::connect(&dialog, &QDialog::finished, [&result](int r) { result = r; });
    dialog.Edit1->setText(Staff);
    // Without a name the click does nothing and shows no box. With a name, cancelling the
    // confirmation keeps the dialog open; accepting it finishes the dialog with 1.
    dialog.BitBtn1->click(); // no name: nothing happens
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dialogs->shown().isEmpty());
    dialog.Edit2->setText(QStringLiteral("李四"));
    dialogs->answer(IDCANCEL);
    dialog.BitBtn1->click();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dialogs->messages(), QStringList{QStringLiteral("信息无误，确定注册吗？")});
    dialogs->answer(IDOK);
    dialog.BitBtn1->click();
    EXPECT_EQ(result, 1);
}
