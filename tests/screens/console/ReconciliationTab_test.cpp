// The console's reconciliation tab driven as an operator does, over a month of settlements,
// against the simulator's centre: the local totals and 3201 with the outcome stored, the
// day-by-day run, the insurance types, and the detail exchange 9101, 3202, 9102 with the
// centre's result coloured.
#include "console/AllYBGL.h"
#include "console/ReconciliationTab.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "ReconciliationServices.h"
#include "SettlementServices.h"
#include "platform/PlatformFixture.h"
#include "widgets/Controls.h"
#include "widgets/DataGrid.h"
#include "widgets/MemTable.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <map>
#include <memory>

using namespace htsys;
using nlohmann::ordered_json;
using Failure = sim::PlatformSimulator::Failure;

namespace {

const QDate Day12(2024, 4, 12);

class ReconciliationTabTest : public test::PlatformTest
{
protected:
    ReconciliationTabTest() { fixtures << QStringLiteral("reconciliation.sql"); }
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_TRUE(database->run("update tr_unit set tcbm_sheng='339900'"));
        openSignIn();
    }
    void TearDown() override
    {
        console.reset();
        PlatformTest::TearDown();
    }
    ReconciliationTab &open()
    {
        console = std::make_unique<TfrmAllYBGL>();
        console->setAttribute(Qt::WA_DeleteOnClose, false);
        console->show();
        console->PageControl1->setCurrentWidget(console->sheet("TabSheet20"));
        return *console->reconciliation;
    }
    // Loads the local totals of a period (city, the refund choice given).
    ReconciliationTab &loaded(QDate from, QDate to, int refunds = 0)
    {
        ReconciliationTab &tab = open();
        tab.ComboBox42->setCurrentIndex(0);
        tab.ComboBox12->setCurrentIndex(refunds);
        tab.DateTimePicker10->setDate(from);
        tab.DateTimePicker11->setDate(to);
        tab.BitBtn60->click();
        return tab;
    }
    // The centre's answer per insurance type: "0" balanced, "none" no total, "refuse", or
    // any other text as an unbalanced description.
    void centreAnswers(std::map<std::string, std::string> byType)
    {
        sim.setHandler("3201", [byType](const sim::Request &r) {
            const std::string type = sim::text(sim::member(r.input()["data"], "insutype"));
            const auto it = byType.find(type);
            const std::string a = it == byType.end() ? "0" : it->second;
            if (a == "refuse")
                return sim::refusal("对账服务暂停");
            const std::string rslt = a == "0" ? "0" : "1";
            const std::string dscr = a == "0" ? "平" : a == "none" ? "未检索到总对账信息" : a;
            return ordered_json{
                {"output", {{"stmtinfo", {{"stmt_rslt", rslt}, {"stmt_rslt_dscr", dscr}}}}}};
        });
    }
    // "insutype/clr_type:dzzt" of each row of the grid's list.
    static QStringList shown(const ReconciliationTab &tab)
    {
        QStringList out;
        const ui::MemTable *m = tab.MEH_ZEDZ;
        for (int r = 0; r < m->recordCount(); ++r)
            out << m->valueAt(r, 0).toString() + "/" + m->valueAt(r, 1).toString() + ":"
                       + m->valueAt(r, m->fieldIndex("dzzt")).toString();
        return out;
    }
    QStringList stored() const
    {
        return database->column("select concat_ws('|',insutype,clr_type,setl_optins,stmt_begndate,"
                                "ifnull(stmt_enddate,'null'),medfee_sumamt,fixmedins_setl_cnt,dzzt)"
                                " from yb_dz_gjpt order by stmt_begndate,insutype,clr_type");
    }
    QStringList dlFiles() const
    {
        return QDir(AppPaths::file("dl")).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }

    std::unique_ptr<TfrmAllYBGL> console;
    sim::ReconciliationServices centre;
};

} // namespace

