// Record templates saved on two workstations at once: each save draws its own number.
#include "stores/RecordTemplateStore.h"

#include "Connection.h"
#include "Idb.h"
#include "PinyinInitials.h"
#include "Query.h"
#include "support/ModuleFixture.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace htsys;

namespace {

constexpr int MySqlKind = 2;

class RecordTemplateStoreTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
        db::Query query(main());
        ASSERT_EQ(db::RecordTemplateStore(query, MySqlKind).ensureTables(), 0);
        // What the saves share is read once before they run side by side.
        Idb::instance();
        GetPinyinInitials(QStringLiteral("感冒"), 25);
    }
};

} // namespace

TEST_F(RecordTemplateStoreTest, SavesOnTwoWorkstationsAtOnceTakeDistinctNumbers)
{
    ASSERT_TRUE(database->run("insert into Dict_BingLi_Mu(MUID,MUNAME,pid) values(4,'旧模板',0)"));
    constexpr int Workstations = 2, Saves = 25;
    const QString connection = database->connectionString();
    std::mutex lock;
    QList<int> drawn;
    int failed = 0;
    std::vector<std::thread> running;
    for (int w = 0; w < Workstations; ++w) {
        running.emplace_back([&, w] {
            db::Connection own(connection); // a workstation's own session
            db::Query query(&own);
            db::RecordTemplateStore store(query, MySqlKind);
            db::RecordTemplateContent content;
            content.JBMS = QStringLiteral("头痛");
            for (int i = 0; i < Saves; ++i) {
                int muid = 0;
                const int rc
                    = store.add(QStringLiteral("模板%1-%2").arg(w).arg(i), 0, content, muid);
                const std::lock_guard guard(lock);
                if (rc == 0)
                    drawn << muid;
                else
                    ++failed;
            }
        });
    }
    for (std::thread &t : running)
        t.join();
    EXPECT_EQ(failed, 0);
    ASSERT_EQ(drawn.size(), Workstations * Saves);
    std::sort(drawn.begin(), drawn.end());
    QList<int> expected;
    for (int n = 5; n < 5 + Workstations * Saves; ++n)
        expected << n;
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(database->scalar("select count(distinct MUID) from Dict_BingLi_Mu"),
              QString::number(1 + Workstations * Saves));
    EXPECT_EQ(database->scalar("select count(distinct MUID) from DICT_BingLi_Mu_List"),
              QString::number(Workstations * Saves));
}

// The lock the saves share may be held by another workstation's save or by a statement of the
// maintenance console (a function, view or trigger it ran took it): the box names both, and
// nothing is saved.
TEST_F(RecordTemplateStoreTest, ASaveThatCannotTakeTheNumbersLockSaysWhoMayHoldIt)
{
    db::Connection console(database->connectionString(), db::SessionKind::Console);
    ASSERT_TRUE(database->run("create function take_it() returns int "
                              "return get_lock('htsys.Dict_BingLi_Mu', 0)"));
    db::Query held(&console);
    held.setSql("select take_it()");
    ASSERT_TRUE(held.open()) << held.lastError().text.toStdString();
    ASSERT_EQ(held.value(0).toInt(), 1);
    dialogs->acceptMessages();
    db::Query query(main());
    int muid = 0;
    EXPECT_EQ(db::RecordTemplateStore(query, MySqlKind)
                  .add(QStringLiteral("模板"), 0, db::RecordTemplateContent(), muid),
              -1);
    ASSERT_EQ(dialogs->messages().size(), 1);
    const QString said = dialogs->messages().first();
    EXPECT_TRUE(said.contains("其他工作站正在保存病历模板") && said.contains("“查询二”"))
        << said.toStdString();
    EXPECT_EQ(database->scalar("select count(*) from Dict_BingLi_Mu"), "0");
}
