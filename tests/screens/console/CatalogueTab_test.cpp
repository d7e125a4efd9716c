// The console's catalogue tab driven as an operator does: version files (passes from
// version to version, emptying, test downloads, local files), the disease rebuild, the
// paged downloads with their options dialog and timestamps, the 1317 page and 1201.
#include "../../platform/CatalogueFixture.h"

#include "catalogue/MLXZOpt.h"
#include "catalogue/SctVer.h"
#include "catalogue/ZDXX.h"
#include "console/AllYBGL.h"
#include "console/CatalogueTab.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

// Fixture that signs in, opens the console with its catalogue tab, and keeps a simulated catalogue
// service bound to sim; tests queue dialog answers first, then click a tab button, then read back
// requests, tables and the memo log.
class CatalogueTabTest : public test::CatalogueTest
{
protected:
    // The console is created only after openSignIn. WA_DeleteOnClose is turned off so that a
    // close() in a test never makes Qt delete the window that the unique_ptr still owns.
    void SetUp() override
    {
        CatalogueTest::SetUp();
        openSignIn();
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        tab = console->catalogueTab;
        // An assertion here ends the test before any use of a null tab.
        ASSERT_TRUE(tab);
    }
    void TearDown() override
    {
        // The console is destroyed before CatalogueTest::TearDown runs, so the window goes first.
        console.reset();
        CatalogueTest::TearDown();
    }
    // The version dialog answered with OK on its proposed version, then the input box with
    // the version given.
    void chooseVersion(const QString &version)
    {
        // Queued answers are used in order: first the version dialog, where FormShow fills in its
        // proposed version and returning 1 accepts it, then the input box, which receives the
        // given version.
        dialogs->answerDialog([](QObject *d) {
            static_cast<Tfrm_sct_ver *>(d)->FormShow();
            return 1;
        });
        dialogs->answer(version);
    }
    // Returns the "ver" of every recorded request for infno, in the order they were sent;
    // get<std::string>() throws if "ver" is not a string.
    QStringList versionsAsked(const std::string &infno) const
    {
        QStringList out;
        for (const auto &r : sim.requests(infno))
            out << QString::fromStdString(r.input()["data"]["ver"].get<std::string>());
        return out;
    }
    // Splits the log into lines so that tests can check one entry or the last one.
    QStringList memo() const { return tab->Memo10->toPlainText().split('\n'); }
    // Builds a version file of codes.size() generated lines, the i-th with index i, and puts
    // codes[i] in place of everything before that line's first tab. For example, {"T01","T02"}
    // gives two lines that begin "T01\t" and "T02\t".
    QString versionText(const std::string &infno, const std::vector<std::string> &codes,
                        const std::string &version) const
    {
        std::string text;
        for (size_t i = 0; i < codes.size(); ++i) {
            std::string l = sim::CatalogueService::generatedLine(infno, long(i), version);
            l.replace(0, l.find('\t'), codes[i]);
            text += l;
        }
        return QString::fromStdString(text);
    }

    // Constructed with sim, so its versions and rows are what the requests below receive.
    sim::CatalogueService catalogues{sim};
    std::unique_ptr<TfrmAllYBGL> console;
    CatalogueTab *tab = nullptr;
};

} // namespace

TEST_F(CatalogueTabTest, TheMergedCatalogueGoesFromVersionToVersionUntilNoneIsNewer)
{
    // Three versions of 20 rows each. Each reply's version is sent as the next request until a
    // pass brings nothing newer: four requests, three imports, 60 rows.
    catalogues.addGeneratedVersions("1301", 3, 20);
    chooseVersion("0");
    tab->BitBtn100->click();
    const QString v1 = QString::fromStdString(sim::CatalogueService::versionName("1301", 1));
    const QString v2 = QString::fromStdString(sim::CatalogueService::versionName("1301", 2));
    const QString v3 = QString::fromStdString(sim::CatalogueService::versionName("1301", 3));
    EXPECT_EQ(versionsAsked("1301"), QStringList({"0", v1, v2, v3}));
    EXPECT_EQ(count("yb_ybml"), 60);
    EXPECT_EQ(database->column("select distinct ver_name from yb_ybml order by ver_name"),
              QStringList({v1, v2, v3}));
    EXPECT_TRUE(memo().contains("1301新\t" + v2 + "\t共下载到数据条数：20 条")) // the pass after v2
        << memo().join("\n").toStdString();
    EXPECT_TRUE(memo().last().contains("之后没有新的数据"));
    // After the run the buttons are on again, the tab is idle and the progress bar is full.
    EXPECT_TRUE(tab->BitBtn5->isEnabled());
    EXPECT_FALSE(tab->isRunning());
    EXPECT_EQ(tab->PB->value(), tab->PB->maximum());
}