TEST_F(ReconciliationTabTest, EnteringTheTabPreparesThePage)
{
    ASSERT_TRUE(database->run("alter table yb_dz_gjpt drop column if exists dzzt;"
                              "insert into yb_dz_gjpt(hoscode,insutype) values('H1','310')"));
    ReconciliationTab &tab = open();
    EXPECT_EQ(console->PageControl5->currentWidget(), console->sheet("TabSheet22"));
    EXPECT_FALSE(console->isSheetVisible("TabSheet23"));
    EXPECT_EQ(database->scalar("select dzzt from yb_dz_gjpt"), "1");
    EXPECT_EQ(tab.DateTimePicker10->date(), QDate::currentDate());
    EXPECT_EQ(tab.Edit16->text(), "330100");
    EXPECT_EQ(tab.ComboBox12->count(), 3);
    EXPECT_EQ(ui::currentCode(tab.ComboBox12), "");
    EXPECT_EQ(ui::currentCode(tab.ComboBox15), "2207");
    // A province of six characters: city and province.
    EXPECT_EQ(tab.ComboBox42->currentIndex(), 2);
    EXPECT_FALSE(tab.BitBtn46->isEnabled());
    EXPECT_FALSE(tab.BitBtn86->isVisible());

    // The choice is written when the operator changes it.
    tab.ComboBox42->setCurrentIndex(1);
    emit tab.ComboBox42->activated(1);
    EXPECT_EQ(IniFile(AppPaths::file("new_yb.ini")).readString("医保对账", "省市分开"), "1");
}

TEST_F(ReconciliationTabTest, WithoutTheProvincialInterfaceOnlyTheCityIsOffered)
{
    // isyb 5: no provincial interface.
    ASSERT_TRUE(database->run("update tr_unit set isyb=5"));
    ReconciliationTab &tab = open();
    auto *model = qobject_cast<QStandardItemModel *>(tab.ComboBox42->model());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->item(0)->isEnabled());
    EXPECT_FALSE(model->item(1)->isEnabled());
    EXPECT_FALSE(model->item(2)->isEnabled());
    EXPECT_EQ(tab.ComboBox42->currentIndex(), 0);
    // Forced through anyway, the choice is refused instead of running an empty statement.
    dialogs->acceptMessages();
    tab.ComboBox42->setCurrentIndex(2);
    tab.BitBtn60->click();
    EXPECT_EQ(dialogs->messages(), QStringList{"未开通省医保，只能选择市医保对账！"});
    EXPECT_EQ(tab.MEH_ZEDZ->recordCount(), 0);
}

TEST_F(ReconciliationTabTest, OneDayOutcomesAreStoredAsShown)
{
    dialogs->acceptMessages();
    // 310 balances, 390 does not, the centre has no totals of 340 (nothing locally either).
    centreAnswers({{"310", "0"}, {"390", "总额不平"}, {"340", "none"}});
    ReconciliationTab &tab = loaded(Day12, Day12);
    EXPECT_TRUE(tab.BitBtn46->isEnabled());
    tab.BitBtn46->click();
    EXPECT_EQ(shown(tab), QStringList({"310/11:1", "310/41:1", "340/11:1", "390/11:2"}));
    EXPECT_EQ(stored(), QStringList({"310|11|330100|2024-04-12|null|112.00|3|1",
                                     "310|41|330100|2024-04-12|null|15.00|1|1",
                                     "340|11|330100|2024-04-12|null|0.00|0|1",
                                     "390|11|330100|2024-04-12|null|20.50|1|2"}));
    EXPECT_EQ(dialogs->messages(), QStringList{"总额不平"});
    EXPECT_TRUE(tab.Memo9->toPlainText().contains("对账信息：未检索到总对账信息"));
    EXPECT_TRUE(
        tab.Memo9->toPlainText().contains("本次对账数据：医疗费总额=112.00基金支付总额=60."
                                          "00个人账户支付金额=10.00定点医药机构结算笔数=3"));

    // The same day again replaces each row; a refusal or a centre without totals for a type
    // that has settlements does not pass, in the grid as in the table.
    centreAnswers({{"310", "refuse"}, {"390", "none"}, {"340", "none"}});
    tab.BitBtn60->click();
    tab.BitBtn46->click();
    EXPECT_EQ(shown(tab), QStringList({"310/11:2", "310/41:2", "340/11:1", "390/11:2"}));
    EXPECT_EQ(stored(), QStringList({"310|11|330100|2024-04-12|null|112.00|3|2",
                                     "310|41|330100|2024-04-12|null|15.00|1|2",
                                     "340|11|330100|2024-04-12|null|0.00|0|1",
                                     "390|11|330100|2024-04-12|null|20.50|1|2"}));
    EXPECT_TRUE(tab.Memo9->toPlainText().contains("对账失败："));
    const ui::MemTable *m = tab.MEH_ZEDZ;
    EXPECT_EQ(m->valueAt(0, m->fieldIndex("msg")).toString(), "对账服务暂停");

    // Only refunds: the flag "1" is sent.
    tab.ComboBox12->setCurrentIndex(2);
    tab.BitBtn60->click();
    tab.BitBtn46->click();
    EXPECT_EQ(sim.requests("3201").back().input()["data"]["refd_setl_flag"], "1");
}

