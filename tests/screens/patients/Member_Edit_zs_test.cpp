// The record editor's patient file editor driven as an operator does: new files with their
// card number drawn once, duplicate insured-person and certificate numbers refused, and the
// insert and update writing every column the screen shows, on the main connection.
#include "patients/Member_Edit_zs.h"

#include "Connection.h"
#include "ModuleContext.h"
#include "patients/Health.h"
#include "support/ModuleFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

using namespace htsys;

namespace {

class SimplifiedPatientFileTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("patients.sql");
        ModuleTest::SetUp();
        connectModule(QStringLiteral("001"), 1, 7);
        ctx().UserInfo.area_code = QStringLiteral("330100");
    }
    void TearDown() override
    {
        screen.reset();
        ModuleTest::TearDown();
    }
    Tfrm_Member_Edit_zs &open(int memberId)
    {
        screen = std::make_unique<Tfrm_Member_Edit_zs>();
        screen->LoadMemberById(memberId);
        screen->FormActivate();
        return *screen;
    }
    // The entries a new file needs to pass the checks.
    void fillNewFile(const QString &name)
    {
        screen->Edit2->setText(name);
        screen->ComboBox3->setCurrentIndex(0); // a new file starts without a sex
        screen->Edit8->setText("13900000000");
        screen->ComboBox5->setCurrentIndex(1); // a passport: no check digit
    }
    QString counter() const
    {
        return database->scalar("select ifnull(max(num),'none') from qv_djh where orgid=1 and "
                                "`type`='HY'");
    }
    QString column(const QString &columns, int id) const
    {
        return database->scalar(
            QStringLiteral("select concat_ws('|',%1) from tr_member where id=%2")
                .arg(columns)
                .arg(id));
    }

    std::unique_ptr<Tfrm_Member_Edit_zs> screen;
};

} // namespace

// A new file draws its number once, whatever activates the screen again; an existing file
// draws none; a file without a number draws one and keeps it.
TEST_F(SimplifiedPatientFileTest, ANewFileDrawsItsCardNumberOnce)
{
    Tfrm_Member_Edit_zs &s = open(0);
    EXPECT_TRUE(s.Edit1->isEnabled());
    EXPECT_EQ(s.Edit1->text(), "000001");
    EXPECT_TRUE(s.BitBtn5->isEnabled());
    s.FormActivate(); // a check message closed over the screen
    s.Edit1->clear();
    s.FormActivate();
    EXPECT_EQ(s.Edit1->text(), "000001");
    s.Edit1->clear();
    s.BitBtn5->click(); // "自动ID"
    EXPECT_EQ(s.Edit1->text(), "000001");
    EXPECT_EQ(counter(), "000001");

    fillNewFile("周八");
    s.Edit10->setText("预留新");
    s.Edit15->setText("户口新");
    s.ComboBox7->setEditText("3");
    s.cbb1->setEditText("月");
    s.Edit17->clear();
    dialogs->acceptMessages();
    s.BitBtn1->click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "添加成功！"}));
    EXPECT_EQ(s.ModalResult, 1);
    const int id = s.memberId();
    ASSERT_GT(id, 105);
    EXPECT_EQ(column("cardno,uname,orgid,lever,purpose2,ifnull(goods,'null'),brhkdz,sr,ageunit,"
                     "end_date,state,ifnull(lxrxm,'null')",
                     id),
              "000001|周八|1|1|预留新|null|户口新|3|月|2099-12-31|1|null");
    EXPECT_EQ(column("reg_date", id), QDate::currentDate().toString("yyyy-MM-dd"));

    for (const int existing : {101, 102}) {
        open(existing);
        EXPECT_FALSE(screen->Edit1->isEnabled());
        EXPECT_FALSE(screen->BitBtn5->isEnabled());
    }
    EXPECT_EQ(counter(), "000001");

    open(104);
    EXPECT_EQ(screen->Edit1->text(), "000002");
    screen->FormActivate();
    EXPECT_EQ(counter(), "000002");
    dialogs->clear();
    screen->BitBtn1->click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "修改成功！"}));
    EXPECT_EQ(column("cardno", 104), "000002");
}