TEST_F(CatalogueTabTest, TheVersionPassesStopOnARepeatedVersionOrAFailedImport)
{
    // The second file still names the version asked: nothing newer comes of going on.
    catalogues.addVersion("1302", "A", versionText("1302", {"T01", "T02"}, "A").toStdString());
    catalogues.addVersion("1302", "B", versionText("1302", {"T03"}, "A").toStdString());
    catalogues.addVersion("1302", "C", versionText("1302", {"T04"}, "C").toStdString());
    chooseVersion("0");
    tab->BitBtn101->click();
    // Asking "0" returns file A. Asking "A" returns file B, whose lines still carry A, so the
    // passes stop and C is never asked for.
    EXPECT_EQ(versionsAsked("1302"), QStringList({"0", "A"}));
    EXPECT_TRUE(memo().last().contains("已下载过"));

    // A batch that fails ends the passes; the version of its lines is not taken.
    sim.clearRequests();
    std::string bad = sim::CatalogueService::generatedLine("1301", 1, "V1");
    QStringList parts = QString::fromStdString(bad).trimmed().split('\t');
    // The eighth field becomes 600 characters long; as the expectations show, the import of this
    // batch then fails.
    parts[7] = QString(600, QChar(u'长'));
    catalogues.addVersion("1301", "V1", (parts.join('\t') + "\n").toStdString());
    catalogues.addGeneratedVersions("1301", 1, 5);
    chooseVersion("0");
    // Accepts the error messages that the failed import raises, so the click returns.
    dialogs->acceptMessages();
    tab->BitBtn100->click();
    // The failure ends the passes after the first request, so the versions added by
    // addGeneratedVersions are never asked for.
    EXPECT_EQ(versionsAsked("1301"), QStringList({"0"}));
    EXPECT_TRUE(memo().last().contains("未能导入"));
    EXPECT_EQ(count("yb_ybml", "left(hilist_code,1)='X'"), 0);
}

TEST_F(CatalogueTabTest, VersionZeroEmptiesAWholeCatalogueOnlyWhenItsFileArrived)
{
    ASSERT_TRUE(database->run("insert into qtk.yb_jbmlk(diag_code,ver) values('OLD','V0')"));
    catalogues.addVersion("1307", "V1",
                          versionText("1307", {"c1", "c2", "c3"}, "V1").toStdString());
    // The reply still names V1, but its file can no longer be fetched. Even with the OK to empty
    // below, the old row stays.
    catalogues.expireFile("1307", "V1");
    chooseVersion("0");
    dialogs->answer(IDOK); // empty the old rows
    tab->BitBtn10->click();
    EXPECT_EQ(database->column("select diag_code from qtk.yb_jbmlk"), QStringList({"OLD"}));

    // With the file there the old rows give way to the new ones.
    sim.clearRequests();
    catalogues.addVersion("1307", "V2", versionText("1307", {"c1", "c2"}, "V2").toStdString());
    chooseVersion("V1");
    tab->BitBtn10->click();
    // Asking from V1 brings V2's two rows on top of OLD.
    EXPECT_EQ(count("qtk.yb_jbmlk"), 3); // not "0": nothing asked, nothing emptied
    ASSERT_TRUE(database->run("delete from qtk.yb_jbmlk where diag_code<>'OLD'"));
    catalogues.addVersion("1313", "V1", "M1\tname\n");
    ASSERT_TRUE(database->run("insert into qtk.yb_ca(tumr_mocd_code) values('M-OLD')"));
    chooseVersion("0");
    dialogs->answer(IDOK);
    // With the 1313 file present, answering OK empties yb_ca and leaves only the new row.
    tab->BitBtn15->click();
    EXPECT_EQ(database->column("select tumr_mocd_code from qtk.yb_ca"), QStringList({"M1"}));
    // The question concerns the catalogues reloaded whole only: 1301 asks nothing.
    dialogs->clear();
    catalogues.addGeneratedVersions("1301", 1, 3);
    chooseVersion("0");
    // Even when asked from version 0, this import raises no question and stores the three
    // generated rows.
    tab->BitBtn5->click();
    EXPECT_EQ(dialogs->messages(), QStringList());
    EXPECT_EQ(count("qtk.yb_drug_ml"), 3);
}

