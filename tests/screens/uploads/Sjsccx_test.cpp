// The upload status screen as an operator drives it: the list of pending documents, single
// and full uploads, the gains and losses of old returns, the data view and the progress.
#include "uploads/Sjsccx.h"

#include "PendingRequests.h"
#include "console/AllYBGL.h"

#include "Dialogs.h"
#include "EmbeddedScreens.h"
#include "FormRegistry.h"
#include "platform/UploadsFixture.h"
#include "transactions/GoodsUploads.h"
#include "uploads/LookData.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;

class SjsccxTest : public test::UploadsTest
{
protected:
    void SetUp() override
    {
        UploadsTest::SetUp();
        openUnit();
        screen = std::make_unique<Tfrm_sjsccx>();
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
        setRange("2024-06-01", "2024-06-05");
    }
    void TearDown() override
    {
        screen.reset();
        freeLookDataForm();
        UploadsTest::TearDown();
    }
    void setRange(const char *from, const char *to)
    {
        screen->DateTimePicker1->setDate(QDate::fromString(from, Qt::ISODate));
        screen->DateTimePicker2->setDate(QDate::fromString(to, Qt::ISODate));
    }
    // The grid as the operator reads it: "number ts type" per row, sorted.
    QStringList listed()
    {
        screen->BitBtn1->click();
        QStringList rows;
        ui::DataGrid *g = screen->DBGridEh1;
        for (int r = 0; r < g->visibleRowCount(); ++r)
            rows
                << QString("%1 %2 %3").arg(g->cellText(r, 0), g->cellText(r, 1), g->cellText(r, 2));
        rows.sort();
        return rows;
    }
    void selectRow(const QString &num, int type)
    {
        db::Query *q = screen->ADOQuery1;
        for (int r = 0; r < q->recordCount(); ++r)
            if (q->valueAt(r, q->fieldIndex("num")).toString() == num
                && q->valueAt(r, q->fieldIndex("lx")).toInt() == type) {
                q->setRecNo(r);
                return;
            }
        FAIL() << "no row " << num.toStdString();
    }
    std::unique_ptr<Tfrm_sjsccx> screen;
};

