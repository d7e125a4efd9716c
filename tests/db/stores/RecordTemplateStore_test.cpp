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
