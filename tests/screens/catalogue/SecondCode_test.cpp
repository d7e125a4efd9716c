// The code dictionary screen driven as an operator does: categories added, renamed and
// deleted, the codes of a category edited and saved in one transaction, the dictionary files
// and the dialog use for the insurance types.
#include "catalogue/SecondCode.h"

#include "AccessCodes.h"
#include "Gbk.h"
#include "GridServices.h"
#include "TextFiles.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <memory>

using namespace htsys;

namespace {

class SecondCodeTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run(
            "insert into yb_dmzdhz(dmlb,dmmc) values('insutype','险种类型'),('sex','性别');"
            "insert into yb_dmzd_new(dmlb,dmsb,dmmc,memo,state) values"
            "('insutype','310','职工基本医疗保险','',1),('insutype','390','城乡居民','',0),"
            "('sex','1','男','',1)"));
    }
    void TearDown() override
    {
        form.reset();
        ModuleTest::TearDown();
    }
    TfrmSecondCode &open()
    {
        form = std::make_unique<TfrmSecondCode>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        return *form;
    }
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < form->ComboBox1->count(); ++i)
            out << form->ComboBox1->itemText(i);
        return out;
    }
    QStringList codes(const QString &category) const
    {
        return database->column("select concat_ws('|',dmsb,dmmc,memo,state,editdate is not null)"
                                " from yb_dmzd_new where dmlb='"
                                + category + "' order by dmsb");
    }
    void set(int row, const char *field, const QVariant &value)
    {
        form->MemTableEh1->setValue(row, QString::fromLatin1(field), value);
    }

    std::unique_ptr<TfrmSecondCode> form;
};

} // namespace

