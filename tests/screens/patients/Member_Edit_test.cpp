// The patient file editor driven as an operator does: a file loaded by its card number, the
// values handed to the host's procedure (by tag, the fixed ones and those the screen does not
// show), the checks of the save in their order, the age and birth date, and the health tab.
#include "patients/Member_Edit.h"

#include "ModuleContext.h"
#include "patients/Health.h"
#include "support/ModuleFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <memory>

using namespace htsys;

namespace {

// The columns of the file a save must leave as they were (all but the procedure's own
// last_date and last_man); a null reads as an empty text.
QString fileColumns()
{
    QStringList columns;
    for (const char *c :
         {"cardno",   "uname",     "sex",      "birthday", "profession", "address",     "postcode",
          "certif",   "certif_no", "phone",    "mobile",   "members",    "ybcard",      "sr",
          "ageunit",  "purpose",   "purpose2", "goods",    "goods2",     "`sensitive`", "spelcode",
          "reg_date", "lever",     "end_date", "state",    "dwname",     "mzdm",        "gjdm",
          "hyzk",     "gzdwdz",    "gzddyb",   "brhkdz",   "lxdhlbdm",   "LXRXM",       "lxryhzgx",
          "lxrdz",    "kh",        "company",  "adrflag"})
        columns << QStringLiteral("ifnull(%1,'')").arg(QString::fromLatin1(c));
    return QStringLiteral("concat_ws('|',%1)").arg(columns.join(','));
}

class PatientFileEditorTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("patients.sql");
        ModuleTest::SetUp();
        connectModule(QStringLiteral("001"), 1, 7);
        ctx().PersonId = 42;
        ctx().UserInfo.area_code = QStringLiteral("330100");
        screen = std::make_unique<Tfrm_Member_Edit>();
    }
    void TearDown() override
    {
        screen.reset();
        ModuleTest::TearDown();
    }
    QString file(const char *cardNo) const
    {
        return database->scalar(QStringLiteral("select %1 from tr_member where cardno='%2'")
                                    .arg(fileColumns(), QString::fromUtf8(cardNo)));
    }
    // Presses "保存", confirms, and accepts the boxes that follow.
    void save()
    {
        dialogs->acceptMessages();
        screen->BitBtn1->click();
    }

    std::unique_ptr<Tfrm_Member_Edit> screen;
};

} // namespace

TEST(PatientFileAgeTest, BirthDatesGiveAgesAndAgesBirthDates)
{
    const QDate today(2024, 6, 15);
    struct Case
    {
        int daysBefore;
        AgeText onChange, onExit;
    };
    // On exit the time of day counts: 10:00 makes 365 days 365.4, still 365 whole days.
    for (const Case &c :
         {Case{20, {"20", "天"}, {"20", "天"}}, Case{30, {"30", "天"}, {"30", "天"}},
          Case{31, {"1", "月"}, {"1", "月"}}, Case{200, {"6", "月"}, {"6", "月"}},
          Case{365, {"11", "月"}, {"12", "月"}}, Case{366, {"1", "岁"}, {"1", "岁"}},
          Case{35 * 365 + 9, {"35", "岁"}, {"35", "岁"}}}) {
        const QDate birth = today.addDays(-c.daysBefore);
        EXPECT_EQ(ageOnBirthDateChange(birth, today), c.onChange) << c.daysBefore;
        EXPECT_EQ(ageOnBirthDateExit(birth, QDateTime(today, QTime(10, 0))), c.onExit)
            << c.daysBefore;
    }
    EXPECT_EQ(birthDateOfAge("2", "月", today), today.addDays(-60));
    EXPECT_EQ(birthDateOfAge("3", " 岁 ", today), today.addDays(-3 * 365));
    EXPECT_EQ(birthDateOfAge("12", "天", today), today.addDays(-12));
    EXPECT_EQ(birthDateOfAge("x", "天", today), today);
    EXPECT_FALSE(birthDateOfAge("2", "周", today).isValid());

    // A stored age with a tab keeps its unit; one without is the number, in its own unit.
    EXPECT_EQ(splitStoredAge("35\t岁", ""), (AgeText{"35", "岁"}));
    EXPECT_EQ(splitStoredAge("35\t月", "岁"), (AgeText{"35", "月"}));
    EXPECT_EQ(splitStoredAge("35", ""), (AgeText{"35", "岁"}));
    EXPECT_EQ(splitStoredAge("10", "月"), (AgeText{"10", "月"}));
}

