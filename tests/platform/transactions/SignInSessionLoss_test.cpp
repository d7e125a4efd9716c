// A sign-in while the server drops the module's database session: the platform books the
// sign-in, and its row must be stored all the same.
#include "transactions/SignIn.h"

#include "InsuranceConfig.h"
#include "platform/PlatformFixture.h"
#include "support/RecordingOs.h"

#include <QThread>

using namespace htsys;

namespace {

// Runs one statement on a connection of the calling thread.
QString scalar(const QString &connectionString, const QString &sql)
{
    db::Connection conn(connectionString);
    db::Query q(&conn);
    q.setSql(sql);
    return q.open() ? q.value(0).toString() : QString();
}

} // namespace

class SignInSessionLossTest : public test::PlatformTest
{
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        ASSERT_EQ(LoadInsuranceConfig("001"), 0);
    }
    test::RecordingOs clock;
};

TEST_F(SignInSessionLossTest, TheRowOfASignInIsStoredWhenTheSessionWasDroppedMeanwhile)
{
    db::Query query(main());
    const QString session = [&] {
        db::Query q(main());
        q.setSql("select connection_id()");
        return q.open() ? q.value(0).toString() : QString();
    }();
    ASSERT_FALSE(session.isEmpty());
    // While the platform books the sign-in, the server drops the module's session.
    const QString cs = database->connectionString();
    sim.setHandler("9001", [&](const sim::Request &) {
        scalar(cs, "KILL CONNECTION " + session);
        for (int i = 0; i < 100; ++i) {
            if (scalar(cs,
                       "select count(*) from information_schema.processlist where id=" + session)
                == "0")
                break;
            QThread::msleep(20);
        }
        return nlohmann::ordered_json{
            {"output",
             {{"signinoutb", {{"sign_no", "SN-KILLED"}, {"sign_time", "2026-01-02 08:00:00"}}}}}};
    });
    ASSERT_EQ(Tx9001SignIn(query, "001", "AA-BB-CC-DD-EE-FF", "10.0.0.5"), 0);
    EXPECT_EQ(ctx().SignInNo, "SN-KILLED");
    EXPECT_EQ(database->scalar("select concat(ywzq,'|',zzbz) from yb_qdjl_new where czgh='001'"),
              "SN-KILLED|0");
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}
