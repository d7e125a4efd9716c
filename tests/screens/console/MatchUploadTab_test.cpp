// The console's matching tab driven as an operator does: the goods list and its filters,
// the match objects, uploads in batches of 100 with one memo line each, withdrawals from the
// current goods to the end and of a whole catalogue class, against the simulator's matches.
#include "console/AllYBGL.h"
#include "console/MatchUploadTab.h"

#include "Dialogs.h"
#include "GridServices.h"
#include "MatchServices.h"
#include "PendingRequests.h"
#include "platform/PlatformFixture.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

using namespace htsys;
using nlohmann::ordered_json;

namespace {

class MatchUploadTabTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(
            database->run("insert into tc_matecodestru(code,note,list_type,orgid) values"
                          "('01','西药','101',0),('0101','抗生素','101',1),('02','医用耗材','',1),"
                          "('03','别家的','101',2);"
                          "insert into yb_dmzd_new(dmlb,dmsb,dmmc,state) "
                          "values('list_type','101','西药中成药',1),"
                          "('list_type','301','医用耗材',1),('list_type','999','停用',0);"));
        openSignIn();
        console = std::make_unique<TfrmAllYBGL>();
        // Turning off delete-on-close leaves the unique_ptr as the console's only owner, so
        // closing the window cannot delete it before reset() does.
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        tab = console->matchUpload;
        ASSERT_TRUE(tab);
        // Every test starts with the matching tab already entered, as an operator would find it.
        enterTab();
    }
    void TearDown() override
    {
        // The console is destroyed before the base fixture tears down, so nothing it holds
        // outlives the platform fixture's teardown.
        console.reset();
        PlatformTest::TearDown();
    }
    void enterTab()
    {
        // Passing through TabSheet1 makes entering TabSheet3 a real page change even when it was
        // current already, since QTabWidget signals only a change;
        // ButtonsOnTheListDoNothingWhileItIsClosedOrEmpty relies on this to close the list again.
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet1"));
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet3"));
    }
    // Goods first..last of category 01, each with an insurance code.
    void addGoods(int first, int last)
    {
        QStringList rows;
        // For gid 3 the row reads (3,'G3','品3','X3','01',1,1): state 1 and orgid 1, the goods the
        // list shows.
        for (int gid = first; gid <= last; ++gid)
            rows << QStringLiteral("(%1,'G%1','品%1','X%1','01',1,1)").arg(gid);
        ASSERT_TRUE(database->run("insert into tr_matecode(gid,goodsno,comname,ybcode,usertype,"
                                  "state,orgid) values"
                                  + rows.join(',')));
    }
    // Goods 1..count listed, uploaded as matches, and the page "对照撤消" shown.
    void uploadAndTurnToWithdrawal(int count)
    {
        addGoods(1, count);
        // "全部" lists goods whatever their upload state, so every added goods is listed and then
        // uploaded by BitBtn22.
        chooseState("全部");
        tab->BitBtn53->click();
        tab->BitBtn22->click();
        ASSERT_EQ(matches.matches().size(), size_t(count));
        // TabSheet5 is the withdrawal page; the grid moves there with it.
        console->PageControl2->setCurrentWidget(console->sheet("TabSheet5"));
    }
    // The state is chosen by its shown text, which must be one of the combo's items.
    void chooseState(const char *state) { tab->ComboBox13->setCurrentText(state); }
    // The goods listed, in the list's order.
    QStringList listed() const
    {
        QStringList ids;
        const db::Query *q = tab->gridDZSC->query();
        // A closed or absent query gives an empty list instead of failing, so a test can check
        // that nothing is listed.
        if (!q || !q->isOpen())
            return ids;
        // Rows are read from the grid's query in record order, not through the view, so a sort
        // done on the grid does not change this list.
        for (int r = 0; r < q->recordCount(); ++r)
            ids << q->valueAt(r, q->fieldIndex("fixmedins_hilist_id")).toString();
        return ids;
    }
    QStringList memo() const
    {
        const QString text = tab->Memo1->toPlainText();
        // Splitting an empty string would give one empty line; returning no lines keeps
        // memo().isEmpty() meaning that nothing was written.
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    // The current goods as the operator picks it: the grid's row.
    void pickRow(int viewRow)
    {
        // viewRow counts rows as shown, after any sort, so after a descending sort row 2 is goods
        // 8.
        tab->gridDZSC->setCurrentIndex(tab->gridDZSC->model()->index(viewRow, 1));
    }
    static QStringList codes(const QComboBox *combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << comboCodeItem(combo, i).Code + "|" + combo->itemText(i);
        return out;
    }
    QStringList withdrawn() const
    {
        QStringList ids;
        // One id per 3302 request, in the order the requests were sent.
        for (const auto &r : sim.requests("3302"))
            ids << QString::fromStdString(
                r.input()["data"]["fixmedins_hilist_id"].get<std::string>());
        return ids;
    }

    // The matches kept from 3301A and 3302 requests; refuseNth and accept change how those
    // requests are answered.
    sim::MatchServices matches{sim};
    std::unique_ptr<TfrmAllYBGL> console;
    MatchUploadTab *tab = nullptr;
};

} // namespace