// Every tag below 37 is the value of its slot; the fixed slots and those the screen does not
// show follow; the age goes as number, tab and unit.
TEST_F(PatientFileEditorTest, TheProcedureGetsOneValuePerSlot)
{
    ASSERT_EQ(screen->LoadMemberRecord("HY000101"), 0);
    screen->Edit2->setText("张三丰");
    screen->ComboBox3->setEditText("未说明"); // typed, not one of the entries
    const QStringList values = screen->memberSlots();
    ASSERT_EQ(values.size(), 37);
    struct Slot
    {
        int slot;
        const char *value;
    };
    for (const Slot &s :
         {Slot{0, "HY000101"},    Slot{1, "张三丰"},  Slot{2, "未说明"},
          Slot{3, "1989-03-01"},  Slot{4, "17"},      Slot{6, "310000"},
          Slot{7, "01"},          Slot{11, "P201"},   Slot{12, "1"},
          Slot{13, "35\t岁"},     Slot{14, "预留甲"}, Slot{15, "预留乙"},
          Slot{16, "货品甲"},     Slot{17, "货品乙"}, Slot{18, "敏感"},
          Slot{19, "ZS"},         Slot{20, "7"},      Slot{21, "2"},
          Slot{22, "2099-12-31"}, Slot{23, "1"},      Slot{25, "01"},
          Slot{26, "CHN"},        Slot{27, "20"},     Slot{30, "杭州市西湖区户口1号"},
          Slot{31, "01"},         Slot{32, "张大"},   Slot{33, "1"},
          Slot{35, "K0101"},      Slot{36, "42"}})
        EXPECT_EQ(values.at(s.slot), QString::fromUtf8(s.value)) << "slot " << s.slot;
    // The card class shown and sent back is the file's.
    EXPECT_EQ(screen->RzComboBox1->currentText(), "贵宾卡");
    EXPECT_FALSE(screen->RzComboBox1->isEnabled());
    EXPECT_FALSE(screen->Edit1->isEnabled());

    QMap<int, QString> tags;
    for (QWidget *w : screen->taggedControls())
        tags.insert(w->property("tag").toInt(), w->objectName());
    EXPECT_EQ(tags.value(15), "Edit10");
    EXPECT_EQ(tags.value(13), "ComboBox7");
    EXPECT_EQ(screen->cbb1->property("tag").toInt(), 200);
    for (int fixed : {14, 16, 17, 20, 22, 23, 36})
        EXPECT_FALSE(tags.contains(fixed)) << fixed;
}

// A save changes nothing the operator did not change: the reserve columns the screen does not
// show, the age and its unit and every shown column come back as they were.
TEST_F(PatientFileEditorTest, ASaveKeepsWhatItDidNotChange)
{
    for (const char *card : {"HY000101", "HY000102"}) {
        const QString before = file(card);
        screen = std::make_unique<Tfrm_Member_Edit>();
        screen->LoadMemberRecord(QString::fromLatin1(card));
        dialogs->clear();
        save();
        EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "修改成功！"})) << card;
        EXPECT_EQ(screen->ModalResult, 1);
        EXPECT_EQ(file(card), before) << card;
    }
    EXPECT_EQ(database->scalar("select concat(sr,ageunit) from tr_member where id=102"), "10月");
    EXPECT_EQ(database->scalar("select last_man from tr_member where id=101"), "42");

    // What the operator changes is stored, the reserve field 预留二 in purpose2.
    screen = std::make_unique<Tfrm_Member_Edit>();
    screen->LoadMemberRecord("HY000101");
    screen->Edit10->setText("新预留");
    screen->cbb1->setEditText("月");
    screen->ComboBox7->setEditText("8");
    screen->Edit15->setText("新户口");
    save();
    EXPECT_EQ(database->scalar("select concat_ws('|',purpose,purpose2,goods,goods2,sr,ageunit,"
                               "brhkdz) from tr_member where id=101"),
              "预留甲|新预留|货品甲|货品乙|8|月|新户口");
}