TEST_F(ReconciliationTabTest, APeriodIsStoredOnlyWhenItDoesNotPass)
{
    dialogs->acceptMessages();
    centreAnswers({{"310", "0"}, {"390", "总额不平"}, {"340", "none"}});
    ReconciliationTab &tab = loaded(QDate(2024, 4, 11), Day12, 1);
    tab.BitBtn46->click();
    EXPECT_EQ(shown(tab), QStringList({"310/11:1", "310/41:1", "340/11:1", "390/11:2"}));
    EXPECT_EQ(stored(), QStringList({"390|11|330100|2024-04-11|2024-04-12|41.00|2|2"}));
    const auto data = sim.requests("3201").front().input()["data"];
    EXPECT_EQ(data["stmt_begndate"], "2024-04-11");
    EXPECT_EQ(data["stmt_enddate"], "2024-04-12");
    EXPECT_EQ(data["medfee_sumamt"], "223.00"); // 111.00 + 112.00 without the refunds
    EXPECT_EQ(data["refd_setl_flag"], "0");
}

TEST_F(ReconciliationTabTest, TheContinuousRunReconcilesEveryDayAndTypeAgainstTheCentre)
{
    dialogs->acceptMessages();
    // The centre has the city's 310 settlements of days 9 to 11, and nothing else.
    for (const char *day : {"09", "10", "11"}) {
        const int d = QString::fromLatin1(day).toInt();
        centre.addSettlement({std::string(1, 'A').append(std::to_string(d)), "", "", "", "310",
                              "11", "330100", std::string("2024-04-") + day, (100 + d) * 100, 6000,
                              1000});
    }
    centre.install(sim);
    ReconciliationTab &tab = loaded(QDate(2024, 4, 9), QDate(2024, 4, 11));
    tab.BitBtn87->click();
    // Three days of three insurance types; the picker is back on the first day.
    EXPECT_EQ(sim.requests("3201").size(), 9u);
    EXPECT_EQ(tab.DateTimePicker10->date(), QDate(2024, 4, 9));
    EXPECT_FALSE(tab.totalProgress->isVisible());
    EXPECT_EQ(
        stored(),
        QStringList(
            {"310|11|330100|2024-04-09|null|109.00|1|1", "340|11|330100|2024-04-09|null|0.00|0|1",
             "390|11|330100|2024-04-09|null|20.50|1|2", "310|11|330100|2024-04-10|null|110.00|1|1",
             "340|11|330100|2024-04-10|null|0.00|0|1", "390|11|330100|2024-04-10|null|20.50|1|2",
             "310|11|330100|2024-04-11|null|111.00|1|1", "340|11|330100|2024-04-11|null|0.00|0|1",
             "390|11|330100|2024-04-11|null|20.50|1|2"}));
    // An end before the start does nothing.
    tab.DateTimePicker11->setDate(QDate(2024, 4, 8));
    tab.BitBtn87->click();
    EXPECT_EQ(sim.requests("3201").size(), 9u);
}

TEST_F(ReconciliationTabTest, CuttingTheInsuranceTypesBackIsAskedFirst)
{
    ASSERT_TRUE(database->run("update yb_dmzd_new set state=1 where dmlb='insutype'"));
    const QString active = "select group_concat(dmsb order by dmsb) from yb_dmzd_new"
                           " where dmlb='insutype' and state=1";
    dialogs->answer(2); // keep them
    ReconciliationTab &tab = loaded(Day12, Day12);
    EXPECT_GT(tab.MEH_ZEDZ->recordCount(), 6);
    EXPECT_EQ(database->scalar(active), "310,320,330,340,350,360,390,391");
    dialogs->answer(1);
    tab.BitBtn60->click();
    EXPECT_EQ(database->scalar(active), "310,340,390,391");
    EXPECT_EQ(dialogs->dialogs().size(), 2);
    tab.BitBtn60->click(); // five rows now: nothing asked
    EXPECT_EQ(dialogs->dialogs().size(), 2);

    // Without 310 the operator is told, and 310 is made active again (added when missing).
    ASSERT_TRUE(database->run("delete from yb_dmzd_new where dmsb='310'"));
    dialogs->acceptMessages();
    tab.BitBtn60->click();
    EXPECT_TRUE(dialogs->messages().last().startsWith("险种数据缺失"));
    EXPECT_EQ(database->scalar(active), "310,340,390,391");
}

