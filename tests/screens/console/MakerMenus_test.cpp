// The console's two menus of the maker's server on the catalogue tab, driven as an operator
// does: the entries and where they drop down, a file entry's run on the tab (progress bar,
// message list), the change list after a sound import only, the drug service and the cache's
// counter.
#include "../../platform/MakerFixture.h"

#include "SqliteStore.h"
#include "catalogue/Chageprice.h"
#include "console/AllYBGL.h"
#include "console/CatalogueTab.h"
#include "console/MakerMenus.h"
#include "stores/MakerFileStore.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>

using namespace htsys;
using sim::MakerServer;

namespace {

class MakerMenusTest : public test::MakerTest
{
protected:
    void SetUp() override
    {
        MakerTest::SetUp();
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        menus = console->makerMenus;
        ASSERT_TRUE(menus);
    }
    void TearDown() override
    {
        console.reset();
        MakerTest::TearDown();
    }
    QStringList memo() const { return console->catalogueTab->Memo10->toPlainText().split('\n'); }
    static QStringList entries(const QMenu *menu)
    {
        QStringList out;
        for (const QAction *a : menu->actions())
            out << a->objectName() + (a->isSeparator() ? QStringLiteral(" -")
                                      : a->isEnabled() ? QStringLiteral(" ") + a->text()
                                                       : QStringLiteral(" (") + a->text() + ")");
        return out;
    }

    std::unique_ptr<TfrmAllYBGL> console;
    MakerMenus *menus = nullptr;
};

} // namespace

TEST_F(MakerMenusTest, TheMenusDropDownUnderTheirButtons)
{
    EXPECT_EQ(entries(console->PopupMenu1),
              QStringList({"N31 1、清空支付价(导入支付价可以不清空)", "N11 1、直接从Qvora服务器下载限价目录",
                           "N21 (2、导入支付价)", "N32 3、新系统导入支付价",
                           "N41 4、医保药品目录下载到缓存", "N51 5、导入缓存中医保目录到数据库(全部)",
                           "N1 -", "N12 1、清空中药饮片支付价", "N2 (2、导入中药饮片限价)",
                           "N33 3、导入中药饮片支付价", "N3 -", "N4 下载/导入最近变更目录",
                           "N5 查看最近变更医保目录", "N6 导入医保目录限制及备注信息", "N10 -",
                           "N13 导入诊疗项目", "N14 导出大目录1301", "N15 -", "N16 导入临时目录"}));
    EXPECT_EQ(entries(console->PopupMenu2),
              QStringList({"N7 下载西成药品目录", "N8 差异化导入西成药品目录",
                           "N9 从Qvora服务器上下载差异化西成药品目录"}));
    console->PageControl1->setCurrentWidget(console->sheet("TabSheet2"));
    console->BitBtn93Click();
    EXPECT_TRUE(console->PopupMenu1->isVisible());
    // At the button's left edge, below it where the screen has room.
    const QPoint corner = console->BitBtn93->mapToGlobal(QPoint(0, console->BitBtn93->height()));
    EXPECT_EQ(console->PopupMenu1->pos().x(), corner.x());
    EXPECT_TRUE(console->PopupMenu1->pos().y() == corner.y()
                || console->PopupMenu1->geometry().bottom()
                       == console->screen()->geometry().bottom());
    console->PopupMenu1->hide();
}

TEST_F(MakerMenusTest, AFileEntryRunsOnTheTabAndSaysWhatItWrote)
{
    writeLocalText("price.txt", MakerServer::catalogueFile(11));
    menus->N32->trigger();
    EXPECT_EQ(count("yb_ybml"), 10);
    EXPECT_EQ(memo().last(), "3、新系统导入支付价\ttxt/price.txt：共 11 行，导入 10 行");
    EXPECT_FALSE(console->catalogueTab->PB->isVisible());
    EXPECT_TRUE(console->BitBtn93->isEnabled());
    EXPECT_FALSE(menus->isRunning());

    menus->N16->trigger();
    EXPECT_EQ(count("yb_ybml_tmp"), 10);
    EXPECT_TRUE(console->BitBtn93->isEnabled());
}

