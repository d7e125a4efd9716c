// The record aids' dialogs as an operator uses them: adding a data element and its values,
// inserting an element into a name, keeping laboratory lines and examination reports, finding
// earlier records, reading case records and naming a template.
#include "records/AddLB.h"
#include "records/BingLiCX.h"
#include "records/HistoryBingLi.h"
#include "records/JCJLWH.h"
#include "records/Jywh.h"
#include "records/SJY.h"
#include "records/SJYWH.h"
#include "records/TCSetup.h"

#include "GridServices.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimeEdit>

using namespace htsys;

namespace {

// Turns a UTF-8 literal into a QString.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class RecordAidDialogTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("clinical_elements.sql");
        ModuleTest::SetUp();
        connectModule();
        dialogs->acceptMessages();
    }
    QString scalar(const QString &sql) const { return database->scalar(sql); }
    // Moves a grid to the row holding the text in its first column (the nth such row).
    static void goTo(ui::DataGrid *grid, const QString &first, int nth = 1)
    {
        for (int row = 0; row < grid->visibleRowCount(); ++row)
            if (grid->cellText(row, 0) == first && --nth == 0) {
                grid->setCurrentIndex(grid->model()->index(row, 0));
                return;
            }
        FAIL() << first.toStdString();
    }
};

} // namespace

TEST_F(RecordAidDialogTest, ANewElementIsBracedCheckedAndConfirmed)
{
    // The element name is compared braced, so 体温 and {体温} both hit the existing {体温}; a brace must
    // open and close the name.
    TfrmSJYWH add;
    const struct
    {
        const char *typed;
        QString message;
    } refused[] = {
        {"体温", u("数据元已经存在！")},
        {"{体温}", u("数据元已经存在！")},
        {"体{温}", u("数据错误，大括号只能出现在首位！")},
        {"{体}温", u("数据错误，大括号只能出现在末尾！")},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.typed);
        dialogs->clear();
        add.Memo1->setPlainText(u(c.typed));
        add.BitBtn1Click();
        EXPECT_EQ(dialogs->messages(), QStringList{c.message});
        // A refused name leaves the dialog unaccepted.
        EXPECT_EQ(add.result(), 0);
    }
    dialogs->clear();
    add.Memo1->setPlainText(u("呼吸"));
    add.ComboBox1->setCurrentIndex(IndexOfComboCode(add.ComboBox1, "RS"));
    add.Edit1->setText(u("次/分"));
    // answer(2) declines the confirmation, so nothing is written and the dialog stays.
    dialogs->answer(2); // not confirmed
    add.BitBtn1Click();
    // The like pattern finds the element stored in any form, with or without braces.
    EXPECT_EQ(scalar("select count(*) from dict_ElemenItem where ElementName like '%呼吸%'"), "0");
    dialogs->answer(1);
    add.BitBtn1Click();
    // The confirmed name is kept braced as {呼吸}, with the chosen code and typed unit.
    EXPECT_EQ(scalar("select concat_ws('|',ElementCode,vDeUnit) from dict_ElemenItem where "
                     "ElementName='{呼吸}'"),
              u("RS|次/分"));
    EXPECT_EQ(add.result(), 1);
}

TEST_F(RecordAidDialogTest, TheBrowserKeepsValuesOfMultiChoiceElementsOnly)
{
    TfrmSJY browser;
    browser.FormShow();
    // The value panel is hidden until a multi-choice element is clicked; {过敏史} then shows its two
    // values.
    EXPECT_FALSE(browser.Panel1->isVisibleTo(&browser));
    goTo(browser.DBGridEh1, u("{过敏史}"));
    browser.DBGridEh1CellClick();
    EXPECT_TRUE(browser.Panel1->isVisibleTo(&browser));
    EXPECT_EQ(browser.DBGridEh2->visibleRowCount(), 2);

    // A value already listed and one of blanks only are not added; a new one is added with its
    // pinyin initials, and Edit1 is emptied after it.
    browser.Edit1->setText(u("青霉素")); // already offered
    browser.BitBtn4Click();
    browser.Edit1->setText(u("  "));
    browser.BitBtn4Click();
    browser.Edit1->setText(u("磺胺"));
    browser.BitBtn4Click();
    EXPECT_EQ(browser.Edit1->text(), "");
    // Ordering by _id shows the rows in the order they were added.
    EXPECT_EQ(scalar("select group_concat(concat(note,'/',py) order by _id) from dict_erm "
                     "where GJZ='{过敏史}'"),
              u("青霉素/QMS,头孢/TB,磺胺/HA"));

    goTo(browser.DBGridEh2, u("头孢"));
    // answer(1) confirms the delete of the current value.
    dialogs->answer(1);
    browser.BitBtn5Click();
    EXPECT_EQ(scalar("select group_concat(note order by _id) from dict_erm where GJZ='{过敏史}'"),
              u("青霉素,磺胺"));

    // A single-choice element keeps no list here.
    goTo(browser.DBGridEh1, u("{服药时间}"));
    browser.DBGridEh1CellClick();
    EXPECT_FALSE(browser.Panel1->isVisibleTo(&browser));
    browser.BitBtn1Click();
    EXPECT_EQ(browser.result(), 1);
    EXPECT_EQ(browser.elementName(), u("{服药时间}"));
}

