// The settlement list driven as an operator does: its filters, footers and voucher share,
// the card-less refund with its guards and the reload after it, the invoice templates and a
// reprinted invoice as a PDF page.
#include "settlement/Szthd.h"

#include "Dialogs.h"
#include "EmbeddedScreens.h"
#include "FormRegistry.h"
#include "SettlementServices.h"
#include "platform/PlatformFixture.h"
#include "settlement/InsuranceInvoice.h"
#include "settlement/SaleVoice.h"
#include "support/RecordingOs.h"
#include "support/RecordingReport.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <malloc.h>

using namespace htsys;

// Each test gets settlements.sql, a pharmacy user of area 330100, two platform settlements S001
// and S002 served by the simulator, and a recording report library that is installed only by
// useRecordingLibrary.
class SettlementListTest : public test::PlatformTest
{
protected:
    // The constructor runs before SetUp, so settlements.sql is listed when PlatformTest::SetUp
    // runs.
    SettlementListTest() { fixtures << QStringLiteral("settlements.sql"); }
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        ModuleContext &c = ctx();
        c.UserInfo.area_code = QStringLiteral("330100");
        c.UserInfo.unit_kind = 1; // a pharmacy: 2103
        c.SecondVariantFlag = 1;
        // Amounts are given in hundredths: 10010 total, 3005 cash and 7005 fund, where 10010 −
        // 3005 = 7005; the invoice page later shows 100.10 and 30.05.
        sim::Settlement s001;
        s001.setlId = "S001";
        s001.psnNo = "P001";
        s001.medfeeSumamt = 10010;
        s001.cashPayamt = 3005;
        s001.fundPaySumamt = 7005;
        services.addSettlement(s001);
        // S002 copies S001's amounts and changes only the id, the person and infno.
        sim::Settlement s002 = s001;
        s002.setlId = "S002";
        s002.psnNo = "P002";
        s002.infno = "2207";
        services.addSettlement(s002);
        services.install(sim);
        report = std::make_unique<test::RecordingReport>(*home);
    }
    void TearDown() override
    {
        delete screen;
        report.reset();
        test::PlatformTest::TearDown();
    }
    // Both pickers are set to 2024-03-05 before the screen is shown, so a first search covers that
    // single day.
    Tfrm_szthd &open()
    {
        screen = new Tfrm_szthd;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->DateTimePicker1->setDate(QDate(2024, 3, 5));
        screen->DateTimePicker2->setDate(QDate(2024, 3, 5));
        screen->show();
        return *screen;
    }
    // The settlement ids listed, in order.
    QStringList listed() const
    {
        QStringList ids;
        const db::Query &q = *screen->ADOQuery1;
        const int c = q.fieldIndex("jslsh");
        // A closed query yields an empty list instead of reading fields.
        for (int r = 0; q.isOpen() && r < q.recordCount(); ++r)
            ids << q.valueAt(r, c).toString();
        return ids;
    }
    void selectRow(const QString &jslsh)
    {
        // locate moves the current record, and the row detail and refund act on it; a missing id
        // fails the test with that id.
        ASSERT_TRUE(screen->ADOQuery1->locate("jslsh", jslsh)) << jslsh.toStdString();
    }
    QString footer(const char *field) const
    {
        // Footer row 0 of the grid column bound to the field.
        return screen->DBGridEh1->footerValue(0, screen->DBGridEh1->columnOfField(field));
    }
    // An ASSERT inside a void helper ends only the helper, so callers continue even if
    // installation failed.
    void useRecordingLibrary() { ASSERT_TRUE(report->install()); }
    // report->take drains the recorded lines, so each call sees only what was printed since the
    // previous call, filtered to templates, flags and the two print entry points.
    QStringList recordedTemplates()
    {
        QStringList lines;
        for (const QString &line : report->take())
            if (line.startsWith("template ") || line.startsWith("flag ")
                || line == "call FR_PrintRpt" || line == "call FR_FileReport")
                lines << line;
        return lines;
    }

    sim::SettlementServices services;
    Tfrm_szthd *screen = nullptr;
    // Files the screen opens are collected in os.opened and checked after printing.
    test::RecordingOs os;
    std::unique_ptr<test::RecordingReport> report;
};