TEST_F(CatalogueTabTest, ATestDownloadMakesOnePassAndChangesNoTable)
{
    catalogues.addGeneratedVersions("1301", 2, 5);
    // CheckBox3 turns the download into a test: one request, exactly one 9102 request, no table
    // written, and the raw reply logged.
    tab->CheckBox3->setChecked(true);
    chooseVersion("0");
    tab->BitBtn100->click();
    EXPECT_EQ(versionsAsked("1301"), QStringList({"0"}));
    EXPECT_EQ(sim.requests("9102").size(), 1u);
    EXPECT_EQ(count("yb_ybml"), 0);
    EXPECT_TRUE(memo().last().contains("\"infcode\":0"));
}

TEST_F(CatalogueTabTest, ALocalImportImportsThePickedFile)
{
    QTemporaryDir elsewhere;
    const auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    // The previous copy in the download folder, which the picked file must overwrite.
    home->write("dl/1302.txt", line(20, {{0, "T-OLD"}}).toUtf8() + "\n");
    write(elsewhere.filePath("1302.txt"), (line(20, {{0, "T000"}}) + "\n" + line(20, {{0, "T001"}})
                                           + "\n" + line(20, {{0, "T002"}}) + "\n")
                                              .toUtf8());
    tab->CheckBox2->setChecked(true);
    tab->Edit24->setText("1");
    dialogs->answer(elsewhere.filePath("1302.txt"));
    tab->BitBtn6->click();
    EXPECT_EQ(database->column("select hilist_code from qtk.yb_drug_zy order by hilist_code"),
              QStringList({"T001", "T002"}));
    EXPECT_TRUE(home->read("dl/1302.txt").startsWith("T000"));

    // The merged catalogue imports the picked file too.
    dialogs->answer(elsewhere.filePath("1302.txt"));
    // Here all three lines are read, which both the row count and the log show.
    tab->Edit24->setText("x"); // not a number: from line 0
    tab->BitBtn101->click();
    EXPECT_EQ(count("yb_ybml"), 3);
    EXPECT_TRUE(memo().last().contains("共下载到数据条数：3 条"));

    // Cancelling the file dialog does nothing.
    dialogs->answer(QString());
    tab->BitBtn6->click();
    // No request was recorded by any of these local imports, including the cancelled one.
    EXPECT_EQ(sim.requests().size(), 0u);
}

