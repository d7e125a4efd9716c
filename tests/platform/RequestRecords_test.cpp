// The record of requests in flight, over the simulator, for one upload of each family that
// books (a goods line, the opening stock's inventory and gains, a match batch, the card-less
// reversals): a request whose outcome is not known is never sent again, by this module after a
// restart or by a second workstation (a second process on the same database), until the
// operator has settled it; booked writes what follows success without a request, not booked
// sends it once. A refused request leaves no open record; two workstations uploading one
// document send each line once.
#include "RequestRecords.h"

#include "Idb.h"
#include "platform/PlatformFixture.h"
#include "platform/SettlementsFixture.h"
#include "platform/UploadsFixture.h"
#include "stores/RequestRecordStore.h"
#include "stores/SettlementStore.h"
#include "stores/StockUploadStore.h"
#include "transactions/CatalogueMatches.h"
#include "transactions/GoodsUploads.h"
#include "transactions/InitialStock.h"
#include "transactions/SettlementReversal.h"

#include "MatchServices.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <cstdio>

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;
using nlohmann::ordered_json;

namespace {

const char WorkstationDb[] = "HTSYS_WORKSTATION_DB";
const char WorkstationFamily[] = "HTSYS_WORKSTATION_FAMILY";
const char WorkstationDocument[] = "HTSYS_WORKSTATION_DOCUMENT";
const char WorkstationSettles[] = "HTSYS_WORKSTATION_SETTLES";

// Binds this process to a database as the host's first call does, under operator 001.
void bindWorkstation(const QString &connectionString)
{
    ensureModuleLoaded();
    ModuleContext &c = ctx();
    c.UserInfo.work_no = c.WorkNo = QStringLiteral("001");
    c.UserInfo.orgid = 1;
    c.UserInfo.uid = c.UnitId = 1;
    c.UserInfo.user_name = QStringLiteral("李四");
    c.MainConnection = new db::Connection(connectionString);
    c.DbKind = GetDBKind(c.MainConnection->providerName());
    Idb::instance();
}

// The opening stock as the stock-upload dialog sends it: the inventory, then the gains. The
// status of the first step that did not complete.
int uploadOpeningStock()
{
    const std::optional<StockSnapshotHead> head = PrepareInitialStock(1);
    if (!head || SetInitialStockMoment(1, *head) != 0)
        return -1;
    const UploadOutcome inventory = UploadInitialInventory(*head, {});
    const UploadOutcome gains = UploadInitialGain(*head, {});
    return int(inventory.ok() ? gains.status : inventory.status);
}

// The matches of the goods not uploaded yet, in batches of two, as the match upload sends its
// list: the number of goods left out as waiting for confirmation, else of batches not accepted.
int uploadMatches()
{
    ctx().HasMatecodeExt = 1; // the marks in yb_scml
    db::Query list(ctx().MainConnection);
    if (Idb::instance().Open(
            list, "select a.gid fixmedins_hilist_id,a.comname fixmedins_hilist_name,"
                  "'101' list_type,a.ybcode med_list_codg,'2025-03-01' begndate from tr_matecode a"
                  " where a.gid in (1001,1002,1003) and not exists(select 1 from yb_scml s"
                  " where s.gid=a.gid and s.ppsc=1) order by a.gid")
        != 0)
        return -1;
    db::Query work(ctx().MainConnection);
    int failed = 0;
    const QStringList held = sendRowBatches(
        list, 2, [](const db::Query &row) { return rowTextObject(row, MemberNames::LowerCase); },
        [&](const ordered_json &batch) { failed += Tx3301ACatalogCompUp(work, "001", batch) != 0; },
        &matchBatchRecord());
    return held.isEmpty() ? failed : int(held.size());
}

// One upload of a family that books, and how a case sees it.
struct Family
{
    const char *name;
    const char *fixture;      // the database's fixture file
    QString setUp;            // statements run once on the fixture
    const char *transaction;  // whose first request meets the fault
    const char *carries;      // what a request of the item carries in its input
    std::function<int()> run; // the upload, in this process or the second workstation's
    int held;                 // what run gives while the item waits for confirmation
    bool boxes;               // run tells the operator in message boxes (else the screen does)
    const char *listed;       // the item as the list of requests waiting shows it
    const char *done;         // a query giving 1 once the item is recorded locally as done
    QString refuseWrite;      // a trigger refusing what follows the item's acceptance
    QStringList tables;       // what the upload writes, restored before each case
};

void PrintTo(const Family &family, std::ostream *out)
{
    *out << family.name;
}

// A trigger refusing the rows of a statement for which test holds.
QString refusing(const char *statement, const char *test)
{
    return QString("create trigger refuse_write before %1 for each row begin if %2 then "
                   "signal sqlstate '45000' set message_text='refused'; end if; end")
        .arg(QString::fromUtf8(statement), QString::fromUtf8(test));
}

std::vector<Family> families()
{
    // As the refund screen does, a settlement refunded here is not offered again (1).
    const auto revoke = [](const char *setlId, bool pharmacy) {
        return [setlId, pharmacy] {
            db::Query query(ctx().MainConnection);
            db::SettlementRow row;
            if (db::SettlementStore(query).findBySettlementId(setlId, row) != 0)
                return -1;
            if (row.isReversedOrReversal())
                return 1;
            return pharmacy ? Tx2103DrugstoreSettleRevoke(query, "001", setlId, "", "P001", "M001")
                            : Tx2208CancleSettletment(query, "001", setlId, "", "M002");
        };
    };
    const QStringList reversalTables{"yb_mzjs_gjpt", "kc22_new", "yb_mzjsmx", "yb_fund_pay",
                                     "yb_card_bz"};
    const QStringList stockTables{"yb_jxcgl", "yb_jxcsc_head", "yb_jxcsc_detail"};
    const QString refusedReversal = refusing("insert on yb_mzjs_gjpt", "new.jylx=1");
    return {
        {"goods line",
         "goods_documents.sql",
         "update yb_jxcgl set cshzt=1,cshsj='2024-05-31 00:00:00'",
         "3505",
         R"("fixmedins_hilist_id":"1001")",
         [] { return int(UploadSales(1, 1).status); },
         int(UploadOutcome::Waiting),
         true,
         "销售单1 商品1001",
         "select count(*) from td_sale_voice where id=1 and gid=1001 and amount>0 and scflag=99",
         refusing("update on td_sale_voice", "new.scflag=99 and old.gid=1001"),
         {"td_sale_voice"}},
        {"opening stock, inventory", "goods_documents.sql", QString(), "3501",
         R"("fixmedins_hilist_id":"1001")", uploadOpeningStock, int(UploadOutcome::Waiting), true,
         "期初库存", "select count(*) from yb_jxcsc_detail where gid=1001 and memo='医保初始化'",
         refusing("update on yb_jxcsc_detail",
                  "new.memo='医保初始化' and ifnull(old.memo,'')='' and old.gid=1001"),
         stockTables},
        {"opening stock, gains", "goods_documents.sql", QString(), "3502",
         R"("fixmedins_hilist_id":"1001")", uploadOpeningStock, int(UploadOutcome::Waiting), true,
         "期初盘盈", "select count(*) from yb_jxcsc_detail where gid=1001 and in_flag=99",
         refusing("update on yb_jxcsc_detail", "new.in_flag=99 and old.gid=1001"), stockTables},
        {"match batch",
         "goods_documents.sql",
         QString(),
         "3301A",
         R"("fixmedins_hilist_id":"1001")",
         uploadMatches,
         2,
         false,
         "匹配上传（2项：1001,1002）",
         "select count(*) from yb_scml where gid='1001' and ppsc=1",
         refusing("insert on yb_scml", "new.gid='1001'"),
         {"yb_scml"}},
        {"card-less refund of a pharmacy sale", "settlements.sql", QString(), "2103",
         R"("setl_id":"S001")", revoke("S001", true), PlatformRequestWaiting, true, "撤销结算 S001",
         "select count(*) from yb_mzjs_gjpt where jslsh='S001' and tfbz='1'", refusedReversal,
         reversalTables},
        {"card-less refund of a visit", "settlements.sql", QString(), "2208", R"("setl_id":"S002")",
         revoke("S002", false), PlatformRequestWaiting, true, "撤销结算 S002",
         "select count(*) from yb_mzjs_gjpt where jslsh='S002' and tfbz='1'", refusedReversal,
         reversalTables},
    };
}

const Family *familyNamed(const QString &name)
{
    static const std::vector<Family> table = families();
    for (const Family &f : table)
        if (name == QString::fromUtf8(f.name))
            return &f;
    return nullptr;
}

} // namespace

