// The sign-in store on the real MariaDB: which row is an operator's open sign-in, for the
// store and for every procedure that asks it, and the statements that write the table.
#include "stores/SignInStore.h"

#include "Dialogs.h"
#include "Idb.h"
#include "ModuleContext.h"
#include "PlatformCall.h"
#include "support/ModuleFixture.h"
#include "transactions/SignIn.h"

#include <functional>

using namespace htsys;

namespace {

// One row of yb_qdjl_new as the test writes it.
struct Row
{
    int xtsb;
    const char *czgh;
    // ywzq is the sign number; zzbz 0 marks the row open and 1 closed; xtsb other than 1 belongs
    // to another system.
    const char *ywzq;
    int zzbz;
    const char *qdrq;
};

// The operator holds a quote and a backslash, so every procedure must find rows for it with the
// text taken exactly as written.
const char *const Operator = "00'1\\";

} // namespace

class SignInStoreTest : public test::ModuleTest
{
protected:
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule(Operator, 1);
        ctx().InstitutionCode = "H330100000001"; // the configuration counts as loaded
    }
    // The table is emptied first, so each case sees only its own rows; orgid, uid and yblb are
    // always 1.
    void writeRows(const QList<Row> &rows)
    {
        ASSERT_TRUE(database->run("delete from yb_qdjl_new"));
        db::Query q(main());
        for (const Row &r : rows)
            ASSERT_EQ(Idb::instance().Exec(
                          q,
                          "insert into yb_qdjl_new(orgid,uid,xtsb,czgh,ywzq,zzbz,yblb,qdrq)"
                          " values(1,1,:xtsb,:czgh,:ywzq,:zzbz,1,:qdrq)",
                          {{":xtsb", r.xtsb},
                           {":czgh", QString::fromUtf8(r.czgh)},
                           {":ywzq", QString::fromUtf8(r.ywzq)},
                           {":zzbz", r.zzbz},
                           {":qdrq", QString::fromUtf8(r.qdrq)}}),
                      0);
    }
    // Columns of the operator's rows, in number order, "ywzq|zzbz|qtrq set".
    QStringList rowsOf(const QString &czgh)
    {
        db::Query q(main());
        // qtrq shows as 1 or 0 for set or unset, and a NULL message or record id shows as the text
        // NULL, so an empty text and NULL can be told apart.
        Idb::instance().Open(
            q,
            "select concat(ywzq,'|',zzbz,'|',qtrq is not null,'|',ifnull(yylsh,'NULL'),"
            "'|',ifnull(zxlsh,'NULL'),'|',qdrq) from yb_qdjl_new where czgh=:c order by ywzq",
            {{":c", czgh}});
        QStringList out;
        for (q.first(); !q.eof(); q.next())
            out << q.value(0).toString();
        return out;
    }
};