TEST_F(ReconciliationTabTest, InsuranceTypesAreAddedAndRemoved)
{
    ReconciliationTab &tab = loaded(Day12, Day12);
    // Removing the current type asks, then reloads without it.
    tab.MEH_ZEDZ->setRecNo(2); // 340
    dialogs->answer(1);
    tab.BitBtn106->click();
    EXPECT_EQ(
        database->scalar("select state from yb_dmzd_new where dmlb='insutype' and dmsb='340'"),
        "0");
    EXPECT_EQ(shown(tab), QStringList({"310/11:0", "310/41:0", "390/11:0"}));
    // The code dictionary confirms an addition: the list is loaded again.
    ASSERT_TRUE(database->run("update yb_dmzd_new set state=1 where dmsb='340'"));
    dialogs->answer(1);
    tab.BitBtn105->click();
    EXPECT_EQ(dialogs->dialogs().last().name, "TfrmSecondCode");
    EXPECT_EQ(tab.MEH_ZEDZ->recordCount(), 4);
}

namespace {

// The centre's settlements of 2024-04-12: A12 as recorded, the refund pair, a settlement the
// organisation lacks (Z12) and one whose total differs (B... is not in the city's 330100).
void centreOfDay12(sim::ReconciliationServices &centre)
{
    centre.addSettlement(
        {"A12", "MDA12", "PSN12", "MA12", "310", "11", "330100", "2024-04-12", 11200, 6000, 1000});
    centre.addSettlement({"R12", "MDR12", "PSR12", "MR12", "310", "11", "330100", "2024-04-12",
                          8000, 8000, 0, true});
    centre.addSettlement({"R12X", "MDR12", "PSR12", "MR12X", "310", "11", "330100", "2024-04-12",
                          -7000, -8000, 0, true});
    centre.addSettlement(
        {"Z12", "MDZ12", "PSZ12", "MZ12", "310", "11", "330100", "2024-04-12", 3300, 3000, 0});
}

} // namespace

TEST_F(ReconciliationTabTest, TheDetailExchangeShowsTheCentresResultColoured)
{
    centreOfDay12(centre);
    centre.install(sim);
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0); // 310/11
    tab.BitBtn78->click();
    EXPECT_TRUE(console->isSheetVisible("TabSheet23"));
    EXPECT_EQ(console->PageControl5->currentWidget(), console->sheet("TabSheet23"));
    EXPECT_EQ(tab.Edit7->text(), "11");
    EXPECT_EQ(tab.Edit17->text(), "2024-04-12");
    EXPECT_EQ(tab.ComboBox39->currentText(), "330100");
    ASSERT_EQ(tab.localDetail()->recordCount(), 4);
    // The removed settlement D12 is listed, on red and bold.
    const ui::RowStyle removed = tab.grid_MXDZ->rowStyle(3);
    EXPECT_EQ(removed.background, QColor(255, 0, 0));
    EXPECT_TRUE(removed.bold);
    EXPECT_FALSE(tab.grid_MXDZ->rowStyle(0).background.isValid());
    EXPECT_TRUE(tab.BitBtn47->isEnabled());

    tab.BitBtn47->click();
    // The file: every settlement but the removed one; totals and the flag "1" ("全部数据").
    EXPECT_EQ(centre.lastDetailLines(),
              std::vector<std::string>({"A12\tMDA12\tPSN12\t112.00\t60.00\t10.00\t0",
                                        "R12\tMDR12\tPSR12\t80.00\t80.00\t0.00\t1",
                                        "R12X\tMDR12\tPSR12\t-80.00\t-80.00\t0.00\t1"}));
    const auto detail = sim.requests("3202").back().input()["data"];
    EXPECT_EQ(detail["medfee_sumamt"], "112.00");
    EXPECT_EQ(detail["cash_payamt"], "102.00");
    EXPECT_EQ(detail["fixmedins_setl_cnt"], 3);
    EXPECT_EQ(detail["refd_setl_flag"], "1");
    EXPECT_EQ(sim.requests("9101").back().input()["fsuploadin"]["filename"],
              "H3301000000132022024041220240412.zip");
    ASSERT_EQ(sim.requests("9102").size(), 1u);

    // The centre's result: R12X differs, Z12 is the centre's only.
    ASSERT_NE(tab.MemDZMX, nullptr);
    const ui::MemTable *r = tab.MemDZMX;
    ASSERT_EQ(r->recordCount(), 4);
    QStringList rows;
    for (int i = 0; i < r->recordCount(); ++i)
        rows << r->valueAt(i, 2).toString() + ":" + r->valueAt(i, 4).toString() + ":"
                    + r->valueAt(i, 5).toString() + ":" + r->valueAt(i, 6).toString();
    EXPECT_EQ(rows, QStringList({"A12:0:0:", "R12:0:1:", "R12X:1:1:金额不符，中心医疗费总额-70.00",
                                 "Z12:1:101:中心有本地无，险种310"}));
    const ui::RowStyle lacking = tab.GridDZMX->rowStyle(3);
    EXPECT_EQ(lacking.foreground, QColor(255, 0, 0));
    EXPECT_TRUE(lacking.bold && lacking.italic);
    EXPECT_FALSE(tab.GridDZMX->rowStyle(2).bold);
    // Neither the detail file nor its archive is left; the downloaded result stays.
    EXPECT_FALSE(dlFiles().contains("H3301000000132022024041220240412.txt"));
    EXPECT_FALSE(dlFiles().contains("H3301000000132022024041220240412.zip"));
    EXPECT_TRUE(dlFiles().contains("STMT_RESULT_RQ0000000001.zip"));
    EXPECT_FALSE(tab.detailProgress->isVisible());
    EXPECT_TRUE(tab.BitBtn47->isEnabled());

    // "导入文件" reads the archive of that name from "dl", wherever it was chosen.
    tab.MemDZMX->clearRows();
    dialogs->answer(QStringLiteral("/somewhere/else/STMT_RESULT_RQ0000000001.zip"));
    tab.BitBtn88->click();
    EXPECT_EQ(tab.MemDZMX->recordCount(), 4);
}

