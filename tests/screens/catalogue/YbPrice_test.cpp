// The payment-price screen driven as an operator does: the list and its colours, the sync
// of the prices to the payment limit, the price import from a workbook and one goods'
// adjustment.
#include "catalogue/Tiaojiage.h"
#include "catalogue/YbPrice.h"

#include "AccessCodes.h"
#include "GridServices.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "support/SheetFiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

// Each test loads catalogue_maintenance.sql and connects the module before it runs, and keeps the
// one open screen in form so that listed() can read that screen's query and grid.
class YbPriceTest : public test::ModuleTest
{
protected:
    YbPriceTest() { fixtures << "catalogue_maintenance.sql"; }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    void TearDown() override
    {
        // The screen is released before the base teardown, so it is destroyed while the fixture it
        // was built against still stands.
        form.reset();
        ModuleTest::TearDown();
    }
    TFrmYbPrice &open()
    {
        form = std::make_unique<TFrmYbPrice>();
        // With WA_DeleteOnClose off, closing the window cannot delete the widget that the
        // unique_ptr still owns and deletes later.
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->show();
        return *form;
    }
    // goodsno|quoteprice|支付价|jylsj|colour of each listed goods.
    QStringList listed() const
    {
        // Each row is goodsno, quoteprice, 支付价, jylsj and a colour, read by record index from
        // ADOQuery1, with the colour taken from priceCellStyle of that index.
        QStringList rows;
        db::Query *q = form->ADOQuery1;
        for (int r = 0; r < q->recordCount(); ++r) {
            const ui::RowStyle style = form->priceCellStyle(r);
            // No valid foreground gives "-" and red gives "red", while any other valid colour is
            // reported as "green".
            const QString colour = !style.foreground.isValid()           ? "-"
                                   : style.foreground == QColor(Qt::red) ? "red"
                                                                         : "green";
            rows << QStringList({q->valueAt(r, q->fieldIndex("goodsno")).toString(),
                                 q->valueAt(r, q->fieldIndex("quoteprice")).toString(),
                                 q->valueAt(r, q->fieldIndex("支付价")).toString(),
                                 q->valueAt(r, q->fieldIndex("jylsj")).toString(), colour})
                        .join('|');
        }
        // Sorting makes the comparisons independent of the order the query returns.
        rows.sort();
        return rows;
    }
    int insertStatements() const
    {
        // The second column of the Com_insert status row is the counter, so differences of it
        // count the insert statements sent on MainConnection; -1 means the query failed or gave no
        // row.
        db::Query q(ctx().MainConnection);
        q.setSql("show session status like 'Com_insert'");
        return q.open() && !q.isEmpty() ? q.value(1).toInt() : -1;
    }
    QStringList prices(const char *table) const
    {
        // The table name is pasted into the SQL as given, so only fixed names are passed.
        return database->column(QString("select concat_ws('|',gid,quoteprice,min_outprice) from ")
                                + table + " where gid<=4 order by gid");
    }
    std::unique_ptr<TFrmYbPrice> form;
};

} // namespace

