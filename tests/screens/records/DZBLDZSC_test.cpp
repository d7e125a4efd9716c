// The record upload mapping driven as an operator does: the categories listed before and after
// the maintenance code, a category edited and saved, and its statement run for a look only
// when it is a single SELECT.
#include "records/DZBLDZSC.h"

#include "ModuleContext.h"
#include "Query.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>

#include <memory>

using namespace htsys;

namespace {

class RecordMappingTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("patients.sql");
        ModuleTest::SetUp();
        connectModule();
        screen = std::make_unique<Tfrm_DZBLDZSC>();
    }
    void TearDown() override
    {
        screen.reset();
        ModuleTest::TearDown();
    }
    QStringList listed() const
    {
        QStringList names;
        for (int i = 0; i < screen->ListBox1->count(); ++i)
            names << screen->ListBox1->item(i)->text();
        return names;
    }
    void choose(const QString &name)
    {
        const auto items = screen->ListBox1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        screen->ListBox1->setCurrentItem(items.first());
        screen->ListBox1Click();
    }
    QString category(const char *code) const
    {
        return database->scalar(
            QStringLiteral("select concat_ws('|',ifnull(`SQL`,'null'),state,qyrq) from yb_dzgx "
                           "where SCFLM='%1'")
                .arg(QString::fromLatin1(code)));
    }

    std::unique_ptr<Tfrm_DZBLDZSC> screen;
};

} // namespace

TEST_F(RecordMappingTest, TheMaintenanceCodeUnlocksEveryCategory)
{
    EXPECT_EQ(listed(), QStringList{"门诊病历"});
    EXPECT_TRUE(screen->Panel1->isHidden());
    EXPECT_FALSE(screen->testAttribute(Qt::WA_DeleteOnClose));

    for (const char *wrong : {"LEMONTIC", ""}) {
        dialogs->answer(QString::fromLatin1(wrong));
        screen->BitBtn2->click();
    }
    dialogs->answer(QVariant()); // cancelled
    screen->BitBtn2->click();
    EXPECT_EQ(listed(), QStringList{"门诊病历"});
    EXPECT_EQ(dialogs->dialogs().size(), 3);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "请输入维护密码 ");
    EXPECT_EQ(dialogs->dialogs()[0].text, "维护密码  ");

    dialogs->answer(QStringLiteral("lemontic"));
    screen->BitBtn2->click();
    EXPECT_EQ(listed(), (QStringList{"检验报告", "门诊病历", "检查报告"}));
    EXPECT_FALSE(screen->Panel1->isHidden());
    EXPECT_EQ(dialogs->dialogs().size(), 4);
}

TEST_F(RecordMappingTest, ACategoryIsEditedAndSaved)
{
    dialogs->answer(QStringLiteral("lemontic"));
    screen->BitBtn2->click();
    screen->BitBtn3->click(); // no category chosen yet: nothing
    EXPECT_EQ(dialogs->dialogs().size(), 1);

    choose("检验报告");
    EXPECT_EQ(screen->Label2->text(), "03");
    EXPECT_EQ(screen->Memo1->toPlainText(), "");
    EXPECT_TRUE(screen->CheckBox1->isChecked()); // state 2
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate(2024, 2, 1));
    EXPECT_EQ(screen->DateTimePicker2->time(), QTime(9, 30));
    screen->Memo1->setPlainText("select * from out_recipe where note='肩周炎'");
    dialogs->acceptMessages();
    screen->BitBtn3->click();
    EXPECT_EQ(dialogs->messages().last(), "保存成功！");
    EXPECT_EQ(category("03"), "select * from out_recipe where note='肩周炎'|1|2024-02-01 09:30:00");

    choose("门诊病历");
    screen->CheckBox1->setChecked(false);
    screen->DateTimePicker1->setDate(QDate(2024, 7, 1));
    screen->DateTimePicker2->setTime(QTime(7, 5, 9));
    screen->BitBtn3->click();
    EXPECT_EQ(category("01"), "select jiuzhenid from out_clinicinfo|0|2024-07-01 07:05:09");
}

