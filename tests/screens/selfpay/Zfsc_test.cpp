// The self-pay upload screen driven as an operator does: the download's day proposed from the
// last download (cancelled: nothing sent), the list since a day, "全部上传" over the visits not
// yet marked; and the special-disease filing form's pick lists.
#include "selfpay/Tbtyba.h"
#include "selfpay/Zfsc.h"

#include "GridServices.h"
#include "ProvincialGateway.h"
#include "RequestRecords.h"
#include "support/ModuleFixture.h"
#include "support/QueryRows.h"
#include "support/StandInGateway.h"
#include "widgets/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QTimer>

using namespace htsys;
using test::StandInGateway;

namespace {

// Each test gets the selfpay.sql data, module "001" connected, a StandInGateway bound to the home
// folder and a visible upload screen that the fixture owns.
class SelfPayScreenTest : public test::ModuleTest
{
protected:
    // The constructor runs before SetUp, so the fixture file is already listed when
    // ModuleTest::SetUp runs.
    SelfPayScreenTest() { fixtures << QStringLiteral("selfpay.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule("001");
        ctx().OperatorName = QStringLiteral("张医生");
        gateway = std::make_unique<StandInGateway>(*home);
        screen = new TFrmZFSC;
        // Without this, close() would delete the screen through Qt, and the run-guard test's
        // close() followed by TearDown's delete would free it twice.
        screen->setAttribute(Qt::WA_DeleteOnClose, false);
        screen->show();
    }
    void TearDown() override
    {
        // Teardown undoes SetUp roughly in reverse: the screen goes first, then the provincial
        // libraries, the gateway and the request record store, and the base fixture last.
        delete screen;
        FreeProvincialDlls();
        gateway.reset();
        closeRequestRecordStore();
        ModuleTest::TearDown();
    }
    // Each listed record reads as "invoice|flag", so an unmarked visit shows as "FP1|" and an
    // uploaded one as "FP1|1".
    QStringList rows() const { return test::queryRows(*screen->ADOQuery1, {"发票号", "上传标志"}); }

    std::unique_ptr<StandInGateway> gateway;
    TFrmZFSC *screen = nullptr;
};

} // namespace

TEST_F(SelfPayScreenTest, DownloadDayProposedAndCancelSendsNothing)
{
    TFrmZFSC &s = *screen;
    EXPECT_EQ(s.windowTitle(), "自费病人信息上传");
    QDate proposed;
    // Both branches answer 2, and the dialog's date is recorded before answering so it can be
    // compared after the click.
    dialogs->answerDialog([&](QObject *dialog) {
        auto *d = qobject_cast<TFrmDownTime *>(dialog);
        EXPECT_NE(d, nullptr);
        // Returning early keeps a dialog of the wrong type from being dereferenced, while
        // EXPECT_NE has already recorded the failure.
        if (!d)
            return 2;
        EXPECT_EQ(d->windowTitle(), "下载时间设定");
        proposed = d->DateTimePicker1->date();
        return 2;
    });
    s.BitBtn5->click();
    EXPECT_EQ(proposed, QDate(2025, 2, 1));
    // Answering 2 leaves the gateway untouched and shows no message.
    EXPECT_TRUE(gateway->calls().isEmpty());
    EXPECT_TRUE(dialogs->messages().isEmpty());

    // Nothing listed yet: the uploads ask for a refresh first.
    dialogs->acceptMessages();
    // With no list loaded, each of the two upload buttons refuses on its own, so the same text is
    // recorded twice.
    s.BitBtn3->click();
    s.BitBtn4->click();
    EXPECT_EQ(dialogs->messages(),
              (QStringList{QStringLiteral("请先刷新数据！"), QStringLiteral("请先刷新数据！")}));
    EXPECT_TRUE(gateway->calls().isEmpty());
}

TEST_F(SelfPayScreenTest, UploadAllSkipsMarkedVisits)
{
    TFrmZFSC &s = *screen;
    // FP1 is added with a null last column next to the fixture's FP9, giving one marked and one
    // unmarked visit.
    ASSERT_TRUE(database->run("insert into YB_ZFXZ values('FP1','330101199001010011','张三',"
                              "'P1',null,null,'11',120,'H1','2025-03-01',null)"));
    s.DateTimePicker1->setDate(QDate(2025, 2, 1));
    s.BitBtn1->click();
    EXPECT_EQ(rows(), (QStringList{"FP9|1", "FP1|"}));
    gateway->answer("3410", "0");
    gateway->answer("3420", "0");
    gateway->answer("3430", "0");
    s.BitBtn4->click();
    // Only FP1 is unmarked, so 3430 is sent once and FP9 is skipped.
    EXPECT_EQ(gateway->calls("3430").size(), 1);
    // The data text is split on '|', and index 30 (the 31st field) of the 3410 request carries the
    // invoice number.
    EXPECT_EQ(gateway->calls("3410").value(0).dataText().section('|', 30, 30), "FP1");
    // The list is re-read after the run and shows FP1 as marked.
    EXPECT_EQ(rows(), (QStringList{"FP9|1", "FP1|1"}));
    const int flag = s.DBGridEh1->columnOfField(QStringLiteral("上传标志"));
    // The flag column shows the stored "1" by the name "已上传".
    EXPECT_EQ(s.DBGridEh1->column(flag).valueNames.value("1"), QStringLiteral("已上传"));
}

// "全部上传" holds the run guard: served between the visits, the screen keeps its buttons
// disabled and refuses to close until the run is over.
TEST_F(SelfPayScreenTest, UploadAllCannotBeLeftWhileItRuns)
{
    TFrmZFSC &s = *screen;
    ASSERT_TRUE(database->run("insert into YB_ZFXZ values('FP1','330101199001010011','张三',"
                              "'P1',null,null,'11',120,'H1','2025-03-01',null)"));
    s.DateTimePicker1->setDate(QDate(2025, 2, 1));
    s.BitBtn1->click();
    gateway->answer("3410", "0");
    gateway->answer("3420", "0");
    gateway->answer("3430", "0");
    dialogs->acceptMessages();
    bool served = false;
    // A zero-delay timer fires only when an event loop runs, so served being true at 125 shows
    // that the upload turns the loop while the run is in progress.
    QTimer::singleShot(0, [&] {
        served = true;
        for (QPushButton *b : {s.BitBtn1, s.BitBtn3, s.BitBtn4, s.BitBtn5, s.BitBtn2})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        // The refused close is what produces the single message checked at 127.
        EXPECT_FALSE(s.close());
    });
    s.BitBtn4->click();
    ASSERT_TRUE(served);
    EXPECT_TRUE(s.isVisible());
    EXPECT_EQ(dialogs->messages(),
              QStringList{QStringLiteral("上传自费病人信息正在进行，请等待完成后再退出")});
    EXPECT_EQ(rows(), (QStringList{"FP9|1", "FP1|1"}));
    // Once the run ends, the buttons come back and close() succeeds.
    EXPECT_TRUE(s.BitBtn4->isEnabled());
    EXPECT_TRUE(s.close());
}

TEST_F(SelfPayScreenTest, FilingFormPickLists)
{
    TFrmTBTYBA form;
    EXPECT_EQ(form.windowTitle(), "特病特药备案");
    // Each entry is the item's code, a space, then its text; an item with an empty code starts
    // with the space, as in " 无".
    const auto items = [](const QComboBox *combo) {
        QStringList list;
        for (int i = 0; i < combo->count(); ++i)
            list << comboCodeItem(combo, i).Code + QLatin1Char(' ') + combo->itemText(i);
        return list;
    };
    // selected is the index the form opens on, for example 3, "37 大病特药", for ComboBox1.
    const struct
    {
        const QComboBox *combo;
        QStringList items;
        int selected;
    } cases[] = {
        {form.ComboBox1,
         {"26 特治", "25 特药", "16 康复备案", "37 大病特药", "38 大病特药(特殊备案)"},
         3},
        {form.ComboBox3, {"0 肌肉或静脉注射", "1 非肌肉或者静脉注射（主要口服）"}, 0},
        {form.ComboBox4, {"0 治疗期", "1 维持期", "2 不区分"}, 0},
        {form.ComboBox5, {"0 左", "1 右"}, 0},
        {form.ComboBox6, {" 无", "1 重度", "2 中度", "3 轻度"}, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(items(c.combo), c.items) << c.combo->objectName().toStdString();
        EXPECT_EQ(c.combo->currentIndex(), c.selected) << c.combo->objectName().toStdString();
    }
    // All three date pickers open on today's date.
    for (const QDateEdit *d : {form.DateTimePicker1, form.DateTimePicker2, form.DateTimePicker3})
        EXPECT_EQ(d->date(), QDate::currentDate());
    EXPECT_EQ(form.ComboBox2->currentText(), QString());
}