TEST_F(PatientFileEditorTest, ChecksStopTheSaveInTheirOrder)
{
    struct Case
    {
        const char *what;
        std::function<void(Tfrm_Member_Edit &)> change;
        const char *message, *title, *focus;
    };
    const QList<Case> cases{
        // The card number cannot take the focus: it is disabled.
        {"card", [](auto &s) { s.Edit1->setText(" "); }, "就诊卡号不能为空！", "提示", nullptr},
        {"card type", [](auto &s) { s.ComboBox6->setCurrentIndex(-1); }, "请选择医保卡类型！",
         "提示", "ComboBox6"},
        {"marital", [](auto &s) { s.ComboBox9->setCurrentIndex(-1); }, "请选择婚姻状态！", "提示",
         "ComboBox9"},
        {"certificate type", [](auto &s) { s.ComboBox5->setCurrentIndex(-1); }, "请选择证件类型！",
         "提示", "ComboBox5"},
        {"occupation", [](auto &s) { s.ComboBox4->setCurrentIndex(-1); }, "请选择职业！", "提示",
         "ComboBox4"},
        {"relation", [](auto &s) { s.ComboBox11->setCurrentIndex(-1); }, "请选择与患者关系！",
         "提示", "ComboBox11"},
        {"telephone kind", [](auto &s) { s.ComboBox10->setCurrentIndex(-1); },
         "请选择联系人电话类别！", "提示", "ComboBox10"},
        {"sex", [](auto &s) { s.ComboBox3->setEditText(""); }, "请选择性别！", "提示", "ComboBox3"},
        {"contact address", [](auto &s) { s.Edit18->clear(); },
         "填写了联系人姓名时，联系人地址不允许为空！", "tarnsoft", "Edit18"},
        {"contact telephone", [](auto &s) { s.Edit7->clear(); },
         "填写了联系人姓名时，联系人电话不允许为空！", "tarnsoft", "Edit7"},
        {"identity number", [](auto &s) { s.Edit6->setText("330102198903010018"); }, nullptr,
         "错误", "Edit6"},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        screen = std::make_unique<Tfrm_Member_Edit>();
        screen->show();
        QApplication::setActiveWindow(screen.get());
        screen->LoadMemberRecord("HY000101");
        // Every later check fails as well: the first one speaks, alone.
        for (qsizetype j = i; j < cases.size(); ++j)
            cases[j].change(*screen);
        dialogs->clear();
        dialogs->answer(1);
        screen->BitBtn1->click();
        ASSERT_EQ(dialogs->dialogs().size(), 1) << c.what;
        if (c.message) {
            EXPECT_EQ(dialogs->dialogs()[0].text, QString::fromUtf8(c.message));
        }
        EXPECT_EQ(dialogs->dialogs()[0].caption, QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(dialogs->dialogs()[0].icon, "wring") << c.what;
        if (c.focus) {
            ASSERT_TRUE(QApplication::focusWidget()) << c.what;
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus) << c.what;
        }
        EXPECT_EQ(screen->ModalResult, 0);
    }
    EXPECT_EQ(database->scalar("select ifnull(last_man,'') from tr_member where id=101"), "");
}

