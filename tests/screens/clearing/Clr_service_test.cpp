// The fund settlement list screen driven as an operator does: the period's lists with their
// titled columns and named codes, single and batch uploads and state changes with their memo
// lines, the centre's answer, the printed list and the patient file of a row.
#include "clearing/Clr_service.h"

#include "ClearingServices.h"
#include "platform/PlatformFixture.h"
#include "stores/SettlementListStore.h"
#include "support/RecordingOs.h"
#include "support/RecordingReport.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>

using namespace htsys;

class SettlementListServiceTest : public test::PlatformTest
{
protected:
    SettlementListServiceTest() { fixtures << QStringLiteral("clearing.sql"); }
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        services.addList("C304", "QD-OLD-304", "P102");
        services.addList("C307", "QD-OLD-307", "P103", "1");
        services.install(sim);
        openSignIn();
        report = std::make_unique<test::RecordingReport>(*home);
    }
    void TearDown() override
    {
        delete screen;
        report.reset();
        test::PlatformTest::TearDown();
    }
    // The screen on the lists of March 2024.
    Tfrm_clr_service &open()
    {
        screen = new Tfrm_clr_service;
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        screen->DateTimePicker3->setDate(QDate(2024, 3, 1));
        screen->DateTimePicker4->setDate(QDate(2024, 3, 31));
        screen->BitBtn29->click();
        return *screen;
    }
    QStringList column(const char *field) const
    {
        QStringList values;
        const db::Query &q = *screen->ADOQuery1;
        for (int r = 0; q.isOpen() && r < q.recordCount(); ++r)
            values << ui::DataGrid::displayText(q.valueAt(r, q.fieldIndex(field)));
        return values;
    }
    void select(const char *setlId) const
    {
        ASSERT_TRUE(screen->ADOQuery1->locate("setl_id", setlId)) << setlId;
    }
    QStringList memo() const
    {
        return screen->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
    }
    QStringList sentSettlements(const char *infno) const
    {
        QStringList ids;
        for (const sim::Request &r : sim.requests(infno)) {
            const auto &input = r.input();
            const auto &node
                = input.contains("setlinfo") ? input["setlinfo"] : input["data"]["stastinfo"];
            ids << QString::fromStdString(node["setl_id"].get<std::string>());
        }
        return ids;
    }
    QStringList recorded()
    {
        QStringList lines;
        for (const QString &line : report->take())
            if (!line.startsWith("line "))
                lines << line;
        return lines;
    }

    sim::ClearingServices services;
    Tfrm_clr_service *screen = nullptr;
    std::unique_ptr<test::RecordingReport> report;
    test::RecordingOs os;
};

