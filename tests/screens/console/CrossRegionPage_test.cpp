// The console's cross-region page driven as an operator does against the simulator's
// provincial service: the local cross-region list, 1505 in batches with every accepted
// batch's answer marking its rows, the unreconciled settlements page by page (1812) for a
// period and day by day, and the reversal at the centre of a listed settlement (2601).
#include "console/AllYBGL.h"
#include "console/CrossRegionPage.h"
#include "console/ReconciliationTab.h"

#include "CrossRegion.h"
#include "CrossRegionServices.h"
#include "ModuleContext.h"
#include "RequestRecords.h"
#include "SettlementServices.h"
#include "SqliteStore.h"
#include "platform/PlatformFixture.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>

#include <memory>
#include <optional>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

const QDate May1(2024, 5, 1), May31(2024, 5, 31);

class CrossRegionPageTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        openSignIn();
        ctx().UserInfo.unit_code = InstitutionCode; // the operator record's unit
    }
    void TearDown() override
    {
        console.reset();
        PlatformTest::TearDown();
    }
    CrossRegionPage &open()
    {
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet20"));
        console->PageControl5->setCurrentWidget(console->sheet("TabSheet25"));
        CrossRegionPage &page = *console->reconciliation->crossRegion;
        page.DateTimePicker17->setDate(May1);
        page.DateTimePicker18->setDate(May31);
        return page;
    }
    // A settlement of the clinic (H33010000001) in May, cleared in the area given.
    void settlement(const QString &id, const QString &area, const QString &fee, const QString &cash,
                    const QString &time, int czbz = 0, const QString &hoscode = InstitutionCode)
    {
        ASSERT_TRUE(database->run(
            QStringLiteral("insert into yb_mzjs_gjpt(orgid,uid,yylsh,mdtrt_id,jslsh,hoscode,ylfze,"
                           "xjzf,jsrq2,insutype,clr_type,yllb,clr_optins,grbh,czbz,num) values"
                           "(1,1,'M%1','MD%1','%1','%6',%3,%4,'%5','310','11','11','%2','P%1',%7,"
                           "'N%1')")
                .arg(id, area, fee, cash, time, hoscode)
                .arg(czbz)));
    }
    // "setlSn:succFlag" of each listed row.
    static QStringList marks(const CrossRegionPage &page)
    {
        QStringList out;
        const ui::MemTable *m = page.meh_syddz;
        for (int r = 0; r < m->recordCount(); ++r)
            out << m->valueAt(r, m->fieldIndex("setlSn")).toString() + ":"
                       + m->valueAt(r, m->fieldIndex("succFlag")).toString();
        return out;
    }
    // The centre's settlement C1 of person P1 (message id MC1, by 2207), which 2601 reverses.
    void centreSettlementC1()
    {
        sim::SettlementServices settlements;
        sim::Settlement s;
        s.setlId = "C1";
        s.psnNo = "P1";
        s.msgid = "MC1";
        s.infno = "2207";
        s.medfeeSumamt = 1230;
        settlements.addSettlement(s);
        settlements.install(sim);
    }
    // The page with the one unreconciled row of the centre (person P1) listed and 2207 chosen
    // as the transaction a reversal undoes.
    CrossRegionPage &listing(sim::CrossRegionSettlement row)
    {
        row.psnNo = "P1";
        row.fixmedinsNo = InstitutionCode;
        sim::CrossRegionServices(sim).add(row);
        CrossRegionPage &page = open();
        page.BitBtn77->click();
        EXPECT_EQ(page.meh_syddz->recordCount(), 1);
        ui::selectIndex(page.ComboBox41, 2); // 2207
        return page;
    }
    static QString field(const CrossRegionPage &page, int row, const char *name)
    {
        return page.meh_syddz->valueAt(row, page.meh_syddz->fieldIndex(name)).toString();
    }

    std::unique_ptr<TfrmAllYBGL> console;
};

} // namespace