// The corrections of the detail page: a centre-only settlement recorded locally under the
// insurance type the operator confirms, a local settlement removed and restored, and the
// centre's settlement reversed there once the override code is given (the local one marked,
// the bill's number kept as text).
TEST_F(ReconciliationTabTest, TheDetailPageCorrectsWhatTheCentreFound)
{
    centreOfDay12(centre);
    centre.install(sim);
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0);
    tab.BitBtn78->click();
    tab.BitBtn47->click();
    ASSERT_NE(tab.MemDZMX, nullptr);
    ASSERT_EQ(tab.MemDZMX->recordCount(), 4);
    ui::MemTable *result = tab.MemDZMX;
    // The centre's result read again from its file (a reload of the local list empties it),
    // its last row current.
    const auto lacking = [&] {
        dialogs->clear();
        result->clearRows();
        dialogs->answer(QStringLiteral("STMT_RESULT_RQ0000000001.zip"));
        tab.BitBtn88->click();
        dialogs->clear();
        result->setRecNo(result->recordCount() - 1);
        return result->field("setl_id").asString();
    };
    ASSERT_EQ(lacking(), "Z12");
    const auto local = [&](const char *column) {
        return database->scalar(QStringLiteral("select %1 from yb_mzjs_gjpt where jslsh='Z12'")
                                    .arg(QLatin1String(column)));
    };

    const struct
    {
        const char *typed;
        const char *memo;
        QString refusal; // empty: recorded under the type
    } types[] = {
        {"310", "中心有本地无，险种310", {}},
        {"340", "险种340", {}},
        {"390 ", "险种390", {}},
        {"391", "险种391", "险种代码 只能是 310 或 390 "},
        {"abc", "险种abc", "险种代码 只能是 310 或 390 "},
        {"390", "险种310", "险种代码 错误，险种310"},
    };
    for (const auto &c : types) {
        SCOPED_TRACE(c.typed);
        ASSERT_EQ(lacking(), "Z12");
        result->setValue(result->recNo(), "memo", QString::fromUtf8(c.memo));
        dialogs->answer(1).answer(QString(c.typed));
        if (!c.refusal.isEmpty())
            dialogs->answer(1);
        const QString before = local("insutype");
        tab.BitBtn85->click();
        EXPECT_EQ(dialogs->pending(), 0);
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(local("insutype"), QString(c.typed).trimmed());
            EXPECT_EQ(local("czbz"), "0");
            EXPECT_EQ(local("yylsh"), "MZ12");
            EXPECT_EQ(local("clr_type"), "11");
            EXPECT_EQ(local("hoscode"), InstitutionCode);
        } else {
            EXPECT_EQ(dialogs->messages().last(), c.refusal);
            EXPECT_EQ(local("insutype"), before);
        }
    }
    EXPECT_EQ(database->scalar("select count(*) from yb_mzjs_gjpt where jslsh='Z12'").toInt(), 1);

    // The removed D12: its button restores it, and it stays the current row.
    db::Query *list = tab.localDetail();
    ASSERT_TRUE(list->locate("setl_id", "D12"));
    tab.grid_MXDZCellClick();
    EXPECT_EQ(tab.BitBtn82->text(), "恢复本地数据");
    dialogs->clear();
    dialogs->answer(1);
    tab.BitBtn82->click();
    EXPECT_EQ(database->scalar("select czbz from yb_mzjs_gjpt where jslsh='D12'").toInt(), 0);
    EXPECT_EQ(list->field("setl_id").asString(), "D12");
    EXPECT_EQ(tab.BitBtn82->text(), "删除本地数据");
    dialogs->answer(1);
    tab.BitBtn82->click();
    EXPECT_EQ(database->scalar("select czbz from yb_mzjs_gjpt where jslsh='D12'").toInt(), -1);
    EXPECT_EQ(tab.BitBtn82->text(), "恢复本地数据");

    // Z12, now recorded here, is reversed at the centre only with the override code.
    sim::SettlementServices settlements;
    sim::Settlement z;
    z.setlId = "Z12";
    z.msgid = "MZ12";
    z.psnNo = "PSZ12";
    z.infno = "2207";
    settlements.addSettlement(z);
    settlements.install(sim);
    ASSERT_TRUE(database->run("insert into qv_ybhead(billno,num) values('Z12','00120')"));
    EXPECT_EQ(ui::currentCode(tab.ComboBox15), "2207");
    ASSERT_EQ(lacking(), "Z12");
    dialogs->answer(1).answer(QString("lemontic")).answer(1);
    tab.BitBtn51->click();
    ASSERT_EQ(sim.requests("2601").size(), 1u);
    EXPECT_EQ(sim.requests("2601")[0].input()["data"]["omsgid"], "MZ12");
    EXPECT_EQ(sim.requests("2601")[0].input()["data"]["oinfno"], "2207");
    EXPECT_EQ(local("czbz"), "-1");
    EXPECT_EQ(database->scalar("select num from qv_ybhead"), "00120AAAA");
    EXPECT_EQ(result->recordCount(), 3);
    EXPECT_EQ(openRecord(), 0);
    EXPECT_EQ(dialogs->pending(), 0);
}

