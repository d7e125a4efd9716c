// The fund payment tables and the fee statistics driven as an operator does over a month of
// settlements: the fifteen-row table on every database kind that computes it, printed to a
// PDF page; the table by clearing province; the monthly fund table, which keeps its rows when
// its statement fails; the statistics; and the stored reconciliation outcomes of a month.
#include "payment/BFB.h"
#include "payment/BFB2.h"
#include "payment/BFB3.h"
#include "payment/Jj_query.h"
#include "payment/Query_dz.h"
#include "payment/Xz_query.h"

#include "ExactDecimal.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <memory>

using namespace htsys;

namespace {

// The first block, its subtotal and the total of May as the store's test gives them, every
// column: xh, name, rc, then the 23 amounts.
const QStringList GoldenLines = {
    "1 职工医保 5 115.40 35.40 30.00 5.00 40.00 2.00 1.00 4.00 2.00 0.00 0.50 0.00 0.00 79.50 "
    "0.00 0.00 0.00 1.00 1.50 0.00 47.00 0.00 129.00",
    "2 居民医保 2 80.00 10.00 0.00 0.00 50.00 0.00 0.00 0.00 0.00 4.00 0.00 5.00 6.00 65.00 0.00 "
    "1.10 0.00 0.00 36.10 0.00 0.00 0.00 102.20",
    "3 离休 1 200.00 0.00 0.00 0.00 150.00 50.00 0.00 0.00 0.00 0.00 0.00 0.00 7.00 222.00 "
    "15.00 8.00 0.00 0.00 0.00 0.00 0.00 0.00 230.00",
    "4 子女 1 60.00 6.00 0.00 0.00 54.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 0.00 54.00 0.00 "
    "0.00 0.00 0.00 0.00 9.00 0.00 0.00 63.00",
    "5 小计 9 455.40 51.40 30.00 5.00 294.00 52.00 1.00 4.00 2.00 4.00 0.50 5.00 13.00 420.50 "
    "15.00 9.10 0.00 1.00 37.60 9.00 47.00 0.00 524.20",
};

QString zeroLine(int xh, const char *name)
{
    // Builds the row for a block with no settlements: the sequence number, the name, a count of
    // "0", then one "0.00" for each of the db::PaymentAmountCount amount columns, all joined by
    // blanks.
    QStringList parts{QString::number(xh), QString::fromUtf8(name), "0"};
    for (int i = 0; i < db::PaymentAmountCount; ++i)
        parts << "0.00";
    return parts.join(' ');
}

// Assembles the fifteen expected rows in their order. Rows 1 to 5 are the golden block. Rows 6 to
// 10 are an all-zero block. Rows 11 to 14 repeat the first four golden rows, renumbered. Row 15 is
// the golden subtotal relabelled as the total.
QStringList goldenTable()
{
    QStringList all = GoldenLines;
    all << zeroLine(6, "职工医保") << zeroLine(7, "居民医保") << zeroLine(8, "离休")
        << zeroLine(9, "子女") << zeroLine(10, "小计");
    for (int i = 0; i < 4; ++i)
        all << QString(GoldenLines[i]).replace(0, 1, QString::number(11 + i));
    // The total carries the subtotal's figures unchanged; only the leading "5 小计" becomes "15 合计".
    all << QString(GoldenLines[4]).replace("5 小计", "15 合计");
    return all;
}

class PaymentScreensTest : public test::ModuleTest
{
protected:
    // The fixture file is added in the constructor, so it is already listed when ModuleTest::SetUp
    // runs.
    PaymentScreensTest() { fixtures << QStringLiteral("payment_tables.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        // The screens' filter bars and queries read these operator and area codes. With both the
        // province and cross-region codes set, the BFB area choice offers four entries; the
        // filter-bar test clears them to get two.
        ModuleContext &c = ctx();
        c.UserInfo.unit_code = "H33010000001";
        c.UserInfo.unit_name = "诊所";
        c.UserInfo.province_area_code = "339900";
        c.UserInfo.cross_region_area_code = "330000";
        c.InstitutionCode = "H33010000001";
        c.PoolingAreaCode = "330100";
        c.ProvincialFlag = 1;
        c.CrossRegionAreaCode = "330000";
    }
    template <class Screen>
    Screen &open()
    {
        // The fixture's vector owns every screen opened. Delete-on-close is switched off so that
        // closing a screen cannot delete a widget the unique_ptr will delete again.
        auto *s = new Screen;
        screens.emplace_back(s);
        s->setAttribute(Qt::WA_DeleteOnClose, false);
        s->show();
        return *s;
    }
    template <class Screen>
    static void may(Screen &s)
    {
        // Sets the period to the whole of May 2024, both ends included.
        s.DateTimePicker1->setDate(QDate(2024, 5, 1));
        s.DateTimePicker2->setDate(QDate(2024, 5, 31));
    }
    // Each row of a data set, its fields' texts joined by blanks.
    static QStringList lines(const db::Query &q, const QStringList &fields = {})
    {
        // With no fields given, every field of the data set is used, in the data set's own order.
        const QStringList names = fields.isEmpty() ? q.fieldNames() : fields;
        QStringList out;
        for (int r = 0; r < q.recordCount(); ++r) {
            QStringList parts;
            for (const QString &f : names)
                parts << ui::DataGrid::displayText(q.valueAt(r, q.fieldIndex(f)));
            out << parts.join(' ');
        }
        return out;
    }
    static QStringList tableLines(const TfrmBFB &s)
    {
        QStringList fields = s.ADOQuery1->fieldNames();
        // insutype is dropped so each row starts with xh, name and rc, as the golden lines do.
        fields.removeAll("insutype");
        return lines(*s.ADOQuery1, fields);
    }
    // Prints the screen to a PDF file and returns the page's text.
    QString printedPage(QPushButton *print, const QString &templateName, const QString &png)
    {
        // Copies the report template into the test home, then stores flow parameter 21 with value
        // 2, which sends the print to a file rather than a printer.
        EXPECT_TRUE(QFile::copy(HTSYS_SOURCE_DIR "/src/screens/payment/" + templateName,
                                home->file(templateName)));
        EXPECT_TRUE(database->run("insert into tp_flowpara(id,value,orgid,isdisplay)"
                                  " values(21,2,1,1)")); // output to a file
        print->click();
        const QStringList pdfs = QDir(home->file("pdf")).entryList({"*.pdf"}, QDir::Files);
        // Anything other than exactly one PDF in the home's pdf folder yields an empty page, which
        // the caller's ASSERT turns into a failure.
        if (pdfs.size() != 1)
            return QString();
        const QString pdf = home->file("pdf/" + pdfs[0]);
        QProcess text;
        // pdftotext with -layout writes the page's text to standard output. If the tool cannot
        // run, that output is empty and the test fails on the empty page.
        text.start("pdftotext", {"-layout", pdf, "-"});
        text.waitForFinished(30000);
        // The page as a picture, kept in the build folder to be looked at.
        QDir().mkpath(HTSYS_BINARY_DIR "/shots");
        QProcess render;
        render.start("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf,
                                  QStringLiteral(HTSYS_BINARY_DIR "/shots/") + png});
        // The PNG is only for a person to look at; the returned text comes solely from pdftotext.
        render.waitForFinished(30000);
        return QString::fromUtf8(text.readAllStandardOutput());
    }

