// The console's chronic-disease filing driven as an operator does: the person read with the
// card dialog, the material file uploaded (7011), the filing made (7012) and kept in
// yb_mtbba, and revoked (7013); the simulator keeps the platform's side of each.
#include "console/AllYBGL.h"
#include "console/ChronicFilingPage.h"
#include "console/ServiceQueryTab.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "PersonFixtures.h"
#include "RecordServices.h"
#include "platform/PlatformFixture.h"
#include "stores/ChronicFilingStore.h"
#include "transactions/InsuredPerson.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace htsys;
using Persons = sim::PersonFixtures;
using nlohmann::ordered_json;

namespace {

class FilingTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        fixtures << QStringLiteral("records.sql");
        PlatformTest::SetUp();
        ASSERT_TRUE(database->run(
            "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) values"
            "('insutype','310','职工基本医疗保险',1),('insutype','390','城乡居民基本医疗保险',1)"));
        // The catalogue schema of this test: a database of its own beside the test's.
        schema = database->name() + "_qtk";
        QFile catalogue(HTSYS_SOURCE_DIR "/tests/fixtures/records_catalogue.sql");
        ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly));
        ASSERT_TRUE(
            database->run("create database `" + schema + "`;"
                          + QString::fromUtf8(catalogue.readAll()).replace("@SCHEMA@", schema)));
        openSignIn();
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        QApplication::setActiveWindow(console.get());
        ctx().CatalogueSchema = schema + ".";
        page = console->serviceQueries->filing;
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet10"));
    }
    void TearDown() override
    {
        console.reset();
        database->run("drop database if exists `" + schema + "`");
        PlatformTest::TearDown();
    }
    void enterPage() { console->PageControl4->setCurrentWidget(console->sheet("TabSheet21")); }
    // The person the card dialog reads, and the dialog confirmed.
    void cardRead(const Persons::Person &p)
    {
        ASSERT_EQ(Tx1101QueryPsnInfo(work, "001", "01", QString::fromStdString(p.ecToken), "", "",
                                     "", "", ""),
                  0);
        sim.clearRequests();
        dialogs->answer(1);
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        home->write(name, bytes);
        return home->file(name);
    }
    // Reads the person, uploads a material file and chooses what a filing needs.
    void readAndUpload(const Persons::Person &p)
    {
        cardRead(p);
        page->BitBtn72->click();
        dialogs->answer(writeFile("rar/材料.pdf", "%PDF-1.4"));
        page->BitBtn71->click();
        ASSERT_TRUE(page->BitBtn73->isEnabled());
        ui::selectIndex(page->ComboBox17, 0);
        page->ComboBox19->setCurrentIndex(IndexOfComboCode(page->ComboBox19, "M03900"));
        page->DateTimePicker16->setDate(QDate::currentDate().addYears(1));
    }
    QStringList gridColumn(const char *field) const
    {
        QStringList values;
        const db::Query *q = page->queryMTB;
        for (int r = 0; r < q->recordCount(); ++r)
            values << q->valueAt(r, q->fieldIndex(field)).toString();
        return values;
    }

    QString schema;
    db::Query work{nullptr};
    sim::PersonFixtures persons{sim};
    sim::RecordServices records{sim};
    std::unique_ptr<TfrmAllYBGL> console;
    ChronicFilingPage *page = nullptr;
};

QString today()
{
    return QDate::currentDate().toString("yyyy-MM-dd");
}

#ifdef Q_OS_UNIX
// Runs a click that must not open the named pipe at fifo. Should it open it, the open waits for
// a writer: after a while a watchdog opens the other end, again and again, so that the click
// returns. Returns false when the click returned only because of that.
bool returnsUnaided(const std::function<void()> &click, const QString &fifo)
{
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    std::atomic<bool> fired{false};
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (finished.wait_for(held, std::chrono::seconds(5), [&] { return done; }))
            return;
        fired = true;
        // Read-write opens a pipe without waiting for a reader; closing it ends the reader's read.
        while (!finished.wait_for(held, std::chrono::milliseconds(50), [&] { return done; })) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    });
    click();
    {
        std::lock_guard held(lock);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return !fired;
}
#endif

} // namespace