// The list shows the values of every element the host's collation takes for the chosen one,
// and the element grid may be moved on by keys without reading the list again: "删除" deletes
// the chosen row under the element it is stored with.
TEST_F(RecordAidDialogTest, DeletingAValueDeletesTheChosenRowUnderItsOwnElement)
{
    const struct
    {
        const char *what;
        const char *added;   // a further value row
        const char *value;   // the value chosen in the list
        int nth;             // which of the rows showing it
        const char *movedTo; // the element the grid is moved to by keys, if any
        QStringList left;
    } cases[] = {
        {"a value of a look-alike element",
         "('{过敏史} ','磺胺','HA')",
         "磺胺",
         1,
         nullptr,
         {u("[{过敏史}|青霉素]"), u("[{过敏史}|头孢]"), u("[{体检}|未见异常]")}},
        {"the same value under a look-alike element",
         "('{过敏史} ','头孢','TB')",
         "头孢",
         2,
         nullptr,
         {u("[{过敏史}|青霉素]"), u("[{过敏史}|头孢]"), u("[{体检}|未见异常]")}},
        {"the element grid moved on",
         nullptr,
         "头孢",
         1,
         "{体温}",
         {u("[{过敏史}|青霉素]"), u("[{体检}|未见异常]")}},
    };
    // The trailing space in '{过敏史} ' makes a look-alike row the host's collation matches with
    // {过敏史}. Case 1 deletes the 磺胺 stored under it; case 2 picks the second 头孢, which is the
    // look-alike's row, so the first one stays; case 3 moves the element grid away before
    // deleting, and the first 头孢 still goes.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The value table is rebuilt for each case, so _id order and the expected rows start from
        // the same three rows.
        ASSERT_TRUE(database->run(
            "delete from dict_erm; insert into dict_erm(GJZ,note,py) values "
            "('{过敏史}','青霉素','QMS'),('{过敏史}','头孢','TB'),('{体检}','未见异常','WJYC')"
            + (c.added ? "," + u(c.added) : QString())));
        TfrmSJY browser;
        browser.FormShow();
        goTo(browser.DBGridEh1, u("{过敏史}"));
        browser.DBGridEh1CellClick();
        goTo(browser.DBGridEh2, u(c.value), c.nth);
        if (c.movedTo)
            goTo(browser.DBGridEh1, u(c.movedTo));
        dialogs->answer(1);
        browser.BitBtn5Click();
        EXPECT_EQ(database->column("select concat('[',GJZ,'|',note,']') from dict_erm "
                                   "order by _id"),
                  c.left);
    }
}

TEST_F(RecordAidDialogTest, TheNameDialogInsertsTheChosenElementAtTheCaret)
{
    // An empty name is refused with the subject in the message, and the dialog is not accepted.
    TFrmAddLB name;
    name.Subject = u("分类名称");
    name.BitBtn1Click();
    EXPECT_EQ(dialogs->messages(), QStringList{u("分类名称不能为空！")});
    EXPECT_EQ(name.result(), 0);

    name.Memo1->setPlainText(u("体温正常"));
    QTextCursor cursor = name.Memo1->textCursor();
    cursor.setPosition(2);
    name.Memo1->setTextCursor(cursor);
    // answerDialog receives the element browser BitBtn3 opens; returning 0 cancels it, so the text
    // stays as typed.
    dialogs->answerDialog([](QObject *) { return 0; }); // cancelled
    name.BitBtn3Click();
    EXPECT_EQ(name.Memo1->toPlainText(), u("体温正常"));
    dialogs->answerDialog([](QObject *dialog) {
        auto *browser = qobject_cast<TfrmSJY *>(dialog);
        browser->FormShow();
        goTo(browser->DBGridEh1, u("{体温}"));
        return 1;
    });
    // With {体温} chosen and the browser accepted, the element goes in at caret position 2.
    name.BitBtn3Click();
    EXPECT_EQ(name.Memo1->toPlainText(), u("体温{体温}正常"));
}