// The second workstation: a process of its own that runs a family's upload (or uploads one
// sale document) on the database it is given and prints what it got and which requests it
// lists as waiting for confirmation.
TEST(SecondWorkstation, Uploads)
{
    const QString connection = qEnvironmentVariable(WorkstationDb);
    if (connection.isEmpty())
        GTEST_SKIP() << "run by the tests below as a second workstation";
    test::TempHome home;
    test::ScriptedDialogs dialogs;
    dialogs.acceptMessages();
    bindWorkstation(connection);
    int result = 0;
    if (const Family *family = familyNamed(qEnvironmentVariable(WorkstationFamily))) {
        result = family->run();
    } else {
        const UploadOutcome out = UploadSales(qEnvironmentVariable(WorkstationDocument).toInt(), 1);
        result = int(out.status);
    }
    std::printf("WS result %d\n", result);
    db::Query open(ctx().MainConnection);
    ASSERT_EQ(db::RequestRecordStore::openRows(open, {}), 0);
    for (open.first(); !open.eof(); open.next())
        std::printf("WS waiting %s\n",
                    qPrintable(open.field(QStringLiteral("item_text")).asString()));
    std::fflush(stdout);
    resetModuleContext();
}

// The second workstation settling a record as not booked: what SettleRequest gave and said.
TEST(SecondWorkstation, Settles)
{
    const QString connection = qEnvironmentVariable(WorkstationDb);
    const QString id = qEnvironmentVariable(WorkstationSettles);
    if (connection.isEmpty() || id.isEmpty())
        GTEST_SKIP() << "run by the tests below as a second workstation";
    test::TempHome home;
    test::ScriptedDialogs dialogs;
    bindWorkstation(connection);
    std::printf("WS result %d\n", SettleRequest(id.toLongLong(), false));
    std::printf("WS text %s\n", qPrintable(ctx().LastResponse));
    std::fflush(stdout);
    resetModuleContext();
}

namespace {

// Starts a second workstation on a database running a family's upload or, with a document,
// uploading that sale document.
std::unique_ptr<QProcess> startWorkstation(const test::TestDatabase &database,
                                           const QString &family, int document = 0)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(WorkstationDb, database.connectionString());
    env.insert(WorkstationFamily, family);
    env.insert(WorkstationDocument, QString::number(document));
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=SecondWorkstation.Uploads"});
    return process;
}

// Starts a second workstation on a database settling a record as not booked.
std::unique_ptr<QProcess> settleElsewhere(const test::TestDatabase &database, const QString &id)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(WorkstationDb, database.connectionString());
    env.insert(WorkstationSettles, id);
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(),
                   {"--gtest_filter=SecondWorkstation.Settles"});
    return process;
}

// Its lines "result ..." and "waiting ...", once it has ended.
QStringList report(QProcess &process)
{
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
        if (line.startsWith("WS "))
            lines << line.mid(3);
    return lines;
}

} // namespace

class RequestFaultTest : public test::PlatformTest, public ::testing::WithParamInterface<Family>
{
protected:
    RequestFaultTest() { fixtures << QString::fromLatin1(GetParam().fixture); }
    void SetUp() override
    {
        PlatformTest::SetUp();
        ctx().UserInfo.user_name = "张三";
        openSignIn();
        sim::MatchServices matches(sim);
        db::Query q(main());
        ASSERT_EQ(StockUploadStore::createTable(q), 0);
        ASSERT_TRUE(database->run(
            QString("insert into yb_jxcgl(hoscode,hosname,cshsj,cshzt,cshpddh,orgid,uid,pdid) "
                    "values('%1','诊所',null,0,'',1,1,0);")
                .arg(InstitutionCode)
            + db::RequestRecordStore::tableDdl(db::Dialect::MySql)));
        if (!GetParam().setUp.isEmpty()) {
            ASSERT_TRUE(database->run(GetParam().setUp));
        }
        for (const QString &table : GetParam().tables)
            ASSERT_TRUE(database->run(
                QString("create table snap_%1 like %1; insert into snap_%1 select * from %1")
                    .arg(table)));
        sim.setDelay(std::chrono::milliseconds(2500));
    }