// A draw that fails (the counter's table is gone) shows its box once: the screen becoming the
// active window again, as it does when the box closes, draws nothing more. The next file tries
// again.
TEST_F(SimplifiedPatientFileTest, AFailedDrawIsNotRepeatedWhenTheScreenComesBack)
{
    QWidget other;
    ASSERT_TRUE(database->run("rename table qv_djh to qv_djh_away"));
    dialogs->acceptMessages();
    screen = std::make_unique<Tfrm_Member_Edit_zs>();
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->LoadMemberById(0);
    test::activateWindow(screen.get());
    ASSERT_TRUE(screen->isActiveWindow());
    EXPECT_EQ(dialogs->messages().size(), 1);
    for (int cycle = 0; cycle < 3; ++cycle) {
        test::activateWindow(&other);
        ASSERT_FALSE(screen->isActiveWindow());
        test::activateWindow(screen.get());
        ASSERT_TRUE(screen->isActiveWindow());
    }
    EXPECT_EQ(dialogs->messages().size(), 1) << dialogs->messages().join('|').toStdString();
    EXPECT_TRUE(screen->Edit1->text().isEmpty());
    EXPECT_FALSE(screen->BitBtn5->isEnabled());

    ASSERT_TRUE(database->run("rename table qv_djh_away to qv_djh"));
    screen->LoadMemberById(0);
    test::activateWindow(&other);
    test::activateWindow(screen.get());
    EXPECT_EQ(screen->Edit1->text(), "000001");
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST_F(SimplifiedPatientFileTest, DuplicateNumbersAreRefusedButAFileKeepsItsOwn)
{
    const int files = database->scalar("select count(*) from tr_member").toInt();
    struct Case
    {
        int member; // 0: a new file
        const char *insured, *certificate, *message;
    };
    for (const Case &c :
         {Case{0, "P201", "", "该参保人员信息已经存在，就诊号HY000101姓名张三"},
          Case{0, "", "330102198903010017", "该人员信息身份证号已经存在，就诊号HY000101姓名张三"},
          // Organisation 2's numbers are no obstacle.
          Case{0, "P205", "330102199001011234", nullptr},
          Case{102, "P201", "", "该参保人员信息存在多条记录，就诊号HY000101姓名张三"},
          Case{104, "", "330102198903010017", "该人员信息身份证号已经存在，就诊号HY000101姓名张三"},
          Case{101, "P201", "330102198903010017", nullptr}}) {
        open(c.member);
        if (c.member == 0)
            fillNewFile("吴九");
        screen->ComboBox8->setText(QString::fromUtf8(c.insured));
        screen->Edit6->setText(QString::fromUtf8(c.certificate));
        if (c.certificate[0])
            screen->ComboBox5->setCurrentIndex(0); // a resident identity card
        dialogs->clear();
        dialogs->acceptMessages();
        screen->BitBtn1->click();
        const QStringList shown = dialogs->messages();
        ASSERT_GE(shown.size(), 2) << c.member << c.insured;
        if (c.message) {
            EXPECT_EQ(shown.at(1), QString::fromUtf8(c.message)) << c.member;
            EXPECT_EQ(dialogs->dialogs().at(1).caption, "tarnsoft");
            EXPECT_EQ(screen->ModalResult, 0);
        } else {
            EXPECT_EQ(screen->ModalResult, 1) << c.member << shown.join(',').toStdString();
        }
    }
    // One new file was made: the one whose numbers only another organisation had.
    EXPECT_EQ(database->scalar("select count(*) from tr_member").toInt(), files + 1);
}

// The update goes to the main connection even when the file was read from the read
// connection, and writes every column the screen shows, 预留二 in purpose2 only.
TEST_F(SimplifiedPatientFileTest, TheUpdateWritesEveryShownColumnOnTheMainConnection)
{
    test::TestDatabase replica({QStringLiteral("patients.sql")});
    ASSERT_TRUE(replica.ok()) << replica.error().toStdString();
    ctx().QueryConnection = new db::Connection(replica.connectionString());

    Tfrm_Member_Edit_zs &s = open(101);
    // Loading shows the stored birth date and age, neither moving the other.
    EXPECT_EQ(s.DateTimePicker1->date(), QDate(1989, 3, 1));
    EXPECT_EQ(s.ComboBox7->currentText(), "35");
    EXPECT_EQ(s.cbb1->currentText(), "岁");
    EXPECT_EQ(s.RzComboBox1->currentText(), "贵宾卡");
    s.Edit2->setText("张三改");
    s.Edit9->setText("敏感改");
    s.Edit10->setText("预留改");
    s.Edit15->setText("户口改");
    s.Edit4->setText("");
    dialogs->acceptMessages();
    s.BitBtn1->click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "修改成功！"}));
    const QString columns = "uname,`sensitive`,purpose2,brhkdz,postcode,purpose,goods,goods2,lever";
    EXPECT_EQ(column(columns, 101), "张三改|敏感改|预留改|户口改||预留甲|货品甲|货品乙|2");
    EXPECT_EQ(replica.scalar("select uname from tr_member where id=101"), "张三");
    // The health page writes on the main connection as well.
    s.PageControl1->setCurrentWidget(s.TabSheet2);
    Frm_Health()->memo(6)->setPlainText("无");
    Frm_Health()->Edit11->setText("170.5");
    s.BitBtn1->click();
    EXPECT_EQ(database->scalar("select concat_ws('|',GMS,SG) from tr_health where binglihao='101'"),
              "无|170.50");
    EXPECT_EQ(replica.scalar("select count(*) from tr_health where binglihao='101'"), "0");
}

// A file that is gone is not reported as saved.
TEST_F(SimplifiedPatientFileTest, AFileThatIsGoneIsNotSaved)
{
    Tfrm_Member_Edit_zs &s = open(101);
    ASSERT_TRUE(database->run("delete from tr_member where id=101"));
    dialogs->acceptMessages();
    s.BitBtn1->click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "修改不成功"}));
    EXPECT_EQ(s.ModalResult, 0);
}

// An organisation without card classes of its own or of every organisation gets "普通".
TEST_F(SimplifiedPatientFileTest, WithoutCardClassesTheListShowsAnOrdinaryCard)
{
    ASSERT_TRUE(database->run("delete from qv_cardclass"));
    Tfrm_Member_Edit_zs &s = open(0);
    ASSERT_EQ(s.RzComboBox1->count(), 1);
    EXPECT_EQ(s.RzComboBox1->currentText(), "普通");
    EXPECT_FALSE(s.RzComboBox1->isEnabled());
    // Only the city area is configured.
    EXPECT_EQ(s.ComboBox6->count(), 2);
    EXPECT_EQ(s.ComboBox6->itemText(1), "[市]医保");
    fillNewFile("郑十");
    dialogs->acceptMessages();
    s.BitBtn1->click();
    EXPECT_EQ(column("lever", s.memberId()), "0");
}