TEST_F(FilingTest, EnteringThePageFillsTheListsAndShowsTheFilingsInForce)
{
    ASSERT_TRUE(database->run(
        "insert into yb_mtbba(psn_no,insutype,opsp_dise_code,hosp_ide_date,begndate,enddate,"
        "trt_dcla_detl_sn) values('P0009','310','M03900','2025-01-01','2025-01-01','2099-12-31',"
        "'OLD1'),('P0009','310','M01600','2020-01-01','2020-01-01','2020-12-31','OLD2'),"
        "('P0010','390','M03900','2025-02-01','2025-02-01','2099-12-31','OLD3')"));
    const QDate today = QDate::currentDate();
    page->DateTimePicker14->setDate(today.addDays(-1));
    page->DateTimePicker16->setDate(today.addDays(30));
    enterPage();
    // A picker before today moves to today; a later one keeps its date.
    EXPECT_EQ(page->DateTimePicker14->date(), today);
    EXPECT_EQ(page->DateTimePicker16->date(), today.addDays(30));
    // The valid diseases; the organisation's licensed practitioners in service.
    EXPECT_EQ(page->ComboBox19->count(), 3);
    QStringList doctors;
    for (int i = 0; i < page->ComboBox20->count(); ++i)
        doctors << page->ComboBox20->itemText(i) + "=" + comboCodeItem(page->ComboBox20, i).Code;
    doctors.sort();
    EXPECT_EQ(doctors, QStringList({"李医生=D330105000002", "王医生=D330105000003"}));
    // In force only, the newest appraisal first, under the grid's titles.
    EXPECT_EQ(gridColumn("trt_dcla_detl_sn"), QStringList({"OLD3", "OLD1"}));
    EXPECT_EQ(page->gridMTB->column(0).title, "人员编号");
    EXPECT_EQ(page->gridMTB->column(15).title, "申报流水号");
    // The answer memo stands on the page.
    EXPECT_TRUE(page->isAncestorOf(console->serviceQueries->Memo2));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(FilingTest, ThePersonTheirTypesAndFilings)
{
    enterPage();
    cardRead(Persons::first());
    page->BitBtn72->click();
    EXPECT_EQ(page->Edit12->text().toStdString(), Persons::first().psnNo);
    EXPECT_EQ(page->Edit13->text().toStdString(), Persons::first().certno);
    EXPECT_EQ(page->Edit14->text(), "王小明");
    EXPECT_TRUE(page->BitBtn71->isEnabled());
    // Two types: shown, none chosen.
    EXPECT_EQ(page->ComboBox17->count(), 2);
    EXPECT_FALSE(page->ComboBox17->isHidden());
    EXPECT_EQ(page->ComboBox17->currentIndex(), -1);
    EXPECT_EQ(page->queryMTB->recordCount(), 0);

    // One type: chosen and hidden.
    ASSERT_TRUE(database->run("delete from yb_insuinfo where insutype='390'"));
    dialogs->answer(1);
    page->BitBtn72->click();
    EXPECT_EQ(ui::currentCode(page->ComboBox17), "310");
    EXPECT_TRUE(page->ComboBox17->isHidden());
}

TEST_F(FilingTest, TheMaterialFileIsSentByteByByteWithinItsLimit)
{
    ASSERT_TRUE(database->run(QString("insert into yb_mtbba(psn_no,trt_dcla_detl_sn,enddate) "
                                      "values('%1','OLD1','2099-12-31')")
                                  .arg(QString::fromStdString(Persons::first().psnNo))));
    enterPage();
    cardRead(Persons::first());
    page->BitBtn72->click();
    EXPECT_EQ(gridColumn("trt_dcla_detl_sn"), QStringList{"OLD1"});

    // Bytes 0, 127, 128 and 255 as 0, 127, -128 and -1.
    dialogs->answer(writeFile("rar/鉴定材料.bin", QByteArray("\x00\x7f\x80\xff", 4)));
    page->BitBtn71->click();
    ASSERT_EQ(sim.requests("7011").size(), 1u);
    const ordered_json data = sim.requests("7011")[0].input()["data"];
    EXPECT_EQ(data["in"].dump(), "[0,127,-128,-1]");
    EXPECT_EQ(data["filename"], "鉴定材料.bin");
    EXPECT_EQ(data["fixmedins_code"], InstitutionCode);
    EXPECT_EQ(page->Edit11->text(), "FN1");
    EXPECT_TRUE(page->BitBtn73->isEnabled());
    EXPECT_EQ(records.material("FN1"), (std::vector<int>{0, 127, -128, -1}));
    // The sign-in gate's statements ran on a query of their own: the filings stay listed.
    EXPECT_EQ(gridColumn("trt_dcla_detl_sn"), QStringList{"OLD1"});

    // Beyond the limit: said, with the limit; nothing sent.
    sim.clearRequests();
    const QString big = writeFile("rar/big.bin", QByteArray());
    QFile file(big);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(ChronicFilingPage::MaterialLimitBytes + 1));
    file.close();
    dialogs->answer(big);
    dialogs->answer(1);
    page->BitBtn71->click();
    EXPECT_TRUE(sim.requests().empty());
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].contains("10.0MB")) << dialogs->messages()[0].toStdString();

    // A file that is not there, or a cancelled choice: nothing.
    dialogs->clear();
    dialogs->answer(home->file("rar/没有.pdf"));
    page->BitBtn71->click();
    dialogs->answer(QString());
    page->BitBtn71->click();
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(dialogs->messages().size(), 0);
}

