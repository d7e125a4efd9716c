// The stores of the patient files on the real MariaDB: the running numbers the new files draw
// their card numbers from, and the rule that lets a record category's statement run for a look.
#include "Idb.h"
#include "Query.h"
#include "stores/RecordMappingStore.h"
#include "stores/RunningNumberStore.h"
#include "support/ModuleFixture.h"

using namespace htsys;

namespace {

class RunningNumberTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    QString draw(int orgid, const QString &type)
    {
        db::Query q(main());
        make_num &generator = makeNum();
        generator.orgid = orgid;
        generator.uid = 7;
        generator.type = type;
        EXPECT_EQ(generator.NextNumber(q), 0);
        return generator.lastNum;
    }
    QString counter(int orgid, const QString &type) const
    {
        return database->scalar(QStringLiteral("select num from qv_djh where orgid=%1 and "
                                               "`type`='%2' and uid=0 and crdate='1900-01-01'")
                                    .arg(orgid)
                                    .arg(type));
    }
};

} // namespace

TEST_F(RunningNumberTest, TheNextNumberFollowsTheCounterWithSixDigits)
{
    struct Case
    {
        const char *stored; // nullptr: no counter row yet
        const char *next;
    };
    for (const Case &c : {Case{nullptr, "000001"}, Case{"000099", "000100"}, Case{"abc", "000001"},
                          Case{" 41 ", "000042"}, Case{"999999", "1000000"}}) {
        ASSERT_TRUE(database->run("delete from qv_djh"));
        if (c.stored)
            ASSERT_TRUE(database->run(QStringLiteral("insert into qv_djh values(1,0,'1900-01-01',"
                                                     "'HY','%1')")
                                          .arg(QString::fromUtf8(c.stored))));
        EXPECT_EQ(draw(1, "HY"), c.next) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(counter(1, "HY"), c.next);
        EXPECT_EQ(database->scalar("select count(*) from qv_djh"), "1");
    }
}

TEST_F(RunningNumberTest, CountersOfOtherOrganisationsAndTypesStayApart)
{
    EXPECT_EQ(draw(1, "HY"), "000001");
    EXPECT_EQ(draw(1, "HY"), "000002");
    EXPECT_EQ(draw(2, "HY"), "000001");
    EXPECT_EQ(draw(1, "XS"), "000001");
    EXPECT_EQ(draw(1, "HY"), "000003");
    EXPECT_EQ(database->column("select concat(orgid,`type`,num) from qv_djh order by 1"),
              (QStringList{"1HY000003", "1XS000001", "2HY000001"}));
}

TEST_F(RunningNumberTest, AFailedDrawLeavesNoNumber)
{
    ASSERT_TRUE(database->run("drop table qv_djh"));
    dialogs->acceptMessages();
    db::Query q(main());
    makeNum().lastNum = "000007";
    EXPECT_EQ(makeNum().NextNumber(q), -1);
    EXPECT_TRUE(makeNum().lastNum.isEmpty());
    EXPECT_EQ(dialogs->messages().size(), 1);
}

TEST(RecordCategoryTest, OnlyASingleReadOnlySelectRuns)
{
    struct Case
    {
        const char *statement;
        bool runs;
    };
    for (const Case &c : {Case{"select * from out_clinicinfo", true},
                          Case{"  Select a.id from t a where a.x='1;2';", true},
                          Case{"(select 1)", true}, Case{"select 1; delete from tr_member", false},
                          Case{"delete from tr_member where id in (select id from t)", false},
                          Case{"update tr_member set uname='SELECT'", false},
                          Case{"select * from tr_member for update", false},
                          Case{"select uname into @x from tr_member", false},
                          Case{"select 1 into outfile '/tmp/x'", false},
                          Case{"with x as (select 1) select * from x", false}, Case{"", false}})
        EXPECT_EQ(stores::isSingleReadOnlySelect(QString::fromUtf8(c.statement)), c.runs)
            << c.statement;
}