TEST_F(SettlementListServiceTest, ListsThePeriodWithTitledColumnsAndNamedCodes)
{
    Tfrm_clr_service &s = open();
    EXPECT_EQ(s.windowTitle(), "医保基金结算清单管理");
    // Removed settlements are not in the host's view; April's is outside the period.
    EXPECT_EQ(column("setl_id"), (QStringList{"C301", "C304", "C305", "C307", "C302", "C308"}));
    ASSERT_EQ(s.DBGridEh1->columnCount(), 31);
    EXPECT_EQ(s.DBGridEh1->column(0).title, "人员编号");
    EXPECT_EQ(s.DBGridEh1->column(3).title, "国籍");
    EXPECT_EQ(s.DBGridEh1->column(20).title, "病案号");
    EXPECT_EQ(s.DBGridEh1->column(30).title, "参保地");
    EXPECT_EQ(s.DBGridEh1->column(30).width, 50);
    EXPECT_EQ(s.DBGridEh1->cellText(0, 3), "中国");
    EXPECT_EQ(s.DBGridEh1->cellText(0, 4), "职员");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// Rows with a list id are skipped; every upload writes one memo line; the rows then show
// their list ids, so a second run sends nothing.
TEST_F(SettlementListServiceTest, BatchUploadSkipsListedRowsAndWritesOneLineEach)
{
    Tfrm_clr_service &s = open();
    s.BitBtn31->click();
    EXPECT_EQ(sentSettlements("4101A"), (QStringList{"C301", "C305", "C302", "C308"}));
    EXPECT_EQ(memo(), (QStringList{"C301  上传 ：成功！", "C305  上传 ：成功！",
                                   "C302  上传 ：成功！", "C308  上传 ：成功！"}));
    EXPECT_EQ(column("setl_list_id").at(0), QString::fromStdString(services.listOf("C301")));
    EXPECT_EQ(database->scalar("select count(*) from yb_jsqd"), "6");

    sim.clearRequests();
    s.BitBtn31->click();
    EXPECT_TRUE(sim.requests("4101A").empty());
    EXPECT_EQ(memo().size(), 4);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// A single upload sends the row whatever it holds; a refusal's memo line gives its reason.
TEST_F(SettlementListServiceTest, SingleUploadWritesTheOutcome)
{
    Tfrm_clr_service &s = open();
    select("C304");
    s.BitBtn30->click();
    EXPECT_EQ(sentSettlements("4101A"), QStringList{"C304"});
    services.refuse("4101A", "结算清单已锁定");
    select("C301");
    s.BitBtn30->click();
    EXPECT_EQ(memo(), (QStringList{"C304  上传 ：成功！", "C301  上传 ：结算清单已锁定"}));
    EXPECT_EQ(database->scalar("select setl_list_id from yb_jsqd where setl_id='C304'"),
              "QD-OLD-304");
}

TEST_F(SettlementListServiceTest, SingleStateChangeOnlyForAnUploadedUnchangedList)
{
    Tfrm_clr_service &s = open();
    for (const char *unchangeable : {"C301", "C307"}) { // no list id; changed already
        select(unchangeable);
        s.BitBtn32->click();
    }
    EXPECT_TRUE(sim.requests("4102").empty());
    EXPECT_TRUE(memo().isEmpty());

    select("C304");
    s.BitBtn32->click();
    s.BitBtn32->click(); // the row now shows the change
    EXPECT_EQ(sentSettlements("4102"), QStringList{"C304"});
    EXPECT_EQ(services.stateOf("C304"), "1");
    EXPECT_EQ(database->scalar("select stas_type from yb_jsqd where setl_id='C304'"), "1");

    services.refuse("4102", "清单审核中，不能变更");
    s.BitBtn30->click(); // C304 is uploaded again: state "0" at the centre and locally in view
    select("C301");
    s.BitBtn30->click();
    s.BitBtn32->click();
    EXPECT_EQ(memo().first(), "状态变更成功！");
    EXPECT_TRUE(memo().last().contains("清单审核中，不能变更")) << memo().last().toStdString();
}

// The batch stops at the first row it cannot change and says which row and why.
TEST_F(SettlementListServiceTest, BatchStateChangeStopsAtTheFirstRowWithoutAListId)
{
    Tfrm_clr_service &s = open();
    s.BitBtn33->click();
    EXPECT_TRUE(sim.requests("4102").empty());
    EXPECT_EQ(memo(),
              QStringList{"第1行（结算ID：C301）没有清单流水号，请先上传；批量审核状态变更已停止"});

    s.BitBtn30->click(); // C301, the current row
    s.BitBtn33->click();
    EXPECT_EQ(sentSettlements("4102"), (QStringList{"C301", "C304"}));
    EXPECT_EQ(memo().mid(2), (QStringList{"状态变更成功", "状态变更成功",
                                          "第3行（结算ID：C305）没有清单流水号，请先上传；"
                                          "批量审核状态变更已停止"}));
    EXPECT_EQ(database->column("select stas_type from yb_jsqd where setl_id in ('C301','C304')"),
              (QStringList{"1", "1"}));
}

TEST_F(SettlementListServiceTest, ListQueryShowsTheCentresAnswerOnce)
{
    Tfrm_clr_service &s = open();
    select("C304");
    dialogs->acceptMessages();
    s.BitBtn34->click();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_TRUE(dialogs->dialogs()[0].text.contains("QD-OLD-304"));
    EXPECT_EQ(sim.requests("4103")[0].input()["data"]["setl_id"], "C304");
}

// The list prints its head and the lines of the host's procedure, called as the database
// kind calls procedures; ticked, the box opens the designer instead.
TEST_F(SettlementListServiceTest, PrintTakesTheHeadAndTheProcedureLines)
{
    ASSERT_TRUE(report->install());
    Tfrm_clr_service &s = open();
    select("C301");
    s.BitBtn1->click();
    const QStringList printed = recorded();
    EXPECT_TRUE(printed.contains("call FR_PrintRpt")) << printed.join('\n').toStdString();
    EXPECT_TRUE(printed.contains("template 基金结算清单.fr3"));
    EXPECT_TRUE(printed.contains("dataset JSMX sflb,ybcode,comname,kfsl,kfdj,je,ypdj 2"))
        << printed.join('\n').toStdString();
    EXPECT_EQ(s.JSQD2->field("setl_id").asString(), "C301");

    s.CheckBox1->setChecked(true);
    s.BitBtn1->click();
    EXPECT_TRUE(recorded().contains("call FR_FileReport"));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());

    EXPECT_EQ(db::SettlementListStore::printLinesStatement("M'1", 2), "call proc_yb_jsqd('M''1')");
    EXPECT_EQ(db::SettlementListStore::printLinesStatement("M'1", 3),
              "execute proc_yb_jsqd 'M''1'");
}

// Printed to a file, the template shows the list's head, its lines and their total.
TEST_F(SettlementListServiceTest, ThePrintedListIsAPdfPage)
{
    const QString templateName = QStringLiteral("基金结算清单.fr3");
    ASSERT_TRUE(QFile::copy(HTSYS_SOURCE_DIR "/src/screens/clearing/" + templateName,
                            home->file(templateName)));
    ASSERT_TRUE(database->run("insert into tp_flowpara(id,value,orgid,isdisplay)"
                              " values(21,2,1,1)")); // output to a file
    Tfrm_clr_service &s = open();
    s.BitBtn30->click(); // C301 gets its list id
    s.BitBtn1->click();
    const QStringList pdfs = QDir(home->file("pdf")).entryList({"*.pdf"}, QDir::Files);
    ASSERT_EQ(pdfs.size(), 1);
    const QString pdf = home->file("pdf/" + pdfs[0]);
    QProcess text;
    text.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(text.waitForFinished(30000));
    const QString page = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString &expected :
         {QStringLiteral("医疗保障基金结算清单"), QStringLiteral("王小明"), QStringLiteral("C301"),
          QString::fromStdString(services.listOf("C301")), QStringLiteral("阿莫西林胶囊"),
          QStringLiteral("连翘"), QStringLiteral("100.10")})
        EXPECT_TRUE(page.contains(expected)) << expected.toStdString() << "\n"
                                             << page.toStdString();

    // The page as a picture, kept in the build folder to be looked at.
    const QString png = QStringLiteral(HTSYS_BINARY_DIR "/shots/settlement-list-C301");
    QDir().mkpath(HTSYS_BINARY_DIR "/shots");
    QProcess render;
    render.start("pdftoppm", {"-png", "-r", "80", "-singlefile", pdf, png});
    ASSERT_TRUE(render.waitForFinished(30000));
    EXPECT_FALSE(QImage(png + ".png").isNull());
}