// The check digit is a resident identity card's: a passport number is not tested, nor is an
// empty number. The hidden second "保存" checks and closes without writing.
TEST_F(PatientFileEditorTest, OnlyAnIdentityCardNumberIsChecked)
{
    screen->LoadMemberRecord("HY000102"); // a passport
    screen->Edit6->setText("330102198903010018");
    dialogs->acceptMessages();
    screen->BitBtn4->click();
    EXPECT_TRUE(dialogs->messages().isEmpty());
    EXPECT_EQ(screen->ModalResult, 1);

    screen = std::make_unique<Tfrm_Member_Edit>();
    screen->LoadMemberRecord("HY000101");
    screen->Edit6->clear();
    screen->BitBtn4->click();
    EXPECT_TRUE(dialogs->messages().isEmpty());

    screen = std::make_unique<Tfrm_Member_Edit>();
    screen->LoadMemberRecord("HY000101");
    screen->Edit6->setText("330102198903010018");
    screen->BitBtn4->click();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_EQ(screen->ModalResult, 0);
    EXPECT_EQ(database->scalar("select ifnull(last_man,'') from tr_member where id=101"), "");
}

// An ethnicity the code list lacks leaves the list without a choice: the save says so after
// the confirmation and writes nothing. An unknown card number fills nothing.
TEST_F(PatientFileEditorTest, AListWithoutAChoiceStopsTheSave)
{
    screen->show();
    QApplication::setActiveWindow(screen.get());
    screen->LoadMemberRecord("HY000103");
    EXPECT_EQ(screen->ComboBox1->currentIndex(), -1);
    dialogs->answer(1).answer(1);
    screen->BitBtn1->click();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "请选择记录"}));
    EXPECT_EQ(QApplication::focusWidget(), screen->ComboBox1);
    EXPECT_EQ(database->scalar("select ifnull(last_man,'') from tr_member where id=103"), "");

    screen = std::make_unique<Tfrm_Member_Edit>();
    screen->LoadMemberRecord("NO-SUCH");
    screen->LoadMemberRecord("   ");
    EXPECT_EQ(screen->Edit1->text(), "");
    EXPECT_EQ(screen->Edit2->text(), "");
    EXPECT_EQ(screen->ComboBox2->currentText(), "CHN中国");
    EXPECT_EQ(screen->memberId(), 0);
}

TEST_F(PatientFileEditorTest, AgeAndBirthDateFollowEachOther)
{
    screen->LoadMemberRecord("HY000101");
    // Loading sets the stored birth date and age without either moving the other.
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate(1989, 3, 1));
    EXPECT_EQ(screen->ComboBox7->currentText(), "35");
    EXPECT_EQ(screen->cbb1->currentText(), "岁");

    screen->cbb1->setEditText("月");
    screen->ComboBox7->setEditText("2");
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate::currentDate().addDays(-60));
    screen->DateTimePicker1->setDate(QDate::currentDate().addDays(-200));
    EXPECT_EQ(screen->ComboBox7->currentText(), "6");
    EXPECT_EQ(screen->cbb1->currentText(), "月");
    screen->cbb1->setEditText("周"); // no unit: the date stays
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate::currentDate().addDays(-200));
}

// The health tab shows the patient's profile and the save writes it for the patient.
TEST_F(PatientFileEditorTest, TheHealthTabIsThePatients)
{
    screen->LoadMemberRecord("HY000102");
    screen->PageControl1->setCurrentWidget(screen->TabSheet2);
    TFrm_Health *page = Frm_Health();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->key, 102);
    EXPECT_EQ(page->memo(1)->toPlainText(), "哮喘");
    EXPECT_EQ(page->ComboBox1->currentText(), "O型");
    EXPECT_EQ(page->Edit11->text(), "98.5");
    page->memo(12)->setPlainText("既往体健");
    page->Edit11->setText("99.5");
    save();
    EXPECT_EQ(dialogs->messages(), (QStringList{"确定要保存吗？", "修改成功！"}));
    EXPECT_EQ(database->scalar("select concat_ws('|',JBS,JWS,SG,TZ) from tr_health "
                               "where binglihao='102'"),
              "哮喘|既往体健|99.50|15.20");
    EXPECT_EQ(database->scalar("select count(*) from tr_health where binglihao='0'"), "0");

    // The page goes with the editor that holds it.
    screen.reset();
    EXPECT_FALSE(Frm_Health());
}