TEST_F(CrossRegionPageTest, TheLocalListHoldsTheCrossRegionSettlementsNewestFirst)
{
    settlement("X1", "440100", "100.10", "20.10", "2024-05-02 10:00:00");
    settlement("X2", "440100", "-20.00", "-20.00", "2024-05-03 10:00:00");
    settlement("L1", "330105", "10.00", "0", "2024-05-04 10:00:00");     // the pooling area
    settlement("V1", "339900", "10.00", "0", "2024-05-04 10:00:00");     // the provincial level
    settlement("D1", "440100", "10.00", "0", "2024-05-05 10:00:00", -1); // removed
    settlement("O1", "440100", "10.00", "0", "2024-05-05 10:00:00", 0, "H99");
    settlement("J1", "440100", "10.00", "0", "2024-06-01 00:00:00"); // the next month
    CrossRegionPage &page = open();
    ctx().ProvincialFlag = 1;
    EXPECT_EQ(page.grid_syddz->columnCount(), 13);
    EXPECT_EQ(page.ComboBox41->count(), 4);
    page.BitBtn75->click();
    ASSERT_EQ(marks(page), (QStringList{"X2:", "X1:"}));
    EXPECT_EQ(field(page, 0, "trnsType"), "-1");
    EXPECT_EQ(field(page, 0, "medfeeSumamt"), "-20.00");
    EXPECT_EQ(field(page, 1, "trnsType"), "1");
    EXPECT_EQ(field(page, 1, "optinsPaySumamt"), "80.00");
    EXPECT_EQ(field(page, 1, "mdtrtSetlTime"), "2024-05-02 10:00:00");
    EXPECT_EQ(field(page, 1, "mdtrtareaAdmdvs"), ctx().CrossRegionAreaCode);
    EXPECT_EQ(field(page, 1, "senderMsgId"), "MX1");

    // Without the provincial interface the provincial level counts as cross-region.
    ctx().ProvincialFlag = 0;
    page.BitBtn75->click();
    EXPECT_EQ(marks(page), (QStringList{"V1:", "X2:", "X1:"}));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// 4001 rows go as 2000, 2000 and 1; every accepted batch's answer marks its rows, a refused
// or lost batch leaves its rows as they were, and a lost batch is not sent again while its
// record is open.
TEST_F(CrossRegionPageTest, BatchesOf2000EachMarkedByItsOwnAnswer)
{
    ASSERT_TRUE(database->run(
        "insert into yb_mzjs_gjpt(orgid,uid,yylsh,mdtrt_id,jslsh,hoscode,ylfze,xjzf,jsrq2,"
        "insutype,clr_type,yllb,clr_optins,grbh,czbz) select 1,1,concat('M',seq),"
        "concat('MD',seq),concat('S',lpad(seq,5,'0')),'H33010000001',10.00,1.00,"
        "'2024-05-02 10:00:00' - interval seq second,'310','11','11','440100',"
        "concat('P',seq),0 from seq_1_to_4001"));
    const struct
    {
        const char *name;
        Failure second; // what the second batch meets (Refuse: refused)
        bool fails;
    } cases[] = {{"all accepted", Failure::Refuse, false},
                 {"second refused", Failure::Refuse, true},
                 {"second booked, no answer", Failure::Close, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::CrossRegionServices service(sim);
        for (int i = 1; i <= 4001; ++i) {
            sim::CrossRegionSettlement s;
            s.setlSn = QStringLiteral("S%1").arg(i, 5, 10, QLatin1Char('0')).toStdString();
            s.fixmedinsNo = InstitutionCode;
            s.day = "20240502";
            s.medfeeCents = i == 4001 ? 999 : 1000; // the last differs
            service.add(s);
        }
        if (c.fails && c.second == Failure::Refuse)
            service.refuseNth("1505", 2, "对账服务繁忙");
        else if (c.fails)
            sim.failLine("1505", 2, c.second);
        sim.clearRequests();
        CrossRegionPage &page = open();
        page.BitBtn75->click();
        ASSERT_EQ(page.meh_syddz->recordCount(), 4001);
        page.BitBtn76->click();
        const auto requests = sim.requests("1505");
        ASSERT_EQ(requests.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(requests[i].input()["data"].size(), i == 2 ? 1u : 2000u);
        EXPECT_EQ(requests[0].input()["data"][0]["medfeeSumamt"], "10.00");
        // Rows are listed newest first: S00001 first.
        const QStringList shown = marks(page);
        EXPECT_EQ(shown[0], "S00001:1");
        EXPECT_EQ(shown[1999], "S02000:1");
        EXPECT_EQ(shown[2000], c.fails ? "S02001:" : "S02001:1");
        EXPECT_EQ(shown[3999], c.fails ? "S04000:" : "S04000:1");
        EXPECT_EQ(shown[4000], "S04001:0");
        EXPECT_EQ(field(page, 4000, "prmmsg"), "费用总额不符：中心9.99");
        EXPECT_TRUE(page.BitBtn76->isEnabled());
        const QString memo = page.Memo5->toPlainText();
        EXPECT_TRUE(memo.contains(QStringLiteral("发送3批，%1批未被接收，标记%2笔")
                                      .arg(c.fails ? 1 : 0)
                                      .arg(c.fails ? 2001 : 4001)))
            << memo.toStdString();
        if (c.second == Failure::Refuse && c.fails) {
            EXPECT_TRUE(memo.contains("对账服务繁忙")) << memo.toStdString();
        }
        if (c.second == Failure::Close) {
            // Again: the lost batch's rows wait for confirmation and are not sent.
            sim.clearRequests();
            page.BitBtn76->click();
            const auto again = sim.requests("1505");
            ASSERT_EQ(again.size(), 2u);
            EXPECT_EQ(again[0].input()["data"].size(), 2000u);
            EXPECT_EQ(again[1].input()["data"].size(), 1u);
            EXPECT_TRUE(page.Memo5->toPlainText().contains("以下2000笔结算有待确认的对账请求"));
            forgetOpenRecords();
        }
        console.reset();
        dialogs->clear();
    }
}

// 1812 page by page: the next page is asked from the largest version met; a page that does
// not move the version on, an unreadable answer and a refusal each end the download.
TEST_F(CrossRegionPageTest, UnreconciledSettlementsComePageByPageByDataVersion)
{
    // A full page whose versions run 1..100 but for 17, 42 and 30 among them: the largest is
    // 100 unless the page is built to top out at 42.
    const auto page100 = [](long long top, long long first) {
        ordered_json data = ordered_json::array();
        for (int i = 0; i < 100; ++i) {
            const long long v = i == 0 ? 17 : i == 1 ? top : i == 2 ? 30 : first;
            data.push_back({{"mdtrtareaAdmdvs", "330000"},
                            {"insuplcAdmdvs", "440100"},
                            {"psnNo", "P" + std::to_string(i)},
                            {"medfeeSumamt", i == 0 ? -20.0 : 12.3},
                            {"optinsPaySumamt", 10},
                            {"psnCashpay", 2.3},
                            {"mdtrtSetlTime", 1714622400000LL},
                            {"trnsType", i == 0 ? "-1" : "1"},
                            {"mdtrtSeq", "Q" + std::to_string(i)},
                            {"setlSn", "C" + std::to_string(i)},
                            {"senderMsgId", "MC" + std::to_string(i)},
                            {"medType", "11"},
                            {"loclDataVer", v}});
        }
        return data;
    };
    const struct
    {
        const char *name;
        std::vector<ordered_json> pages; // answers' output.data in order
        Failure failure;                 // of the second request, when failing is set
        bool failing;
        std::vector<std::string> asked; // locldataver of each request
        int rows;
        QString message;
    } cases[] = {
        {"versions 17, 42, 30",
         {page100(42, 5), ordered_json(nullptr)},
         Failure::Refuse,
         false,
         {"0", "42"},
         100,
         "下载已完成！"},
        {"a short page ends",
         {page100(42, 5), ordered_json::array({page100(42, 5)[0]})},
         Failure::Refuse,
         false,
         {"0", "42"},
         101,
         ""},
        {"nothing",
         {ordered_json(nullptr)},
         Failure::Refuse,
         false,
         {"0"},
         0,
         "没有未对账的数据！"},
        {"the text null",
         {ordered_json("null")},
         Failure::Refuse,
         false,
         {"0"},
         0,
         "没有未对账的数据！"},
        {"no progress",
         {page100(42, 5), page100(42, 5)},
         Failure::Refuse,
         false,
         {"0", "42"},
         200,
         "数据版本没有前进"},
        {"garbage",
         {page100(42, 5)},
         Failure::NotJsonHtml,
         true,
         {"0", "42"},
         100,
         "获取未对账数据失败"},
        {"data not a list", {ordered_json("x")}, Failure::Refuse, false, {"0"}, 0, "无法读取"},
        {"refused", {page100(42, 5)}, Failure::Refuse, true, {"0", "42"}, 100, "对账服务暂停"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ordered_json> pages = c.pages;
        auto next = std::make_shared<std::size_t>(0);
        sim.setHandler("1812", [pages, next](const sim::Request &) {
            const ordered_json data = pages[std::min(*next, pages.size() - 1)];
            ++*next;
            return ordered_json{{"output", {{"data", data}}}};
        });
        sim.setRefuseMessage("对账服务暂停");
        if (c.failing)
            sim.failLine("1812", 2, c.failure);
        sim.clearRequests();
        dialogs->acceptMessages();
        CrossRegionPage &page = open();
        page.BitBtn77->click();
        std::vector<std::string> asked;
        for (const auto &r : sim.requests("1812")) {
            asked.push_back(r.input()["data"]["locldataver"].get<std::string>());
            EXPECT_EQ(r.input()["data"]["fixmedinsno"], InstitutionCode);
            EXPECT_EQ(r.input()["data"]["begndate"], "20240501");
            EXPECT_EQ(r.input()["data"]["enddate"], "20240531");
        }
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(page.meh_syddz->recordCount(), c.rows);
        const QStringList shown = dialogs->messages();
        if (c.message.isEmpty())
            EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
        else
            EXPECT_TRUE(!shown.isEmpty() && shown.last().contains(c.message))
                << shown.join(QLatin1Char(10)).toStdString();
        if (c.rows > 0) {
            EXPECT_EQ(field(page, 0, "medfeeSumamt"), "-20.00");
            EXPECT_EQ(field(page, 0, "trnsType"), "-1");
            EXPECT_EQ(field(page, 0, "fixmedinsNo"), InstitutionCode);
            EXPECT_EQ(field(page, 0, "psnCashpay"), "2.30");
            EXPECT_EQ(field(page, 1, "mdtrtSetlTime"), "2024-05-02 12:00:00.000");
        }
        EXPECT_TRUE(page.BitBtn77->isEnabled());
        console.reset();
        dialogs->clear();
    }
}

// A service that keeps answering full pages, each moving the version on, is asked a thousand
// pages and no more; what came is kept and the stop is said.
TEST_F(CrossRegionPageTest, TheThousandthPageEndsTheDownload)
{
    auto pages = std::make_shared<long long>(0);
    sim.setHandler("1812", [pages](const sim::Request &) {
        // Past the limit the service would end by itself: a download without the limit
        // stops there too.
        if (++*pages > CrossRegionPageLimit + 5)
            return ordered_json{{"output", {{"data", nullptr}}}};
        ordered_json data = ordered_json::array();
        for (long long i = 1; i <= CrossRegionPageSize; ++i)
            data.push_back(
                {{"setlSn", std::string(1, 'C').append(std::to_string(*pages * 1000 + i))},
                 {"loclDataVer", *pages * 1000 + i}});
        return ordered_json{{"output", {{"data", data}}}};
    });
    // The pause after each local log row is not what this test is about.
    setSqliteLogPause(std::chrono::milliseconds(0));
    const auto restore = qScopeGuard([] { setSqliteLogPause(std::chrono::milliseconds(10)); });
    dialogs->acceptMessages();
    CrossRegionPage &page = open();
    page.BitBtn77->click();
    EXPECT_EQ(sim.requests("1812").size(), 1000u);
    EXPECT_EQ(sim.requests("1812").back().input()["data"]["locldataver"], "999100");
    EXPECT_EQ(page.meh_syddz->recordCount(), 100000);
    EXPECT_EQ(dialogs->messages(), QStringList{"已获取1000页，达到上限，下载已停止。"});
    EXPECT_TRUE(page.BitBtn77->isEnabled());
}

TEST_F(CrossRegionPageTest, DayByDayCarriesTheVersionAndTheFirstDayComesBack)
{
    sim::CrossRegionServices service(sim);
    for (const auto &[id, day] : std::vector<std::pair<std::string, std::string>>{
             {"C1", "20240501"}, {"C2", "20240503"}, {"C3", "20240503"}, {"C9", "20240601"}}) {
        sim::CrossRegionSettlement s;
        s.setlSn = id;
        s.fixmedinsNo = InstitutionCode;
        s.day = day;
        s.medfeeCents = 1000;
        service.add(s);
    }
    CrossRegionPage &page = open();
    page.DateTimePicker18->setDate(QDate(2024, 5, 3));
    dialogs->answer(1);
    page.BitBtn108->click();
    EXPECT_EQ(marks(page), (QStringList{"C1:", "C2:", "C3:"}));
    std::vector<std::string> asked;
    for (const auto &r : sim.requests("1812"))
        asked.push_back(r.input()["data"]["begndate"].get<std::string>() + "/"
                        + r.input()["data"]["locldataver"].get<std::string>());
    EXPECT_EQ(asked, (std::vector<std::string>{"20240501/0", "20240502/1", "20240503/1"}));
    EXPECT_EQ(page.DateTimePicker17->date(), May1);
    ASSERT_EQ(dialogs->messages(), QStringList{"下载已完成！"});

    // The later day before the earlier one: nothing is asked.
    sim.clearRequests();
    page.DateTimePicker17->setDate(QDate(2024, 5, 4));
    page.BitBtn108->click();
    EXPECT_TRUE(sim.requests("1812").empty());
    EXPECT_EQ(page.meh_syddz->recordCount(), 0);
}

// The reversal of a listed centre settlement: a row whose message id has a local settlement
// needs the override code, and a wrong or cancelled code is said; an accepted reversal marks
// the local settlement removed and its bill, and the row leaves the list.
TEST_F(CrossRegionPageTest, AReversalAtTheCentreAsksTheCodeForALocalSettlement)
{
    const QString Local
        = QStringLiteral("本地已经存在该结算数据，不允许冲正中心数据，如有疑问请联系"
                         "开发商或者输入密码后强制冲正！");
    const struct
    {
        const char *name;
        bool local;
        QVariant code; // the override code typed (none: not asked)
        QString refusal;
        bool sent;
    } cases[] = {
        {"no local settlement", false, QVariant(), QString(), true},
        {"the right code", true, QString("lemontic"), QString(), true},
        {"a wrong code", true, QString("lemon"), "密码错误，未冲正中心数据。", false},
        {"cancelled", true, QVariant(), "已取消，未冲正中心数据。", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from yb_mzjs_gjpt;delete from qv_ybhead"));
        if (c.local) {
            settlement("C1", "440100", "12.30", "2.30", "2024-05-02 10:00:00");
            ASSERT_TRUE(database->run("update yb_mzjs_gjpt set yylsh='MC1'"));
        }
        ASSERT_TRUE(database->run("insert into qv_ybhead(billno,num) values('C1','0012')"));
        centreSettlementC1();
        sim::CrossRegionSettlement r;
        r.setlSn = "C1";
        r.senderMsgId = "MC1";
        r.day = "20240502";
        r.medfeeCents = 1230;
        sim.clearRequests();
        CrossRegionPage &page = listing(r);
        ASSERT_EQ(page.meh_syddz->recordCount(), 1);
        dialogs->clear();
        // The warning and the code; then the refusal, or the question before sending.
        if (c.local)
            dialogs->answer(1).answer(c.code);
        dialogs->answer(1);
        page.BitBtn95->click();
        const QStringList shown = dialogs->messages();
        if (c.local) {
            EXPECT_EQ(shown.value(0), Local);
        }
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(shown.last(), c.refusal);
        }
        const auto sent = sim.requests("2601");
        ASSERT_EQ(sent.size(), c.sent ? 1u : 0u);
        EXPECT_EQ(page.meh_syddz->recordCount(), c.sent ? 0 : 1);
        if (c.sent) {
            EXPECT_EQ(sent[0].input()["data"]["omsgid"], "MC1");
            EXPECT_EQ(sent[0].input()["data"]["oinfno"], "2207");
            EXPECT_EQ(sent[0].json["insuplc_admdvs"], "440100");
            // The bill number keeps its text with the mark appended.
            EXPECT_EQ(database->scalar("select num from qv_ybhead"), "0012AAAA");
        } else {
            EXPECT_EQ(database->scalar("select num from qv_ybhead"), "0012");
        }
        if (c.local) {
            EXPECT_EQ(database->scalar("select czbz from yb_mzjs_gjpt").toInt(), c.sent ? -1 : 0);
        }
        EXPECT_EQ(openRecord(), 0);
        console.reset();
        dialogs->clear();
    }
}

// A refund undoes the settlement whose message id the operator gives, its own when none; a
// reversal whose answer was lost stays waiting and is not sent again.
TEST_F(CrossRegionPageTest, ARefundAsksTheSettlementItUndoesAndALostAnswerWaits)
{
    sim::SettlementServices settlements;
    for (const char *id : {"C1", "C2"}) {
        sim::Settlement s;
        s.setlId = id;
        s.msgid = std::string("M") + id;
        s.infno = "2207";
        settlements.addSettlement(s);
    }
    settlements.install(sim);
    sim::CrossRegionServices service(sim);
    for (const char *id : {"C1", "C2"}) {
        sim::CrossRegionSettlement r;
        r.setlSn = id;
        r.senderMsgId = std::string("MR") + id;
        r.fixmedinsNo = InstitutionCode;
        r.day = "20240502";
        r.medfeeCents = -2000;
        service.add(r);
    }
    CrossRegionPage &page = open();
    page.BitBtn77->click();
    ASSERT_EQ(page.meh_syddz->recordCount(), 2);
    ui::selectIndex(page.ComboBox41, 2);
    page.meh_syddz->setRecNo(0);
    dialogs->clear();
    dialogs->answer(1).answer(QString("MC1"));
    page.BitBtn95->click();
    ASSERT_EQ(sim.requests("2601").size(), 1u);
    EXPECT_EQ(sim.requests("2601")[0].input()["data"]["omsgid"], "MC1");
    EXPECT_EQ(marks(page), QStringList{"C2:"});

    // The next: its own message id; the platform books it and the answer is lost.
    sim.failLine("2601", 1, Failure::Close);
    sim.clearRequests();
    dialogs->acceptMessages();
    dialogs->answer(1).answer(QString());
    page.BitBtn95->click();
    ASSERT_EQ(sim.requests("2601").size(), 1u);
    EXPECT_EQ(sim.requests("2601")[0].input()["data"]["omsgid"], "MRC2");
    EXPECT_EQ(marks(page), QStringList{"C2:"});
    EXPECT_NE(openRecord(), 0);
    // Again: held by the open record, nothing sent.
    sim.clearRequests();
    dialogs->answer(1).answer(QString());
    page.BitBtn95->click();
    EXPECT_TRUE(sim.requests("2601").empty());
    EXPECT_EQ(marks(page), QStringList{"C2:"});
}

// A centre row without its message id: its local settlement is the one of its settlement id,
// marked there once the centre reversed it (also when the operator confirms a reversal whose
// answer was lost); other settlements without a message id keep their state. A row with
// neither id is refused before anything is asked or sent.
TEST_F(CrossRegionPageTest, ARowWithoutItsMessageIdIsMarkedByItsSettlementId)
{
    const QString Refused = QStringLiteral("该行既没有发送报文ID也没有结算ID，冲正后无法标记本地"
                                           "结算；未向医保中心发送冲正请求。");
    const struct
    {
        const char *name;
        const char *setlSn;
        std::optional<Failure> failure; // the 2601 answer lost, confirmed as booked afterwards
        const char *removed;            // the settlements flagged removed; empty: refused
    } cases[] = {
        {"answered", "R1", std::nullopt, "R1"},
        {"answer lost, confirmed", "R1", Failure::Close, "R1"},
        {"neither id", "", std::nullopt, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("delete from yb_mzjs_gjpt;delete from qv_ybhead"));
        // The refund here and another settlement, both kept without a message id.
        settlement("R1", "440100", "-12.30", "-2.30", "2024-05-03 10:00:00");
        settlement("S2", "440100", "8.00", "1.00", "2024-05-03 11:00:00");
        ASSERT_TRUE(database->run("update yb_mzjs_gjpt set yylsh='';"
                                  "insert into qv_ybhead(billno,num) values('R1','0013'),"
                                  "('S2','0014')"));
        centreSettlementC1();
        sim::CrossRegionSettlement r;
        r.setlSn = c.setlSn;
        r.day = "20240503";
        r.medfeeCents = -1230;
        CrossRegionPage &page = listing(r);
        ASSERT_EQ(page.meh_syddz->recordCount(), 1);
        ASSERT_TRUE(field(page, 0, "senderMsgId").isEmpty());
        sim.clearRequests();
        if (c.failure)
            sim.failLine("2601", 1, *c.failure);
        dialogs->clear();
        dialogs->acceptMessages();
        // Its local settlement: the warning and the code; the question; the settlement undone.
        if (*c.removed)
            dialogs->answer(1).answer(QString("lemontic")).answer(1).answer(QString("MC1"));
        page.BitBtn95->click();
        EXPECT_EQ(dialogs->pending(), 0);
        const QString removed = database
                                    ->column("select jslsh from yb_mzjs_gjpt where czbz=-1 "
                                             "order by jslsh")
                                    .join(',');
        if (!*c.removed) {
            EXPECT_EQ(dialogs->messages(), QStringList{Refused});
            EXPECT_TRUE(sim.requests("2601").empty());
            EXPECT_EQ(page.meh_syddz->recordCount(), 1);
            EXPECT_EQ(removed, "");
            EXPECT_EQ(openRecord(), 0);
            console.reset();
            continue;
        }
        const auto sent = sim.requests("2601");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].input()["data"]["omsgid"], "MC1");
        if (c.failure) {
            EXPECT_EQ(removed, "");
            ASSERT_NE(openRecord(), 0);
            EXPECT_EQ(SettleRequest(openRecord(), true), 0) << ctx().LastResponse.toStdString();
            EXPECT_EQ(openRecord(), 0);
        }
        EXPECT_EQ(openRecord(), 0);
        EXPECT_EQ(database->column("select jslsh from yb_mzjs_gjpt where czbz=-1").join(','),
                  QString(c.removed));
        EXPECT_EQ(database->column("select concat(billno,':',num) from qv_ybhead order by billno")
                      .join(','),
                  "R1:0013AAAA,S2:0014");
        console.reset();
    }
}
