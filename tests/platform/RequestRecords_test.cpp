// The record of requests in flight: a goods line whose request left without a known outcome is
// never sent again, by this module after a restart or by a second workstation (a second process
// on the same database), until the operator has settled it; booked marks it without a request,
// not booked sends it once. Two workstations uploading one document send each line once.
#include "RequestRecords.h"

#include "Idb.h"
#include "platform/UploadsFixture.h"
#include "stores/RequestRecordStore.h"
#include "transactions/GoodsUploads.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>

using namespace htsys;
using Failure = sim::PlatformSimulator::Failure;

namespace {

const char WorkstationDb[] = "HTSYS_WORKSTATION_DB";
const char WorkstationDocument[] = "HTSYS_WORKSTATION_DOCUMENT";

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

} // namespace

// The second workstation: a process of its own that uploads one sale document on the database it
// is given and prints what it did and which requests it lists as waiting for confirmation.
TEST(SecondWorkstation, UploadsADocument)
{
    const QString connection = qEnvironmentVariable(WorkstationDb);
    if (connection.isEmpty())
        GTEST_SKIP() << "run by the tests below as a second workstation";
    test::TempHome home;
    test::ScriptedDialogs dialogs;
    dialogs.acceptMessages();
    bindWorkstation(connection);
    const UploadOutcome out = UploadSales(qEnvironmentVariable(WorkstationDocument).toInt(), 1);
    std::printf("WS outcome %d marked %d\n", int(out.status), out.marked);
    db::Query open(ctx().MainConnection);
    ASSERT_EQ(db::RequestRecordStore::openRows(open, {}), 0);
    for (open.first(); !open.eof(); open.next())
        std::printf("WS waiting %s\n",
                    qPrintable(open.field(QStringLiteral("item_text")).asString()));
    std::fflush(stdout);
    resetModuleContext();
}

class RequestRecordTest : public test::UploadsTest
{
protected:
    void SetUp() override
    {
        UploadsTest::SetUp();
        openUnit();
        sim.setDelay(std::chrono::milliseconds(1500));
        home->write("ferrylink.ini", "[http]\ntimeout_ms=400\n");
    }

    // Starts a second workstation on this database uploading a document.
    std::unique_ptr<QProcess> startWorkstation(int document) const
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(WorkstationDb, database->connectionString());
        env.insert(WorkstationDocument, QString::number(document));
        process->setProcessEnvironment(env);
        process->start(QCoreApplication::applicationFilePath(),
                       {"--gtest_filter=SecondWorkstation.UploadsADocument"});
        return process;
    }
    // Its lines "outcome ..." and "waiting ...", once it has ended.
    static QStringList report(QProcess &process)
    {
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        QStringList lines;
        for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split('\n'))
            if (line.startsWith("WS "))
                lines << line.mid(3);
        return lines;
    }
    QStringList secondWorkstation(int document) const
    {
        return report(*startWorkstation(document));
    }

    QStringList sentGoods() const
    {
        QStringList ids;
        for (const auto &r : sim.requests("3505"))
            ids << QString::fromStdString(r.input()["selinfo"]["fixmedins_hilist_id"]);
        return ids;
    }
    QStringList marked() const
    {
        return database->column("select gid from td_sale_voice where id=1 and amount>0 "
                                "and scflag=99 order by gid");
    }
    QStringList openRecords() const
    {
        return database->column("select item_text from yb_inflight_request where state=0");
    }
    qint64 openRecordId() const
    {
        return database->scalar("select id from yb_inflight_request where state=0").toLongLong();
    }
};

TEST_F(RequestRecordTest, ALineWithoutAKnownOutcomeWaitsForTheOperatorOnEveryWorkstation)
{
    struct Case
    {
        const char *name;
        std::optional<Failure> failure; // of the first line's request
        bool markRefused;               // the platform took it, a trigger refuses the mark
    } cases[] = {
        {"closed after sending", Failure::Close, false},
        {"reset after sending", Failure::Reset, false},
        {"reply after the time-out", Failure::Delay, false},
        {"reply cut short", Failure::NotJsonTruncated, false},
        {"accepted, mark refused", std::nullopt, true},
    };
    for (const Case &c : cases) {
        for (const bool booked : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (booked ? ", settled booked" : ", not booked"));
            ASSERT_TRUE(database->run(db::RequestRecordStore::tableDdl(db::Dialect::MySql)
                                      + ";update td_sale_voice set scflag=0;"
                                        "delete from yb_inflight_request;"
                                        "drop trigger if exists refuse_mark;"));
            sim.clearRequests();
            dialogs->clear();
            dialogs->acceptMessages();
            if (c.failure)
                sim.failLine("3505", 1, *c.failure);
            if (c.markRefused) {
                ASSERT_TRUE(database->run(
                    "delimiter //\ncreate trigger refuse_mark before update on td_sale_voice "
                    "for each row begin if new.scflag=99 and old.gid=1001 then "
                    "signal sqlstate '45000' set message_text='refused'; end if; end//\n"
                    "delimiter ;\n"));
            }

            // The first run: one request, nothing marked, the line waits.
            const UploadOutcome first = UploadSales(1, 1);
            EXPECT_EQ(first.status,
                      c.markRefused ? UploadOutcome::MarkFailed : UploadOutcome::Failed);
            EXPECT_EQ(sentGoods(), QStringList{"1001"});
            EXPECT_TRUE(marked().isEmpty());
            ASSERT_EQ(openRecords().size(), 1);
            EXPECT_TRUE(openRecords()[0].contains("商品1001"));
            if (!c.markRefused) {
                EXPECT_TRUE(dialogs->messages().last().contains("该条明细已记为待确认"));
            }

            // This module after a restart, then a second workstation: nothing is sent, the
            // line is listed as waiting.
            resetModuleContext();
            connectModule();
            ctx().UserInfo.user_name = "张三";
            EXPECT_EQ(UploadSales(1, 1).status, UploadOutcome::Waiting);
            const QStringList second = secondWorkstation(1);
            ASSERT_EQ(second.size(), 2);
            EXPECT_EQ(second[0], QString("outcome %1 marked 0").arg(int(UploadOutcome::Waiting)));
            EXPECT_TRUE(second[1].startsWith("waiting 销售单1 商品1001"));
            EXPECT_EQ(sentGoods(), QStringList{"1001"});

            // Settled once; booked marks the line without a request, not booked sends it.
            ASSERT_TRUE(database->run("drop trigger if exists refuse_mark"));
            ASSERT_EQ(SettleRequest(openRecordId(), booked), 0);
            EXPECT_TRUE(openRecords().isEmpty());
            EXPECT_EQ(marked(), booked ? QStringList{"1001"} : QStringList{});
            EXPECT_EQ(SettleRequest(openRecordId(), booked), -1); // settled once
            ASSERT_TRUE(UploadSales(1, 1).ok());
            EXPECT_EQ(sentGoods(), booked ? (QStringList{"1001", "1002", "1003"})
                                          : (QStringList{"1001", "1001", "1002", "1003"}));
            EXPECT_EQ(marked(), (QStringList{"1001", "1002", "1003"}));
            EXPECT_EQ(database->scalar("select count(*) from yb_inflight_request where state in "
                                       "(4,5) and settled_by='001'"),
                      "1");
        }
    }
}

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
    sim.setDelay(std::chrono::milliseconds(0));
    home->write("ferrylink.ini", "[http]\ntimeout_ms=30000\n");

    std::unique_ptr<QProcess> a = startWorkstation(7);
    std::unique_ptr<QProcess> b = startWorkstation(7);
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
