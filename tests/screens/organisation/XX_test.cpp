// The organisation settings view: the accounting switch time read from its stored digits, the
// current row's fields in the controls (a uid with no item shows none), and an empty table
// leaving the controls as they were made.
#include "organisation/XX.h"

#include "support/ModuleFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimeEdit>

using namespace htsys;

TEST(SwitchTime, StoredDigitsAsATime)
{
    const struct
    {
        const char *stored;
        QTime time;
    } cases[] = {
        {"0", QTime(0, 0, 0)},         {"83000", QTime(8, 30, 0)}, {"083000", QTime(8, 30, 0)},
        {"235959", QTime(23, 59, 59)}, {"", QTime(0, 0, 0)},       {"5", QTime(0, 0, 5)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(switchTimeOf(QString::fromUtf8(c.stored)), c.time) << c.stored;
    EXPECT_FALSE(switchTimeOf(QStringLiteral("250000")).isValid());
}

class SettingsViewTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
    }
};

TEST_F(SettingsViewTest, CurrentRowShownAndNothingStored)
{
    ASSERT_TRUE(database->run(
        "insert into yb_syspara_new(uid,scode,uname,DBVERSION,EDITION,CW_SWITCH_TIME,printed,"
        "SKEY,SECRET,ybjb) values(1,'H330105','康宁诊所',2.6,'v9','83000','2','K','S','职工'),"
        "(2,'H2','分店',1,'v1','235959','9','','','')"));
    auto *screen = new TfrmXX;
    screen->setAttribute(Qt::WA_DeleteOnClose, false);
    screen->show();
    EXPECT_EQ(screen->windowTitle(), "公司信息维护");
    EXPECT_EQ(screen->ComboBox7->currentText(), "全省统一接口");
    EXPECT_EQ(screen->Edit1->text(), "康宁诊所");
    EXPECT_EQ(screen->Edit7->text(), "H330105");
    EXPECT_EQ(screen->Edit6->text(), "v9");
    EXPECT_TRUE(screen->Edit5->isReadOnly());
    EXPECT_EQ(screen->DateTimePicker1->time(), QTime(8, 30, 0));
    EXPECT_EQ(screen->ComboBox9->currentText(), "超过部分收现金");
    EXPECT_EQ(screen->Edit36->text(), "K");
    EXPECT_EQ(screen->Edit2->text(), "职工");

    // A typed change is discarded with the row; uid 2 has no item in the list.
    screen->Edit1->setText("改过");
    screen->ADOQuery1->setRecNo(1);
    EXPECT_EQ(screen->Edit1->text(), "分店");
    EXPECT_EQ(screen->ComboBox7->currentIndex(), -1);
    EXPECT_EQ(screen->ComboBox9->currentIndex(), -1);
    EXPECT_EQ(screen->DateTimePicker1->time(), QTime(23, 59, 59));
    EXPECT_EQ(database->scalar("select uname from yb_syspara_new where uid=1"), "康宁诊所");
    delete screen;
}

TEST_F(SettingsViewTest, EmptyTableLeavesTheControls)
{
    TfrmXX screen;
    screen.show();
    EXPECT_EQ(screen.ComboBox7->currentIndex(), 0);
    EXPECT_EQ(screen.ComboBox9->currentIndex(), 0);
    EXPECT_EQ(screen.ComboBox9->count(), 4);
    EXPECT_EQ(screen.Edit1->text(), QString());
}