TEST_F(SjsccxTest, ListsEachDocumentWithItsPendingLinesPerType)
{
    EXPECT_EQ(screen->windowTitle(), "数据上传查询");
    EXPECT_EQ(screen->DateTimePicker1->date(), QDate::fromString("2024-06-01", Qt::ISODate));
    EXPECT_EQ(listed(), (QStringList{"CG20240601001 2 采购入库", "LY20240605001 1 材料领用",
                                     // a stock-take line whose quantities agree is not pending
                                     "PD20240603001 2 盘点数据", "TH20240604001 1 采购退货",
                                     // the mixed sale: two rows
                                     "XS20240601001 1 销售退货", "XS20240601001 3 销售出库",
                                     "XT20240602001 1 销售退货"}));
    // Only the days of the range.
    setRange("2024-06-02", "2024-06-02");
    EXPECT_EQ(listed(), QStringList{"XT20240602001 1 销售退货"});
    // A sale of goods that the sale upload never sends is not pending for ever.
    ASSERT_TRUE(database->run("insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) "
                              "values (6,'XS20240602009',1,"
                              "'2024-06-02 12:00:00',1,'',0);"
                              "insert into td_sale_voice "
                              "(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,"
                              "price,amount,scflag) values (6,1005,51,0,'',null,null,1,9.6,1,0),"
                              "(6,1006,61,0,'',null,null,1,1,1,0)"));
    EXPECT_EQ(listed(), QStringList{"XT20240602001 1 销售退货"});
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(SjsccxTest, UploadAllEmptiesTheListAndTheUploadedOnesCanBeListed)
{
    listed();
    screen->BitBtn3->click();
    EXPECT_EQ(taken("3505"), (QStringList{"1001", "1002", "1003"}));
    EXPECT_EQ(taken("3506"), (QStringList{"1001", "1002"}));
    EXPECT_EQ(taken("3503"), (QStringList{"1001", "1003"}));
    EXPECT_EQ(taken("3504"), QStringList{"1002"});
    EXPECT_EQ(taken("3502"), (QStringList{"1001", "1002"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
    EXPECT_EQ(screen->Label2->text(), "上传结束：已上传 10 条明细");
    // The list is a snapshot until refreshed; then only the material issue is left.
    EXPECT_EQ(screen->ADOQuery1->recordCount(), 7);
    EXPECT_EQ(listed(), QStringList{"LY20240605001 1 材料领用"});
    screen->CheckBox1->setChecked(true);
    EXPECT_EQ(listed(), (QStringList{"CG20240601001 2 采购入库", "PD20240603001 2 盘点数据",
                                     "TH20240604001 1 采购退货", "XS20240601001 1 销售退货",
                                     "XS20240601001 3 销售出库", "XT20240602001 1 销售退货"}));
}

// A document that stops does not stop the others; one whose line waits for confirmation is
// counted so, and the screen's list of requests waiting shows that line. The second case
// starts where the first left off: the sale's second and third lines pending.
TEST_F(SjsccxTest, UploadAllGoesOnAfterAFailedDocument)
{
    struct Case
    {
        const char *name;
        Failure failure; // of the sale's second line
        int request;     // its request among this run's 3505 requests
        const char *label;
        bool waiting;
    } cases[] = {
        {"refused", Failure::Refuse, 2, "上传结束：已上传 8 条明细，1 张单据未上传完", false},
        {"closed after sending", Failure::Close, 1,
         "上传结束：已上传 0 条明细，1 张单据未上传完，其中 1 张有待确认的请求", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        dialogs->acceptMessages();
        listed();
        sim.failLine("3505", c.request, c.failure);
        sim.setRefuseMessage("该药品库存不足");
        screen->BitBtn3->click();
        ASSERT_EQ(dialogs->messages().size(), 1);
        EXPECT_TRUE(dialogs->messages()[0].contains(c.waiting ? "待确认的请求" : "该药品库存不足"));
        EXPECT_EQ(taken("3503"), (QStringList{"1001", "1003"})); // the documents after it went
        EXPECT_EQ(screen->Label2->text(), c.label);
        EXPECT_EQ(listed(), (QStringList{"LY20240605001 1 材料领用", "XS20240601001 2 销售出库"}));

        int shown = 0;
        if (c.waiting)
            dialogs->answerDialog([&](QObject *list) {
                shown = qobject_cast<TfrmPendingRequests *>(list)->rowCount();
                return 1;
            });
        screen->BitBtn6->click();
        EXPECT_EQ(shown, c.waiting ? 1 : 0);
        if (!c.waiting) {
            EXPECT_EQ(dialogs->messages().last(), "没有待确认的请求");
        }
    }
}

TEST_F(SjsccxTest, SingleUploadSendsTheCurrentDocumentOnly)
{
    listed();
    selectRow("XS20240601001", 2);
    screen->BitBtn2->click();
    EXPECT_EQ(taken("3506"), QStringList{"1001"});
    EXPECT_TRUE(taken("3505").isEmpty());
    // A material issue has no upload.
    selectRow("LY20240605001", 6);
    screen->BitBtn2->click();
    EXPECT_EQ(sim.requests().size(), 1u);
    // Nothing listed: nothing happens.
    setRange("2023-01-01", "2023-01-01");
    EXPECT_TRUE(listed().isEmpty());
    screen->BitBtn2->click();
    screen->BitBtn3->click();
    screen->BitBtn5->click();
    EXPECT_EQ(sim.requests().size(), 1u);
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(SjsccxTest, OldReturnsGoAsGainsAndLossesAfterTheQuestion)
{
    listed();
    struct Case
    {
        const char *num;
        int type;
        int answer;
        const char *infno;
        QStringList sent; // inv_chg_type of the 3502 lines sent by then
    } cases[] = {
        {"CG20240601001", 3, 1, "3502", {}},             // a purchase: asked, nothing sent
        {"XT20240602001", 2, 2, "3502", {}},             // not confirmed
        {"XT20240602001", 2, 1, "3502", {"103"}},        // a sale return: a gain
        {"TH20240604001", 4, 1, "3502", {"103", "104"}}, // a purchase return: a loss
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.num);
        dialogs->clear();
        dialogs->answer(c.answer);
        selectRow(c.num, c.type);
        screen->BitBtn5->click();
        ASSERT_EQ(dialogs->dialogs().size(), 1);
        EXPECT_EQ(dialogs->dialogs()[0].text,
                  "此功能只能上传初始化之前产生的数据，确定要继续上传吗？");
        EXPECT_EQ(dialogs->dialogs()[0].icon, "question");
        EXPECT_EQ(taken(c.infno, "inv_chg_type"), c.sent);
    }
    EXPECT_TRUE(sim.requests("3506").empty());
}

TEST_F(SjsccxTest, DoubleClickShowsTheDocumentsLines)
{
    listed();
    ASSERT_TRUE(UploadSales(1, 1).ok());
    selectRow("XS20240601001", 1);
    dialogs->answer(0);
    screen->DBGridEh1DblClick();
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].name, "Tfrm_look_data");
    Tfrm_look_data *view = existingLookDataForm();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parent(), screen.get());
    QStringList lines;
    for (int r = 0; r < view->UniQuery1->recordCount(); ++r) {
        view->UniQuery1->setRecNo(r);
        lines << view->UniQuery1->field("gid").asString() + " "
                     + view->UniQuery1->field("in_flag").asString() + " "
                     + view->UniQuery1->field("ybcode").asString();
    }
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"1001 已传 正常", "1001 待传 正常", "1002 已传 正常",
                                  "1003 已传 正常", "1004 待传 不需传输"}));
    // The stock-take's view leaves out the lines whose quantities agree; the screen's view
    // is the same instance.
    selectRow("PD20240603001", 5);
    dialogs->answer(0);
    screen->DBGridEh1DblClick();
    EXPECT_EQ(existingLookDataForm(), view);
    EXPECT_EQ(view->UniQuery1->recordCount(), 2);
    // Freed with its owner, and forgotten.
    screen.reset();
    EXPECT_EQ(existingLookDataForm(), nullptr);
}