TEST_F(SettlementListTest, FiltersChooseTheSettlements)
{
    Tfrm_szthd &s = open();
    ASSERT_EQ(s.ComboBox1->count(), 2); // "全部" and the one settling store
    // Each case sets one filter on top of the reset state and gives the ids expected in order; for
    // example, "去除退费单" drops S004 and S005, which the refund test treats as already refunded and
    // as a reversal row, and "%" matching nothing shows that wildcards are taken literally.
    struct Case
    {
        const char *name;
        std::function<void()> set;
        QStringList expected;
    } cases[] = {
        {"everything of the day", [] {}, {"S001", "S002", "S003", "S004", "S005", "S006", "S007"}},
        {"去除退费单",
         [&] { s.ComboBox3->setCurrentIndex(1); },
         {"S001", "S002", "S003", "S006", "S007"}},
        {"市医保 of 全部",
         [&] { s.ComboBox4->setCurrentIndex(1); },
         {"S001", "S004", "S005", "S006", "S007"}},
        {"省医保", [&] { s.ComboBox4->setCurrentIndex(2); }, {"S002"}},
        {"异地", [&] { s.ComboBox4->setCurrentIndex(3); }, {"S003"}},
        {"普通门诊", [&] { s.ComboBox5->setCurrentIndex(1); }, {"S002", "S007"}},
        {"规定病种", [&] { s.ComboBox5->setCurrentIndex(2); }, {"S003"}},
        // A sale of the day without a serial number must not hide every settlement.
        {"未过帐",
         [&] { s.CheckBox1->setChecked(true); },
         {"S001", "S002", "S003", "S004", "S005", "S007"}},
        {"a store", [&] { s.ComboBox1->setCurrentIndex(1); }, {"S002"}},
        {"invoice number", [&] { s.Edit1->setText("F001"); }, {"S001"}},
        {"personal number", [&] { s.Edit1->setText("P003"); }, {"S003"}},
        {"a quote in the name", [&] { s.Edit1->setText("欧'"); }, {"S002"}},
        {"a backslash in the name", [&] { s.Edit1->setText("陈\\静"); }, {"S003"}},
        {"wildcards are plain characters", [&] { s.Edit1->setText("%"); }, {}},
        {"中药", [&] { s.ComboBox2->setCurrentIndex(1); }, {"S007"}},
    };
    // Every filter is reset before each case, so cases do not build on one another.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.ComboBox1->setCurrentIndex(0);
        s.ComboBox2->setCurrentIndex(0);
        s.ComboBox3->setCurrentIndex(0);
        s.ComboBox4->setCurrentIndex(0);
        s.ComboBox5->setCurrentIndex(0);
        s.CheckBox1->setChecked(false);
        s.Edit1->clear();
        c.set();
        s.BitBtn3->click();
        EXPECT_EQ(listed(), c.expected);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    // The herbal line: one prescription of seven doses, eleven herbs, 77.00.
    EXPECT_TRUE(s.Panel4->isVisibleTo(&s));
    // One prescription of seven doses for 77.00 gives 77.00 / 7 = 11.00 per dose.
    EXPECT_EQ(s.Label4->text(), "统计结果：中药总处方数：1，总贴数：7，处方金额：77.00，"
                                "贴均味数：11.0，贴均费用：11.00");
    // Enter in the search box searches.
    s.ComboBox2->setCurrentIndex(0);
    s.Edit1->setText("王小明");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(s.Edit1, &enter);
    EXPECT_EQ(listed(), (QStringList{"S001", "S004", "S005", "S006", "S007"}));
    EXPECT_FALSE(s.Panel4->isVisibleTo(&s));
}