    // The database and the platform as before the first upload, with the fault to come.
    void arrange(std::optional<Failure> failure)
    {
        QString sql = "drop trigger if exists refuse_write; delete from yb_inflight_request;";
        for (const QString &table : GetParam().tables)
            sql += QString("delete from %1; insert into %1 select * from snap_%1;").arg(table);
        ASSERT_TRUE(database->run(sql));
        if (!failure) {
            ASSERT_TRUE(database->run(
                QString("delimiter //\n%1//\ndelimiter ;\n").arg(GetParam().refuseWrite)));
        }
        forgetAtThePlatform();
        // A short time-out only where a reply is to come after it.
        home->write("ferrylink.ini", failure == Failure::Delay ? "[http]\ntimeout_ms=1000\n"
                                                               : "[http]\ntimeout_ms=30000\n");
        sim.clearRequests();
        if (failure)
            sim.failLine(GetParam().transaction, 1, *failure);
        dialogs->clear();
        dialogs->acceptMessages();
    }
    // The platform has booked nothing of it (a reversal can be made once).
    void forgetAtThePlatform() { settlements = test::installFixtureSettlements(sim); }

    // The requests of the transaction that carried the item.
    int sent() const
    {
        int n = 0;
        for (const auto &r : sim.requests(GetParam().transaction))
            n += r.input().dump().find(GetParam().carries) != std::string::npos;
        return n;
    }
    // The status the platform answered the first of them with, once it has: a delayed one is
    // answered after the module gave up on it. -1 while it is still held after 30 s.
    int firstAnswered() const
    {
        for (int i = 0; i < 1500; ++i) {
            const auto requests = sim.requests(GetParam().transaction);
            if (!requests.empty() && requests.front().status != -1)
                return requests.front().status;
            QThread::msleep(20);
        }
        return -1;
    }
    bool done() const { return database->scalar(GetParam().done) == "1"; }
    QStringList waiting() const
    {
        return database->column("select item_text from yb_inflight_request where state=0");
    }

    sim::SettlementServices settlements;
};