TEST_F(SecondCodeTest, CategoriesAreListedAndLoadTheirCodes)
{
    TfrmSecondCode &f = open();
    EXPECT_EQ(items(), QStringList({"insutype  险种类型", "sex  性别"}));
    EXPECT_EQ(f.ComboBox1->currentIndex(), -1);
    EXPECT_FALSE(f.BitBtn8->isVisible());
    EXPECT_FALSE(f.btn3->isVisible());
    ASSERT_TRUE(f.selectCategory("insutype"));
    EXPECT_EQ(f.MemTableEh1->recordCount(), 2);
    EXPECT_EQ(f.DBGridEh1->column(4).title, "是否启用");
    EXPECT_TRUE(f.DBGridEh1->column(4).checkBox);
    // The state shows as a box; the grid edits the list in place.
    const QModelIndex state = f.DBGridEh1->model()->index(1, 4);
    EXPECT_EQ(f.DBGridEh1->model()->data(state, Qt::CheckStateRole), Qt::Unchecked);
    EXPECT_TRUE(f.DBGridEh1->model()->setData(state, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(f.MemTableEh1->valueAt(1, f.MemTableEh1->fieldIndex("state")).toInt(), 1);
}

TEST_F(SecondCodeTest, AddingAndRenamingACategory)
{
    TfrmSecondCode &f = open();
    f.BitBtn3->click();
    EXPECT_EQ(f.panelMode(), 1);
    EXPECT_FALSE(f.ComboBox1->isEnabled());
    // A code that exists after trimming is refused; the panel stays open.
    f.Edit1->setText(" sex ");
    f.Edit2->setText("性别2");
    dialogs->answer(IDOK).answer(IDOK);
    f.BitBtn4->click();
    EXPECT_EQ(dialogs->messages(), QStringList({"确定要添加新类别吗？", "代码已经存在！"}));
    EXPECT_TRUE(f.Panel2->isVisible());
    EXPECT_EQ(f.Edit1->text(), " sex ");

    f.Edit1->setText("clr_way");
    f.Edit2->setText("清算方式");
    dialogs->answer(IDOK);
    f.BitBtn4->click();
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_TRUE(f.ComboBox1->isEnabled());
    EXPECT_EQ(database->scalar("select dmmc from yb_dmzdhz where dmlb='clr_way'"), "清算方式");
    EXPECT_EQ(items().last(), "清算方式");
    // The new entry carries the typed code.
    ASSERT_TRUE(f.selectCategory("clr_way"));
    EXPECT_EQ(f.MemTableEh1->recordCount(), 0);

    // 修改 offers the list's text; saved unchanged it becomes the name.
    ASSERT_TRUE(f.selectCategory("sex"));
    f.btn2->click();
    EXPECT_EQ(f.panelMode(), 2);
    EXPECT_FALSE(f.Edit1->isEnabled());
    EXPECT_EQ(f.Edit2->text(), "sex  性别");
    dialogs->answer(IDOK);
    f.BitBtn4->click();
    EXPECT_EQ(database->scalar("select dmmc from yb_dmzdhz where dmlb='sex'"), "sex  性别");
    EXPECT_EQ(f.ComboBox1->currentText(), "sex  性别");

    // Cancelled confirmation and 放弃 change nothing.
    f.BitBtn3->click();
    f.Edit1->setText("x");
    f.Edit2->setText("y");
    dialogs->answer(IDCANCEL);
    f.BitBtn4->click();
    EXPECT_TRUE(f.Panel2->isVisible());
    f.BitBtn5->click();
    EXPECT_FALSE(f.Panel2->isVisible());
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzdhz where dmlb='x'"), "0");
}

TEST_F(SecondCodeTest, DeletingACategoryNeedsTheCodeAndKeepsTheListTrue)
{
    TfrmSecondCode &f = open();
    ASSERT_TRUE(f.selectCategory("sex"));
    // The code followed by a blank is refused without a word.
    dialogs->answer(QString(access::MaintenanceCode) + " ");
    f.btn1->click();
    EXPECT_EQ(items().size(), 2);
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzd_new where dmlb='sex'"), "1");

    // A delete that fails keeps the category and its codes, in the list as in the tables.
    ASSERT_TRUE(database->run("create trigger no_delete before delete on yb_dmzdhz for each row "
                              "signal sqlstate '45000' set message_text='locked'"));
    dialogs->answer(QString(access::MaintenanceCode));
    dialogs->acceptMessages();
    f.btn1->click();
    EXPECT_EQ(items().size(), 2);
    EXPECT_EQ(dialogs->messages().last(), "删除失败！类别未删除。");
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzd_new where dmlb='sex'"), "1");

    ASSERT_TRUE(database->run("drop trigger no_delete"));
    dialogs->answer(QString(access::MaintenanceCode));
    f.btn1->click();
    EXPECT_EQ(items(), QStringList({"insutype  险种类型"}));
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzd_new where dmlb='sex'"), "0");
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzdhz where dmlb='sex'"), "0");
}

TEST_F(SecondCodeTest, SavingWritesEveryRowInOneTransaction)
{
    TfrmSecondCode &f = open();
    dialogs->acceptMessages();
    ASSERT_TRUE(f.selectCategory("insutype"));
    set(0, "dmmc", "职工医保");
    // A row added in the grid without a category is saved under the chosen one; an empty
    // added row is left out.
    f.appendCodeRow();
    set(2, "dmsb", "340");
    set(2, "dmmc", "离休");
    set(2, "memo", "O'Brien");
    set(2, "state", 1);
    f.appendCodeRow();
    f.CheckBox2->setChecked(true);
    f.CheckBox2Click(true);
    f.BitBtn2->click();
    EXPECT_EQ(dialogs->messages().last(), "保存成功！");
    EXPECT_EQ(codes("insutype"),
              QStringList({"310|职工医保||1|1", "340|离休|O'Brien|1|1", "390|城乡居民||1|1"}));
    // Saving twice updates the same keys; unchecking everything disables every code.
    f.CheckBox2->setChecked(false);
    f.CheckBox2Click(false);
    f.BitBtn2->click();
    EXPECT_EQ(codes("insutype"),
              QStringList({"310|职工医保||0|1", "340|离休|O'Brien|0|1", "390|城乡居民||0|1"}));

    // A failed save says so and writes nothing.
    ASSERT_TRUE(database->run("create trigger no_update before update on yb_dmzd_new for each row "
                              "signal sqlstate '45000' set message_text='locked'"));
    set(0, "dmmc", "改了");
    f.BitBtn2->click();
    EXPECT_EQ(dialogs->messages().last(), "保存失败！");
    EXPECT_EQ(codes("insutype").first(), "310|职工医保||0|1");
}

TEST_F(SecondCodeTest, TheDialogUseClosesOnlyAfterASave)
{
    dialogs->acceptMessages();
    TfrmSecondCode &f = open();
    f.useAsDialog("insutype");
    EXPECT_FALSE(f.ComboBox1->isEnabled());
    EXPECT_TRUE(f.BitBtn8->isVisibleTo(&f));
    EXPECT_FALSE(f.BitBtn2->isVisibleTo(&f));
    EXPECT_EQ(f.MemTableEh1->recordCount(), 2);
    set(1, "state", 1);
    // A save the database refuses keeps the dialog open; the close box then cancels it.
    ASSERT_TRUE(database->run("DELIMITER //\n"
                              "CREATE TRIGGER no_codes_u BEFORE UPDATE ON yb_dmzd_new FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'codes refused'//\n"
                              "CREATE TRIGGER no_codes_i BEFORE INSERT ON yb_dmzd_new FOR EACH ROW "
                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'codes refused'//\n"
                              "DELIMITER ;\n"));
    bool stayed = false;
    QTimer::singleShot(0, &f, [&] {
        f.BitBtn8->click();
        stayed = f.isVisible();
        f.close();
    });
    EXPECT_EQ(f.ShowModal(), 0);
    EXPECT_TRUE(stayed);
    EXPECT_FALSE(dialogs->messages().isEmpty()); // the database's refusal
    EXPECT_EQ(database->scalar("select state from yb_dmzd_new where dmsb='390'"), "0");

    ASSERT_TRUE(database->run("DROP TRIGGER no_codes_u; DROP TRIGGER no_codes_i"));
    int result = -1;
    QTimer::singleShot(0, &f, [&] { f.BitBtn8->click(); });
    result = f.ShowModal();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(database->scalar("select state from yb_dmzd_new where dmsb='390'"), "1");
    // The screen's own entry point asks the responder in tests.
    dialogs->answer(1);
    EXPECT_EQ(ShowInsuranceTypeEditor(nullptr), 1);
}

// What the screen exports it imports back as it was: short GBK words are valid UTF-8 by chance
// ("药品" is D2 A9 C6 B7) and stay themselves; a file the operator saved in UTF-8 reads as UTF-8.
TEST_F(SecondCodeTest, ExportedCategoriesImportBackAsTheyWere)
{
    TfrmSecondCode &f = open();
    ASSERT_TRUE(database->run("insert into yb_dmzdhz(dmlb,dmmc) values ('zz1','药品'),"
                              "('zz2','医药'),('zz3','职业'),('zz4','住院')"));
    const auto names = [&] {
        return database->column("select concat(dmlb,'=',dmmc) from yb_dmzdhz where dmlb like "
                                "'zz%' order by dmlb");
    };
    const QStringList stored = names();
    const QString file = home->file("categories.txt");
    f.Edit3->setText("zz");
    f.CheckBox1->setChecked(false);
    dialogs->answer(file);
    f.btn3->click();
    dialogs->answer(file);
    f.btn5->click();
    EXPECT_EQ(names(), stored);

    home->write("utf8.txt",
                QByteArray("\xEF\xBB\xBF") + QString("zz5\t阿莫西林胶囊 0.25g×24粒\r\n").toUtf8());
    home->write("utf8-plain.txt", QString("zz6\t维生素D 5μg\r\nzz7\t住院\r\n").toUtf8());
    for (const char *name : {"utf8.txt", "utf8-plain.txt"}) {
        dialogs->answer(home->file(name));
        f.btn5->click();
    }
    const QStringList imported{"zz5=阿莫西林胶囊 0.25g×24粒", "zz6=维生素D 5μg", "zz7=住院"};
    EXPECT_EQ(names(), stored + imported);
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join('\n').toStdString();
}

TEST_F(SecondCodeTest, DictionaryFilesAreWrittenAndReadBack)
{
    TfrmSecondCode &f = open();
    ASSERT_TRUE(database->run("insert into yb_dmzd_new(dmlb,dmsb,dmmc,memo,state) values"
                              "('insutype','999','它''s',NULL,1)"));
    const QString codesFile = home->file("codes.txt");
    // Statement form: values quoted, inner quotes doubled, NULL as ''.
    f.Edit3->setText("ins");
    f.CheckBox1->setChecked(true);
    dialogs->answer(codesFile);
    f.btn4->click();
    EXPECT_TRUE(dialogs->dialogs().last().text == "文本文件|*.txt");
    QFile file(codesFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString statements = gbk::decode(file.readAll());
    file.close();
    EXPECT_TRUE(statements.startsWith("insert into yb_dmzd_new(DMLB, DMSB, DMMC, Memo,state)VALUES("
                                      "'insutype','310','职工基本医疗保险','','1')\r\nGO\r\n"));
    EXPECT_TRUE(statements.contains("VALUES('insutype','999','它''s','','1')\r\nGO\r\n"));

    // Tab form, then read back after the codes were changed: the file restores them.
    f.CheckBox1->setChecked(false);
    dialogs->answer(codesFile);
    f.btn4->click();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(gbk::decode(file.readAll()).split("\r\n").first(),
              "insutype\t310\t职工基本医疗保险\t\t1");
    file.close();
    ASSERT_TRUE(database->run("delete from yb_dmzd_new where dmlb='insutype';"
                              "delete from yb_dmzdhz"));
    dialogs->answer(codesFile);
    f.btn6->click();
    EXPECT_EQ(codes("insutype").size(), 3);
    EXPECT_EQ(database->scalar("select dmmc from yb_dmzd_new where dmsb='999'"), "它's");

    // Categories: of two lines for one code the upper one stays; a blank line is skipped.
    home->write("cats.txt", gbk::encode("k1\t上面\r\n\r\nk1\t下面\r\nk2\r\n"));
    dialogs->answer(home->file("cats.txt"));
    f.btn5->click();
    EXPECT_EQ(
        database->column("select concat(dmlb,'=',ifnull(dmmc,'')) from yb_dmzdhz order by dmlb"),
        QStringList({"k1=上面", "k2="}));

    // A line past the bound refuses the whole file, naming the line; nothing of it is taken.
    home->write("long.txt", gbk::encode("k3\t前面\r\nk4\t") + QByteArray(MaxTextLineBytes, 'x'));
    dialogs->answer(home->file("long.txt")).answer(1);
    f.btn5->click();
    EXPECT_TRUE(dialogs->dialogs().last().text.contains("第2行超过1 MB，无法读取"));
    EXPECT_EQ(database->scalar("select count(*) from yb_dmzdhz where dmlb in ('k3','k4')"), "0");

    // Nothing to export: no file is offered.
    f.Edit3->setText("zz");
    const int shown = int(dialogs->dialogs().size());
    f.btn3->click();
    EXPECT_EQ(dialogs->dialogs().size(), shown);
}
