// A module's statement never waits on a lock without bound: a table, global read, backup or
// metadata lock that another session holds (the SQL console's, a backup's, another
// workstation's) is waited on no longer than a row lock, the server's innodb_lock_wait_timeout.
// The statement then fails and the operator is told, in plain words, that another session holds
// what it needed and that nothing was changed. The test lowers the server's bound and holds the
// global read lock, so it runs alone (tests/CMakeLists.txt).
#include "Idb.h"
#include "ModuleContext.h"
#include "support/ModuleFixture.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <thread>

using namespace htsys;

namespace {

// Kills a session after a while unless called off first: a statement that would wait on it
// for a day ends, and the test fails instead of hanging.
class Watchdog
{
public:
    Watchdog(const QString &connectionString, const QString &sessionId, int afterMs)
        : worker([=, this] {
            for (int waited = 0; waited < afterMs && !off; waited += 50)
                QThread::msleep(50);
            if (off)
                return;
            db::Connection killer(connectionString);
            db::Query q(&killer);
            q.setSql(QStringLiteral("KILL CONNECTION ") + sessionId);
            q.exec();
        })
    {}
    ~Watchdog()
    {
        off = true;
        worker.join();
    }
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    std::atomic<bool> off{false};
    std::thread worker;
};

class LockWaitBoundTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        ASSERT_TRUE(database->run("create table bounded(n int primary key) engine=InnoDB;"
                                  "insert into bounded values(1);"));
        serverBound = database->scalar("select @@global.innodb_lock_wait_timeout");
        ASSERT_FALSE(serverBound.isEmpty());
        ASSERT_TRUE(database->run("set global innodb_lock_wait_timeout=2"));
    }
    void TearDown() override
    {
        database->run("set global innodb_lock_wait_timeout=" + serverBound);
        ModuleTest::TearDown();
    }
    QString serverBound;
};

} // namespace

TEST_F(LockWaitBoundTest, AStatementWaitingOnAnotherSessionsLockEndsWithinTheBoundAndSaysSo)
{
    const struct
    {
        const char *lock;
        QStringList held;      // run on the other session
        QString statement;     // the module's, which waits on it
        const char *unchanged; // a query giving 1 while the statement has changed nothing
    } cases[] = {
        {"the global read lock",
         {"flush tables with read lock"},
         "update bounded set n=n+1",
         "select n=1 from bounded"},
        {"a table lock",
         {"lock tables bounded read"},
         "update bounded set n=n+1",
         "select n=1 from bounded"},
        {"a backup lock",
         {"backup lock bounded"},
         "alter table bounded add extra int",
         "select count(*)=1 from information_schema.columns where table_schema=database() and "
         "table_name='bounded'"},
        {"a transaction's metadata lock",
         {"start transaction", "select n from bounded"},
         "alter table bounded add extra int",
         "select count(*)=1 from information_schema.columns where table_schema=database() and "
         "table_name='bounded'"},
    };
    dialogs->acceptMessages();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lock);
        db::Connection other(database->connectionString());
        db::Query holder(&other);
        for (const QString &statement : c.held) {
            holder.setSql(statement);
            ASSERT_TRUE(holder.exec()) << holder.lastError().text.toStdString();
        }
        holder.setSql("select connection_id()");
        ASSERT_TRUE(holder.open());
        const QString holderId = holder.value(0).toString();
        // The module's session is opened anew, with the server's bound as it is now.
        main()->close();
        dialogs->clear();
        QElapsedTimer waited;
        int result = 0;
        {
            const Watchdog watchdog(database->connectionString(), holderId, 20000);
            waited.start();
            db::Query q(main());
            result = Idb::instance().Exec(q, c.statement);
        }
        const qint64 took = waited.elapsed();
        EXPECT_EQ(result, -1);
        EXPECT_GE(took, 1500);
        EXPECT_LT(took, 12000);
        ASSERT_EQ(dialogs->messages().size(), 1);
        const QString said = dialogs->messages().first();
        EXPECT_TRUE(said.contains("另一个会话") && said.contains("锁住了本次语句要用的数据")
                    && said.contains("本次语句没有修改任何数据"))
            << said.toStdString();
        EXPECT_FALSE(said.contains("数据执行错误")) << said.toStdString();
        other.close();
        EXPECT_EQ(database->scalar(c.unchanged), "1");
    }
}
