// The chronic-disease drug catalogue in the catalogue schema (catalogue_schema.sql): the
// table made by database kind, the import in batches, and the report over the unit's goods.
#include "catalogue/Mbypmlk.h"

#include "Gbk.h"
#include "ModuleContext.h"
#include "stores/ChronicListStores.h"
#include "support/ModuleFixture.h"
#include "support/RecordingReport.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

class MbypmlkTest : public test::ModuleTest
{
protected:
    MbypmlkTest()
    {
        // The catalogue schema loads before the maintenance data.
        fixtures << "catalogue_schema.sql"
                 << "catalogue_maintenance.sql";
    }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    void TearDown() override
    {
        form.reset();
        ModuleTest::TearDown();
    }
    Tfrm_mbypmlk &open()
    {
        // Destroys any earlier form and shows a fresh one. Opening is also what creates the table.
        form = std::make_unique<Tfrm_mbypmlk>();
        form->show();
        return *form;
    }
    int insertStatements() const
    {
        db::Query q(ctx().MainConnection);
        // MySQL's session counter of INSERT statements. The tests compare its difference around
        // the import; -1 if it cannot be read.
        q.setSql("show session status like 'Com_insert'");
        return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
    }
    QStringList reported() const
    {
        // goodsno|险种|zfbz|xsamount per report row, with NULL spelled out for no sales, sorted so
        // the query order does not matter.
        QStringList rows;
        db::Query *q = form->ADOQuery1;
        for (int r = 0; r < q->recordCount(); ++r)
            rows << q->valueAt(r, q->fieldIndex("goodsno")).toString() + "|"
                        + q->valueAt(r, q->fieldIndex("险种")).toString() + "|"
                        + q->valueAt(r, q->fieldIndex("zfbz")).toString() + "|"
                        + (q->valueAt(r, q->fieldIndex("xsamount")).isNull()
                               ? QString("NULL")
                               : q->valueAt(r, q->fieldIndex("xsamount")).toString());
        rows.sort();
        return rows;
    }
    std::unique_ptr<Tfrm_mbypmlk> form;
};

} // namespace

TEST_F(MbypmlkTest, TheTableIsMadeOnceByDatabaseKind)
{
    EXPECT_EQ(database->scalar("select count(*) from information_schema.tables where "
                               "table_schema='qtk' and table_name='yb_mxbypml'"),
              "0");
    // The first open creates qtk.yb_mxbypml. A second open finds it and does nothing more, with no
    // dialog.
    open();
    EXPECT_EQ(database->scalar("select count(*) from information_schema.tables where "
                               "table_schema='qtk' and table_name='yb_mxbypml'"),
              "1");
    open(); // present: nothing more
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    // The SQL Server DDL uses brackets and no backticks, and its existence check queries
    // sysobjects. Other dialects get an empty check, and the MySQL DDL uses backticks.
    const QString server = stores::chronicDrugTableDdl(db::Dialect::SqlServer);
    EXPECT_TRUE(server.contains("[目录编码] varchar(50) not null"));
    EXPECT_FALSE(server.contains('`'));
    EXPECT_TRUE(stores::chronicDrugTableCheck(db::Dialect::SqlServer).contains("sysobjects"));
    EXPECT_TRUE(stores::chronicDrugTableCheck(db::Dialect::Other).isEmpty());
    EXPECT_TRUE(stores::chronicDrugTableDdl(db::Dialect::MySql).contains("`目录编码` varchar(50)"));
}

TEST_F(MbypmlkTest, TheImportSendsFiveHundredLinesAStatementWithCodesTrimmed)
{
    Tfrm_mbypmlk &f = open();
    // Codes carry surrounding spaces that are trimmed ("  C7 " becomes C7). The blank line is
    // skipped, giving 1201 rows in batches of 500, 500 and 201: three statements.
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << QString("  C%1 \t职工基本医疗保险\t名称%1\t甲").arg(i);
    lines.insert(3, "   "); // blank lines are skipped
    lines << "C9999\t城乡居民基本医疗保险";
    home->write("txt/mbypml.txt", gbk::encode(lines.join("\r\n")));
    const int before = insertStatements();
    f.BitBtn1->click(); // the file is there: no dialog
    EXPECT_EQ(insertStatements() - before, 3);
    EXPECT_EQ(database->scalar("select count(*) from qtk.yb_mxbypml"), "1201");
    EXPECT_EQ(database->scalar("select concat_ws('|',`目录编码`,`医保目录名称`,`目录类别`) from "
                               "qtk.yb_mxbypml where `目录编码`='C7'"),
              "C7|名称7|甲");
    // A two-field line stores empty strings, not NULLs, for name and class, so concat_ws gives
    // "|".
    EXPECT_EQ(database->scalar("select concat_ws('|',`医保目录名称`,`目录类别`) from "
                               "qtk.yb_mxbypml where `目录编码`='C9999'"),
              "|");
    // Again with another name and class: only the name changes.
    home->write("txt/mbypml.txt", gbk::encode("C7\t职工基本医疗保险\t新名称\t乙"));
    // Importing the same code again updates its name and keeps its class 甲.
    f.BitBtn1->click();
    EXPECT_EQ(database->scalar("select concat_ws('|',`医保目录名称`,`目录类别`) from "
                               "qtk.yb_mxbypml where `目录编码`='C7'"),
              "新名称|甲");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_FALSE(f.PB->isVisible());
}

