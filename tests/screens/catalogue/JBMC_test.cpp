// The disease catalogue screen driven as an operator does: where the catalogue is read from,
// the search, adding diseases one by one and in bulk, invalidating them, filling codes, and
// the catalogue file's export and import.
#include "catalogue/JBMC.h"
#include "stores/DiseaseCatalogueStore.h"

#include "AccessCodes.h"
#include "Gbk.h"
#include "ModuleContext.h"
#include "SqliteStore.h"
#include "support/ModuleFixture.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

// Loads the maintenance fixture, connects the module and opens the SQLite store in SetUp. The form
// lives in a unique_ptr that is reset before the base TearDown runs.
class JBMCTest : public test::ModuleTest
{
protected:
    JBMCTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        OpenSqliteStore();
    }
    void TearDown() override
    {
        form.reset();
        ModuleTest::TearDown();
    }
    // Each call destroys any earlier form and opens a fresh one. WA_DeleteOnClose is cleared so
    // that closing the form never deletes the widget the unique_ptr still owns.
    TfrmJBMC &open()
    {
        form = std::make_unique<TfrmJBMC>();
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        return *form;
    }
    // The codes the upper grid shows, in order.
    QStringList shownCodes() const
    {
        QStringList codes;
        // Walks the visible rows of the upper grid, so rows a search hides are not returned.
        for (int r = 0; r < form->DBGridEh1->visibleRowCount(); ++r)
            codes << form->DBGridEh1->cellText(r, 0);
        return codes;
    }
    QStringList own(const QString &columns = "`疾病编码`,`有效标志`") const
    {
        // Only orgid 1 rows, each joined by '|' and sorted, e.g. "I10.x00|1" by default. Other
        // organisations' rows are checked separately.
        return database->column("select concat_ws('|'," + columns
                                + ") from ka06_bd_new where orgid=1 order by 1");
    }
    // Makes the catalogue current on the row of the code (as a click in the grid would).
    void pickCatalogue(const QString &code)
    {
        // Fails the test if the code is not in the upper query. On success the located row becomes
        // current, and the add and click handlers read it.
        ASSERT_TRUE(form->ADOQuery1->locate("疾病编码", code));
    }
    void localCatalogue(const QStringList &rows)
    {
        // Creates ka06_new in SQLite with six text columns. Each string is spliced into the insert
        // as a full SQL values list, so text needs its own quotes.
        db::Query q(ctx().SqliteConnection);
        q.setSql("create table ka06_new(疾病编码 text,疾病名称 text,病种标识码 text,拼音码 text,"
                 "五笔码 text,有效标志 text)");
        ASSERT_TRUE(q.exec()) << q.lastError().text.toStdString();
        for (const QString &r : rows) {
            q.setSql("insert into ka06_new values(" + r + ")");
            ASSERT_TRUE(q.exec()) << q.lastError().text.toStdString();
        }
    }
    std::unique_ptr<TfrmJBMC> form;
};

} // namespace