// The centre accepted a reversal whose marks could not be written here: the operator is
// told the ids, the record waits for confirmation and the row leaves the list.
TEST_F(ReconciliationTabTest, AReversalNotRecordedHereIsReportedWithItsIds)
{
    centreOfDay12(centre);
    centre.install(sim);
    sim::SettlementServices settlements;
    sim::Settlement z;
    z.setlId = "Z12";
    z.msgid = "MZ12";
    z.psnNo = "PSZ12";
    z.infno = "2207";
    settlements.addSettlement(z);
    settlements.install(sim);
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0);
    tab.BitBtn78->click();
    tab.BitBtn47->click();
    ASSERT_NE(tab.MemDZMX, nullptr);
    tab.MemDZMX->setRecNo(3);
    ASSERT_TRUE(database->run("drop table qv_ybhead"));
    dialogs->clear();
    dialogs->acceptMessages();
    tab.BitBtn51->click();
    EXPECT_EQ(sim.requests("2601").size(), 1u);
    const QStringList shown = dialogs->messages();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown.last().contains("但本地的冲正标记未能保存")) << shown.last().toStdString();
    EXPECT_TRUE(shown.last().contains("MZ12") && shown.last().contains("Z12"));
    EXPECT_NE(openRecord(), 0);
    EXPECT_EQ(tab.MemDZMX->recordCount(), 3);
}

TEST_F(ReconciliationTabTest, TheDetailFilesAreRemovedOnEveryPath)
{
    centreOfDay12(centre);
    centre.install(sim);
    dialogs->acceptMessages();
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0);
    tab.BitBtn78->click();
    const QString base = "H3301000000132022024041220240412";

    // The archive cannot be made (a folder stands where it goes).
    QDir().mkpath(AppPaths::file("dl/" + base + ".zip"));
    tab.BitBtn47->click();
    EXPECT_EQ(dialogs->messages().last(), "数据包压缩失败，请重新生成对账明细！");
    EXPECT_FALSE(dlFiles().contains(base + ".txt"));
    EXPECT_TRUE(sim.requests("9101").empty());
    QDir(AppPaths::file("dl/" + base + ".zip")).removeRecursively();

    // The upload is refused.
    sim.setRefuseMessage("文件上传失败");
    sim.failNext(Failure::Refuse);
    tab.BitBtn47->click();
    EXPECT_EQ(dialogs->messages().last(), "文件上传失败");
    EXPECT_TRUE(dlFiles().isEmpty()) << dlFiles().join(',').toStdString();
    EXPECT_TRUE(sim.requests("3202").empty());

    // The comparison is refused after the upload.
    sim.setRawHandler(
        "3202", [](const sim::Request &) { return R"({"infcode":-1,"err_msg":"明细对账失败"})"; });
    tab.BitBtn47->click();
    EXPECT_EQ(dialogs->messages().last(), "明细对账失败");
    EXPECT_EQ(sim.requests("9101").size(), 2u);
    EXPECT_TRUE(dlFiles().isEmpty());
}