TEST_F(MakerMenusTest, TheChangeListFollowsOnlyASoundImport)
{
    maker.failFile("chageprice.txt", MakerServer::FileFailure::HtmlPage);
    dialogs->answer(1);
    menus->N4->trigger();
    ASSERT_EQ(dialogs->messages().size(), 1);
    EXPECT_TRUE(dialogs->messages()[0].contains("网页")) << dialogs->messages()[0].toStdString();

    // The list, shown modally, reads the change table when it is shown.
    QList<QStringList> listed; // the codes of each list shown
    const auto readList = [&](QObject *dialog) {
        auto *view = qobject_cast<Tfrm_chageprice *>(dialog);
        EXPECT_NE(view, nullptr);
        QStringList codes;
        if (view) {
            view->show();
            for (int r = 0; r < view->ADOQuery1->recordCount(); ++r)
                codes << view->ADOQuery1->valueAt(r, view->ADOQuery1->fieldIndex("hilist_code"))
                             .toString();
        }
        listed << codes;
        return 0;
    };
    maker.failFile("chageprice.txt", MakerServer::FileFailure::None);
    maker.setFile("chageprice.txt", MakerServer::changeFile(2, false));
    dialogs->clear();
    dialogs->answerDialog(readList);
    menus->N4->trigger();
    EXPECT_EQ(count("chageprice"), 2);
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].size(), 2);
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join('|').toStdString();

    // "查看最近变更医保目录" shows the table as it stands, without importing.
    ASSERT_TRUE(database->run("insert into chageprice(hilist_code,bg) values('XCHG0001','停用')"));
    dialogs->answerDialog(readList);
    menus->N5->trigger();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[1].size(), 3);
    EXPECT_TRUE(listed[1].contains("XCHG0001"));
}

// A host that never loaded a change file has no change table: the temporary catalogue's merge
// reads it, so the import makes it first.
TEST_F(MakerMenusTest, TheTemporaryCatalogueNeedsNoEarlierChangeFile)
{
    ASSERT_TRUE(database->run("drop table if exists chageprice"));
    writeLocalText("price.txt", MakerServer::catalogueFile(11));
    menus->N16->trigger();
    EXPECT_TRUE(dialogs->messages().isEmpty()) << dialogs->messages().join('|').toStdString();
    EXPECT_EQ(count("yb_ybml_tmp"), 10);
    EXPECT_EQ(count("chageprice"), 0);
    EXPECT_EQ(memo().last(), "导入临时目录\ttxt/price.txt：共 11 行，导入 10 行");
}

TEST_F(MakerMenusTest, TheDrugServiceAndTheCacheReportOnTheTab)
{
    maker.setDrugs(MakerServer::drugs(41));
    menus->N7->trigger();
    EXPECT_EQ(memo().mid(memo().size() - 3),
              QStringList({"下载第 1 页完成  ， 本页下载条数 40 ", "下载第 2 页完成  ， 本页下载条数 1 ",
                           "药品目录已下载完成"}));
    EXPECT_TRUE(console->BitBtn91->isEnabled());
    EXPECT_EQ(count("qtk.yb_drug_ml"), 41);

    // The cache's tables are the organisation's: made here as a store would hold them.
    db::Query store(ctx().SqliteConnection);
    ASSERT_EQ(ExecSqlite(store, "create table yb_ybml(" + db::mergedCatalogueColumns().join(',')
                                    + ", unique(hilist_code))"),
              0);
    ASSERT_TRUE(database->run("insert into yb_ybml(hilist_code,editdate) values"
                              "('A1',now()),('A2',now()),('A3',now())"));
    menus->N41->trigger();
    EXPECT_TRUE(memo().last().contains("共 3 条，写入 3 条")) << memo().last().toStdString();
    dialogs->answer(1);
    menus->N51->trigger();
    EXPECT_EQ(console->Label105->text(), "已导入 3 条");
    EXPECT_FALSE(console->catalogueTab->PB->isVisible());
}

// The drug walk holds the run guard with the tab's stop button: a server that never says "no
// more" is stopped by the operator between two pages, and the button goes when the run ends.
TEST_F(MakerMenusTest, TheDrugWalkOffersItsStopOnTheTab)
{
    maker.failPage(0, MakerServer::PageFailure::EndlessNewCodes);
    QPushButton *stop = console->catalogueTab->stopRun;
    ASSERT_TRUE(stop);
    EXPECT_TRUE(stop->isHidden());
    bool shownWhileRunning = false;
    QObject::connect(console->catalogueTab->Memo10, &QPlainTextEdit::textChanged, stop, [&] {
        if (console->catalogueTab->Memo10->toPlainText().contains("下载第 3 页完成")) {
            shownWhileRunning = !stop->isHidden() && stop->isEnabled();
            stop->click();
        }
    });
    menus->N7->trigger();
    EXPECT_TRUE(shownWhileRunning);
    EXPECT_EQ(maker.pagesAsked(), 3);
    EXPECT_EQ(memo().last(), "已停止下载（已下载 3 页），药品目录未下载完成");
    EXPECT_TRUE(stop->isHidden());
    EXPECT_TRUE(console->BitBtn91->isEnabled());
}