TEST_F(JBMCTest, TheCatalogueComesFromTheLocalStoreWhenItHasRows)
{
    // The local store has no catalogue: the host's is read.
    EXPECT_EQ(open().ADOQuery1->recordCount(), 6);
    EXPECT_EQ(form->ADOQuery1->connection(), ctx().MainConnection);
    // The same value "0" in column 8 is named differently: blank in the upper grid, "已删除" in the
    // lower grid.
    EXPECT_EQ(form->DBGridEh1->column(8).valueNames.value("0"), "");
    EXPECT_EQ(form->DBGridEh2->column(8).valueNames.value("0"), "已删除");
    EXPECT_EQ(form->DBGridEh1->column(9).valueNames.value("3"), "证候");

    localCatalogue({"'L01','本地病','1','BDB','','1'"});
    EXPECT_EQ(open().ADOQuery1->recordCount(), 1);
    EXPECT_EQ(form->ADOQuery1->connection(), ctx().SqliteConnection);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(JBMCTest, ACentralisedSystemShowsTheCatalogueOnlyOnRefresh)
{
    localCatalogue({"'L01','本地病','1','BDB','','1'", "'L02','本地中医','2','BDZY','','1'"});
    ctx().UserInfo.centralised = true;
    TfrmJBMC &f = open();
    // When centralised, the query stays closed on open. The add button then finds no current row
    // and inserts nothing.
    EXPECT_FALSE(f.ADOQuery1->isOpen());
    EXPECT_EQ(f.DBGridEh1->visibleRowCount(), 0);
    f.BitBtn3->click(); // nothing to add
    EXPECT_EQ(database->scalar("select count(*) from ka06_bd_new"), "0");
    f.BitBtn15->click();
    EXPECT_EQ(shownCodes(), QStringList({"L01", "L02"}));
    // Index 2 leaves only L02, the one local row whose 病种标识码 is '2'.
    f.ComboBox2->setCurrentIndex(2); // 中医诊断
    f.BitBtn15->click();
    EXPECT_EQ(shownCodes(), QStringList({"L02"}));
}

TEST_F(JBMCTest, SearchLooksAtNameCodePinyinAndWubiInAnyCase)
{
    TfrmJBMC &f = open();
    // The results keep the catalogue's order, not match quality: "j" gives J00.x00 before E11.900.
    // "%" matches nothing because it is not a wildcard, and blanks alone list all six.
    const struct
    {
        const char *text;
        QStringList codes;
    } cases[] = {
        {"j", {"J00.x00", "E11.900"}},            // code, pinyin, wubi, any case
        {"WJ", {"E11.900"}},                      // wubi
        {"高血压", {"I10.x00"}},                  // name
        {"x", {"J00.x00", "I10.x00", "X99.999"}}, // codes and pinyin
        {"SH", {"A01.000"}},                      // pinyin
        {"%", {}},                                // taken literally
        {"   ", {"J00.x00", "I10.x00", "A01.000", "B02.000", "E11.900", "X99.999"}},
    };
    for (const auto &c : cases) {
        f.Edit1->setText(QString::fromUtf8(c.text));
        f.BitBtn1->click();
        EXPECT_EQ(shownCodes(), c.codes) << c.text;
    }
    // Enter in the edit searches too.
    f.Edit1->setText("ZFB");
    // returnPressed is emitted directly, so the edit's Enter handler runs without a key event.
    emit f.Edit1->returnPressed();
    EXPECT_EQ(shownCodes(), QStringList({"X99.999"}));
}

TEST_F(JBMCTest, RefreshByKindListsThatKindOnly)
{
    TfrmJBMC &f = open();
    // Kind index 2 lists A01.000 alone; index 0 lists all six again.
    f.ComboBox2->setCurrentIndex(2);
    f.BitBtn15->click();
    EXPECT_EQ(shownCodes(), QStringList({"A01.000"}));
    f.ComboBox2->setCurrentIndex(0);
    f.BitBtn15->click();
    EXPECT_EQ(shownCodes().size(), 6);
}

TEST_F(JBMCTest, ASingleAddRevalidatesWhileABulkAddKeepsTheFlag)
{
    // The orgid 2 row belongs to another organisation. It is left out of ADOQuery2 and of every
    // change below.
    ASSERT_TRUE(
        database->run("insert into ka06_bd_new(`疾病编码`,`疾病名称`,`有效标志`,orgid) "
                      "values('I10.x00','原发性高血压','0',1),('J00.x00','急性鼻咽炎','0',1),"
                      "('J00.x00','急性鼻咽炎','0',2)"));
    TfrmJBMC &f = open();
    EXPECT_EQ(f.ADOQuery2->recordCount(), 2); // the organisation's own only
    pickCatalogue("I10.x00");
    // A single add of an existing invalid row sets its flag back to 1 and stamps editdate. It
    // updates the open ADOQuery2 row in place instead of inserting a duplicate.
    f.BitBtn3->click();
    EXPECT_EQ(own(), QStringList({"I10.x00|1", "J00.x00|0"}));
    EXPECT_EQ(database->scalar("select editdate is not null from ka06_bd_new where "
                               "`疾病编码`='I10.x00' and orgid=1"),
              "1");
    // The lower list shows the row as stored without being reopened.
    ASSERT_TRUE(f.ADOQuery2->locate("疾病编码", "I10.x00"));
    EXPECT_EQ(f.ADOQuery2->field("有效标志").asString(), "1");

    // A new disease is added to the list.
    pickCatalogue("A01.000");
    f.BitBtn3->click();
    EXPECT_EQ(f.ADOQuery2->recordCount(), 3);
    EXPECT_EQ(f.ADOQuery2->field("疾病编码").asString(), "A01.000");

    // The bulk add takes the rows in view and keeps the flags of the rows there.
    f.Edit1->setText("J");
    f.BitBtn1->click();
    f.BitBtn14->click();
    EXPECT_EQ(own(), QStringList({"A01.000|1", "E11.900|1", "I10.x00|1", "J00.x00|0"}));
    f.Edit1->clear();
    f.BitBtn1->click();
    f.BitBtn14->click();
    EXPECT_EQ(own().size(), 6);
    EXPECT_TRUE(own().contains("J00.x00|0"));
    EXPECT_EQ(f.ADOQuery2->recordCount(), 6);
    EXPECT_EQ(database->scalar("select `有效标志` from ka06_bd_new where orgid=2"), "0");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(JBMCTest, AddingTheRowASearchHidesAddsNothing)
{
    TfrmJBMC &f = open();
    // The picked row I10.x00 is hidden by the search, so the add does nothing.
    pickCatalogue("I10.x00");
    f.Edit1->setText("伤寒");
    f.BitBtn1->click();
    f.BitBtn3->click();
    EXPECT_EQ(own(), QStringList());
}

TEST_F(JBMCTest, InvalidatingTakesTheDiseaseChosenInTheLowerList)
{
    // Z99 is the organisation's own but no longer in the catalogue; the catalogue stays on
    // another disease.
    ASSERT_TRUE(database->run("insert into ka06_bd_new(`疾病编码`,`疾病名称`,`有效标志`,orgid) "
                              "values('J00.x00','急性鼻咽炎','1',1),('Z99.000','旧病','1',1)"));
    TfrmJBMC &f = open();
    pickCatalogue("J00.x00");
    ASSERT_TRUE(f.ADOQuery2->locate("疾病编码", "Z99.000"));
    // Z99.000 is not in the catalogue, so the click leaves the upper query on J00.x00.
    f.DBGridEh2CellClick();
    EXPECT_EQ(f.ADOQuery1->field("疾病编码").asString(), "J00.x00"); // no move: not listed
    // BitBtn7 asks for confirmation. Cancel leaves the flags alone, and OK sets only the lower
    // list's current row (Z99.000) to 0, which the lower grid then shows as "已删除".
    dialogs->answer(IDCANCEL);
    f.BitBtn7->click();
    EXPECT_EQ(own(), QStringList({"J00.x00|1", "Z99.000|1"}));
    dialogs->answer(IDOK);
    f.BitBtn7->click();
    EXPECT_EQ(own(), QStringList({"J00.x00|1", "Z99.000|0"}));
    EXPECT_EQ(dialogs->dialogs().last().text, "确定要删除吗？");
    ASSERT_TRUE(f.ADOQuery2->locate("疾病编码", "Z99.000"));
    EXPECT_EQ(f.DBGridEh2->cellText(f.DBGridEh2->viewRowOf(f.ADOQuery2->recNo()), 8), "已删除");

    // A click on a listed disease moves the catalogue to it.
    ASSERT_TRUE(f.ADOQuery2->locate("疾病编码", "J00.x00"));
    pickCatalogue("A01.000");
    f.DBGridEh2CellClick();
    EXPECT_EQ(f.ADOQuery1->field("疾病编码").asString(), "J00.x00");
}

TEST_F(JBMCTest, InvalidatingAllNeedsTheExactCodeAndKeepsTheRows)
{
    ASSERT_TRUE(database->run("insert into ka06_bd_new(`疾病编码`,`有效标志`,orgid) values"
                              "('J00.x00','1',1),('I10.x00','1',1),('I10.x00','1',2)"));
    TfrmJBMC &f = open();
    // The code is compared untrimmed: a trailing space, "x" and an empty answer are all refused,
    // and no flag changes.
    for (const QString &wrong : {QString(access::MaintenanceCode) + " ", QString("x"), QString()}) {
        dialogs->answer(wrong);
        f.BitBtn10->click();
    }
    EXPECT_EQ(own(), QStringList({"I10.x00|1", "J00.x00|1"}));
    dialogs->answer(QString(access::MaintenanceCode));
    f.BitBtn10->click();
    // The exact code sets flag 0 on every orgid 1 row but deletes none, and orgid 2 keeps flag 1.
    EXPECT_EQ(own(), QStringList({"I10.x00|0", "J00.x00|0"}));
    EXPECT_EQ(database->scalar("select `有效标志` from ka06_bd_new where orgid=2"), "1");
    EXPECT_EQ(dialogs->dialogs().last().caption, "将删除全部中心和本地病症？");
}

TEST_F(JBMCTest, ClearingAndConvertingTheOldList)
{
    ASSERT_TRUE(database->run(
        "insert into ka06_bd_new(`疾病编码`,`病种标识码`,orgid) values('J00.x00','1',1),"
        "('GONE','1',1),('I10.x00','1',1),('GONE','1',2);"
        "insert into yb_ka06(`疾病编码`,`病种标识码`) values('J00.x00','2')"));
    TfrmJBMC &f = open();
    // BitBtn17 deletes GONE, which is not in the catalogue, for both organisations (the count is
    // over all orgids), leaving orgid 1 with two rows.
    f.BitBtn17->click();
    EXPECT_EQ(database->scalar("select count(*) from ka06_bd_new where `疾病编码`='GONE'"), "0");
    EXPECT_EQ(f.ADOQuery2->recordCount(), 2);
    // Without the provincial list nothing changes: the reset goes with the taking.
    ASSERT_TRUE(database->run("rename table yb_ka06 to yb_ka06_away"));
    dialogs->answer(IDOK).answer(IDOK);
    f.BitBtn11->click();
    EXPECT_EQ(own("`疾病编码`,`病种标识码`"), QStringList({"I10.x00|1", "J00.x00|1"}));
    ASSERT_TRUE(database->run("rename table yb_ka06_away to yb_ka06"));
    dialogs->answer(IDOK);
    f.BitBtn11->click();
    EXPECT_EQ(own("`疾病编码`,`病种标识码`"), QStringList({"I10.x00|0", "J00.x00|2"}));
}

TEST_F(JBMCTest, FillingPinyinAndWubiCodes)
{
    // tc_spellcode gives one letter per character: 原发性高血压 becomes Y F X G X Y, which is YFXGXY.
    ASSERT_TRUE(database->run(
        "insert into tc_spellcode(name,uppercase) values('原','Y'),('发','F'),('性','X'),"
        "('高','G'),('血','X'),('压','Y');"
        "insert into ka06_bd_new(`疾病编码`,`疾病名称`,`五笔码`,orgid) values"
        "('I10.x00','原发性高血压','',1),('J00.x00','急性鼻咽炎','jxby',1)"));
    TfrmJBMC &f = open();
    // BitBtn8 fills 拼音码 in ka06_new and keeps J00.x00's existing JXBYY. It ends with a two-decimal
    // percentage on the button, and the upper query shows the new code.
    f.BitBtn8->click();
    EXPECT_EQ(database->scalar("select `拼音码` from ka06_new where `疾病编码`='I10.x00'"),
              "YFXGXY");
    EXPECT_EQ(database->scalar("select `拼音码` from ka06_new where `疾病编码`='J00.x00'"),
              "JXBYY"); // kept: it had one
    EXPECT_EQ(f.BitBtn8->text(), "已完成100.00%");
    ASSERT_TRUE(f.ADOQuery1->locate("疾病编码", "I10.x00"));
    EXPECT_EQ(f.ADOQuery1->field("拼音码").asString(), "YFXGXY");

    // BitBtn9 fills 五笔码 only where it is empty, giving "wb6" for I10.x00 and keeping jxby. Its
    // percentage has no decimals.
    f.BitBtn9->click();
    EXPECT_EQ(own("`疾病编码`,`五笔码`"), QStringList({"I10.x00|wb6", "J00.x00|jxby"}));
    EXPECT_EQ(f.BitBtn9->text(), "已完成100%");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(JBMCTest, TheExportWritesTheRowsInViewAnew)
{
    TfrmJBMC &f = open();
    // An existing export file with other content is overwritten, not appended to.
    home->write("05_疾病目录.txt", "old content\r\n");
    f.Edit1->setText("I10");
    f.BitBtn1->click();
    dialogs->answer(IDOK).answer(IDOK);
    // Only the row the search shows is written: one GBK line of 18 fields (17 tabs), ending in
    // CRLF.
    f.BitBtn12->click();
    QFile file(TfrmJBMC::exportPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = gbk::decode(file.readAll());
    EXPECT_TRUE(text.startsWith("I10.x00\t原发性高血压\t1\t2020-01-01 00:00:00\t\t"))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("\r\n"));
    EXPECT_EQ(text.count("\r\n"), 1);
    EXPECT_EQ(text.count('\t'), 17);
    EXPECT_TRUE(dialogs->messages().last().startsWith("数据已经导出到"));
}

TEST_F(JBMCTest, TheImportBindsEachFieldAndReplacesALineAtOnce)
{
    TfrmJBMC &f = open();
    // Quotes and backticks are removed ("K01.000" becomes K01.000, 牙`病 becomes 牙病). The date gains
    // 00:00:00, and the blank trailing fields are stored as NULL.
    const QString line5 = "\"K01.000\"\t牙`病\t1\t2021-01-01\t  ";
    // The quote and backslash in O'Brien\病 are stored as they are, since each field is bound
    // rather than spliced.
    const QString quoted = "Q01.000\tO'Brien\\病\t1\t\t\t\t\t\t1";
    const QString replaced = "I10.x00\t高血压（新）\t1";
    // A line of more fields than the catalogue has fails; the row of its code stays.
    const QString tooLong = "J00.x00" + QString("\tx").repeated(19);
    home->write("import.txt",
                gbk::encode(QStringList({line5, quoted, "", replaced, tooLong}).join("\r\n")));
    dialogs->answer(home->file("import.txt"));
    dialogs->acceptMessages();
    // The line that fails gives one message. I10.x00 ends with a single row under its new name,
    // and the progress bar is hidden again.
    f.BitBtn13->click();
    EXPECT_FALSE(f.PB->isVisible());
    EXPECT_EQ(dialogs->messages().size(), 1); // the line that failed
    EXPECT_EQ(database->scalar("select concat_ws('|',`疾病名称`,`病种标识码`,`开始时间`,"
                               "isnull(`终止时间`),isnull(`备注`)) from ka06_new where "
                               "`疾病编码`='K01.000'"),
              "牙病|1|2021-01-01 00:00:00|1|1");
    EXPECT_EQ(database->scalar("select `疾病名称`=concat('O',char(39),'Brien',char(92),'病') "
                               "from ka06_new where `疾病编码`='Q01.000'"),
              "1");
    EXPECT_EQ(database->column("select `疾病名称` from ka06_new where `疾病编码`='I10.x00'"),
              QStringList({"高血压（新）"}));
    EXPECT_EQ(database->column("select `疾病名称` from ka06_new where `疾病编码`='J00.x00'"),
              QStringList({"急性鼻咽炎"}));
}

TEST(DiseaseImportLine, QuotesAndBackticksGoFieldsArePaddedBlanksAreNull)
{
    // The line is split on tabs into exactly 18 values. Surrounding quotes and backticks go, " "
    // and "" become null, and missing trailing fields are null. Fields are not trimmed: " x "
    // stays " x ".
    const QVector<QVariant> v = stores::diseaseImportValues("\"A\"\t`b`\t \t\tc d\t");
    ASSERT_EQ(v.size(), 18);
    EXPECT_EQ(v[0].toString(), "A");
    EXPECT_EQ(v[1].toString(), "b");
    EXPECT_TRUE(v[2].isNull());
    EXPECT_TRUE(v[3].isNull());
    EXPECT_EQ(v[4].toString(), "c d");
    for (int i = 5; i < 18; ++i)
        EXPECT_TRUE(v[i].isNull()) << i;
    EXPECT_EQ(stores::diseaseImportValues(" x \ty").at(0).toString(), " x "); // untrimmed
}