TEST_P(RequestFaultTest, AnItemWithoutAKnownOutcomeWaitsForTheOperatorOnEveryWorkstation)
{
    const Family &family = GetParam();
    struct Case
    {
        const char *name;
        std::optional<Failure> failure; // of the item's request; none: the write is refused
    } cases[] = {
        {"closed after sending", Failure::Close},
        {"reset after sending", Failure::Reset},
        {"reply after the time-out", Failure::Delay},
        {"reply cut short", Failure::NotJsonTruncated},
        {"accepted, what follows refused", std::nullopt},
    };
    for (const Case &c : cases) {
        for (const bool booked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (booked ? ", settled booked" : ", not booked"));
            arrange(c.failure);

            // The first run: one request, nothing recorded as done, the item waits.
            EXPECT_NE(family.run(), 0);
            EXPECT_EQ(sent(), 1);
            EXPECT_FALSE(done());
            ASSERT_EQ(waiting().size(), 1);
            EXPECT_TRUE(waiting()[0].contains(family.listed)) << waiting()[0].toStdString();
            if (family.boxes) {
                EXPECT_TRUE(dialogs->messages().join('\n').contains("待确认"))
                    << dialogs->messages().join('\n').toStdString();
            }
            // What follows is answered in time: the short time-out was for this request alone.
            home->write("ferrylink.ini", "[http]\ntimeout_ms=30000\n");

            // This module after a restart, then a second workstation: nothing is sent, the
            // item is listed as waiting.
            resetModuleContext();
            connectModule();
            ctx().UserInfo.user_name = "张三";
            dialogs->clear();
            dialogs->acceptMessages();
            EXPECT_EQ(family.run(), family.held);
            if (family.boxes) {
                EXPECT_TRUE(dialogs->messages().join('\n').contains("请在“待确认的请求”中确认"))
                    << dialogs->messages().join('\n').toStdString();
            }
            const QStringList second = report(*startWorkstation(*database, family.name));
            ASSERT_EQ(second.size(), 2) << second.join('\n').toStdString();
            EXPECT_EQ(second[0], QString("result %1").arg(family.held));
            EXPECT_TRUE(second[1].startsWith("waiting ")) << second[1].toStdString();
            EXPECT_TRUE(second[1].contains(family.listed)) << second[1].toStdString();
            EXPECT_EQ(sent(), 1);
            EXPECT_FALSE(done());

            // Settled once: booked writes what follows success without a request; not booked
            // lets the next run send it once. A late reply comes first: the platform books the
            // request as it answers it, and one it still held would book after the platform has
            // forgotten it below, refusing the reversal sent again.
            if (c.failure == Failure::Delay) {
                EXPECT_EQ(firstAnswered(), 200);
            }
            ASSERT_TRUE(database->run("drop trigger if exists refuse_write"));
            const QString id = database->scalar("select id from yb_inflight_request where state=0");
            ASSERT_EQ(SettleRequest(id.toLongLong(), booked), 0)
                << ctx().LastResponse.toStdString();
            EXPECT_TRUE(waiting().isEmpty());
            EXPECT_EQ(done(), booked);
            EXPECT_EQ(SettleRequest(id.toLongLong(), booked), -1); // settled once
            EXPECT_EQ(database->scalar("select concat(state,settled_by) from yb_inflight_request "
                                       "where id="
                                       + id),
                      booked ? "4001" : "5001");
            if (!booked)
                forgetAtThePlatform();
            family.run();
            EXPECT_EQ(sent(), booked ? 1 : 2);
            EXPECT_TRUE(done());
            EXPECT_TRUE(waiting().isEmpty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, RequestFaultTest, ::testing::ValuesIn(families()),
                         [](const ::testing::TestParamInfo<Family> &info) {
                             std::string name;
                             for (const char ch : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name;
                         });

class RequestRecordTest : public test::UploadsTest
{
protected:
    void SetUp() override
    {
        UploadsTest::SetUp();
        openUnit();
    }
    QStringList sentGoods() const
    {
        QStringList ids;
        for (const auto &r : sim.requests("3505"))
            ids << QString::fromStdString(r.input()["selinfo"]["fixmedins_hilist_id"]);
        return ids;
    }
    QStringList openRecords() const
    {
        return database->column("select item_text from yb_inflight_request where state=0");
    }
};

TEST_F(RequestRecordTest, ARefusedOrAcceptedRequestLeavesNoOpenRecord)
{
    sim.failLine("3505", 2, Failure::Refuse);
    dialogs->acceptMessages();
    EXPECT_EQ(UploadSales(1, 1).status, UploadOutcome::Refused);
    EXPECT_TRUE(openRecords().isEmpty());
    EXPECT_EQ(database->column("select state from yb_inflight_request order by id"),
              (QStringList{"1", "2"}));
    // The refused line may be sent again.
    ASSERT_TRUE(UploadSales(1, 1).ok());
    EXPECT_EQ(sentGoods(), (QStringList{"1001", "1002", "1002", "1003"}));
    EXPECT_TRUE(openRecords().isEmpty());
}

TEST_F(RequestRecordTest, TwoWorkstationsUploadingOneDocumentSendEachLineOnce)
{
    // A document of 40 insured lines.
    QString sql = "insert into td_sale_head(id,num,uid,oper_date,acc_man,yscode,rylb) "
                  "values(7,'XS20240607001',1,'2024-06-07 09:00:00',1,'李医生',0);";
    for (int i = 0; i < 40; ++i)
        sql += QString("insert into td_sale_voice(id,gid,batchid,batchid_old,batch_no,prod_date,"
                       "end_date,unit_mult,price,amount,scflag) values(7,1001,%1,0,'b%1',"
                       "'2023-05-01','2026-04-30',1,12.5,1,0);")
                   .arg(100 + i);
    ASSERT_TRUE(database->run(sql));

    std::unique_ptr<QProcess> a = startWorkstation(*database, QString(), 7);
    std::unique_ptr<QProcess> b = startWorkstation(*database, QString(), 7);
    report(*a);
    report(*b);
    // The one that met a line the other had in flight stopped there; a last run sends the rest.
    resetModuleContext();
    connectModule();
    dialogs->acceptMessages();
    EXPECT_TRUE(UploadSales(7, 1).ok());

    QMap<std::string, int> sends;
    for (const auto &r : sim.requests("3505"))
        ++sends[r.input()["selinfo"]["fixmedins_bchno"].get<std::string>()];
    EXPECT_EQ(sends.size(), 40);
    for (auto it = sends.begin(); it != sends.end(); ++it)
        EXPECT_EQ(it.value(), 1) << it.key();
    EXPECT_EQ(database->scalar("select count(*) from td_sale_voice where id=7 and scflag=99"),
              "40");
    EXPECT_TRUE(openRecords().isEmpty());
}

// A request beyond what the database takes in one statement (a filing's material travels as
// numbers) is still recorded, and so may be sent: the record keeps the start of it.
TEST_F(RequestRecordTest, ARequestTooLargeToKeepIsRecordedWithItsStart)
{
    const ordered_json input = {{"data", {{"in", std::string(17 * 1024 * 1024, '7')}}}};
    RequestRecord record("7011", itemOfInput("7011", input));
    ASSERT_EQ(record.open("001", "M1", input), 0) << record.failedText().toStdString();
    EXPECT_EQ(database->scalar("select concat(state,'|',char_length(request)<70000,'|',"
                               "left(request,16)) from yb_inflight_request"),
              R"(0|1|{"data":{"in":"7)");
}

// A record whose request is still being sent cannot be settled from another workstation (let go,
// the line would be sent twice); once its run has ended, it can.
TEST_F(RequestRecordTest, ARecordIsSettledOnlyOnceItsRequestIsNoLongerBeingSent)
{
    home->write("ferrylink.ini", "[http]\ntimeout_ms=60000\n");
    const auto stateOf = [&](const QString &id) {
        return database->scalar("select concat(state,'|',ifnull(settled_by,'')) from "
                                "yb_inflight_request where id="
                                + id);
    };
    // The first line got no answer and its run went on and ended: it can be settled.
    sim.failLine("3505", 1, Failure::Close);
    dialogs->acceptMessages();
    EXPECT_EQ(UploadSales(1, 1).status, UploadOutcome::Failed);
    const QString ended = database->scalar("select id from yb_inflight_request where state=0");
    EXPECT_EQ(report(*settleElsewhere(*database, ended)).value(0), "result 0");
    EXPECT_EQ(stateOf(ended), "5|001");

    // While the next run's request is at the platform, its record cannot be settled: nothing
    // changes, and the other workstation is told why.
    QStringList elsewhere;
    QString sending;
    sim.setHandler("3505", [&](const sim::Request &) {
        if (sending.isEmpty()) {
            sending = database->scalar("select id from yb_inflight_request where state=0");
            elsewhere = report(*settleElsewhere(*database, sending));
            elsewhere << stateOf(sending);
        }
        return ordered_json::object();
    });
    EXPECT_TRUE(UploadSales(1, 1).ok());
    ASSERT_EQ(elsewhere.size(), 3);
    EXPECT_EQ(elsewhere[0], "result -1");
    EXPECT_TRUE(elsewhere[1].contains("发送结束之前不能确认")) << elsewhere[1].toStdString();
    EXPECT_EQ(elsewhere[2], "0|");
    EXPECT_EQ(stateOf(sending), "1|"); // closed by its own run, as accepted
    EXPECT_EQ(sentGoods(), (QStringList{"1001", "1001", "1002", "1003"}));
    EXPECT_TRUE(openRecords().isEmpty());
}

// The sign of a run is its records' beat: one within two minutes holds the record; an older one
// (the workstation stopped) or none (the run ended) lets it be settled.
TEST_F(RequestRecordTest, ARunWithoutASignForTwoMinutesHasEnded)
{
    const struct
    {
        const char *name;
        const char *beat; // the record's last beat
        int settled;
    } cases[] = {
        {"a beat just now", "now()", -1},
        {"a beat 100 seconds ago", "now() - interval 100 second", -1},
        {"a beat 130 seconds ago", "now() - interval 130 second", 0},
        {"no beat", "null", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run(
            db::RequestRecordStore::tableDdl(db::Dialect::MySql)
            + ";delete from yb_inflight_request;insert into yb_inflight_request(id,infno,msgid,"
              "item_key,open_key,item_text,request,opter,workstation,sent_at,state,reason,"
              "beat_at) values(9,'3505','M9','3505/x','3505/x','销售单1 商品1001','{}','002',"
              "'前台',now(),0,'',"
            + QString::fromLatin1(c.beat) + ")"));
        EXPECT_EQ(SettleRequest(9, false), c.settled);
        EXPECT_EQ(database->scalar("select concat(state,'|',ifnull(open_key,''))"
                                   " from yb_inflight_request where id=9"),
                  c.settled == 0 ? "5|" : "0|3505/x");
        if (c.settled != 0) {
            EXPECT_EQ(ctx().LastResponse,
                      "该请求正在由002（工作站前台）发送，发送结束之前不能确认。"
                      "如该工作站已停止运行，请在2分钟后再确认。");
        }
    }
}

// A request that takes long keeps its record's beat renewed while it is under way (the call
// blocks the screen's thread), and its beat ends with it.
TEST_F(RequestRecordTest, ARequestUnderWayKeepsItsBeatRenewed)
{
    setRequestBeatInterval(std::chrono::milliseconds(300));
    home->write("ferrylink.ini", "[http]\ntimeout_ms=60000\n");
    QString renewed;
    sim.setHandler("3505", [&](const sim::Request &) {
        if (renewed.isEmpty()) {
            // As if it had been under way for an hour.
            database->run("update yb_inflight_request set beat_at=now() - interval 1 hour "
                          "where state=0");
            QThread::msleep(1500);
            renewed = database->scalar("select beat_at>=now() - interval 5 second from "
                                       "yb_inflight_request where state=0");
        }
        return ordered_json::object();
    });
    EXPECT_TRUE(UploadSales(1, 1).ok());
    setRequestBeatInterval(std::chrono::seconds(db::RequestBeatSeconds));
    EXPECT_EQ(renewed, "1");
    EXPECT_EQ(
        database->scalar("select count(*) from yb_inflight_request where beat_at is not null"),
        "0");
}

namespace {

// The table of requests in flight as the module made it before records carried a beat, and a
// sale line's open record as an earlier build wrote it. Builds that keyed a line by its batch
// key alone left its own batch empty and carried the sale's number; the build before this one
// keyed it by its own row (".../<bchno>/<batchid>", claimed in that form too).
QString earlierSaleLineRecord(int document, const QString &number, const QString &gid,
                              const QString &key, const QString &batchid)
{
    const QString itemKey = QString("3505/0/%1/%2/%3/%4").arg(document).arg(gid, key, batchid);
    const QString data
        = batchid.isEmpty()
              ? QString(R"({"kind":0,"document":%1,"num":"%2","gid":"%3","key":"%4","batchid":""})")
                    .arg(document)
                    .arg(number, gid, key)
              : QString(R"({"kind":0,"document":%1,"gid":"%2","key":"%3","batchid":"%4"})")
                    .arg(document)
                    .arg(gid, key, batchid);
    return QString("create table if not exists yb_inflight_request("
                   "id bigint not null auto_increment primary key,"
                   "infno varchar(10) not null,msgid varchar(40) not null,"
                   "item_key varchar(190) not null,open_key varchar(190) null,"
                   "item_kind varchar(20) not null default '',item_data text,"
                   "item_text varchar(500) not null default '',request mediumtext,"
                   "opter varchar(30) not null default '',workstation varchar(100) not null "
                   "default '',sent_at datetime not null,state int not null,reason varchar(200) "
                   "not null default '',answer mediumtext,closed_at datetime null,settled_by "
                   "varchar(30) null,settled_at datetime null,unique key uk_inflight_open"
                   "(open_key),key ix_inflight_item(item_key));"
                   "insert into yb_inflight_request(infno,msgid,item_key,open_key,item_kind,"
                   "item_data,item_text,request,opter,workstation,sent_at,state,reason) values("
                   "'3505','M0','%1','%1','goods','%2','销售单%3 商品%4 批次%5',"
                   "'{\"selinfo\":{\"fixmedins_hilist_id\":\"%4\"}}','002','前台',"
                   "'2024-06-10 10:00:00',0,'已发出，未收到应答')")
        .arg(itemKey, data)
        .arg(document)
        .arg(gid, key);
}

} // namespace

// A sale line's record left open by an earlier build, keyed by the batch key alone or by the
// line's own row, holds the line here as well: no run sends it while it is open. Settled as
// booked, it marks its line (by a batch key alone: the one unmarked line of that goods and key);
// a line holding its mark already settles it, and so does a line that is gone (nothing to
// mark). Where several unmarked lines share the key, it marks nothing, stays open and says which
// settling closes it and what that sends again, which then holds.
TEST_F(RequestRecordTest, ASaleLineRecordedByAnEarlierBuildIsHeldAndSettledByItsKey)
{
    ASSERT_TRUE(database->run(
        "insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) values "
        "(6,'XS20240604001',1,'2024-06-04 10:00:00',1,'李医生',0),"
        "(8,'XS20240605001',1,'2024-06-05 10:00:00',1,'李医生',0);"
        "insert into td_sale_voice "
        "(id,gid,batchid,batchid_old,batch_no,prod_date,end_date,unit_mult,price,amount,scflag) "
        "values (6,1001,11,0,'230501',null,null,1,12.5,2,0),"
        "(6,1001,13,11,'240501',null,null,1,12.5,3,0),"
        "(8,1002,21,0,'230812',null,null,1,18,1,99)"));
    const struct
    {
        const char *name;
        int document;
        const char *number, *gid, *key, *batchid;
        QStringList sentWhileOpen; // the goods sent by the run meeting the record
        UploadOutcome::Status stop;
        int settled;
        const char *said;      // in what settling as booked said, when it failed
        QStringList marked;    // the document's sold lines marked, after settling
        QStringList sentAfter; // the goods the next run sends (after the way out said)
    } cases[] = {
        {"its one line, by its batch key",
         1,
         "XS20240601001",
         "1002",
         "XS20240601001-1002-21",
         "",
         {"1001"},
         UploadOutcome::Waiting,
         0,
         "",
         {"1001/11", "1002/21"},
         {"1003"}},
        {"its one line, by its own row",
         1,
         "XS20240601001",
         "1002",
         "XS20240601001-1002-21",
         "21",
         {"1001"},
         UploadOutcome::Waiting,
         0,
         "",
         {"1001/11", "1002/21"},
         {"1003"}},
        {"two lines share its batch key",
         6,
         "XS20240604001",
         "1001",
         "XS20240604001-1001-11",
         "",
         {},
         UploadOutcome::Waiting,
         -1,
         "有2条未上传的明细（明细批次11、13）使用该批次号，无法确定平台办理的是哪一条，上传标志"
         "未写入，该请求仍为待确认。请在医保平台核实：确认为“平台未办理”可关闭该记录，之后上传时"
         "这2条明细都会再次发送。",
         {},
         {"1001", "1001"}},
        {"its line was marked meanwhile, by its batch key",
         8,
         "XS20240605001",
         "1002",
         "XS20240605001-1002-21",
         "",
         {},
         UploadOutcome::Completed,
         0,
         "",
         {"1002/21"},
         {}},
        {"its line was marked meanwhile, by its own row",
         8,
         "XS20240605001",
         "1002",
         "XS20240605001-1002-21",
         "21",
         {},
         UploadOutcome::Completed,
         0,
         "",
         {"1002/21"},
         {}},
        {"its line is gone",
         8,
         "XS20240605001",
         "1003",
         "XS20240605001-1003-31",
         "",
         {},
         UploadOutcome::Completed,
         0,
         "",
         {"1002/21"},
         {}},
    };
    // The goods of the sales sent since the from-th.
    const auto sentSince = [&](size_t from) {
        QStringList goods;
        const auto requests = sim.requests("3505");
        for (size_t i = from; i < requests.size(); ++i)
            goods << QString::fromStdString(requests[i].input()["selinfo"]["fixmedins_hilist_id"]);
        return goods;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("update td_sale_voice set scflag=0 where id=1;"));
        ASSERT_TRUE(
            database->run(earlierSaleLineRecord(c.document, c.number, c.gid, c.key, c.batchid)));
        const QString id = database->scalar("select id from yb_inflight_request where state=0");
        dialogs->clear();
        dialogs->acceptMessages();

        size_t before = sim.requests("3505").size();
        EXPECT_EQ(UploadSales(c.document, 1).status, c.stop);
        EXPECT_EQ(sentSince(before), c.sentWhileOpen);
        if (c.stop == UploadOutcome::Waiting) {
            EXPECT_TRUE(dialogs->messages().join('\n').contains("结果尚未确认，本次未发送"))
                << dialogs->messages().join('\n').toStdString();
        }

        EXPECT_EQ(SettleRequest(id.toLongLong(), true), c.settled);
        if (c.settled != 0) {
            EXPECT_TRUE(ctx().LastResponse.contains(c.said)) << ctx().LastResponse.toStdString();
        }
        EXPECT_EQ(database->scalar("select state from yb_inflight_request where id=" + id),
                  c.settled == 0 ? "4" : "0");
        EXPECT_EQ(database->column(
                      QString("select concat(gid,'/',batchid) from td_sale_voice where id=%1 "
                              "and amount>0 and scflag=99 order by gid,batchid")
                          .arg(c.document)),
                  c.marked);
        // The way out it named closes the record.
        if (c.settled != 0) {
            EXPECT_EQ(SettleRequest(id.toLongLong(), false), 0) << ctx().LastResponse.toStdString();
        }

        before = sim.requests("3505").size();
        UploadSales(c.document, 1);
        EXPECT_EQ(sentSince(before), c.sentAfter);
        forgetOpenRecords();
    }
}

// Settled as booked, a record writes its item's mark; a row holding the mark already is as the
// booking leaves it, and settles the record too. A row that is gone has nothing to mark (nor, for
// a withdrawal, a mark to take off): the record settles as booked all the same, its history and
// the day log saying the row was gone and what was not done.
TEST_F(RequestRecordTest, ABookingSettledAsBookedMarksItsRowOrRecordsThatItWasGone)
{
    ASSERT_TRUE(
        database->run("insert into yb_jxcsc_detail(id,nd,gid,amount,memo,in_flag,inprice) values"
                      "(7,2024,1001,10,'',0,8.2),(7,2024,1002,5,'医保初始化',99,11)"));
    const struct
    {
        const char *name;
        const char *kind, *data;
        const char *before; // what changes the row first, if anything
        const char *marked; // a query giving 1 once the row holds the mark (or is gone)
        bool gone;
        const char *infno = "3505";
        const char *goneNote = "本地已没有对应的明细，未写上传标志"; // said of a row that is gone
    } cases[] = {
        {"an unmarked sale line", "goods",
         R"({"kind":0,"document":1,"num":"XS20240601001","gid":"1001",)"
         R"("key":"XS20240601001-1001-11","batchid":"11"})",
         "", "select scflag=99 from td_sale_voice where id=1 and gid=1001 and amount>0", false},
        {"a sale line marked meanwhile", "goods",
         R"({"kind":0,"document":1,"num":"XS20240601001","gid":"1002",)"
         R"("key":"XS20240601001-1002-21","batchid":"21"})",
         "update td_sale_voice set scflag=99 where id=1 and gid=1002",
         "select scflag=99 from td_sale_voice where id=1 and gid=1002", false},
        {"a stock-take line that is gone", "goods",
         R"({"kind":2,"document":1,"gid":"1003","key":"1-1003-31","batchid":""})",
         "delete from td_pd_detail where id=1 and gid=1003",
         "select count(*)=0 from td_pd_detail where id=1 and gid=1003", true},
        {"an opening stock line", "stock", R"({"step":0,"head":7,"key":"7-1001"})", "",
         "select memo='医保初始化' from yb_jxcsc_detail where id=7 and gid=1001", false},
        {"an opening stock line marked already", "stock", R"({"step":1,"head":7,"key":"7-1002"})",
         "", "select in_flag=99 from yb_jxcsc_detail where id=7 and gid=1002", false},
        {"an opening stock line that is gone", "stock", R"({"step":0,"head":7,"key":"7-1009"})", "",
         "select count(*)=0 from yb_jxcsc_detail where id=7 and gid=1009", true},
        {"a withdrawal of an opening stock line that is gone", "stock",
         R"({"step":2,"head":7,"key":"7-1009"})", "",
         "select count(*)=0 from yb_jxcsc_detail where id=7 and gid=1009", true, "3507",
         "本地已没有对应的明细，未撤销上传标志"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run(
            db::RequestRecordStore::tableDdl(db::Dialect::MySql)
            + QString(";delete from yb_inflight_request;insert into yb_inflight_request(id,infno,"
                      "msgid,item_key,open_key,item_kind,item_data,item_text,request,opter,"
                      "workstation,sent_at,state,reason) values(9,'%4','M9','%4/x','%4/x',"
                      "'%1','%2','%3','{}','002','前台',now(),0,'已发出，未收到应答')")
                  .arg(c.kind, c.data, c.name, c.infno)));
        if (*c.before) {
            ASSERT_TRUE(database->run(c.before));
        }
        EXPECT_EQ(SettleRequest(9, true), 0) << ctx().LastResponse.toStdString();
        EXPECT_EQ(database->scalar("select concat(state,'|',ifnull(open_key,''))"
                                   " from yb_inflight_request where id=9"),
                  "4|");
        EXPECT_EQ(database->scalar(c.marked), "1");
        const QString reason
            = database->scalar("select reason from yb_inflight_request where id=9");
        EXPECT_EQ(reason.contains(c.goneNote), c.gone) << reason.toStdString();
        EXPECT_EQ(reason.count("本地已没有对应的明细"), c.gone ? 1 : 0) << reason.toStdString();
        EXPECT_TRUE(reason.startsWith("已发出，未收到应答；")) << reason.toStdString();
        const QString settled = QString("%1（报文ID M9）由001确认为平台已办理").arg(c.name);
        EXPECT_EQ(dayLog().contains(settled + "，" + c.goneNote), c.gone)
            << dayLog().right(2000).toStdString();
        EXPECT_EQ(dayLog().count(settled + "，本地已没有对应的明细"), c.gone ? 1 : 0)
            << dayLog().right(2000).toStdString();
    }
}

// An upload whose line the platform took but whose mark then changes no row stops there, and
// the line's record stays open: nothing says it is recorded here. The operator is told what the
// row holds (its mark, its mark withdrawn, or no row at all) and that settling the record as
// booked closes it; the line is not sent again.
TEST_F(RequestRecordTest, AnAcceptedLineWhoseMarkChangesNoRowSaysHowItsRecordCloses)
{
    // Snapshot 77 with both steps of its lines accepted: its gains are withdrawn, then its
    // inventory.
    ASSERT_TRUE(
        database->run("insert into yb_jxcsc_detail(id,nd,gid,amount,memo,in_flag,inprice) values"
                      "(77,2024,1001,10,'医保初始化',99,8.2),(77,2024,1002,5,'医保初始化',99,11)"));
    const struct
    {
        const char *name;
        const char *transaction;
        const char *meanwhile; // run while the first line is at the platform
        std::function<int()> run;
        const char *said;
        const char *kept;                 // the reason the open record keeps
        const char *node, *member, *line; // the line as a request names it
    } cases[] = {
        {"a sale line marked meanwhile", "3505",
         "update td_sale_voice set scflag=99 where id=1 and gid=1001",
         [] { return int(UploadSales(1, 1).status); },
         "但该明细此时已有上传标志（已由其他工作站上传或标记）", "平台已接收，明细已有上传标志",
         "selinfo", "fixmedins_hilist_id", "1001"},
        {"a sale line deleted meanwhile", "3505",
         "delete from td_sale_voice where id=1 and gid=1001 and amount>0",
         [] { return int(UploadSales(1, 1).status); },
         "确认为平台已办理以关闭该记录，该明细已不在单据中，不会再次发送",
         "平台已接收，但单据中已没有该明细", "selinfo", "fixmedins_hilist_id", "1001"},
        {"an opening stock line marked meanwhile", "3501",
         "update yb_jxcsc_detail set memo='医保初始化' where gid=1001", uploadOpeningStock,
         "但该明细此时已有上传标志（已由其他工作站上传或标记）", "平台已接收，明细已有上传标志",
         "invinfo", "fixmedins_hilist_id", "1001"},
        {"a withdrawal whose line was withdrawn meanwhile", "3507",
         "update yb_jxcsc_detail set in_flag=0 where id=77 and gid=1001",
         [] { return int(WithdrawInitialStock(77, 2, {}).status); },
         "但该明细的上传标志此时已被撤销（已由其他工作站撤销）", "平台已接收，明细的上传标志已撤销",
         "data", "fixmedins_bchno", "77-1001"},
        {"a withdrawal whose line was deleted meanwhile", "3507",
         "delete from yb_jxcsc_detail where id=77 and gid=1001",
         [] { return int(WithdrawInitialStock(77, 1, {}).status); },
         "但单据中已没有该明细（已被删除），没有可撤销的上传标志，",
         "平台已接收，但单据中已没有该明细", "data", "fixmedins_bchno", "77-1001"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(database->run("update td_sale_voice set scflag=0 where id=1"));
        sim.clearRequests();
        bool changed = false;
        sim.setHandler(c.transaction, [&](const sim::Request &) {
            if (!changed)
                changed = database->run(c.meanwhile);
            return ordered_json::object();
        });
        dialogs->clear();
        dialogs->acceptMessages();
        EXPECT_EQ(c.run(), int(UploadOutcome::MarkFailed));
        EXPECT_TRUE(changed);
        EXPECT_EQ(sim.requests(c.transaction).size(), 1u);
        ASSERT_EQ(database->scalar("select count(*) from yb_inflight_request where state=0"), "1");
        EXPECT_EQ(database->scalar("select reason from yb_inflight_request where state=0"),
                  QString::fromUtf8(c.kept));
        EXPECT_TRUE(dialogs->messages().join('\n').contains(c.said))
            << dialogs->messages().join('\n').toStdString();
        EXPECT_TRUE(dialogs->messages().join('\n').contains("确认为平台已办理"));
        EXPECT_FALSE(dialogs->messages().join('\n').contains("平台未办理"));
        // Settling it as booked closes the record, and the line is not sent again.
        sim.setHandler(c.transaction, nullptr);
        EXPECT_EQ(SettleRequest(openRecord(), true), 0) << ctx().LastResponse.toStdString();
        EXPECT_EQ(database->scalar("select count(*) from yb_inflight_request where state=0"), "0");
        sim.clearRequests();
        c.run();
        for (const auto &r : sim.requests(c.transaction))
            EXPECT_NE(r.input()[c.node][c.member], c.line);
        forgetOpenRecords();
    }
}

// A returned line goes to the platform as a return or, when the goods came before the opening,
// as a stock change: two requests of other transactions for one row. While one of them has no
// known outcome, a run of the other sends nothing of the row, on this workstation or another;
// nor does a return whose batch key names another sale since (its returned sale corrected).
TEST_F(RequestRecordTest, AReturnedLineInFlightIsHeldWhicheverWayItIsSent)
{
    using Upload = UploadOutcome (*)(int, int, const UploadProgress &);
    const struct
    {
        const char *name;
        Upload first;
        const char *firstInfno;
        Upload then;
        const char *thenInfno;
        int document;
        const char *meanwhile = ""; // changed between the two runs, and put back after
        const char *putBack = "";
    } cases[] = {
        {"a sale return, then as a gain", UploadSalesReturn, "3506", UploadSalesAsStockChange,
         "3502", 3},
        {"a sale return as a gain, then as a return", UploadSalesAsStockChange, "3502",
         UploadSalesReturn, "3506", 3},
        {"a purchase return, then as a loss", UploadPurchaseReturn, "3504",
         UploadReturnAsStockChange, "3502", 1},
        {"a purchase return as a loss, then as a return", UploadReturnAsStockChange, "3502",
         UploadPurchaseReturn, "3504", 1},
        {"a sale return, then again after its sale was corrected", UploadSalesReturn, "3506",
         UploadSalesReturn, "3506", 3,
         "insert into td_sale_head (id,num,uid,oper_date,acc_man,yscode,rylb) values "
         "(9,'XS20240530009',1,'2024-05-30 10:00:00',1,'李医生',0);"
         "update td_return_sale set salenum=9 where returnnum=3",
         "update td_return_sale set salenum=1 where returnnum=3;"
         "delete from td_sale_head where id=9;"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->clear();
        dialogs->acceptMessages();
        sim.failLine(c.firstInfno, 1, Failure::Close);
        EXPECT_EQ(c.first(c.document, 1, {}).status, UploadOutcome::Failed);
        ASSERT_EQ(openRecords().size(), 1);
        if (*c.meanwhile) {
            ASSERT_TRUE(database->run(c.meanwhile));
        }
        const size_t before = sim.requests(c.thenInfno).size();
        EXPECT_EQ(c.then(c.document, 1, {}).status, UploadOutcome::Waiting);
        EXPECT_EQ(sim.requests(c.thenInfno).size(), before);
        EXPECT_TRUE(dialogs->messages().join('\n').contains("结果尚未确认，本次未发送"))
            << dialogs->messages().join('\n').toStdString();
        EXPECT_EQ(openRecords().size(), 1);
        forgetOpenRecords();
        // Each case starts from the returned rows unmarked, whatever the one before sent.
        ASSERT_TRUE(database->run(QString(c.putBack)
                                  + "update td_sale_voice set scflag=0 where id=3;"
                                    "update td_inback_detail set note=null where id=1"));
    }
}

// A run's beat is judged by a clock no change of the local clocks moves: seen from a session
// whose local time jumped an hour either way since the beat, a record beaten just now is still
// being sent and one beaten 130 seconds ago is not.
TEST_F(RequestRecordTest, ABeatIsJudgedAcrossAChangeOfTheClocks)
{
    const struct
    {
        const char *name;
        int jump;          // minutes the local clock moved since the beat
        const char *since; // seconds since the beat
        int settled;
    } cases[] = {
        {"forward, beaten just now", 60, "0", -1},
        {"forward, beaten 130 seconds ago", 60, "130", 0},
        {"back, beaten just now", -60, "0", -1},
        {"back, beaten 130 seconds ago", -60, "130", 0},
    };
    db::Query session(main());
    const int offset
        = database->scalar("select timestampdiff(minute,utc_timestamp(),now())").toInt();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The record as a run writes it, on the store's own connection in the server's zone.
        ASSERT_TRUE(database->run(db::RequestRecordStore::tableDdl(db::Dialect::MySql)
                                  + ";delete from yb_inflight_request"));
        db::RequestRecordStore store(main()->connectionString());
        db::RequestRecordRow row;
        row.infno = "3505";
        row.msgid = "M9";
        row.itemKey = "3505/x";
        row.itemText = "销售单1 商品1001";
        row.opter = "002";
        row.workstation = "前台";
        row.sentAt = QDateTime::currentDateTime();
        ASSERT_EQ(store.open(row), db::RequestRecordStore::Opened::Yes);
        ASSERT_TRUE(database->run(
            QString("update yb_inflight_request set beat_at=beat_at - interval %1 second,"
                    "beat_utc=beat_utc - interval %1 second")
                .arg(c.since)));

        // This session's local clock has moved since.
        const int local = offset + c.jump;
        ASSERT_EQ(Idb::instance().Exec(session, QString("set time_zone='%1%2:%3'")
                                                    .arg(local < 0 ? '-' : '+')
                                                    .arg(std::abs(local) / 60, 2, 10, QChar('0'))
                                                    .arg(std::abs(local) % 60, 2, 10, QChar('0'))),
                  0);
        ASSERT_EQ(db::RequestRecordStore::openRows(session, {"3505"}), 0);
        ASSERT_EQ(session.recordCount(), 1);
        session.first();
        EXPECT_EQ(db::RequestRecordStore::rowOf(session).sending, c.settled != 0);
        EXPECT_EQ(SettleRequest(row.id, false), c.settled);
        ASSERT_EQ(Idb::instance().Exec(session, "set time_zone=default"), 0);
    }
}