// Each case's rows are written, then all four procedures are asked; every one must report the same
// open number, or "-" when none is open.
TEST_F(SignInStoreTest, EveryProcedureFindsTheOpenSignInTheStoreDefines)
{
    const QString op = QString::fromUtf8(Operator);
    struct Case
    {
        const char *what;
        QList<Row> rows;
        const char *signNo; // "-": none is open
    } cases[] = {
        {"an open row", {{1, Operator, "A", 0, "2026-01-02 08:00:00"}}, "A"},
        {"another system's row", {{2, Operator, "B", 0, "2026-01-02 08:00:00"}}, "-"},
        {"a closed row", {{1, Operator, "C", 1, "2026-01-02 08:00:00"}}, "-"},
        {"a row without a number", {{1, Operator, "", 0, "2026-01-02 08:00:00"}}, "-"},
        {"another operator's row", {{1, "002", "D", 0, "2026-01-02 08:00:00"}}, "-"},
        {"two open rows: the newer counts",
         {{1, Operator, "F", 0, "2026-01-02 08:00:00"},
          {1, Operator, "E", 0, "2026-01-01 08:00:00"}},
         "F"},
    };
    struct Procedure
    {
        const char *name;
        std::function<QString()> find; // the sign number it holds afterwards, "-" for none
    } procedures[] = {
        {"SignInStore::findOpen",
         [&] {
             db::Query q(main());
             db::OpenSignIn found;
             EXPECT_EQ(db::SignInStore(q).findOpen(op, found), 0);
             EXPECT_EQ(q.isEmpty(), !found.exists());
             return found.exists() ? found.signNo : QString("-");
         }},
        {"CheckSignIn",
         [&] {
             db::Query q(main());
             // A stale number is set first, so a procedure that succeeds without taking the found
             // number fails the comparison.
             ctx().SignInNo = "stale";
             const int rc = CheckSignIn(q, op, true);
             return rc == 0 ? ctx().SignInNo : QString("-");
         }},
        {"CheckSignInRecord",
         [&] {
             ctx().SignInNo = "stale";
             dialogs->clear();
             // A No is queued for the question asked when no sign-in is open; the call then
             // returns -9001 and the number is not taken.
             dialogs->answer(IDNO);
             const int rc = CheckSignInRecord("3505", op);
             if (rc == 0)
                 dialogs->clear(); // the question was not asked
             EXPECT_TRUE(rc == 0 || rc == -9001) << rc;
             return rc == 0 ? ctx().SignInNo : QString("-");
         }},
        {"GetOpenSignInNo",
         [&] {
             // The preset "-" is what the cases expect when nothing is open.
             QString signNo = "-";
             GetOpenSignInNo(op, signNo);
             return signNo;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeRows(c.rows);
        for (const Procedure &p : procedures) {
            SCOPED_TRACE(p.name);
            EXPECT_EQ(p.find(), QString::fromUtf8(c.signNo));
        }
    }
}

// A sign-in is added open with its close time unset; adding the same number after a close reuses
// that one row, and a new number adds a row that findOpen then prefers.
TEST_F(SignInStoreTest, ASignInIsWrittenOpenAndARepeatedNumberUpdatesItsRow)
{
    const QString op = QString::fromUtf8(Operator);
    db::Query q(main());
    db::SignInStore store(q);
    // Texts go in as they are: quotes, backslashes, an empty message id.
    ASSERT_EQ(store.add({1, 1, op, "S'1\\", QString(), "R-1", "2026-01-02 08:00:00"}), 0);
    // The row reads: number S'1\, open, no close time, an empty message id (not NULL), R-1, and
    // the sign-in time.
    EXPECT_EQ(rowsOf(op), QStringList({"S'1\\|0|0||R-1|2026-01-02 08:00:00"}));

    ASSERT_EQ(store.close(op, "S'1\\", "2026-01-02 17:00:00"), 0);
    ASSERT_EQ(store.add({1, 1, op, "S'1\\", "M-2", "R-2", "2026-01-03 08:00:00"}), 0);
    // Still one row: it is open again, while the close time from the earlier close stays set, and
    // M-2, R-2 and the new time replace the old values.
    EXPECT_EQ(rowsOf(op), QStringList({"S'1\\|0|1|M-2|R-2|2026-01-03 08:00:00"}));

    ASSERT_EQ(store.add({1, 1, op, "S2", "M-3", "R-3", "2026-01-04 08:00:00"}), 0);
    db::OpenSignIn found;
    ASSERT_EQ(store.findOpen(op, found), 0);
    EXPECT_EQ(found.signNo, "S2");
    // The time comes back parsed from the stored qdrq text.
    EXPECT_EQ(found.signInTime, QDateTime(QDate(2026, 1, 4), QTime(8, 0)));
    EXPECT_TRUE(dialogs->dialogs().isEmpty());
}

// A sign-out sets zzbz to 1 and a close time; a forced sign-out sets only zzbz to 1.
TEST_F(SignInStoreTest, ClosingTouchesOnlyTheOperatorsRowOfThatNumber)
{
    const QString op = QString::fromUtf8(Operator);
    struct Case
    {
        const char *what;
        std::function<int(db::SignInStore &)> close;
        const char *closedRow;
    } cases[] = {
        {"sign-out", [&](db::SignInStore &s) { return s.close(op, "A", "2026-01-02 17:00:00"); },
         "A|1|1"},
        {"forced sign-out", [&](db::SignInStore &s) { return s.forceClose(op, "A"); }, "A|1|0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeRows({{1, Operator, "A", 0, "2026-01-02 08:00:00"},
                   {1, Operator, "B", 0, "2026-01-02 09:00:00"},
                   {1, "002", "A", 0, "2026-01-02 08:00:00"},
                   {2, Operator, "A2", 0, "2026-01-02 08:00:00"}});
        db::Query q(main());
        db::SignInStore store(q);
        ASSERT_EQ(c.close(store), 0);
        const QStringList mine = rowsOf(op);
        // The rows sort by number as A, A2 and B; only A, which has this operator's system 1, may
        // change.
        ASSERT_EQ(mine.size(), 3);
        EXPECT_TRUE(mine[0].startsWith(QString(c.closedRow) + "|")) << mine[0].toStdString();
        EXPECT_TRUE(mine[1].startsWith("A2|0|0|"));
        EXPECT_TRUE(mine[2].startsWith("B|0|0|"));
        // The other operator's row with the same number stays open.
        EXPECT_TRUE(rowsOf("002").value(0).startsWith("A|0|0|"));
    }
}

// The first OK answers findOpen's error box and the second answers the one from CheckSignInRecord.
TEST_F(SignInStoreTest, ATableThatCannotBeReadIsShownAndIsNoSignIn)
{
    ASSERT_TRUE(database->run("drop table yb_qdjl_new"));
    db::Query q(main());
    db::OpenSignIn found;
    found.signNo = "stale";
    dialogs->answer(IDOK).answer(IDOK);
    EXPECT_EQ(db::SignInStore(q).findOpen(QString::fromUtf8(Operator), found), -1);
    // The stale number does not survive: a read that fails leaves no sign-in.
    EXPECT_FALSE(found.exists());
    // The platform's gate then sends nothing and asks nothing.
    ctx().SignInNo.clear();
    EXPECT_EQ(CheckSignInRecord("3505", QString::fromUtf8(Operator)), -1);
    ASSERT_EQ(dialogs->dialogs().size(), 2);
    EXPECT_EQ(dialogs->dialogs()[1].caption, "错误");
}