TEST_F(SettlementListTest, FootersAreExactAndTheFundIsTotalLessCash)
{
    Tfrm_szthd &s = open();
    s.BitBtn3->click();
    // The fund footer is the total less the cash: 259.60 − 80.45 = 179.15.
    EXPECT_EQ(footer("ylfze"), "259.60");
    EXPECT_EQ(footer("xjzf"), "80.45");
    EXPECT_EQ(footer("jjzf"), "179.15");
    EXPECT_EQ(footer("lzylf"), "13.30");
    // Codes are shown by their names.
    selectRow("S003");
    // The grid's view row can differ from the record number, so the row is looked up from recNo
    // before cells are read.
    const int row = s.DBGridEh1->viewRowOf(s.ADOQuery1->recNo());
    EXPECT_EQ(s.DBGridEh1->cellText(row, s.DBGridEh1->columnOfField("YLLB")), "门诊慢病");
    EXPECT_EQ(s.DBGridEh1->cellText(row, s.DBGridEh1->columnOfField("gend")), "男");
    EXPECT_EQ(s.DBGridEh1->cellText(row, s.DBGridEh1->columnOfField("kbz")), "身份证");
}

// A busy day of settlements, each with its insured person: the list holds them compactly, not a
// value object per cell of its 80 and more columns (a year of a busy clinic is 100,000 rows).
TEST_F(SettlementListTest, ListedRowsAreHeldCompactly)
{
    const int count = 3000;
    // Recursive inserts add 3000 persons and 3000 settlements timed at 2024-03-05 plus n seconds;
    // 3000 seconds is 50 minutes, so all of them fall on the searched day, and the iteration limit
    // is raised above 3000 so the recursion can complete.
    ASSERT_TRUE(database->run(
        QStringLiteral(
            "set session max_recursive_iterations = 10000;"
            "insert into yb_prn_baseinfo(psn_no,psn_cert_type,certno,psn_name,gend,brdy,age,"
            "insutype,psn_type,insuplc_admdvs,cardtype,vircardno,card_sn)"
            " with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)"
            " select concat('Q', n), '01', concat('3301021990', lpad(n, 8, '0')),"
            " concat('参保人', n), '1', '1990-01-01', 34, '310', '11', '330100', '01',"
            " concat('V', n), '' from seq;"
            "insert into yb_mzjs_gjpt(orgid,uid,yylsh,jzlsh,mdtrt_id,num,jslsh,hoscode,ylfze,"
            "jsrq2,zfje,cxjzf,zlje,lzylf,tcjj,ybjjzf,grzfje,acct_pay,xjzf,balc,insutype,clr_type,"
            "yllb,clr_optins,psn_type,cvlserv_flag,certno,ywzqh,jylx,grbh,jbr1,tfbz,czbz)"
            " with recursive seq(n) as (select 1 union all select n + 1 from seq where n < %1)"
            " select 1, 1, concat('YB', n), concat('JB', n), concat('MB', n), concat('FB', n),"
            " concat('SB', lpad(n, 6, '0')), 'H33010000001', 100.10,"
            " timestamp('2024-03-05') + interval n second, 5.00, 0, 2.00, 10.00, 60.05, 70.05,"
            " 30.05, 0, 30.05, 500.00, '310', '41', '41', '330100', '11', '0',"
            " concat('3301021990', lpad(n, 8, '0')), 'Q1', 0, concat('Q', n), '001', '', 0"
            " from seq")
            .arg(count)));
    Tfrm_szthd &s = open();
    s.BitBtn3->click();
    // GE rather than EQ, because the fixture's own settlements of that day are listed as well.
    ASSERT_GE(s.ADOQuery1->recordCount(), count);
    ASSERT_GT(s.ADOQuery1->fieldCount(), 80);
    // The first listing is closed before measuring, so its memory is not counted in the baseline.
    s.ADOQuery1->close();
    // Rows of 200 KB hold every block a closed result leaves for reuse, so that the list
    // measured takes memory of its own.
    db::Query holder(s.ADOQuery1->connection());
    holder.setStatement("with recursive seq(n) as (select 1 union all select n + 1 from seq"
                        " where n < 80) select repeat('x', 200000) from seq",
                        {});
    ASSERT_TRUE(holder.open());
    // malloc_trim(0) before each glibc reading returns free memory, and uordblks plus hblkhd
    // counts the bytes in use in the arena and in mmapped blocks.
    malloc_trim(0);
    const size_t empty = mallinfo2().uordblks + mallinfo2().hblkhd;
    s.BitBtn3->click();
    malloc_trim(0);
    const size_t shown = mallinfo2().uordblks + mallinfo2().hblkhd;
    // The listing may cost under 2000 bytes a row on average, which is less than about 6 MB for
    // 3000 rows.
    EXPECT_LT(double(shown - empty) / s.ADOQuery1->recordCount(), 2000.0);
}