TEST_F(MatchUploadTabTest, TheDropDownsAreFilledOnceWithOneAllItem)
{
    // Three entries of the tab: each must find the same items, with no second "全部" and no repeated
    // codes.
    for (int entry = 1; entry <= 3; ++entry) {
        SCOPED_TRACE(entry);
        // Category '03' belongs to org 2 and list type '999' has state 0, so neither is expected.
        const QStringList categories = {"|全部", "01|西药", "0101|抗生素", "02|医用耗材"};
        EXPECT_EQ(codes(tab->ComboBox1), categories);
        EXPECT_EQ(codes(tab->ComboBox2), categories);
        const QStringList listTypes = {"|全部", "101|西药中成药", "301|医用耗材"};
        EXPECT_EQ(codes(tab->ComboBox4), listTypes);
        EXPECT_EQ(codes(tab->ComboBox5), listTypes);
        EXPECT_EQ(codes(tab->ComboBox13), QStringList({"|全部", "0|未传", "1|已传"}));
        EXPECT_EQ(tab->ComboBox13->currentText(), "未传");
        EXPECT_EQ(tab->ComboBox3->currentText(), "撤消部分");
        EXPECT_EQ(console->PageControl2->currentWidget(), console->sheet("TabSheet4"));
        EXPECT_EQ(tab->gridDZSC->parentWidget(), console->sheet("TabSheet4"));
        EXPECT_EQ(ctx().HasMatecodeExt, 1);
        console->PageControl2->setCurrentWidget(console->sheet("TabSheet5"));
        EXPECT_EQ(tab->gridDZSC->parentWidget(), console->sheet("TabSheet5"));
        // The state filter moves to the withdrawal page together with the grid.
        EXPECT_EQ(tab->ComboBox13->parentWidget(), console->sheet("TabSheet5"));
        enterTab();
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(MatchUploadTabTest, TheListHoldsActiveInsuredGoodsAsMatchObjects)
{
    // Goods 3 and 4 lack an insurance code, 5 has state 0 and 6 belongs to org 2, so only 1, 2 and
    // 7 are expected; 7's '%' serves the filter cases below.
    ASSERT_TRUE(database->run(
        "insert into qv_manufacturers(mid,manu_name) values(7,'华北制药');"
        "insert into tc_position(id,cname,state) values(5,'胶囊剂',3),(5,'口服',22);"
        "insert into tr_matecode(gid,goodsno,barcode,comname,ybcode,usertype,state,orgid,authno,"
        "unit,spec,prod_area,model,prod_uid) values"
        "(1,'YP1','690001','阿莫西林','X01','0101',1,1,'国药准字H1','盒','0.25g*24','石家庄',5,7),"
        "(2,'HC_1','690002','棉签','C02','02',1,1,null,null,null,null,null,null),"
        "(3,'YP3','690003','无医保码',null,'01',1,1,'','','','',null,null),"
        "(4,'YP4','690004','空医保码','','01',1,1,'','','','',null,null),"
        "(5,'YP5','690005','停用品','X05','01',0,1,'','','','',null,null),"
        "(6,'YP6','690006','别家的','X06','01',1,2,'','','','',null,null),"
        "(7,'YP%7','690007','百分号','X07','01',1,1,'','','','',null,null);"));
    chooseState("全部");
    tab->BitBtn53->click();
    EXPECT_EQ(listed(), QStringList({"1", "2", "7"}));
    EXPECT_EQ(tab->gridDZSC->column(0).title, "本院编码");
    EXPECT_EQ(tab->gridDZSC->column(12).title, "生产厂商");

    // Every column becomes a lower-case text member; null gives "".
    // The start date is the database's day, which the tests' zone may not share.
    const std::string today = database->scalar("select curdate()").toStdString();
    // Goods 1 takes dosform from the tc_position row with id 5 and state 3, not the one with state
    // 22, and prdr_name through prod_uid 7.
    const ordered_json expected[] = {{{"fixmedins_hilist_id", "1"},
                                      {"fixmedins_hilist_name", "阿莫西林"},
                                      {"list_type", "101"},
                                      {"med_list_codg", "X01"},
                                      {"begndate", today},
                                      {"enddate", "2049-12-31"},
                                      {"aprvno", "国药准字H1"},
                                      {"dosform", "胶囊剂"},
                                      {"prcunt", "盒"},
                                      {"spec", "0.25g*24"},
                                      {"pacspec", "0.25g*24"},
                                      {"scdz", "石家庄"},
                                      {"prdr_name", "华北制药"}},
                                     {{"fixmedins_hilist_id", "2"},
                                      {"fixmedins_hilist_name", "棉签"},
                                      {"list_type", "102"}, // the category has no catalogue class
                                      {"med_list_codg", "C02"},
                                      {"begndate", today},
                                      {"enddate", "2049-12-31"},
                                      {"aprvno", ""},
                                      {"dosform", ""},
                                      {"prcunt", ""},
                                      {"spec", ""},
                                      {"pacspec", ""},
                                      {"scdz", ""},
                                      {"prdr_name", ""}}};
    // Each pick sends one 3301A whose data array holds only the current goods.
    for (int row = 0; row < 2; ++row) {
        pickRow(row);
        tab->BitBtn56->click();
        ASSERT_EQ(sim.requests("3301A").size(), size_t(row + 1));
        EXPECT_EQ(sim.requests("3301A")[row].input(),
                  ordered_json({{"data", ordered_json::array({expected[row]})}}));
    }
    EXPECT_EQ(memo(), QStringList({"匹配上传成功！", "匹配上传成功！"}));

    // The filters: category by its prefix, goods number or bar code by a part of it, the
    // operator's wildcards taken literally.
    const struct
    {
        // Index 0 is "全部"; 1, 2 and 3 are 01, 0101 and 02 as in the drop-down test.
        int category; // item of "商品类别："
        const char *code;
        QStringList goods;
    } cases[] = {
        {1, "", {"1", "7"}},  {2, "", {"1"}},  {3, "", {"2"}},  {0, "YP", {"1", "7"}},
        {0, "690002", {"2"}}, {0, "%", {"7"}}, {0, "_", {"2"}}, {1, "HC", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        tab->ComboBox1->setCurrentIndex(c.category);
        tab->Edit1->setText(c.code);
        tab->BitBtn53->click();
        EXPECT_EQ(listed(), c.goods);
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(MatchUploadTabTest, UploadingAllSendsBatchesOfAHundredAndARefusalDoesNotStopTheRun)
{
    const struct
    {
        int refusedBatch; // 0: none
        QStringList memo;
        // With 230 goods, a refused second batch leaves its 100 unsent-marked and the other 130
        // marked uploaded.
        int notUploaded, uploaded;
    } cases[] = {
        {0, {"匹配上传成功！", "匹配上传成功！", "匹配上传成功！"}, 0, 230},
        {2, {"匹配上传成功！", "目录编码不存在", "匹配上传成功！"}, 100, 130},
    };
    int first = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusedBatch);
        sim.clearRequests();
        tab->Memo1->clear();
        addGoods(first, first + 229);
        // Goods from the earlier case move to orgid 9, so the second case lists only its fresh
        // goods 231 to 460; first still holds the old start here, so the first case moves none.
        ASSERT_TRUE(database->run(
            QStringLiteral("update tr_matecode set orgid=9 where gid<%1").arg(first)));
        first += 230;
        if (c.refusedBatch)
            matches.refuseNth("3301A", c.refusedBatch, "目录编码不存在");
        // Whatever AreaMode another screen left, every request is expected to carry
        // mdtrtarea_admvs 330100.
        ctx().AreaMode = 2; // left by another screen: the tab sends to the city
        chooseState("未传");
        tab->BitBtn53->click();
        ASSERT_EQ(listed().size(), 230);
        tab->BitBtn22->click();

        std::vector<size_t> sizes;
        for (const auto &r : sim.requests("3301A")) {
            sizes.push_back(r.input()["data"].size());
            EXPECT_EQ(r.json.value("mdtrtarea_admvs", ""), "330100");
        }
        // 230 goods are sent as 100, 100 and 30.
        EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 30}));
        ASSERT_EQ(memo().size(), 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(memo()[i].contains(c.memo[i])) << memo()[i].toStdString();

        // Accepted goods leave the "未传" list and show on "已传".
        tab->BitBtn53->click();
        EXPECT_EQ(listed().size(), c.notUploaded);
        chooseState("已传");
        tab->BitBtn53->click();
        EXPECT_EQ(listed().size(), c.uploaded);
        matches.accept("3301A");
    }
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(MatchUploadTabTest, WithdrawingFromTheCurrentGoodsGoesToTheEndOfTheListAsShown)
{
    uploadAndTurnToWithdrawal(10);

    const struct
    {
        bool descending;
        QStringList goods;
    } cases[] = {
        {false, {"3", "4", "5", "6", "7", "8", "9", "10"}},
        {true, {"8", "7", "6", "5", "4", "3", "2", "1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.descending);
        sim.clearRequests();
        tab->Memo1->clear();
        // The list is refreshed each time and still shows all ten goods after the first run.
        tab->BitBtn54->click();
        ASSERT_EQ(listed().size(), 10);
        if (c.descending) // the operator sorted by the goods id: 10, 9, 8, ...
            tab->gridDZSC->sortByColumn(0, Qt::DescendingOrder);
        // The third row shown is goods 3 ascending and goods 8 descending; withdrawal runs from it
        // to the last row shown.
        pickRow(2);
        tab->BitBtn23->click();
        EXPECT_EQ(withdrawn(), c.goods);
        EXPECT_EQ(memo().size(), 8);
        // After the run the button is enabled again and the grid repaints again.
        EXPECT_TRUE(tab->BitBtn23->isEnabled());
        EXPECT_TRUE(tab->gridDZSC->updatesEnabled());
    }
    // The first run withdrew 3 to 10; the second met 1 and 2 still matched, the rest refused.
    EXPECT_TRUE(matches.matches().empty());
    EXPECT_EQ(memo().count("撤消匹配成功！"), 2);
    // All ten rows in yb_scml end with ppsc 0.
    EXPECT_EQ(database->scalar("select count(*) from yb_scml where ppsc=0"), "10");

    // One goods alone.
    sim.clearRequests();
    tab->BitBtn54->click();
    tab->gridDZSC->sortByColumn(0, Qt::AscendingOrder);
    pickRow(4);
    // A single withdrawal sends one 3302 for the current goods only, here goods 5 as the fifth row
    // ascending.
    tab->BitBtn55->click();
    EXPECT_EQ(withdrawn(), QStringList({"5"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

TEST_F(MatchUploadTabTest, WithdrawingAWholeCatalogueClassAsksFirst)
{
    uploadAndTurnToWithdrawal(3);
    tab->ComboBox3->setCurrentText("撤消全部");
    tab->ComboBox5->setCurrentText("西药中成药");

    // Cancelling the question sends no request.
    dialogs->answer(IDCANCEL);
    tab->BitBtn23->click();
    EXPECT_TRUE(sim.requests("3302").empty());
    ASSERT_EQ(dialogs->dialogs().size(), 1);
    EXPECT_EQ(dialogs->dialogs()[0].text, "确定要撤消全部匹配信息吗？");
    EXPECT_EQ(dialogs->dialogs()[0].caption, "tarnsoft");
    EXPECT_EQ(dialogs->dialogs()[0].buttons, MB_OKCANCEL | MB_ICONQUESTION);

    dialogs->answer(IDOK);
    tab->BitBtn23->click();
    ASSERT_EQ(sim.requests("3302").size(), 1u);
    // A whole-class withdrawal sends one request with the id "0000" and the chosen catalogue
    // class.
    EXPECT_EQ(sim.requests("3302")[0].input()["data"],
              ordered_json({{"fixmedins_code", InstitutionCode},
                            {"fixmedins_hilist_id", "0000"},
                            {"list_type", "101"}}));
    EXPECT_TRUE(matches.matches().empty());
    EXPECT_EQ(memo().last(), "撤消匹配成功！");
}

TEST_F(MatchUploadTabTest, ButtonsOnTheListDoNothingWhileItIsClosedOrEmpty)
{
    addGoods(1, 3);
    const struct
    {
        const char *state;
        bool refresh;
    } lists[] = {
        {"全部", false}, // closed: the tab was entered and nothing listed since
        {"已传", true},  // empty
    };
    for (const auto &l : lists) {
        SCOPED_TRACE(l.state);
        chooseState(l.state);
        if (l.refresh)
            tab->BitBtn53->click();
        // Upload all, upload one, withdraw one and withdraw from the current goods are each
        // pressed on each list.
        for (QPushButton *b : {tab->BitBtn22, tab->BitBtn56, tab->BitBtn55, tab->BitBtn23})
            b->click();
    }
    // A list shown once and the tab entered again: closed again.
    chooseState("全部");
    tab->BitBtn53->click();
    ASSERT_EQ(listed().size(), 3);
    // Entering the tab again closes the list shown, so the upload that follows sends nothing.
    enterTab();
    tab->BitBtn22->click();
    EXPECT_TRUE(sim.requests("3301A").empty());
    EXPECT_TRUE(sim.requests("3302").empty());
    EXPECT_TRUE(memo().isEmpty());
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// A batch whose answer was lost: the next run leaves its goods out and says where to settle;
// the tab's list of requests waiting shows it (and no other screen's), and settling it as
// booked marks its goods without a request.
TEST_F(MatchUploadTabTest, ABatchWithoutAnAnswerWaitsAndIsSettledFromTheTab)
{
    addGoods(1, 150);
    chooseState("未传");
    tab->BitBtn53->click();
    // The first 3301A request loses its answer, so goods 1 to 100 wait unconfirmed while the
    // second batch of 50 is accepted.
    sim.failLine("3301A", 1, sim::PlatformSimulator::Failure::Close);
    tab->BitBtn22->click();
    ASSERT_EQ(sim.requests("3301A").size(), 2u);
    EXPECT_TRUE(tab->Memo1->toPlainText().contains("该请求已记为待确认"));

    tab->Memo1->clear();
    tab->BitBtn53->click();
    // Only the 100 unconfirmed goods remain unsent-marked.
    ASSERT_EQ(listed().size(), 100);
    tab->BitBtn22->click();
    // The waiting goods are left out, so no third request is sent; the memo names them and where
    // to settle.
    EXPECT_EQ(sim.requests("3301A").size(), 2u);
    ASSERT_EQ(memo().size(), 1);
    EXPECT_TRUE(memo()[0].startsWith("以下商品上次上传的结果尚未确认，本次未发送，"
                                     "请先在“待确认的请求”中确认：1,"))
        << memo()[0].toStdString();

    // A waiting request from another interface, which the tab's list must not show.
    ASSERT_TRUE(database->run("insert into yb_inflight_request(infno,msgid,item_key,open_key,"
                              "sent_at,state) values('3505','M','3505/x','3505/x',now(),0)"));
    QStringList shown;
    dialogs->answerDialog([&](QObject *dialog) {
        auto *list = qobject_cast<TfrmPendingRequests *>(dialog);
        for (int r = 0; r < list->rowCount(); ++r)
            shown << list->Grid1->item(r, 0)->text();
        // Settling asks for confirmation, which the IDYES answer set below gives.
        list->BitBtn1->click(); // asks first
        return 1;
    });
    dialogs->answer(IDYES);
    tab->BitBtn120->click();
    EXPECT_EQ(shown, QStringList{"3301A"});
    tab->BitBtn53->click();
    // Settled as booked, goods 1 to 100 leave the "未传" list without another 3301A.
    EXPECT_TRUE(listed().isEmpty());
    EXPECT_EQ(sim.requests("3301A").size(), 2u);
}