#ifdef Q_OS_UNIX
// Only a regular file's bytes are material: a device, a named pipe or a folder is refused before
// it is opened (a pipe would hold the screen until something writes to it), and a file that
// holds nothing is refused before anything is sent. A link to a file is the file.
TEST_F(FilingTest, OnlyARegularFileWithBytesIsSentAsMaterial)
{
    enterPage();
    cardRead(Persons::first());
    page->BitBtn72->click();
    const QString material = writeFile("rar/材料.pdf", "%PDF-1.4");
    const QString empty = writeFile("rar/空.pdf", QByteArray());
    const QString fifo = home->file("rar/管道");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = home->file("rar/链接.pdf");
    ASSERT_TRUE(QFile::link(material, link));
    const QString notRegular = QStringLiteral("材料文件不是普通文件，无法上传：");
    const struct
    {
        const char *what;
        QString path;
        QString message; // empty: sent
    } cases[] = {
        {"a device without end", "/dev/zero", notRegular + "/dev/zero"},
        {"a device that gives nothing", "/dev/null", notRegular + "/dev/null"},
        {"a named pipe", fifo, notRegular + fifo},
        {"a folder", home->file("rar"), notRegular + home->file("rar")},
        {"an empty file", empty, QStringLiteral("材料文件为空，无法上传：") + empty},
        {"a link to a file", link, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sim.clearRequests();
        dialogs->clear();
        page->Edit11->clear();
        dialogs->answer(c.path);
        if (!c.message.isEmpty())
            dialogs->answer(1);
        EXPECT_TRUE(returnsUnaided([&] { page->BitBtn71->click(); }, fifo))
            << "the click opened the named pipe";
        if (c.message.isEmpty()) {
            ASSERT_EQ(sim.requests("7011").size(), 1u);
            EXPECT_EQ(sim.requests("7011")[0].input()["data"]["filename"], "链接.pdf");
            EXPECT_EQ(records.material(page->Edit11->text().toStdString()),
                      (std::vector<int>{'%', 'P', 'D', 'F', '-', '1', '.', '4'}));
            EXPECT_TRUE(dialogs->messages().isEmpty());
        } else {
            EXPECT_TRUE(sim.requests().empty());
            EXPECT_EQ(dialogs->messages(), QStringList{c.message});
            EXPECT_EQ(page->Edit11->text(), "");
        }
    }
}
#endif

TEST_F(FilingTest, AFilingIsRefusedWithoutWhatItNeedsAndKeptOnceWhenMade)
{
    enterPage();
    readAndUpload(Persons::first());

    // The same start and end: said, nothing sent.
    sim.clearRequests();
    page->DateTimePicker16->setDate(page->DateTimePicker15->date());
    dialogs->answer(1);
    page->BitBtn73->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"备案开始日期不能跟结束日期相同"});
    // No insurance type chosen: said, the focus on the list.
    page->DateTimePicker16->setDate(QDate::currentDate().addYears(1));
    ui::selectIndex(page->ComboBox17, -1);
    dialogs->clear();
    dialogs->answer(1);
    page->BitBtn73->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"请选择险种！"});
    EXPECT_TRUE(page->ComboBox17->hasFocus());
    EXPECT_TRUE(sim.requests().empty());

    ui::selectIndex(page->ComboBox17, 0);
    page->BitBtn73->click();
    ASSERT_EQ(sim.requests("7012").size(), 1u);
    const QString end = QDate::currentDate().addYears(1).toString("yyyy-MM-dd");
    EXPECT_EQ(
        sim.requests("7012")[0].input().dump(),
        (R"({"data":{"psn_no":")" + Persons::first().psnNo
         + R"(","insutype":"310","opsp_dise_code":"M03900","opsp_dise_name":"高血压","tel":"0000","addr":"000","insu_optins":"330100","ide_fixmedins_no":"H33010000001","ide_fixmedins_name":"城东诊所","hosp_ide_date":")"
         + today().toStdString() + R"(","diag_dr_codg":")"
         + ui::currentCode(page->ComboBox20).toStdString() + R"(","diag_dr_name":")"
         + page->ComboBox20->currentText().toStdString() + R"(","begndate":")"
         + today().toStdString() + R"(","enddate":")" + end.toStdString()
         + R"(","file_no":"FN1"}})"));
    // The filing, kept and shown with its serial number.
    const std::string serial = records.filings().at(0).serial;
    EXPECT_EQ(database->column("select concat_ws('|',psn_no,opsp_dise_code,enddate,file_no,"
                               "trt_dcla_detl_sn) from yb_mtbba"),
              QStringList{QString::fromStdString(Persons::first().psnNo) + "|M03900|" + end
                          + "|FN1|" + QString::fromStdString(serial)});
    EXPECT_EQ(gridColumn("trt_dcla_detl_sn"), QStringList{QString::fromStdString(serial)});
    EXPECT_EQ(gridColumn("enddate").value(0).left(10), end);

    // A serial number already kept adds no second row.
    stores::FilingRow again;
    again.psn_no = "P9";
    again.trt_dcla_detl_sn = QString::fromStdString(serial);
    bool added = true;
    EXPECT_EQ(stores::addFilingOnce(work, again, &added), 0);
    EXPECT_FALSE(added);
    EXPECT_EQ(database->scalar("select count(*) from yb_mtbba"), "1");
}