TEST_F(SettlementListTest, VoucherShareCountsVoucherSettlementsAndIsZeroForNone)
{
    Tfrm_szthd &s = open();
    ASSERT_TRUE(s.BitBtn5->isVisibleTo(&s));
    s.BitBtn5->click(); // before any search
    // With nothing searched the share is 0.00％, and the zero count does not stop the label from
    // being set.
    EXPECT_EQ(s.Label4->text(), "结算笔数：0 [ 其中电子凭证笔数： 0 电子凭证占比 0.00％ ]");
    s.BitBtn3->click();
    s.BitBtn5->click();
    // 5 voucher settlements out of 7 is 5 / 7 = 71.43％.
    EXPECT_EQ(s.Label4->text(), "结算笔数：7 [ 其中电子凭证笔数： 5 电子凭证占比 71.43％ ]");
    EXPECT_TRUE(s.Panel4->isVisibleTo(&s));
    EXPECT_EQ(s.Label4->palette().color(QPalette::WindowText), QColor(Qt::red));
}

TEST_F(SettlementListTest, RefundGuardsComeInOrderAndStopBeforeThePlatform)
{
    // A sign-in is open, so the guards, not a missing sign-in, decide each case.
    openSignIn();
    Tfrm_szthd &s = open();
    s.BitBtn3->click();
    struct Case
    {
        const char *name;
        const char *jslsh;
        std::function<void()> arrange;
        QStringList dialogs; // the texts shown, in order
    } cases[] = {
        {"a host sale carries it", "S006", [] {}, {"不能使用无卡退费，请按正常退费流程操作"}},
        {"a sale line without a sale number",
         "S001",
         [&] {
             // A sale line with an empty sale number makes S001 refuse the card-less refund.
             ASSERT_TRUE(
                 database->run("insert into td_sale_voice (id,itemid,num,gid,batchid,amount)"
                               " values (9,1,'',2101,1,1)"));
         },
         {"不能使用无卡退费，请按正常退费流程操作"}},
        {"cancelled",
         "S001",
         [&] {
             // The line is removed so the later cases see S001 without it; answering 2 declines
             // the confirmation.
             ASSERT_TRUE(database->run("delete from td_sale_voice where id=9"));
             dialogs->answer(2);
         },
         {"确定要无卡退费吗？"}},
        {"a name with a trailing blank",
         "S001",
         [&] { dialogs->answer(1).answer(QStringLiteral("王小明 ")).answer(1); },
         {"确定要无卡退费吗？", "无卡退费", "参保人员姓名不对，不能退费！"}},
        {"already refunded", "S004", [] {}, {"该结算已退费或是退费记录，不能再次退费！"}},
        {"a reversal row", "S005", [] {}, {"该结算已退费或是退费记录，不能再次退费！"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        c.arrange();
        selectRow(c.jslsh);
        // When the only expected text is a refusal rather than a "确定" question, one answer is
        // queued to dismiss it, and pending() == 0 then shows every queued answer was used.
        if (c.dialogs.size() == 1 && !QString(c.dialogs[0]).startsWith("确定"))
            dialogs->answer(1);
        s.BitBtn10->click();
        QStringList shown;
        for (const auto &d : dialogs->dialogs())
            shown << d.text;
        EXPECT_EQ(shown, c.dialogs);
        EXPECT_EQ(dialogs->pending(), 0);
    }
    // No guard reaches the platform, and S001 keeps an empty refund flag.
    EXPECT_TRUE(sim.requests("2103").empty());
    EXPECT_EQ(database->scalar("select tfbz from yb_mzjs_gjpt where jslsh='S001'"), "");
}

TEST_F(SettlementListTest, APharmacyRefundNegatesTheLinesReloadsTheListAndCannotRepeat)
{
    openSignIn();
    Tfrm_szthd &s = open();
    // DateTimePicker2 is set to today so the reloaded list can include today's reversal row.
    s.DateTimePicker2->setDate(QDate::currentDate()); // the reversal is dated today
    s.BitBtn3->click();
    selectRow("S001");
    // Three answers: confirm, the person's name, and the final confirmation.
    dialogs->answer(1).answer(QStringLiteral("王小明")).answer(1);
    s.BitBtn10->click();
    ASSERT_EQ(dialogs->messages().last(), "无卡退费成功！");
    ASSERT_EQ(sim.requests("2103").size(), 1u);
    const QString msgId
        = QString::fromStdString(sim.requests("2103")[0].json["msgid"].get<std::string>());
    // The msgid of the 2103 request is the yylsh of the negated lines, and S001's ten item lines
    // give ten rows.
    EXPECT_EQ(database->scalar("select count(*) from kc22_new where yylsh='" + msgId + "'"), "10");

    // The list shows the refund flag and the reversal row at once, on the same settlement.
    const QString reversal = QString::fromStdString(services.reversalOf("S001"));
    // After the reload, the current record is still S001, now flagged.
    EXPECT_TRUE(listed().contains(reversal));
    EXPECT_EQ(s.ADOQuery1->field("jslsh").asString(), "S001");
    EXPECT_EQ(s.ADOQuery1->field("tfbz").asString(), "1");

    // A second refund of the same settlement is refused before anything is asked.
    dialogs->clear();
    // Only one answer is queued, and the refusal comes before any question, so no second 2103
    // request is sent.
    dialogs->answer(1);
    s.BitBtn10->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"该结算已退费或是退费记录，不能再次退费！"});
    EXPECT_EQ(sim.requests("2103").size(), 1u);
}