TEST_F(CatalogueTabTest, TheDiseaseRebuildIsOneStepAndRefusesEmptySources)
{
    ASSERT_TRUE(database->run("insert into ka06_new(`疾病编码`) values('A01'),('B02');"
                              "insert into ka06_bd_new(`疾病编码`) values('A01'),('B02');"
                              "insert into yb_jb(ybcode,AKA120) values('G1','A01'),('G2','B02')"));
    // With qtk.yb_jbmlk empty, the rebuild stops at a message, and the OK queued here dismisses
    // it; ka06_bd_new keeps both rows.
    dialogs->answer(IDOK);
    tab->BitBtn84->click();
    EXPECT_EQ(dialogs->messages(),
              QStringList({"没有已下载的疾病与诊断目录（1307），请先下载再导入"}));
    EXPECT_EQ(count("ka06_bd_new"), 2);

    // A row that cannot be written undoes the whole rebuild.
    ASSERT_TRUE(database->run(
        "insert into qtk.yb_jbmlk(diag_code,diag_name,vali_flag,crte_time,pinyin) values"
        "('A01','感冒','1','2023-01-01 00:00:00','GM'),('C03','发热','1','garbage','FR')"));
    dialogs->clear();
    // The first question is answered No and the following message OK. The failed write leaves
    // ka06_new as it was.
    dialogs->answer(IDNO).answer(IDOK);
    tab->BitBtn84->click();
    EXPECT_EQ(database->column("select `疾病编码` from ka06_new order by 1"),
              QStringList({"A01", "B02"}));
    EXPECT_EQ(memo().last(), "导入失败，疾病目录未改变");

    ASSERT_TRUE(database->run(
        "update qtk.yb_jbmlk set crte_time='2023-02-02 00:00:00';"
        "insert into qtk.yb_zyjbml(tcm_dise_id,dise_type_code,dise_type_name,vali_flag) values"
        "('1','Z01','中医病','1')"));
    dialogs->clear();
    dialogs->answer(IDYES);
    tab->BitBtn84->click();
    // The first question defaults to No; this run answers Yes.
    EXPECT_EQ(dialogs->dialogs()[0].defaultButton, IDNO);
    // The result holds the 1307 codes plus the Chinese-medicine code Z01. In ka06_bd_new, B02 is
    // gone and C03 is not added, and yb_jb keeps only the A01 mapping.
    EXPECT_EQ(database->column("select `疾病编码` from ka06_new order by 1"),
              QStringList({"A01", "C03", "Z01"}));
    EXPECT_EQ(database->column("select `疾病编码` from ka06_bd_new order by 1"),
              QStringList({"A01", "Z01"}));
    EXPECT_EQ(database->column("select AKA120 from yb_jb"), QStringList({"A01"}));
    EXPECT_EQ(memo().last(), "导入成功");
}