TEST_F(YbPriceTest, TheListSuggestsAPriceAndColoursThePricesAgainstIt)
{
    ctx().UserInfo.unit_kind = 1; // a retail pharmacy: the suggestion is the limit × 1.15
    TFrmYbPrice &f = open();
    // BitBtn2 reruns the list query with the current filters and unit kind.
    f.BitBtn2->click();
    // The limit 10 × 1.15 gives 11.50 and 4 × 1.15 gives 4.60, while G003's zero limit gives 0.00
    // and no colour; 12 and 5 lie above both the limit and the suggestion and show red, and 9 lies
    // below both and shows green.
    EXPECT_EQ(listed(),
              QStringList({"G001|12.0000|10.0000|11.50|red", "G002|9.0000|10.0000|11.50|green",
                           "G003|30.0000|0.0000|0.00|-", "G004|5.0000|4.0000|4.60|red"}));
    // The amount column stays hidden while the stock filter is off.
    EXPECT_FALSE(f.DBGridEh1->column(f.DBGridEh1->columnOfField("amount")).visible);

    ctx().UserInfo.unit_kind = 2;
    f.BitBtn2->click();
    // With unit kind 2 the suggestion equals the limit, the × 1.00 case of priceListSql.
    EXPECT_EQ(listed().first(), "G001|12.0000|10.0000|10.00|red");
    EXPECT_EQ(listed().at(1), "G002|9.0000|10.0000|10.00|green");

    const struct
    {
        bool overLimit, stock;
        int kind;
        QStringList goods;
    } cases[] = {
        {true, false, 0, {"G001", "G004"}},         // above a positive limit only
        {false, true, 0, {"G001", "G002", "G004"}}, // in stock only
        {false, false, 3, {"G003"}},                // 中成药
        {false, false, 1, {"G001", "G002", "G004"}},
    };
    for (const auto &c : cases) {
        f.CheckBox2->setChecked(c.overLimit);
        f.CheckBox1->setChecked(c.stock);
        // kind is a ComboBox1 index, and index 0 puts no kind condition on the list.
        f.ComboBox1->setCurrentIndex(c.kind);
        f.BitBtn2->click();
        QStringList goods;
        for (const QString &row : listed())
            goods << row.section('|', 0, 0);
        EXPECT_EQ(goods, c.goods) << c.overLimit << c.stock << c.kind;
        // The amount column is shown exactly when the stock filter is checked.
        EXPECT_EQ(f.DBGridEh1->column(f.DBGridEh1->columnOfField("amount")).visible, c.stock);
    }
    // Neither the filters nor the reruns open any dialog.
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(YbPriceTest, ASyncSetsPricesToTheLimitInBatchesAfterOneBackup)
{
    // 301 more goods with a limit: 304 rows to set, two statements per table.
    ASSERT_TRUE(database->run(
        "insert into tr_matecode(gid,goodsno,comname,ybcode) select 100+seq,concat('S',seq),'批量',"
        "concat('B',seq) from seq_1_to_301;"
        "insert into yb_ybml(hilist_code,hilist_pric_uplmt_amt) select concat('B',seq),2 from "
        "seq_1_to_301;"
        "insert into tr_matedepo(orgid,uid,gid,quoteprice,min_outprice) select 1,1,100+seq,1,1 "
        "from seq_1_to_301"));
    TFrmYbPrice &f = open();
    f.BitBtn2->click();
    // 305 is the 4 fixture goods plus the 301 added ones, G003 included although its limit is 0.
    ASSERT_EQ(f.ADOQuery1->recordCount(), 305);
    f.Edit1->setText("1.1");
    // Cancelling the confirmation ends the sync, so gid 1 keeps its quoteprice of 12.
    dialogs->answer(IDCANCEL);
    f.BitBtn5->click();
    EXPECT_EQ(prices("tr_matedepo").first(), "1|12.0000|11.0000");

    const int before = insertStatements();
    // OK confirms the sync and 1 dismisses the closing message.
    dialogs->answer(IDOK).answer(1);
    f.BitBtn5->click();
    // The counter is read right before the confirmed click, so the cancelled sync above adds
    // nothing to the count.
    EXPECT_EQ(insertStatements() - before, 4);
    EXPECT_EQ(dialogs->messages().last(), "更新完成！");
    // Goods without a positive limit keep their prices.
    EXPECT_EQ(prices("tr_matedepo"), QStringList({"1|11.0000|11.0000", "2|11.0000|11.0000",
                                                  "3|30.0000|29.0000", "4|4.4000|4.4000"}));
    // Each price becomes limit × 1.1: 10 × 1.1 = 11 for gids 1 and 2 and 4 × 1.1 = 4.4 for gid 4,
    // and the policy table has no row for gid 3.
    EXPECT_EQ(prices("tr_matecode_inpolicy"),
              QStringList({"1|11.0000|11.0000", "2|11.0000|11.0000", "4|4.4000|4.4000"}));
    // Every added goods has limit 2, so 2 × 1.1 = 2.2.
    EXPECT_EQ(database->scalar("select count(*) from tr_matedepo where gid>100 and "
                               "quoteprice=2.2"),
              "301");
    // The backup holds the prices before the first sync; a second sync keeps them.
    EXPECT_EQ(database->scalar("select concat_ws('|',quoteprice,min_outprice,bj) from "
                               "tr_matecode_zfj where gid=1"),
              "12.0000|11.0000|0");
    f.Edit1->setText("x"); // not a number: the limit itself
    dialogs->answer(IDOK).answer(1);
    f.BitBtn5->click();
    // With no factor the price for gid 1 is its limit of 10.
    EXPECT_EQ(prices("tr_matedepo").first(), "1|10.0000|10.0000");
    EXPECT_EQ(database->scalar("select count(*) from tr_matecode_zfj"), "306");
    // The third sync leaves the backup's 306 rows and gid 1's saved price of 12 in place.
    EXPECT_EQ(database->scalar("select quoteprice from tr_matecode_zfj where gid=1"), "12.0000");
}

TEST_F(YbPriceTest, ASyncThatFailsSaysSoAndChangesNoTableAlone)
{
    // The check constraint makes every update of the policy table that sets a price of 5 or more
    // fail.
    ASSERT_TRUE(database->run("alter table tr_matecode_inpolicy add constraint no_prices "
                              "check (quoteprice < 5)"));
    TFrmYbPrice &f = open();
    f.BitBtn2->click();
    // The answers are, in order, the confirmation, an OK and the dismissal of the closing message.
    dialogs->answer(IDOK).answer(IDOK).answer(1);
    f.BitBtn5->click();
    EXPECT_EQ(dialogs->messages().last(), "更新未完成：1批价格未能更新，其余已更新。");
    // The depot price for gid 1 also stays at 12, so the failed batch is left unapplied in
    // tr_matedepo as well.
    EXPECT_EQ(prices("tr_matedepo").first(), "1|12.0000|11.0000");

    // Without the backup of the prices no price is synced.
    ASSERT_TRUE(database->run("alter table tr_matecode_inpolicy drop constraint no_prices;"
                              "drop table tr_matecode_zfj; create table tr_matecode_zfj(x int)"));
    dialogs->clear();
    dialogs->acceptMessages();
    // Only the question is answered; the backup's failure message is accepted by acceptMessages.
    dialogs->answer(IDOK);
    f.BitBtn5->click();
    EXPECT_EQ(dialogs->messages().size(), 2); // the question and the backup's failure
    EXPECT_EQ(prices("tr_matedepo").first(), "1|12.0000|11.0000");
}

TEST_F(YbPriceTest, TheWorkbookImportTakesPositivePricesOfRowsWithACode)
{
    // W6's code holds an apostrophe (char 39) and a backslash (char 92), so the import must store
    // a code containing both.
    ASSERT_TRUE(database->run(
        "insert into tr_matecode(gid,goodsno,ybcode,quoteprice) values(11,'W1','X001',1),"
        "(12,'W2','X002',1),(13,'W3','X003',1),(14,'W4','X004',1),(15,'W5','X005',1),"
        "(16,'W6',concat('O',char(39),'1',char(92)),1),(17,'W7','Y999',1)"));
    TFrmYbPrice &f = open();
    // btn3 shows the import panel pnl1; a second click hides it again.
    f.btn3->click();
    EXPECT_TRUE(f.pnl1->isVisible());
    // The row and column numbers must be numbers other than 0; the wrong one takes the focus.
    QApplication::setActiveWindow(&f);
    QCoreApplication::processEvents();
    // Focus only counts while the window is active, so the hasFocus check below needs it.
    ASSERT_TRUE(f.isActiveWindow());
    f.btn2->setFocus();
    f.Edit3->setText("0");
    dialogs->answer(1);
    // Column 0 is refused before any code is asked for, and the single answer dismisses the
    // message.
    f.btn2->click();
    EXPECT_EQ(dialogs->messages().last(), "请输入医保编码的列号，比如第二列是医保编码，则列号为2");
    EXPECT_TRUE(f.Edit3->hasFocus());
    f.Edit3->setText("2");
    // A wrong maintenance code ends it without a word.
    dialogs->answer(QString("lemontic1"));
    f.btn2->click();
    // Edit1 holds the factor the imported prices are multiplied by.
    f.Edit1->setText("1.100");
    // The answers are the maintenance code, the workbook's path and the closing OK.
    dialogs->answer(QString(access::MaintenanceCode))
        .answer(QString(HTSYS_SOURCE_DIR "/tests/fixtures/prices.xls"))
        .answer(IDOK);
    f.btn2->click();
    // W3 to W5 and W7 keep their price of 1, while W1, W2 and W6 take prices from the workbook.
    EXPECT_EQ(database->column("select concat_ws('|',goodsno,quoteprice) from tr_matecode "
                               "where gid between 11 and 17 order by gid"),
              QStringList({"W1|11.0000", "W2|13.7500", "W3|1.0000", "W4|1.0000", "W5|1.0000",
                           "W6|7.9800", "W7|1.0000"}));
    // The progress bar is hidden again once the import ends.
    EXPECT_FALSE(f.PB->isVisible());
    f.btn3->click();
    EXPECT_FALSE(f.pnl1->isVisible());
}

// A sheet may name a row far beyond its data: only the rows holding values are walked, so
// the import ends at once; a sheet beyond the format's bounds is refused naming the cell,
// and nothing of it is imported.
TEST_F(YbPriceTest, TheWorkbookImportWalksOnlyFilledRowsAndRefusesASheetBeyondTheFormat)
{
    ASSERT_TRUE(database->run("insert into tr_matecode(gid,goodsno,ybcode,quoteprice) "
                              "values(11,'W1','X001',1),(12,'W2','X002',1)"));
    QTemporaryDir dir;
    // Row 1048576 is the last row an xlsx sheet may hold, so this sheet stays within the format.
    const QString far = test::writeXlsxSheet(
        dir.path(), "<row r=\"3\">" + test::xlsxTextCell("B3", "X001")
                        + test::xlsxNumberCell("C3", 5) + "</row><row r=\"1048576\">"
                        + test::xlsxTextCell("B1048576", "X002") + test::xlsxNumberCell("C1048576", 6)
                        + "</row>",
        "far.xlsx");
    // Row 2147483647 lies beyond the 1048576 rows the xlsx format allows.
    const QString beyond = test::writeXlsxSheet(
        dir.path(), "<row r=\"3\">" + test::xlsxTextCell("B3", "X001")
                        + test::xlsxNumberCell("C3", 9) + "</row><row r=\"2147483647\">"
                        + test::xlsxTextCell("B2147483647", "X002") + "</row>",
        "beyond.xlsx");
    TFrmYbPrice &f = open();
    f.btn3->click();
    f.Edit2->setText("3"); // the first row
    f.Edit3->setText("2"); // the code's column
    f.Edit4->setText("3"); // the price's column
    f.Edit1->setText("1");
    // No closing OK is queued because the refused sheet ends the import before it.
    dialogs->answer(QString(access::MaintenanceCode)).answer(beyond);
    dialogs->acceptMessages();
    f.btn2->click();
    // The refusal names the row that lies out of range.
    EXPECT_TRUE(dialogs->messages().last().contains("第2147483647行"))
        << dialogs->messages().last().toStdString();
    dialogs->clear();
    dialogs->answer(QString(access::MaintenanceCode)).answer(far).answer(IDOK);
    int steps = 0; // rows walked, as the progress bar shows them
    // Only positive values are counted, so the import's reset of the bar to 0 is not taken as a
    // step.
    QObject::connect(f.PB, &QProgressBar::valueChanged, [&steps](int value) { steps += value > 0; });
    f.btn2->click();
    // Two steps mean the rows between 3 and 1048576 were never walked.
    EXPECT_EQ(steps, 2);
    // Factor 1 keeps the sheet prices as they are: 5 and 6.
    EXPECT_EQ(database->column("select concat_ws('|',goodsno,quoteprice) from tr_matecode "
                               "where gid in (11,12) order by gid"),
              QStringList({"W1|5.0000", "W2|6.0000"}));
}

TEST_F(YbPriceTest, AnAdjustmentStoresPricesAndHistoryTogether)
{
    // This name is the one the history row records as writeman.
    ctx().UserInfo.user_name = "张医生";
    TFrmYbPrice &f = open();
    f.BitBtn2->click();
    ASSERT_TRUE(f.ADOQuery1->locate("goodsno", "G001"));
    // The callback runs on the adjustment dialog that BitBtn6 opens for the row ADOQuery1 is on,
    // and its result is the dialog's result.
    dialogs->answerDialog([](QObject *dialog) {
        auto *d = qobject_cast<Tfrm_tiaojiage *>(dialog);
        EXPECT_EQ(d->Edit3->text(), "布洛芬缓释胶囊");
        EXPECT_EQ(d->Edit4->text(), "芬必得");
        EXPECT_EQ(d->Edit10->text(), "12.0000");
        d->Edit8->setText("13.5");
        // A cleared min_outprice is shown as 0.00 after BitBtn1Click and stored as 0.
        d->Edit9->clear();
        // The memo holds a quote and a backslash, which the history query below compares character
        // for character.
        d->Edit7->setText("调价'说明\\");
        d->BitBtn1Click();
        EXPECT_EQ(d->Edit9->text(), "0.00");
        return d->result();
    });
    f.BitBtn6->click();
    // The new quoteprice of 13.5 and the min_outprice of 0 reach the depot and policy tables
    // alike.
    EXPECT_EQ(prices("tr_matedepo").first(), "1|13.5000|0.0000");
    EXPECT_EQ(prices("tr_matecode_inpolicy"), QStringList({"1|13.5000|0.0000"}));
    // The history row keeps the old price of 12, the new price of 13.5 and the user's name, and
    // the last field is 1 when the memo is stored unchanged.
    EXPECT_EQ(database->scalar("select concat_ws('|',gid,orgid,uid,oldprice,newprice,writeman,"
                               "length(old_num),memo=concat('调价',char(39),'说明',char(92))) "
                               "from td_pricchan_his"),
              "1|1|1|12.0000|13.5000|张医生|17|1");
    // The row shows the stored prices.
    EXPECT_EQ(f.ADOQuery1->field("goodsno").asString(), "G001");
    EXPECT_EQ(f.ADOQuery1->field("quoteprice").asString(), "13.5000");

    // A history that cannot be written leaves the prices as they were.
    ASSERT_TRUE(database->run("alter table td_pricchan_his drop column itemid"));
    dialogs->acceptMessages();
    dialogs->answerDialog([](QObject *dialog) {
        auto *d = qobject_cast<Tfrm_tiaojiage *>(dialog);
        d->Edit8->setText("20");
        d->BitBtn1Click();
        return d->result();
    });
    f.BitBtn6->click();
    // The price of 20 reaches neither the table nor the listed row.
    EXPECT_EQ(prices("tr_matedepo").first(), "1|13.5000|0.0000");
    EXPECT_EQ(f.ADOQuery1->field("quoteprice").asString(), "13.5000");
}

TEST(PriceListStatement, IsWrittenForTheDatabaseKind)
{
    stores::PriceListFilter filter;
    filter.showStock = true;
    filter.overLimit = true;
    filter.kind = "09";
    // With showStock, overLimit and a kind set, the statement gets the positive-limit condition, a
    // bound kind parameter and a factor of 1.00.
    const QString mySql = stores::priceListSql(filter);
    EXPECT_TRUE(mySql.contains("ifnull(c.hilist_pric_uplmt_amt,0)>0"));
    EXPECT_TRUE(mySql.contains("b.medic_type=:kind"));
    EXPECT_TRUE(mySql.contains("*1.00 as decimal(12,2)"));
    filter.retailPharmacy = true;
    // The retail pharmacy flag turns the factor to 1.15, the one the list test sees for unit kind
    // 1.
    EXPECT_TRUE(stores::priceListSql(filter).contains("*1.15 as decimal(12,2)"));
}