TEST_F(ReconciliationTabTest, FailuresAfterTheUploadAreReported)
{
    dialogs->acceptMessages();
    centreOfDay12(centre);
    centre.install(sim);
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0);
    tab.BitBtn78->click();
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        const char *message; // the start of the last message
        size_t downloads;
    } cases[] = {
        {"an answer that cannot be read",
         [&] {
             sim.setRawHandler("3202", [](const sim::Request &) { return "<html>busy</html>"; });
         },
         "<html>busy</html>", 0},
        {"an answer without a result file",
         [&] {
             sim.setRawHandler("3202",
                               [](const sim::Request &) { return R"({"infcode":0,"output":{}})"; });
         },
         "明细对账的应答中没有结果文件", 0},
        {"a result file name with a path",
         [&] {
             sim.setRawHandler("3202", [](const sim::Request &) {
                 return R"({"infcode":0,"output":{"fileinfo":{"file_qury_no":"RQ9","filename":"../evil.zip"}}})";
             });
         },
         "医保平台返回的结果文件名无效，未下载", 0},
        {"a download that fails",
         [&] {
             sim.setRawHandler("3202", [](const sim::Request &) {
                 return R"({"infcode":0,"output":{"fileinfo":{"file_qury_no":"RQ9","filename":"r.zip"}}})";
             });
         },
         "对账结果文件下载失败", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        dialogs->clear();
        dialogs->acceptMessages();
        c.arrange();
        tab.BitBtn47->click();
        ASSERT_FALSE(dialogs->messages().isEmpty());
        EXPECT_TRUE(dialogs->messages().last().startsWith(QString::fromUtf8(c.message)))
            << dialogs->messages().last().toStdString();
        EXPECT_EQ(sim.requests("9102").size(), c.downloads);
        EXPECT_TRUE(tab.BitBtn47->isEnabled());
    }
    EXPECT_FALSE(QFile::exists(AppPaths::file("evil.zip")));
}

TEST_F(ReconciliationTabTest, AResultArchiveLeadingOutOfTheFolderIsRefused)
{
    dialogs->acceptMessages();
    centreOfDay12(centre);
    centre.setResultEntryName("../x.txt");
    centre.install(sim);
    ReconciliationTab &tab = loaded(Day12, Day12);
    tab.MEH_ZEDZ->setRecNo(0);
    tab.BitBtn78->click();
    tab.BitBtn47->click();
    EXPECT_EQ(dialogs->messages().last(), "数据包解压失败，请重新下载！");
    EXPECT_FALSE(QFile::exists(AppPaths::file("x.txt")));
    EXPECT_TRUE(tab.MemDZMX == nullptr || tab.MemDZMX->recordCount() == 0);
}

TEST_F(ReconciliationTabTest, OnlyRefundsHasNoDetailReconciliation)
{
    ReconciliationTab &tab = loaded(Day12, Day12, 2);
    tab.BitBtn78->click();
    EXPECT_FALSE(console->isSheetVisible("TabSheet23"));
    // Choosing the total page again hides an opened detail page.
    tab.ComboBox12->setCurrentIndex(1);
    tab.BitBtn78->click();
    EXPECT_TRUE(console->isSheetVisible("TabSheet23"));
    EXPECT_EQ(tab.localDetail()->recordCount(), 2); // A12 and the removed D12
    console->PageControl5->setCurrentWidget(console->sheet("TabSheet22"));
    EXPECT_FALSE(console->isSheetVisible("TabSheet23"));
}

namespace {

// Input as the window system delivers it: at once, or queued behind a running request.
void deliver(QObject *target, QEvent *event, bool queued)
{
    if (queued) {
        QCoreApplication::postEvent(target, event);
        return;
    }
    QCoreApplication::sendEvent(target, event);
    delete event;
}

void mouseClick(QWidget *w, QPoint at, bool queued)
{
    const QPointF local(at), global(w->mapToGlobal(at));
    deliver(w,
            new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                            Qt::NoModifier),
            queued);
    deliver(w,
            new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier),
            queued);
}