TEST_F(CatalogueTabTest, APagedDownloadReadsItsOptionsAndMovesItsTimestamp)
{
    catalogues.addGeneratedRows("1312", 12);
    QDate proposed;
    QString area, pageSize;
    // size and stop are copied into the returned callback, so it outlives the call to options.
    // proposed, area and pageSize are captured by reference so the test can read what the dialog
    // showed.
    const auto options = [&](const QString &size, bool stop) {
        return [&, size, stop](QObject *d) {
            auto *o = static_cast<TfrmMLXZOpt *>(d);
            proposed = o->DateTimePicker2->date();
            area = o->Edit2->text();
            pageSize = o->Edit6->text();
            o->Edit6->setText(size);
            o->CheckBox2->setChecked(stop);
            return 1;
        };
    };
    // Page size 5 with stop after one page: exactly one request, carrying the proposed date, area
    // and size.
    dialogs->answerDialog(options("5", true));
    tab->BitBtn18->click();
    EXPECT_EQ(proposed, QDate::currentDate().addDays(-90));
    EXPECT_EQ(area, "330100");
    EXPECT_EQ(pageSize, "500");
    EXPECT_EQ(sim.requests("1312").size(), 1u);
    const ordered_json data = sim.requests("1312")[0].input()["data"];
    EXPECT_EQ(data["updt_time"],
              QDate::currentDate().addDays(-90).toString("yyyy-MM-dd").toStdString());
    EXPECT_EQ(data["insu_admdvs"], "330100");
    EXPECT_EQ(data["page_size"], 5);
    EXPECT_FALSE(data.contains("hilist_code"));

    // The break after one page is no complete download: the next one proposes the same day.
    dialogs->answerDialog(options("5", false));
    tab->BitBtn18->click();
    EXPECT_EQ(proposed, QDate::currentDate().addDays(-90));
    EXPECT_EQ(count("qtk.yb_ka02"), 12);
    EXPECT_TRUE(memo().contains("1312本地医保目录库下载完成"));

    dialogs->answerDialog(options("5", false));
    tab->BitBtn18->click();
    // Only a download that ran to the end moves the proposed date to today.
    EXPECT_EQ(proposed, QDate::currentDate());

    // Cancelling the options asks nothing.
    sim.clearRequests();
    // Returning 2 cancels the options dialog.
    dialogs->answerDialog([](QObject *) { return 2; });
    tab->BitBtn20->click();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(CatalogueTabTest, WhileARunIsActiveTheButtonsAreOffAndTheConsoleStays)
{
    catalogues.addGeneratedRows("1319", 3);
    bool buttonsOff = false, closeRefused = false;
    // The zero-delay timer fires from the event loop while the run started by the click is still
    // active. It records the disabled buttons, queues the OK for the refusal message and tries to
    // close the console.
    QTimer::singleShot(0, [&] {
        buttonsOff = tab->isRunning() && !tab->BitBtn5->isEnabled() && !tab->BitBtn62->isEnabled();
        dialogs->answer(IDOK);
        closeRefused = !console->close() && console->isVisible();
    });
    dialogs->answerDialog([](QObject *) { return 1; });
    tab->BitBtn21->click();
    EXPECT_TRUE(buttonsOff);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(dialogs->messages().contains("目录下载正在进行，请等待完成后再退出"));
    // Once the run ends, the buttons come back and all three rows are stored.
    EXPECT_TRUE(tab->BitBtn5->isEnabled());
    EXPECT_EQ(count("qtk.yb_zlbl"), 3);
}

TEST_F(CatalogueTabTest, TheMatchingPageShowsTheMatchesStoredToday)
{
    std::vector<ordered_json> rows;
    for (int i = 0; i < 3; ++i) {
        ordered_json r = sim::CatalogueService::generatedRow("1317", i);
        // Each generated match row is given this institution's code.
        r["fixmedins_code"] = InstitutionCode;
        rows.push_back(r);
    }
    catalogues.setRows("1317", rows);
    ASSERT_TRUE(database->run("insert into tr_matecode(gid,goodsno) values(1001,'本院001')"));
    dialogs->answerDialog([](QObject *d) {
        // The dialog leaves Edit6 at "0" for 1317, but the request below still asks for 200 rows
        // per page.
        EXPECT_EQ(static_cast<TfrmMLXZOpt *>(d)->Edit6->text(), "0"); // not preset for 1317
        return 1;
    });
    tab->BitBtn62->click();
    EXPECT_EQ(sim.requests("1317")[0].input()["data"]["page_size"], 200);
    EXPECT_EQ(sim.requests("1317")[0].input()["data"]["fixmedins_code"], InstitutionCode);
    ASSERT_TRUE(tab->grid_ppml->query());
    EXPECT_EQ(tab->grid_ppml->query()->recordCount(), 3);
    // The grid's first column shows this institution's own code; the code stored in tr_matecode
    // appears among the rows.
    EXPECT_EQ(tab->grid_ppml->column(0).title, "本院编码");
    QStringList ownCodes;
    for (const auto &row : tab->grid_ppml->query()->allRows())
        ownCodes << row.value(0).toString();
    EXPECT_TRUE(ownCodes.contains("本院001"));
}

TEST_F(CatalogueTabTest, TheDictionaryNeedsATypeAndTheInstitutionQueryAType)
{
    dialogs->answerDialog([](QObject *) { return 1; });
    // With no dictionary type chosen, the run stops at a prompt and sends no 1901 request.
    tab->BitBtn36->click();
    EXPECT_EQ(memo().last(), "请选择字典类型！");
    EXPECT_TRUE(sim.requests("1901").empty());

    tab->ComboBox14->setCurrentIndex(0);
    // Index 0 of ComboBox14 counts as no type: again only a prompt.
    tab->BitBtn67->click();
    EXPECT_EQ(memo().last(), "请选择机构类型！");
    EXPECT_TRUE(sim.requests("1201").empty());

    sim.setHandler("1201", [](const sim::Request &) {
        return ordered_json::parse(R"({"output":{"medinsinfo":[{"fixmedins_code":"P1",
            "fixmedins_name":"一号药店","uscc":"U1","fixmedins_type":"2","hosp_lv":"1"}]}})");
    });
    tab->ComboBox14->setCurrentIndex(2);
    tab->Edit21->setText("药店");
    tab->BitBtn67->click();
    ASSERT_EQ(sim.requests("1201").size(), 1u);
    // The input carries just the chosen type and the name typed in Edit21. The memo line joins the
    // reply's fields with tabs in the order code, name, uscc, type, level.
    EXPECT_EQ(
        sim.requests("1201")[0].input(),
        ordered_json::parse(R"({"medinsinfo":{"fixmedins_type":"2","fixmedins_name":"药店"}})"));
    EXPECT_EQ(memo().last(), "P1\t一号药店\tU1\t2\t1");
}