// A category without an enabling date shows none: the previous category's date is not kept,
// and saving leaves the date unset until the operator sets one.
TEST_F(RecordMappingTest, ACategoryWithoutADateKeepsNone)
{
    dialogs->answer(QStringLiteral("lemontic"));
    screen->BitBtn2->click();
    dialogs->acceptMessages();
    choose("检验报告");
    ASSERT_EQ(screen->DateTimePicker1->date(), QDate(2024, 2, 1));

    choose("检查报告");
    EXPECT_EQ(screen->Label2->text(), "02");
    EXPECT_NE(screen->DateTimePicker1->date(), QDate(2024, 2, 1));
    EXPECT_TRUE(screen->DateTimePicker1->text().trimmed().isEmpty())
        << screen->DateTimePicker1->text().toStdString();
    screen->CheckBox1->setChecked(true);
    screen->BitBtn3->click();
    EXPECT_EQ(dialogs->messages().last(), "保存成功！");
    EXPECT_EQ(category("02"), "|1"); // no date

    screen->DateTimePicker1->setDate(QDate(2024, 9, 1));
    screen->DateTimePicker2->setTime(QTime(8, 0));
    screen->BitBtn3->click();
    EXPECT_EQ(category("02"), "|1|2024-09-01 08:00:00");
    choose("检验报告");
    choose("检查报告");
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate(2024, 9, 1));
}

// Only one statement that reads runs; anything else runs nothing, and one that looks like a
// query but is not one is refused in words.
TEST_F(RecordMappingTest, OnlyASingleSelectRunsForALook)
{
    dialogs->answer(QStringLiteral("lemontic"));
    screen->BitBtn2->click();
    choose("门诊病历");
    const QString before = database->scalar("select group_concat(state) from yb_dzgx");

    screen->Memo1->setPlainText("update yb_dzgx set state=9");
    screen->BitBtn4->click();
    EXPECT_FALSE(screen->ADOQuery1->isOpen());
    EXPECT_EQ(dialogs->dialogs().size(), 1);

    dialogs->acceptMessages();
    for (const char *refused : {"select 1; update yb_dzgx set state=9",
                                "update yb_dzgx set state=9 where SCFLM in "
                                "(select '01')",
                                "select * from yb_dzgx for update"}) {
        screen->Memo1->setPlainText(QString::fromUtf8(refused));
        screen->BitBtn4->click();
        EXPECT_FALSE(screen->ADOQuery1->isOpen()) << refused;
        EXPECT_EQ(dialogs->messages().last(), "测试数据只运行一条查询语句（SELECT）");
    }
    EXPECT_EQ(database->scalar("select group_concat(state) from yb_dzgx"), before);

    screen->Memo1->setPlainText("select binglihao,note from out_recipe order by jiuzhenid;");
    screen->BitBtn4->click();
    ASSERT_TRUE(screen->ADOQuery1->isOpen());
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 3);
    ASSERT_EQ(screen->DBGridEh1->columnCount(), 2);
    EXPECT_EQ(screen->DBGridEh1->column(1).width, 80);
    EXPECT_EQ(screen->DBGridEh1->cellText(1, 1), "肩周炎");
}

// A statement that would do more than read, as its session reads it (an INTO after a comment
// the server skips, whose quote opens no text), is refused in words, and the rows of the last
// look stay shown.
TEST_F(RecordMappingTest, ARefusedStatementLeavesTheLastLookShown)
{
    dialogs->answer(QStringLiteral("lemontic"));
    screen->BitBtn2->click();
    choose("门诊病历");
    screen->Memo1->setPlainText("select binglihao,note from out_recipe order by jiuzhenid");
    screen->BitBtn4->click();
    ASSERT_EQ(screen->ADOQuery1->recordCount(), 3);

    dialogs->acceptMessages();
    screen->Memo1->setPlainText(
        "select binglihao,note from out_recipe /*!999999 ' */ into @htsys_seen -- '");
    screen->BitBtn4->click();
    ASSERT_FALSE(dialogs->messages().isEmpty());
    EXPECT_EQ(dialogs->messages().last(), "测试数据只运行一条查询语句（SELECT）");
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 3);
    EXPECT_EQ(screen->DBGridEh1->cellText(1, 1), "肩周炎");
}