void keyClick(QWidget *w, int key, bool queued)
{
    deliver(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier), queued);
    deliver(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier), queued);
}

} // namespace

TEST_F(ReconciliationTabTest, ADayByDayRunTakesNoInputAndTheConsoleStays)
{
    dialogs->acceptMessages();
    centreAnswers({});
    ReconciliationTab &tab = loaded(QDate(2024, 4, 9), QDate(2024, 4, 11), 1);
    QTabBar *tabs = console->PageControl1->tabBar();
    const QPoint signInTab
        = tabs->tabRect(console->PageControl1->indexOf(console->sheet("TabSheet1"))).center();
    QPushButton *signIn = console->findChild<QPushButton *>("BitBtn2");
    ASSERT_NE(signIn, nullptr);
    // What an operator does while the run waits for the centre: closes the console by its
    // close box, clicks the sign-in tab, moves the refund choice and presses "签到", once
    // while the run is served and once more queued behind the next request.
    bool tried = false;
    QTimer::singleShot(0, [&] {
        tried = true;
        EXPECT_TRUE(tab.busy());
        EXPECT_TRUE(tab.stopRun->isVisible());
        console->windowHandle()->close();
        for (const bool queued : {false, true}) {
            mouseClick(tabs, signInTab, queued);
            keyClick(tab.ComboBox12, Qt::Key_Down, queued);
            mouseClick(signIn, signIn->rect().center(), queued);
        }
    });
    tab.BitBtn87->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tried);
    EXPECT_TRUE(console->isVisible());
    EXPECT_EQ(dialogs->messages(), QStringList{"对账正在进行，请等待完成或停止后再退出"});
    EXPECT_EQ(console->PageControl1->currentWidget(), console->sheet("TabSheet20"));
    EXPECT_EQ(tab.ComboBox12->currentIndex(), 1);
    // Every day went, each with the refund choice the run started with.
    QStringList flags;
    for (const sim::Request &r : sim.requests("3201"))
        flags << QString::fromStdString(
            sim::text(sim::member(r.input()["data"], "refd_setl_flag")));
    EXPECT_EQ(flags, QStringList(9, "0"));
    EXPECT_FALSE(tab.stopRun->isVisible());
    EXPECT_FALSE(tab.busy());

    // The same input outside a run does what it always does.
    keyClick(tab.ComboBox12, Qt::Key_Down, false);
    EXPECT_EQ(tab.ComboBox12->currentIndex(), 2);
    mouseClick(signIn, signIn->rect().center(), false);
    EXPECT_EQ(dialogs->messages().size(), 2);
    mouseClick(tabs, signInTab, false);
    EXPECT_EQ(console->PageControl1->currentWidget(), console->sheet("TabSheet1"));
}

TEST_F(ReconciliationTabTest, TheStopEndsTheRunBetweenTwoRequestsAndSaysHowFarItGot)
{
    dialogs->acceptMessages();
    centreAnswers({});
    ReconciliationTab &tab = loaded(QDate(2024, 4, 9), QDate(2024, 4, 11));
    struct Case
    {
        const char *name;
        QPushButton *start;
        int served; // the serve between requests at which the operator presses "停止"
        size_t sent;
        QStringList log;
    } cases[] = {
        {"day by day, within the first day",
         tab.BitBtn87,
         1,
         1,
         {"对账已停止：已对账 1 条，共 3 条",
          "连续对账已停止：对账到 2024-04-09，之后的日期未对账"}},
        {"day by day, after the first day",
         tab.BitBtn87,
         3,
         3,
         {"连续对账已停止：对账到 2024-04-09，之后的日期未对账"}},
        {"the period", tab.BitBtn46, 2, 2, {"对账已停止：已对账 2 条，共 3 条"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        tab.Memo9->clear();
        if (c.start == tab.BitBtn46)
            tab.BitBtn60->click();
        int served = 0;
        std::function<void()> watch = [&] {
            if (++served == c.served)
                mouseClick(tab.stopRun, tab.stopRun->rect().center(), false);
            else if (tab.busy())
                QTimer::singleShot(0, watch);
        };
        QTimer::singleShot(0, watch);
        c.start->click();
        EXPECT_EQ(sim.requests("3201").size(), c.sent);
        QStringList log = tab.Memo9->toPlainText().split('\n');
        log = log.filter("已停止");
        EXPECT_EQ(log, c.log);
        EXPECT_FALSE(tab.busy());
        EXPECT_FALSE(tab.stopRun->isVisible());
        EXPECT_EQ(tab.DateTimePicker10->date(), QDate(2024, 4, 9));
    }
}
