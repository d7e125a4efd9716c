// The searches that take the operator's text literally: a name or case number holding a LIKE
// wildcard or the escape character finds its own rows, and not the rows the wildcard would.
#include "Dialogs.h"
#include "Query.h"
#include "stores/MemberStore.h"
#include "stores/PhysiotherapyStore.h"
#include "stores/RecordLookupStore.h"
#include "support/ModuleFixture.h"

#include <QDate>

using namespace htsys;

namespace {

class LikePatternTest : public test::ModuleTest
{
protected:
    LikePatternTest() { fixtures << QStringLiteral("wildcard_names.sql"); }
    void SetUp() override
    {
        ModuleTest::SetUp();
        connectModule();
    }
    // Reads the named column of every row of q's open result, sorted so that row order does not
    // matter; for example "王_明" sorts before "王小明" because '_' (0x5F) is a lower code unit than
    // '小', which is the order the cases list.
    static QStringList column(db::Query &q, const char *name)
    {
        QStringList values;
        // An empty result gives an empty list, which is what a case with no match compares
        // against.
        for (q.first(); !q.eof(); q.next())
            values << q.field(QString::fromUtf8(name)).asString();
        values.sort();
        return values;
    }
};

} // namespace

// Each text is also expected to match nothing beyond its own rows; "明" finds both names because it
// is in both.
TEST_F(LikePatternTest, WildcardsInTheSearchedTextAreTakenLiterally)
{
    const struct
    {
        const char *text;
        QStringList names; // found
    } cases[] = {
        {"_", {"王_明"}},     {"王_", {"王_明"}},   {"100%", {"李100%"}},        {"!", {"赵!刚"}},
        {"赵!刚", {"赵!刚"}}, {"[钱]", {"[钱]多"}}, {"明", {"王_明", "王小明"}},
    };
    db::Query q(main());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The history search of the record editor.
        ASSERT_EQ(db::RecordLookupStore(q).openEarlierRecords(text), 0);
        EXPECT_EQ(column(q, "uname"), c.names);
        // The physiotherapy lines of today's settled prescriptions.
        ASSERT_EQ(
            stores::openPhysiotherapyLines(q, QDate::currentDate(), QDate::currentDate(), text), 0);
        EXPECT_EQ(column(q, "uname"), c.names);
    }
}

TEST_F(LikePatternTest, CaseNumbersAndNationalitiesHoldingWildcardsAreFound)
{
    db::Query q(main());
    const struct
    {
        const char *prefix;
        QStringList cases;
    } registers[] = {{"A_", {"A_1"}}, {"Z!", {"Z!1"}}, {"A", {"AB1", "A_1"}}};
    for (const auto &r : registers) {
        SCOPED_TRACE(r.prefix);
        // With prefix "A", both "AB1" and "A_1" are found, while "A_" finds only "A_1", so the
        // underscore matches only itself.
        ASSERT_EQ(stores::openRegister(q, QString::fromUtf8(r.prefix), stores::CaseMatch::Prefix,
                                       QDate::currentDate()),
                  0);
        EXPECT_EQ(column(q, "binglihao"), r.cases);
    }

    const struct
    {
        const char *text, *code;
    } nationalities[] = {{"A_B", "W1"}, {"百分%", "W3"}};
    for (const auto &n : nationalities) {
        SCOPED_TRACE(n.text);
        // Scripts the dialog answer 1 before the pick, which is expected to return 1 and leave the
        // picked row in q.
        dialogs->answer(1);
        ASSERT_EQ(stores::pickNationality(q, QString::fromUtf8(n.text)), 1);
        // Each nationality text must match exactly one row, by its id.
        EXPECT_EQ(column(q, "id"), QStringList{QString::fromUtf8(n.code)});
    }
}
