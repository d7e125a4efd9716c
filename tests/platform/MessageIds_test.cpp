// Message ids: the per-second counter in the host database, shared by every workstation.
#include "MessageIds.h"

#include "Gbk.h"
#include "PlatformLog.h"
#include "stores/MessageIdStore.h"
#include "support/ModuleFixture.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <mutex>
#include <thread>
#include <vector>

using namespace htsys;

namespace {

// Checks the form of each id and that none repeats; returns the number checked.
void expectWellFormedAndUnique(const QStringList &ids, const QString &code)
{
    const QRegularExpression form("^" + code + "(\\d{14})(\\d{4})$");
    QSet<QString> seen;
    for (const QString &id : ids) {
        const auto m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const int suffix = m.captured(2).toInt();
        ASSERT_GE(suffix, 100) << id.toStdString();
        ASSERT_LE(suffix, 1000) << id.toStdString();
        ASSERT_TRUE(QDateTime::fromString(m.captured(1), "yyyyMMddHHmmss").isValid());
        ASSERT_FALSE(seen.contains(id)) << "repeated " << id.toStdString();
        seen.insert(id);
    }
}

class MessageIdTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    // Runs one function per thread at once and gathers the ids they return.
    QStringList concurrently(int threads, const std::function<QStringList(int)> &work)
    {
        QStringList all;
        std::mutex lock;
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t) {
            running.emplace_back([&, t] {
                const QStringList ids = work(t);
                std::lock_guard guard(lock);
                all += ids;
            });
        }
        for (auto &thread : running)
            thread.join();
        return all;
    }
};

} // namespace

// Eight workstations on one database, each drawing as fast as it can: more ids than one second
// holds, so the counter is shared, used up and continued in the next second.
TEST_F(MessageIdTest, WorkstationsSharingTheDatabaseNeverRepeatAnId)
{
    const QString code = QStringLiteral("H33010000001");
    const QString connection = database->connectionString();
    const QStringList ids = concurrently(8, [&](int) {
        MessageIdAllocator workstation;
        db::MessageIdStore store(connection);
        QStringList mine;
        for (int i = 0; i < 150; ++i)
            mine << workstation.next(code, &store);
        return mine;
    });
    ASSERT_EQ(ids.size(), 1200);
    expectWellFormedAndUnique(ids, code);
    EXPECT_TRUE(home->read(platformLogPath(QDate::currentDate()).mid(home->path().size() + 1))
                    .isEmpty()); // no fallback was needed
}

TEST_F(MessageIdTest, ThreadsOfOneProcessShareItsAllocator)
{
    const QString code = QStringLiteral("P33010500123");
    const QStringList ids = concurrently(4, [&](int) {
        QStringList mine;
        for (int i = 0; i < 250; ++i)
            mine << NewMsgId(code);
        closeMessageIdStore();
        return mine;
    });
    ASSERT_EQ(ids.size(), 1000);
    expectWellFormedAndUnique(ids, code);
    EXPECT_EQ(database->scalar("select count(*) > 0 from yb_msgid_counter where fixmedins_code='"
                               + code + "'"),
              "1");
}

TEST_F(MessageIdTest, TheCounterTableIsMadeWhenMissingAndOldCountersGo)
{
    ASSERT_TRUE(database->run("drop table yb_msgid_counter"));
    MessageIdAllocator workstation;
    db::MessageIdStore store(database->connectionString());
    const QString first = workstation.next("H1", &store);
    EXPECT_TRUE(first.endsWith("0100")) << first.toStdString();
    ASSERT_TRUE(database->run("insert into yb_msgid_counter values('H1','20000101000000',5),"
                              "('H2','20000101000000',5)"));
    MessageIdAllocator later; // a new start: it drops the day-old counters of its institution
    later.next("H1", &store);
    EXPECT_EQ(database->column("select fixmedins_code from yb_msgid_counter where "
                               "msg_second='20000101000000'"),
              QStringList{"H2"});
}

// A database that cannot be reached does not stop the requests: the workstation numbers on
// its own and says so once in the day log.
TEST_F(MessageIdTest, AnUnreachableCounterFallsBackToTheProcess)
{
    MessageIdAllocator workstation;
    db::MessageIdStore store("Provider Name=MySQL;Server=127.0.0.1;Port=1;Database=x;"
                             "User ID=x;Password=x");
    QStringList ids;
    for (int i = 0; i < 3; ++i)
        ids << workstation.next("H1", &store);
    expectWellFormedAndUnique(ids, "H1");
    QFile log(platformLogPath(QDate::currentDate()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(gbk::decode(log.readAll()).count("报文ID计数器不可用"), 1);
}

TEST(MessageIds, WithoutADatabaseTheProcessNumbersAlone)
{
    const QString code = QStringLiteral("P33010500123");
    const QRegularExpression form(QStringLiteral("^P33010500123(\\d{14})(\\d{4})$"));
    QSet<QString> seen;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // More ids than one second has numbers for.
    for (int i = 0; i < 2500; ++i) {
        const QString id = NewMsgId(code);
        const auto m = form.match(id);
        ASSERT_TRUE(m.hasMatch()) << id.toStdString();
        const int suffix = m.captured(2).toInt();
        ASSERT_GE(suffix, 100) << id.toStdString();
        ASSERT_LE(suffix, 1000) << id.toStdString();
        const QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
        ASSERT_TRUE(t.isValid());
        ASSERT_GE(t, before);
        ASSERT_LE(t, QDateTime::currentDateTime().addSecs(1));
        ASSERT_FALSE(seen.contains(id)) << "repeated " << id.toStdString();
        seen.insert(id);
    }
    EXPECT_EQ(code.size() + 18, NewMsgId(code).size());
}