// unit_kind 2 sends 2208 instead of 2103, no lines are stored under its msgid, and the quote in
// the entered name passes the name check.
TEST_F(SettlementListTest, AClinicRefundUses2208AndNegatesNoLines)
{
    ctx().UserInfo.unit_kind = 2;
    openSignIn();
    Tfrm_szthd &s = open();
    s.BitBtn3->click();
    selectRow("S002");
    dialogs->answer(1).answer(QStringLiteral("欧'阳")).answer(1);
    s.BitBtn10->click();
    ASSERT_EQ(dialogs->messages().last(), "无卡退费成功！");
    ASSERT_EQ(sim.requests("2208").size(), 1u);
    EXPECT_TRUE(sim.requests("2103").empty());
    const QString msgId
        = QString::fromStdString(sim.requests("2208")[0].json["msgid"].get<std::string>());
    EXPECT_EQ(database->scalar("select count(*) from kc22_new where yylsh='" + msgId + "'"), "0");
    EXPECT_EQ(database->scalar("select tfbz from yb_mzjs_gjpt where jslsh='S002'"), "1");
}

TEST_F(SettlementListTest, AnEmptyListIgnoresReprintDesignRefundAndDoubleClick)
{
    useRecordingLibrary();
    Tfrm_szthd &s = open();
    // A day with no settlements leaves the list empty.
    s.DateTimePicker1->setDate(QDate(2000, 1, 1));
    s.DateTimePicker2->setDate(QDate(2000, 1, 1));
    s.BitBtn3->click();
    ASSERT_TRUE(listed().isEmpty());
    // Reprint, design and refund on an empty list, and the double click below, show nothing, print
    // nothing and send nothing.
    for (QPushButton *b : {s.BitBtn4, s.BitBtn7, s.BitBtn10})
        b->click();
    s.DBGridEh1DblClick();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_TRUE(recordedTemplates().isEmpty());
    EXPECT_FALSE(s.Panel3->isVisibleTo(&s));
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(SettlementListTest, ReprintAndDesignChooseTheTemplateByModeAndLineCount)
{
    useRecordingLibrary();
    Tfrm_szthd &s = open();
    s.BitBtn3->click();
    selectRow("S001"); // ten item lines
    // Reprint goes through FR_PrintRpt with flag 0; design at 915 goes through FR_FileReport with
    // flag 1.
    s.BitBtn4->click();
    EXPECT_EQ(recordedTemplates(),
              (QStringList{"call FR_PrintRpt", "template 医保发票打印new1.fr3", "flag 0"}));
    selectRow("S007"); // eleven
    s.BitBtn7->click();
    EXPECT_EQ(recordedTemplates(),
              (QStringList{"call FR_FileReport", "template 中药医保发票打印new1.fr3", "flag 1"}));

    // fpMode 0 picks "new1", 1 picks "杭州", and any other mode, such as 2 or 7, picks "其它"; more
    // than ten lines (11 or 12) adds the "中药" prefix, while 10 or 0 lines do not.
    struct Case
    {
        int fpMode, lines;
        const char *name;
    } cases[] = {{0, 10, "医保发票打印new1"}, {0, 11, "中药医保发票打印new1"},
                 {1, 10, "医保发票打印杭州"}, {1, 11, "中药医保发票打印杭州"},
                 {2, 0, "医保发票打印其它"},  {7, 12, "中药医保发票打印其它"}};
    for (const Case &c : cases)
        EXPECT_EQ(invoiceTemplateName(c.fpMode, c.lines), c.name) << c.fpMode << " " << c.lines;
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(SettlementListTest, ARowShowsItsFeeLinesForPharmaciesAndItsSaleOnDoubleClick)
{
    // A pharmacy institution code shows the fee-line grid under the list.
    ctx().InstitutionCode = QStringLiteral("P33010000002");
    Tfrm_szthd &s = open();
    ASSERT_TRUE(s.DBGridEh3->isVisibleTo(&s));
    s.BitBtn3->click();
    selectRow("S001");
    EXPECT_EQ(s.ADOQuery2->recordCount(), 10);
    // Footer row 1 of JE sums S001's ten lines to its 100.10 total.
    EXPECT_EQ(s.DBGridEh3->footerValue(1, s.DBGridEh3->columnOfField("JE")), "100.10");
    EXPECT_EQ(s.DBGridEh3->cellText(0, s.DBGridEh3->columnOfField("SFLB")), "西药");

    selectRow("S006");
    // Double-clicking S006 embeds the sale-line form in Panel3 with its two lines.
    s.DBGridEh1DblClick();
    EXPECT_TRUE(s.Panel3->isVisibleTo(&s));
    TFrmSaleVoice *lines = saleVoiceForm();
    EXPECT_EQ(lines->parentWidget(), s.Panel3);
    EXPECT_EQ(lines->ADOQuery1->recordCount(), 2);
    EXPECT_EQ(lines->ADOQuery1->field("batch_no").asString(), "B2301");

    // A clinic's list has no row detail.
    delete screen;
    screen = nullptr;
    ctx().InstitutionCode = QStringLiteral("H33010000001");
    EXPECT_FALSE(open().DBGridEh3->isVisibleTo(screen));
}

TEST_F(SettlementListTest, AReprintedInvoiceIsAPdfPageWithTheSettlement)
{
    // All .fr3 templates are copied from the source tree into the home folder before printing.
    for (const QString &name :
         QDir(HTSYS_SOURCE_DIR "/src/screens/settlement").entryList({"*.fr3"}, QDir::Files))
        ASSERT_TRUE(
            QFile::copy(HTSYS_SOURCE_DIR "/src/screens/settlement/" + name, home->file(name)));
    // Printing returns 0, leaves one PDF named after its template plus "_", and opens that file.
    ASSERT_EQ(PrintInsuranceInvoice("S001", 0, 2), 0);
    const QStringList pdfs = QDir(home->file("pdf")).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    EXPECT_TRUE(pdfs[0].startsWith("医保发票打印new1_"));
    const QString pdf = home->file("pdf/" + pdfs[0]);
    EXPECT_EQ(os.opened, QStringList{pdf});

    QProcess text;
    // -layout keeps the page's columns, and "-" sends the text to standard output.
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const char *expected : {"医疗保障结算单", "王小明", "S001", "100.10", "30.05",
                                 "阿莫西林胶囊", "职工基本医疗保险"})
        EXPECT_TRUE(page.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                << page.toStdString();

    // The page as a picture, kept in the build folder to be looked at.
    const QString png = QStringLiteral(HTSYS_BINARY_DIR "/shots/invoice-S001");
    QDir().mkpath(HTSYS_BINARY_DIR "/shots");
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf, png});
    ASSERT_TRUE(render.waitForFinished(30000));
    QImage image(png + ".png");
    ASSERT_FALSE(image.isNull());
    int dark = 0;
    // Every other pixel in each direction is sampled, and a gray value under 128 counts as dark.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += qGray(image.pixel(x, y)) < 128;
    EXPECT_GT(dark, 500); // text and the table's lines, not a blank page

    // Every style reads as a template (a broken one would be said in a box) and prints.
    for (int mode : {0, 1, 2})
        for (const char *setlId : {"S001", "S007"}) {
            // Three modes times S001 and S007 adds six prints to the first one, giving 7 files;
            // "医保发票打印new1_" is printed twice, once at 963 and once for mode 0 with S001, so it is
            // left out of the single-file check at 1000.
            ctx().FpMode = mode;
            ASSERT_EQ(PrintInsuranceInvoice(setlId, 0, 2), 0);
        }
    EXPECT_EQ(QDir(home->file("pdf")).entryList({"*.pdf"}, QDir::Files).size(), 7);
    for (const char *name : {"中药医保发票打印new1_", "医保发票打印杭州_", "中药医保发票打印杭州_",
                             "医保发票打印其它_", "中药医保发票打印其它_"})
        EXPECT_EQ(QDir(home->file("pdf")).entryList({QString::fromUtf8(name) + "*.pdf"}).size(), 1)
            << name;
    // The herbal page too, to be looked at.
    const QStringList herbal
        = QDir(home->file("pdf")).entryList({QStringLiteral("中药医保发票打印new1_*.pdf")});
    ASSERT_EQ(herbal.size(), 1);
    QProcess herbalRender;
    // Renders the herbal page to the shots folder under the build directory.
    herbalRender.start("pdftoppm",
                       {"-png", "-r", "80", "-singlefile", home->file("pdf/" + herbal[0]),
                        QStringLiteral(HTSYS_BINARY_DIR "/shots/invoice-S007-herbal")});
    ASSERT_TRUE(herbalRender.waitForFinished(30000));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(SettlementListTest, RegisteredForTheHostAndEmbeddedInTheConsolePage)
{
    EXPECT_TRUE(bool(findFormClass("Tfrm_szthd")));
    QWidget console;
    console.setObjectName("TfrmAllYBGL");
    auto *sheet = new QWidget(&console);
    sheet->setObjectName("TabSheet35");
    // The sheet sits on a console page named TfrmAllYBGL, and the screen is created by its
    // registered class name inside the sheet.
    QWidget *embedded = ui::embedScreen(sheet, "Tfrm_szthd");
    ASSERT_NE(qobject_cast<Tfrm_szthd *>(embedded), nullptr);
    EXPECT_EQ(embedded->parentWidget(), sheet);
    // Embedded screens are released while the console that holds the sheet is still alive.
    ui::releaseEmbeddedScreens();
}