// A double click opens the patient file of the row's card number modally, with its one save
// button, and frees it afterwards.
TEST_F(SettlementListServiceTest, PatientFileOfTheRowOpensAndAnEmptyListDoesNothing)
{
    Tfrm_clr_service &s = open();
    select("C304");
    QPointer<QWidget> editor;
    dialogs->answerDialog([&](QObject *dialog) {
        editor = qobject_cast<QWidget *>(dialog);
        EXPECT_EQ(editor->windowTitle(), "患者档案维护");
        EXPECT_EQ(editor->findChild<QLineEdit *>("Edit1")->text(), "BA102");
        EXPECT_EQ(editor->findChild<QLineEdit *>("Edit2")->text(), "李华");
        EXPECT_FALSE(editor->findChild<QPushButton *>("BitBtn1")->isHidden());
        EXPECT_TRUE(editor->findChild<QPushButton *>("BitBtn4")->isHidden());
        return 2;
    });
    s.DBGridEh1DblClick();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].name, "Tfrm_Member_Edit");
    EXPECT_TRUE(editor.isNull());

    dialogs->clear();
    s.DateTimePicker3->setDate(QDate(2000, 1, 1));
    s.DateTimePicker4->setDate(QDate(2000, 1, 1));
    s.BitBtn29->click();
    ASSERT_TRUE(column("setl_id").isEmpty());
    for (QPushButton *b : {s.BitBtn30, s.BitBtn31, s.BitBtn32, s.BitBtn33, s.BitBtn34, s.BitBtn1})
        b->click();
    s.DBGridEh1DblClick();
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_TRUE(memo().isEmpty());
}

// Each finished row changes the column the grid is sorted on, and the grid sorts again: the
// batches walk the rows as they were loaded, so none is skipped.
TEST_F(SettlementListServiceTest, BatchesWalkTheRowsAsLoadedWhateverTheSort)
{
    Tfrm_clr_service &s = open();
    s.DBGridEh1->sortByColumn(s.DBGridEh1->columnOfField("setl_list_id"), Qt::AscendingOrder);
    s.BitBtn31->click();
    EXPECT_EQ(sentSettlements("4101A"), (QStringList{"C301", "C305", "C302", "C308"}));

    s.DBGridEh1->sortByColumn(s.DBGridEh1->columnOfField("stas_type"), Qt::AscendingOrder);
    s.BitBtn33->click();
    // Up to the first row already changed, in the order loaded.
    const QStringList loaded = column("setl_id");
    EXPECT_EQ(sentSettlements("4102"), loaded.mid(0, loaded.indexOf("C307")));
    EXPECT_EQ(memo().last(), QString("第%1行（结算ID：C307）审核状态已变更；批量审核状态变更已停止")
                                 .arg(loaded.indexOf("C307") + 1));
}