TEST_F(FilingTest, ARevocationNeedsAReasonAndSendsTheRowsPerson)
{
    enterPage();
    readAndUpload(Persons::first());
    page->BitBtn73->click();
    const QString serial = QString::fromStdString(records.filings().at(0).serial);

    // Another person read; the page entered again lists every filing in force.
    cardRead(Persons::second());
    page->BitBtn72->click();
    console->PageControl4->setCurrentIndex(0);
    enterPage();
    ASSERT_TRUE(page->queryMTB->locate("trt_dcla_detl_sn", serial));
    sim.clearRequests();

    // No reason: said, the focus on the reason; nothing sent.
    dialogs->answer(1);
    page->BitBtn74->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"请输入取消备案理由"});
    EXPECT_TRUE(page->Edit15->hasFocus());
    // The question cancelled: nothing sent.
    page->Edit15->setText("病情好转");
    dialogs->answer(IDCANCEL);
    page->BitBtn74->click();
    EXPECT_TRUE(sim.requests().empty());

    // Confirmed: the filing's own person goes with its serial number, and the row goes.
    dialogs->answer(IDOK);
    page->BitBtn74->click();
    ASSERT_EQ(sim.requests("7013").size(), 1u);
    EXPECT_EQ(sim.requests("7013")[0].input()["data"]["psn_no"], Persons::first().psnNo);
    EXPECT_TRUE(records.filings().at(0).revoked);
    EXPECT_EQ(database->scalar("select count(*) from yb_mtbba"), "0");
    EXPECT_EQ(page->queryMTB->recordCount(), 0);
}

TEST_F(FilingTest, ARefusedFilingWritesNothingAndTellsTheMemo)
{
    enterPage();
    readAndUpload(Persons::first());
    records.refuse("7012", "该人员已备案此病种");
    dialogs->answer(1);
    page->BitBtn73->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"该人员已备案此病种"});
    EXPECT_EQ(database->scalar("select count(*) from yb_mtbba"), "0");
    EXPECT_TRUE(console->serviceQueries->Memo2->toPlainText().contains("该人员已备案此病种"));
}

TEST_F(FilingTest, AnAcceptedAnswerWithoutItsNumberGoesNoFurther)
{
    enterPage();
    cardRead(Persons::first());
    page->BitBtn72->click();
    // 7011 without a file number: the filing stays closed.
    sim.setHandler("7011", [](const sim::Request &) { return ordered_json::object(); });
    dialogs->answer(writeFile("rar/材料.pdf", "%PDF-1.4"));
    page->BitBtn71->click();
    EXPECT_FALSE(page->BitBtn73->isEnabled());
    EXPECT_TRUE(console->serviceQueries->Memo2->toPlainText().startsWith("医保平台没有返回文件号"));

    // 7012 without a serial number: nothing kept that could never be revoked.
    page->Edit11->setText("FN9");
    page->BitBtn73->setEnabled(true);
    ui::selectIndex(page->ComboBox17, 0);
    page->DateTimePicker16->setDate(QDate::currentDate().addYears(1));
    sim.setHandler("7012", [](const sim::Request &) { return ordered_json::object(); });
    page->BitBtn73->click();
    EXPECT_EQ(sim.requests("7012").size(), 1u);
    EXPECT_EQ(database->scalar("select count(*) from yb_mtbba"), "0");
    EXPECT_TRUE(
        console->serviceQueries->Memo2->toPlainText().contains("医保平台没有返回申报流水号"));
    EXPECT_TRUE(dialogs->messages().isEmpty());
}