TEST_F(RecordAidDialogTest, LabLinesAreSavedByKeyAndRemovedLinesGoOnSave)
{
    tfrmjywh lab;
    const auto add = [&](const char *no, const char *code, const char *name, const char *result,
                         int uploaded) {
        // scflag is the uploaded mark: row 0 is uploaded, the other two are not.
        lab.MemTableEh1->appendRow({{"jiuzhenid", "V100"},
                                    {"mxxh", "1"},
                                    {"jylsh", no},
                                    {"jybm", code},
                                    {"jymc", u(name)},
                                    {"jyjg", result},
                                    {"ycts", "0"},
                                    {"scflag", uploaded}});
    };
    add("1", "1001", "白细胞", "5.2", 1);
    add("2", "1002", "血红蛋白", "120", 0);
    add("3", "1003", "血小板", "210", 0);

    // A corrected limit goes to the item at once and stays after "取消".
    lab.MemTableEh1->setValue(1, "ckxx", "110");
    // The corrected limit is written to yb_dmzd_new for item 1002 at once, before any save.
    EXPECT_EQ(scalar("select ckxx from yb_dmzd_new where dmlb='0130' and dmsb='1002'"), "110");

    lab.MemTableEh1->setRecNo(0); // uploaded: stays
    lab.bitbtn4click();
    lab.MemTableEh1->setRecNo(1);
    lab.bitbtn4click();
    EXPECT_EQ(lab.MemTableEh1->recordCount(), 2);
    // answer(2) declines the save, so out_jymx keeps the rows it already had.
    dialogs->answer(2); // not confirmed: nothing written
    lab.bitbtn3click();
    EXPECT_EQ(scalar("select count(*) from out_jymx"), "2");

    dialogs->answer(1);
    lab.bitbtn3click();
    EXPECT_EQ(dialogs->messages().last(), u("提交成功！"));
    EXPECT_EQ(lab.result(), 1);
    EXPECT_EQ(scalar("select group_concat(concat(jylsh,':',jyjg) order by jylsh) from out_jymx "
                     "where jiuzhenid='V100'"),
              "1:5.2,3:210");
}

TEST_F(RecordAidDialogTest, AnExaminationReportIsCheckedKeptOnceAndAFailedWriteKeepsTheDialog)
{
    TfrmJCJLWH exam;
    exam.VisitNo = "V100";
    exam.DetailNo = "3";
    exam.ComboBox1->setCurrentIndex(-1);
    // With no site chosen, nothing is checked and no message is shown.
    exam.BitBtn4Click(); // no site: nothing at all
    EXPECT_TRUE(dialogs->shown().isEmpty());

    addComboCodeItem(exam.ComboBox1, u("胸部"), CreateCodeItem("01", u("胸部")));
    exam.BitBtn4Click();
    EXPECT_EQ(dialogs->messages(), QStringList{u("请输入报告结果！")});
    exam.Memo1->setPlainText(u("未见异常"));
    exam.ComboBox2->setCurrentIndex(-1);
    exam.BitBtn4Click();
    EXPECT_EQ(dialogs->messages().last(), u("请选择异常提示！"));
    addComboCodeItem(exam.ComboBox2, u("正常"), CreateCodeItem("0", u("正常")));
    // The report date and time are joined into one BGRQ value, as the query below shows.
    exam.DateTimePicker3->setDate(QDate(2025, 3, 1));
    exam.DateTimePicker4->setTime(QTime(9, 5, 7));
    exam.BitBtn4Click();
    EXPECT_EQ(exam.result(), 1);
    // The result is reset so the next save's outcome can be seen.
    exam.setResult(0);
    exam.Memo1->setPlainText(u("肺纹理增粗"));
    // Saving again with a new text changes the one report, so the table holds a single row.
    exam.BitBtn4Click();
    EXPECT_EQ(scalar("select group_concat(concat_ws('|',BGRQ,JCBW,BGJG,YCTS)) from out_jcbgd"),
              u("2025-03-01 09:05:07|01|肺纹理增粗|0"));

    // The second save of this report is an update, so this trigger makes it fail.
    ASSERT_TRUE(database->run("create trigger out_jcbgd_refuse before update on out_jcbgd for "
                              "each row signal sqlstate '45000' set message_text='refused'"));
    exam.setResult(0);
    exam.BitBtn4Click();
    EXPECT_EQ(exam.result(), 0); // the failure was shown and the report is still here
}