TEST_F(SjsccxTest, ALongUploadShowsProgressStaysServedAndCannotStartTwice)
{
    listed();
    QList<int> values;
    QObject::connect(screen->ProgressBar1, &QProgressBar::valueChanged,
                     [&](int v) { values << v; });
    bool served = false;
    dialogs->acceptMessages();
    QTimer::singleShot(0, [&] {
        served = true;
        EXPECT_FALSE(screen->BitBtn1->isEnabled());
        EXPECT_FALSE(screen->BitBtn2->isEnabled());
        EXPECT_FALSE(screen->BitBtn3->isEnabled());
        EXPECT_TRUE(screen->ProgressBar1->isVisible());
        EXPECT_TRUE(screen->isUploading());
        screen->BitBtn3Click(); // a second start, as if the button were still there
        EXPECT_FALSE(screen->close());
    });
    screen->BitBtn3->click();
    EXPECT_TRUE(served);
    EXPECT_EQ(dialogs->messages(), (QStringList{"正在上传数据，请等待本次上传完成",
                                                "数据上传正在进行，请等待完成后再退出"}));
    EXPECT_TRUE(values.contains(3)); // the three lines of the sale
    EXPECT_EQ(taken("3505").size(), 3);
    EXPECT_TRUE(screen->BitBtn3->isEnabled());
    EXPECT_FALSE(screen->ProgressBar1->isVisible());
    EXPECT_TRUE(screen->close());
}

TEST_F(SjsccxTest, TheHostAndTheConsoleOpenIt)
{
    const FormFactory factory = findFormClass("Tfrm_sjsccx");
    ASSERT_TRUE(factory);
    QWidget sheet;
    QWidget *embedded = ui::embedScreen(&sheet, "Tfrm_sjsccx");
    ASSERT_NE(embedded, nullptr);
    EXPECT_NE(qobject_cast<Tfrm_sjsccx *>(embedded), nullptr);
    ui::releaseEmbeddedScreens();
}

TEST_F(SjsccxTest, ClosingTheConsoleByItsCloseBoxDuringAnEmbeddedUploadIsRefused)
{
    auto *console = new TfrmAllYBGL; // frees itself when closed, as in the host
    QPointer<TfrmAllYBGL> alive(console);
    console->show();
    console->PageControl1->setCurrentWidget(console->sheet("TabSheet26"));
    console->PageControl7->setCurrentWidget(console->sheet("TabSheet46"));
    auto *embedded = qobject_cast<Tfrm_sjsccx *>(console->embeddedScreen("TabSheet46"));
    ASSERT_NE(embedded, nullptr);
    embedded->DateTimePicker1->setDate(QDate(2024, 6, 1));
    embedded->DateTimePicker2->setDate(QDate(2024, 6, 5));
    embedded->BitBtn1->click();
    ASSERT_EQ(embedded->ADOQuery1->recordCount(), 7);
    dialogs->acceptMessages();
    bool tried = false;
    QEventLoop loop; // the host's
    QTimer::singleShot(0, [&] {
        // Served between the first two requests of the run.
        QTimer::singleShot(0, [&] {
            tried = true;
            EXPECT_TRUE(embedded->isUploading());
            console->windowHandle()->close(); // the close box
        });
        embedded->BitBtn3->click();
        loop.quit();
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(tried);
    ASSERT_TRUE(alive);
    EXPECT_EQ(taken("3505"), (QStringList{"1001", "1002", "1003"}));
    EXPECT_EQ(taken("3502"), (QStringList{"1001", "1002"}));
    EXPECT_EQ(embedded->Label2->text(), "上传结束：已上传 10 条明细");
    EXPECT_EQ(dialogs->messages(), QStringList{"数据上传正在进行，请等待完成后再退出"});
    EXPECT_TRUE(console->close()); // once the run is over
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}