// A batch the database refuses is counted and said; the other batches are written.
TEST_F(MbypmlkTest, ABatchThatIsNotWrittenIsSaid)
{
    Tfrm_mbypmlk &f = open();
    ASSERT_TRUE(database->run("DELIMITER //\n"
                              "CREATE TRIGGER qtk.refuse_bad BEFORE INSERT ON qtk.yb_mxbypml FOR "
                              "EACH ROW IF NEW.`目录编码` = 'BAD' THEN SIGNAL SQLSTATE '45000' SET "
                              "MESSAGE_TEXT = 'refused'; END IF//\n"
                              "DELIMITER ;\n"));
    QStringList lines;
    for (int i = 0; i < 1200; ++i)
        lines << QString("%1\t职工基本医疗保险\t名称\t甲")
                     .arg(i == 700 ? "BAD" : "C" + QString::number(i));
    home->write("txt/mbypml.txt", gbk::encode(lines.join("\r\n")));
    dialogs->acceptMessages();
    f.BitBtn1->click(); // lines 0..500, 501..1000 (refused), 1001..1199
    EXPECT_EQ(database->scalar("select count(*) from qtk.yb_mxbypml"), "700");
    ASSERT_FALSE(dialogs->messages().isEmpty());
    EXPECT_EQ(dialogs->messages().last(), "导入未完成：1批数据未能写入。");
    EXPECT_FALSE(f.PB->isVisible());
}

TEST_F(MbypmlkTest, WithoutTheFileTheOperatorChoosesOne)
{
    Tfrm_mbypmlk &f = open();
    // Without txt/mbypml.txt the button asks for a file with the *.txt filter. An empty answer
    // imports nothing.
    dialogs->answer(QString());
    f.BitBtn1->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].kind, DialogRequest::OpenFile);
    EXPECT_EQ(dialogs->dialogs()[0].text, "数据文件|*.txt");
    EXPECT_EQ(database->scalar("select count(*) from qtk.yb_mxbypml"), "0");
}

TEST_F(MbypmlkTest, TheReportListsGoodsOnTheListWithStockOrSalesIn2022)
{
    Tfrm_mbypmlk &f = open();
    // G004's stock is set to 0, and its only sale is in 2023; G003 sold 2 in 2022. G001 appears
    // once per insurance line of its code. ComboBox1 index 2 keeps only the 城乡居民 line.
    ASSERT_TRUE(database->run(
        "insert into qtk.yb_mxbypml "
        "values('XN02BAB087A001010100000','职工基本医疗保险','布洛芬',''),"
        "('XN02BAB087A001010100000','城乡居民基本医疗保险','布洛芬',''),"
        "('XC08CAN052A012010100000','职工基本医疗保险','硝苯地平',''),"
        "('XJ01CAA041E001010100000','职工基本医疗保险','阿莫西林','');"
        "update tr_matedepobatch set amount=0 where gid=4;"
        "insert into td_sale_head(id,oper_date) values(1,'2022-06-01'),(2,'2023-01-02');"
        "insert into td_sale_voice(id,itemid,gid,batchid,amount) values(1,1,3,1,2),(2,1,4,1,5)"));
    // G003 has no stock but sales in 2022; G004 neither stock nor sales in 2022.
    f.BitBtn2->click();
    EXPECT_EQ(reported(), QStringList({"G001|城乡居民基本医疗保险|10.0000|NULL",
                                       "G001|职工基本医疗保险|10.0000|NULL",
                                       "G003|职工基本医疗保险|0.0000|2.0000"}));
    f.ComboBox1->setCurrentIndex(2);
    f.BitBtn2->click();
    EXPECT_EQ(reported(), QStringList({"G001|城乡居民基本医疗保险|10.0000|NULL"}));
    EXPECT_TRUE(f.BitBtn2->isEnabled());
}

// The report prints with its own template; ticked, the box opens the designer instead.
TEST_F(MbypmlkTest, TheReportPrintsWithItsTemplate)
{
    // The recording report in the home directory captures the print calls. BitBtn4 prints through
    // FR_PrintRpt with the .fr3 template; with CheckBox1 ticked, it calls FR_FileReport instead.
    test::RecordingReport report(*home);
    ASSERT_TRUE(report.install());
    Tfrm_mbypmlk &f = open();
    ASSERT_TRUE(database->run("insert into qtk.yb_mxbypml values('XN02BAB087A001010100000',"
                              "'职工基本医疗保险','布洛芬','')"));
    f.BitBtn2->click();
    f.BitBtn4->click();
    QStringList printed = report.take();
    EXPECT_TRUE(printed.contains("call FR_PrintRpt")) << printed.join('\n').toStdString();
    EXPECT_TRUE(printed.contains("template 慢病经营药品目录.fr3"));
    f.CheckBox1->setChecked(true);
    f.BitBtn4->click();
    EXPECT_TRUE(report.take().contains("call FR_FileReport"));
    EXPECT_TRUE(QFile::exists(HTSYS_SOURCE_DIR "/src/screens/catalogue/慢病经营药品目录.fr3"));
}