    std::vector<std::unique_ptr<QWidget>> screens;
};

} // namespace

// MySQL (2) and kind 4 compute the same fifteen rows, the block rows included.
TEST_F(PaymentScreensTest, TheTableIsTheGoldenOneOnEveryKindThatComputesIt)
{
    // Kinds 2 and 4 must each give exactly the fifteen golden rows.
    for (const int kind : {2, 4}) {
        SCOPED_TRACE(kind);
        ctx().DbKind = kind;
        TfrmBFB &s = open<TfrmBFB>();
        EXPECT_EQ(s.windowTitle(), "拨付表");
        may(s);
        s.BitBtn1->click();
        // The query button is enabled again once the query has finished.
        EXPECT_TRUE(s.BitBtn1->isEnabled());
        EXPECT_EQ(tableLines(s), goldenTable());
    }
    // Any other kind computes nothing.
    ctx().DbKind = 7;
    TfrmBFB &other = open<TfrmBFB>();
    may(other);
    other.BitBtn1->click();
    // Kind 7 leaves the data set empty and shows no dialog either.
    EXPECT_EQ(other.ADOQuery1->recordCount(), 0);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(PaymentScreensTest, TheFilterBarOffersWhatTheOperatorRecordHas)
{
    TfrmBFB &s = open<TfrmBFB>();
    // The unit filter offers an empty code, meaning every unit, plus the operator's own unit name.
    EXPECT_EQ(s.ComboBox1->count(), 2);
    EXPECT_EQ(ui::currentCode(s.ComboBox1), "");
    EXPECT_EQ(s.ComboBox1->itemText(1), "诊所");
    EXPECT_EQ(s.ComboBox3->count(), 4);
    EXPECT_TRUE(s.ComboBox4->isHidden());
    // "省异地" shows the province choice, preset inside.
    s.ComboBox3->setCurrentIndex(3);
    EXPECT_FALSE(s.ComboBox4->isHidden());
    EXPECT_EQ(s.ComboBox4->currentText(), "省内异地");
    may(s);
    s.BitBtn1->click();
    // section(' ', 0, 3) keeps xh, name, rc and the first amount. With the province filter, only
    // one 居民医保 settlement of 50.00 remains in row 2.
    EXPECT_EQ(tableLines(s)[1].section(' ', 0, 3), "2 居民医保 1 50.00");
    s.ComboBox3->setCurrentIndex(1);
    EXPECT_TRUE(s.ComboBox4->isHidden());

    // Without the operator's provincial and cross-region codes only the city is offered.
    ctx().UserInfo.province_area_code.clear();
    ctx().UserInfo.cross_region_area_code.clear();
    TfrmBFB &plain = open<TfrmBFB>();
    EXPECT_EQ(plain.ComboBox3->count(), 2);
}

// The printed page is the golden table.
TEST_F(PaymentScreensTest, TheTablePrintsToAPdfPage)
{
    ctx().DbKind = 2;
    TfrmBFB &s = open<TfrmBFB>();
    may(s);
    s.BitBtn1->click();
    const QString page
        = printedPage(s.BitBtn2, "医保费用申请拨付表_new.fr3", "payment-table-2024-05");
    ASSERT_FALSE(page.isEmpty());
    EXPECT_TRUE(page.contains("2024年05月01日至2024年05月31日")) << page.toStdString();
    QStringList printed;
    for (const QString &line : page.split('\n'))
        printed << line.simplified();
    for (const QString &row : goldenTable())
        EXPECT_TRUE(printed.contains(row)) << row.toStdString() << "\n" << page.toStdString();
    // Printing also leaves the period text in the context, in the same form the page shows.
    EXPECT_EQ(ctx().ReportDateText, "2024年05月01日至2024年05月31日");
}

// Without a cross-region code the province is the pooling area's; a null cash part is none.
TEST_F(PaymentScreensTest, TheProvinceTableKnowsTheProvinceWithoutTheCrossRegionCode)
{
    // Each case sets the cross-region code and the ComboBox4 choice and lists the expected
    // clr_optins, insutype, ylfze, jjzf and rc. With no code, choice 1 lists the pooling
    // province's 33 rows and choice 2 the 44 row. With 440000, choice 1 lists 44 and choice 0
    // lists both.
    const struct
    {
        const char *crossRegion;
        int choice;
        QStringList rows;
    } cases[] = {
        {"", 1, {"33 310 115.40 80.00 5", "33 320 500.00 500.00 1", "33 340 200.00 200.00 1",
                 "33 390 50.00 50.00 1", "33 391 60.00 54.00 1", "33 399 1.00 0.00 1"}},
        {"", 2, {"44 390 30.00 20.00 1"}},
        {"440000", 1, {"44 390 30.00 20.00 1"}},
        {"440000", 0,
         {"33 310 115.40 80.00 5", "33 320 500.00 500.00 1", "33 340 200.00 200.00 1",
          "33 390 50.00 50.00 1", "33 391 60.00 54.00 1", "33 399 1.00 0.00 1",
          "44 390 30.00 20.00 1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.crossRegion) + " " + std::to_string(c.choice));
        ctx().CrossRegionAreaCode = c.crossRegion;
        TfrmBFB2 &s = open<TfrmBFB2>();
        may(s);
        s.ComboBox4->setCurrentIndex(c.choice);
        s.BitBtn1->click();
        EXPECT_EQ(lines(*s.MEHBFB, {"clr_optins", "insutype", "ylfze", "jjzf", "rc"}), c.rows);
    }
    TfrmBFB2 &s = open<TfrmBFB2>();
    may(s);
    // ComboBox5 index 1 changes how rows are grouped. The fourth row then shows the type name with
    // clr_optins "00", and the rc footer totals 11.
    s.ComboBox5->setCurrentIndex(1);
    s.BitBtn1->click();
    EXPECT_EQ(lines(*s.MEHBFB, {"clr_optins", "insutype", "dmmc", "jjzf"})[3],
              "00 390 城乡居民基本医疗保险 70.00");
    EXPECT_EQ(s.DBGridEh1->footerValue(1, s.DBGridEh1->columnOfField("rc")), "11");
}

TEST_F(PaymentScreensTest, TheMonthlyFundTableKeepsItsRowsWhenTheStatementFails)
{
    TFrmBFB3 &s = open<TFrmBFB3>();
    may(s);
    s.BitBtn1->click();
    const QStringList shown = lines(*s.MEHBFB);
    EXPECT_EQ(shown.size(), 12);
    EXPECT_TRUE(shown.contains("202405 H33010000001 诊所 350100 二乙基金 103.00"))
        << shown.join('\n').toStdString();

    // Renaming the table makes the statement fail. The error box, answered with 1, must be the
    // only dialog, be captioned 错误, and leave the rows shown before.
    ASSERT_TRUE(database->run("rename table yb_fund_pay to yb_fund_pay_gone"));
    dialogs->answer(1);
    s.BitBtn1->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "错误");
    EXPECT_EQ(lines(*s.MEHBFB), shown);
}

TEST_F(PaymentScreensTest, TheStatisticsScreensShowTheirPeriod)
{
    Tfrm_jj_query &jj = open<Tfrm_jj_query>();
    // The fund query screen hides ComboBox1 and shows BitBtn3, while the insurance-type screen
    // hides BitBtn3. For May they count 6 and 11 visits in their footers.
    EXPECT_TRUE(jj.ComboBox1->isHidden());
    EXPECT_FALSE(jj.BitBtn3->isHidden());
    may(jj);
    jj.BitBtn1->click();
    EXPECT_EQ(jj.ADOQuery1->recordCount(), 6);
    EXPECT_EQ(jj.DBGridEh1->footerValue(1, jj.DBGridEh1->columnOfField("人次数")), "6");

    Tfrm_xz_query &xz = open<Tfrm_xz_query>();
    EXPECT_EQ(xz.windowTitle(), "各险种费用统计");
    EXPECT_TRUE(xz.BitBtn3->isHidden());
    may(xz);
    xz.BitBtn1->click();
    EXPECT_EQ(xz.DBGridEh1->footerValue(1, xz.DBGridEh1->columnOfField("人次")), "11");
}

TEST_F(PaymentScreensTest, TheReconciliationOutcomesOfAMonth)
{
    // Adds dzzt if missing, then five outcomes. Three are May rows of uid 1; one is a June row;
    // one is a May row of uid 9. Only the three uid 1 May rows are expected, summing 100 + 50 + 20
    // = 170.00.
    ASSERT_TRUE(database->run(
        "alter table yb_dz_gjpt add column if not exists dzzt int;"
        "insert into yb_dz_gjpt(orgid,uid,hoscode,insutype,stmt_begndate,clr_type,setl_optins,"
        "medfee_sumamt,fund_pay_sumamt,acct_pay,fixmedins_setl_cnt,dzzt) values"
        "(1,1,'H33010000001','310','2024-05-02','11','330100',100.00,80.00,30.00,2,1),"
        "(1,1,'H33010000001','390','2024-05-02','11','330100',50.00,50.00,0,1,2),"
        "(1,1,'H33010000001','310','2024-05-03','11','339900',20.00,10.00,0,1,1),"
        "(1,1,'H33010000001','310','2024-06-01','11','330100',7.00,7.00,0,1,1),"
        "(1,9,'H33010000001','310','2024-05-04','11','330100',9.00,9.00,0,1,1)"));
    Tfrm_query_dz &s = open<Tfrm_query_dz>();
    // The type list starts with an empty entry, meaning any type, followed by five types.
    EXPECT_EQ(s.ComboBox10->itemText(0), "");
    EXPECT_EQ(s.ComboBox10->count(), 6);
    s.DateTimePicker10->setDate(QDate(2024, 5, 20));
    s.BitBtn86->click();
    EXPECT_EQ(lines(*s.ADOQuery1, {"insutype", "setl_optins", "medfee_sumamt"}),
              (QStringList{"310 330100 100.00", "390 330100 50.00", "310 339900 20.00"}));
    EXPECT_EQ(s.grid_ZEDZ->footerValue(1, s.grid_ZEDZ->columnOfField("medfee_sumamt")), "170.00");
    // A six-character clearing institution counts by its first four; a type narrows.
    s.Edit30->setText("339912");
    s.BitBtn86->click();
    EXPECT_EQ(lines(*s.ADOQuery1, {"insutype", "setl_optins"}), QStringList{"310 339900"});
    s.Edit30->clear();
    s.ComboBox10->setCurrentIndex(s.ComboBox10->findText("城乡居民基本医疗保险"));
    s.BitBtn86->click();
    EXPECT_EQ(lines(*s.ADOQuery1, {"insutype"}), QStringList{"390"});
    // A month without outcomes: no rows, zero footers.
    s.DateTimePicker10->setDate(QDate(2023, 1, 1));
    s.BitBtn86->click();
    EXPECT_EQ(s.ADOQuery1->recordCount(), 0);
    // An empty month gives a footer of "0", not "0.00".
    EXPECT_EQ(s.grid_ZEDZ->footerValue(1, s.grid_ZEDZ->columnOfField("medfee_sumamt")), "0");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
