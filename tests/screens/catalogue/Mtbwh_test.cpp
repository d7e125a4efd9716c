// The chronic and special disease list driven as an operator does: import in batches from
// the last line to the first, the list per category, export and deletion.
#include "catalogue/Mtbwh.h"

#include "Gbk.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

class MtbwhTest : public test::ModuleTest
{
protected:
    // Each test starts from the catalogue_maintenance.sql data set.
    MtbwhTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    void TearDown() override
    {
        // The form is destroyed before the base fixture tears down, so it never outlives what the
        // base set up.
        form.reset();
        ModuleTest::TearDown();
    }
    Tfrm_mtbwh &open()
    {
        form = std::make_unique<Tfrm_mtbwh>();
        form->show();
        return *form;
    }
    void import(const QStringList &lines)
    {
        // The lines are joined with CRLF, GBK-encoded, and given a closing CRLF. The file dialog's
        // answer has to be queued before the click that opens it.
        home->write("mtb.txt", gbk::encode(lines.join("\r\n") + "\r\n"));
        dialogs->answer(home->file("mtb.txt"));
        form->BitBtn1->click();
    }
    int insertStatements() const
    {
        // Com_insert counts INSERT statements on this session, not rows, so the form's writes are
        // seen only through the main connection. A failed or empty query gives -1.
        db::Query q(ctx().MainConnection);
        q.setSql("show session status like 'Com_insert'");
        return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
    }
    QStringList rows(const QString &where = "1=1") const
    {
        // Columns are joined with '|' and sorted by lb then icd10, so whole rows compare as
        // strings.
        return database->column("select concat_ws('|',lb,icd10,icd10_name,mbbm,mbmc,mbmc_bd) "
                                "from icd10_mtb where "
                                + where + " order by lb,icd10");
    }
    std::unique_ptr<Tfrm_mtbwh> form;
};

} // namespace

// Import goes in batches of 500 from the last line up (1000..501, 500..1, 0), so 1001 lines take
// three INSERT statements.
TEST_F(MtbwhTest, AThousandAndOneLinesGoAsThreeStatements)
{
    open();
    QStringList lines;
    for (int i = 0; i < 1001; ++i)
        lines << QString("11\tI%1\t诊断%1\tM%1\t慢病%1\t本地%1").arg(i);
    const int before = insertStatements();
    import(lines);
    EXPECT_EQ(insertStatements() - before, 3);
    EXPECT_EQ(database->scalar("select count(*) from icd10_mtb"), "1001");
    EXPECT_FALSE(form->Label2->isVisible());
    EXPECT_FALSE(form->ADOQuery1->isOpen()); // the list is not reopened
}

// A batch the database refuses is counted and said; the other batches are written.
TEST_F(MtbwhTest, ABatchThatIsNotWrittenIsSaid)
{
    ASSERT_TRUE(database->run("DELIMITER //\n"
                              "CREATE TRIGGER refuse_bad BEFORE INSERT ON icd10_mtb FOR EACH ROW "
                              "IF NEW.icd10 = 'BAD' THEN SIGNAL SQLSTATE '45000' SET "
                              "MESSAGE_TEXT = 'refused'; END IF//\n"
                              "DELIMITER ;\n"));
    open();
    QStringList lines;
    for (int i = 0; i < 1001; ++i)
        lines << QString("11\t%1\t诊断\tM\t慢病\t本地")
                     .arg(i == 700 ? "BAD" : "I" + QString::number(i));
    // Message boxes are confirmed automatically, so the import's report is recorded instead of
    // blocking.
    dialogs->acceptMessages();
    import(lines); // from the last line: 1000..501 (refused), 500..1, 0
    EXPECT_EQ(database->scalar("select count(*) from icd10_mtb"), "501");
    ASSERT_FALSE(dialogs->messages().isEmpty());
    EXPECT_EQ(dialogs->messages().last(), "导入未完成：1批数据未能写入。");
    EXPECT_FALSE(form->Label2->isVisible());
}

TEST_F(MtbwhTest, TheUpperLineWinsShortLinesArePaddedValuesAreBound)
{
    // This row shares the key 11/I10 with two imported lines. The expected result shows the top
    // import line replacing it and the lower duplicate being ignored.
    ASSERT_TRUE(
        database->run("insert into icd10_mtb values('11','I10','高血压','OLD','旧','旧本地')"));
    open();
    import({"11\tI10\t新名称\tM001\t高血压病\t高血压（本地）", "", "12\tE11\t糖尿病\tM002",
            "11\tI10\t下面的\tM999\t下面\t下面", "12\tQ'1\\\tO'Brien\\\tM003\t名'称\t"});
    EXPECT_EQ(rows(), QStringList({"11|I10|高血压|M001|高血压病|高血压（本地）",
                                   "12|E11|糖尿病|M002||", "12|Q'1\\|O'Brien\\|M003|名'称|"})
                          .replaceInStrings("\\", "\\\\"));
    // A fully successful import shows no message.
    EXPECT_TRUE(dialogs->messages().isEmpty());
}

TEST_F(MtbwhTest, TheListPerCategoryItsExportAndItsDeletion)
{
    ASSERT_TRUE(database->run(
        "insert into icd10_mtb values('11','I10','高血压','M1','高','高本地'),"
        "('12','C34','肺癌','M2','癌','癌本地'),('12','C50','乳腺癌','M3','癌2','')"));
    Tfrm_mtbwh &f = open();
    // BitBtn3 exports the listed rows. With no list open, it offers no save dialog.
    f.BitBtn3->click(); // not listed yet: nothing to export, no dialog
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // Index 1 lists category 12, the two rows C34 and C50.
    f.ComboBox1->setCurrentIndex(1);
    f.BitBtn2->click();
    EXPECT_EQ(f.DBGridEh1->visibleRowCount(), 2);
    EXPECT_EQ(f.DBGridEh1->column(1).title, "ICD10编码");

    dialogs->answer(home->file("out.txt"));
    f.BitBtn3->click();
    // Each row is written as GBK, tab-separated, ending in CRLF, with an empty last field kept.
    EXPECT_EQ(gbk::decode(home->read("out.txt")),
              "12\tC34\t肺癌\tM2\t癌\t癌本地\r\n12\tC50\t乳腺癌\tM3\t癌2\t\r\n");

    // Answer 2 declines the confirmation, so all three rows stay. Answer 1 then deletes only
    // category 12 and empties the grid.
    dialogs->answer(2);
    f.BitBtn4->click();
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(dialogs->dialogs().last().text, "确定要删除特病吗？");
    dialogs->answer(1);
    f.BitBtn4->click();
    EXPECT_EQ(rows(), QStringList({"11|I10|高血压|M1|高|高本地"}));
    EXPECT_EQ(f.DBGridEh1->visibleRowCount(), 0);
}