TEST_F(RecordAidDialogTest, EarlierRecordsAreFoundByNameAndTheirTextsShown)
{
    TFrmHistoryBingLi history;
    // Searching without a name is refused with a message; choosing with nothing listed leaves the
    // result at 0.
    history.BitBtn1Click();
    EXPECT_EQ(dialogs->messages(), QStringList{u("请输入患者姓名！")});
    history.BitBtn2Click(); // nothing listed: no choice
    EXPECT_EQ(history.result(), 0);

    history.Edit1->setText(u("敏"));
    history.BitBtn1Click();
    EXPECT_EQ(history.DBGridEh1->visibleRowCount(), 3);
    // The three records found for 敏 are walked until the one whose Memo1 reads 咳嗽三天 is current;
    // the other fields are then checked against it.
    for (int row = 0; row < 3; ++row) {
        history.DBGridEh1->setCurrentIndex(history.DBGridEh1->model()->index(row, 0));
        if (history.Memo1->toPlainText() == u("咳嗽三天"))
            break;
    }
    EXPECT_EQ(history.Memo2->toPlainText(), u("无发热"));
    EXPECT_EQ(history.Memo5->toPlainText(), u("咽红"));
    EXPECT_EQ(history.Memo8->toPlainText(), u("多饮水"));
    EXPECT_EQ(history.Edit13->toPlainText(), u("复查"));
    EXPECT_EQ(history.Memo3->toPlainText(), u("脉浮"));
    EXPECT_EQ(history.Edit2->text(), u("J06.900,急性上呼吸道感染;"));
    history.BitBtn2Click();
    EXPECT_EQ(history.result(), 1);
}

TEST_F(RecordAidDialogTest, CaseRecordsShowTheirAllergyAndAreHandedOverAsTyped)
{
    TfrmBingLiCX cases;
    // The search starts 90 days before today, with 3240 preselected in ComboBox1.
    EXPECT_EQ(cases.DateTimePicker1->date(), QDate::currentDate().addDays(-90));
    EXPECT_EQ(cases.ComboBox1->currentText(), "3240");
    cases.MemTableEh1->appendRow({{u("医疗机构名称"), u("康宁医院")},
                                  {u("是否药物过敏"), "1"},
                                  {u("过敏药物名称1"), u("青霉素")},
                                  {u("主诉"), u("胸闷")}});
    cases.MemTableEh1->appendRow({{u("医疗机构名称"), u("城北诊所")}, {u("是否药物过敏"), "0"}});
    cases.DBGridEh1->setCurrentIndex(cases.DBGridEh1->model()->index(0, 0));
    // The allergy flag 1 is shown as 有 and 0 as 无; the first drug name goes to Edit[10].
    EXPECT_EQ(cases.Edit[8]->text(), u("有"));
    EXPECT_EQ(cases.Edit[10]->text(), u("青霉素"));
    EXPECT_EQ(cases.Memo1->toPlainText(), u("胸闷"));
    cases.DBGridEh1->setCurrentIndex(cases.DBGridEh1->model()->index(1, 0));
    EXPECT_EQ(cases.Edit[8]->text(), u("无"));
    EXPECT_EQ(cases.Edit[2]->text(), u("城北诊所"));
}

TEST_F(RecordAidDialogTest, ATemplateNeedsANameAndOffersThePublicOwnerFirst)
{
    TFrmTCSetup setup;
    QStringList owners;
    // Each owner is listed as text and code; the public owner, code 0, comes first and is chosen.
    for (int i = 0; i < setup.ComboBox1->count(); ++i)
        owners << setup.ComboBox1->itemText(i) + ":" + comboCodeItem(setup.ComboBox1, i).Code;
    EXPECT_EQ(owners, (QStringList{u("公共套餐:0"), u("张医生:7"), u("刘医生:8")}));
    EXPECT_EQ(setup.ComboBox1->currentIndex(), 0);

    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter in the owner box saves; with no template name it is refused with a message.
    QApplication::sendEvent(setup.ComboBox1, &enter); // Enter saves: no name yet
    EXPECT_EQ(dialogs->messages(), QStringList{u("请输入套餐名称！")});
    setup.Edit2->setText(u("感冒"));
    QApplication::sendEvent(setup.ComboBox1, &enter);
    EXPECT_EQ(setup.result(), 1);
}
