/*
 * Repeats the address checks of TransactionPaths_test and then checks the rule table behind them.
 * transactionRule gives each number's input node, sign-in gate, day-log reply rule, local-log flag
 * and area. A number with no row still gets a rule of defaults rather than a failure. A second
 * test walks every row of transactionTable and checks that its logging fields follow its number's
 * prefix. It also checks that findTransaction returns that very row.
 */
#include "TransactionTable.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// Expectations are base plus suffix, so the base's own value does not matter.
const QString base = QStringLiteral("https://ybpt.example:8443/api");

struct PathCase
{
    const char *infNo;
    const char *expected; // nullptr: no address at all
};

} // namespace

TEST(TransactionTable, AddressOfEachKindOfRow)
{
    // The same three kinds of case as the paths test: a row with a path, a row with an empty path
    // meaning the base itself, and no row; case and padding are not normalised.
    const PathCase cases[] = {
        {"1101", "/fsi/api/fsiPsnInfoService/queryPsnInfo"},
        {"2201", "/fsi/api/outpatientDocInfoService/outpatientRregistration"},
        {"2206", "/fsi/api/outpatientSettleService/preSettletment"},
        {"2208", "/fsi/api/outpatientSettleService/cancleSettletment"},
        {"2101A", "/fsi/api/fsiDrugStoreService/drugstoreSettleAccountsPreA"},
        {"4101A", "/fsi/api/medinfoupload/setllistinfoupldA"},
        {"5302", "/fsi/api/fsiIntegratedQueryService/query"},
        {"7014", "/mbs-opsp/api/hiOpspRegService/N7014"},
        {"7201", "/fsi/api/opsp/7201"},
        {"7202", "/fsi/api/opsp/7202"},
        {"7301", "/fsi/api/opsp/7301"},
        {"1301", "/fsi/api/catalogdownservice/downCatalog1301"},
        {"1315", "/fsi/api/catalogdownservice/downCatalog1315"},
        {"1505", "/srs/cts-int/api/transBegin/medicine"},
        {"1812", "/srs/cts-int/api/transBegin/medicine"},
        {"9102", "/fsi/api/fileupload/download"},
        {"3301", "/fsi/api/catalogCompService/catalogCompUp"},
        {"3301A", "/fsi/api/catalogCompService/catalogCompUpA"},
        // Rows whose request goes to the platform address itself.
        {"2303", ""},
        {"4201A", ""},
        {"6202", ""},
        // No row: neither path nor base address.
        {"2101", nullptr},
        {"2102", nullptr},
        {"2203", nullptr},
        {"4101a", nullptr},
        {" 3505", nullptr},
        {"3505 ", nullptr},
        {"", nullptr},
        {"99999", nullptr},
    };
    for (const PathCase &c : cases) {
        const QString url = GetTransactionUrl(QString::fromUtf8(c.infNo), base);
        // An empty suffix still lands here, so rows such as "4201A" must return the base
        // unchanged.
        if (c.expected)
            EXPECT_EQ(url, base + QString::fromUtf8(c.expected)) << c.infNo;
        else
            EXPECT_TRUE(url.isEmpty()) << c.infNo << " gave " << url.toStdString();
    }
}

TEST(TransactionTable, EmptyBaseGivesTheBarePath)
{
    EXPECT_EQ(GetTransactionUrl(QStringLiteral("9001"), QString()),
              QStringLiteral("/fsi/api/signInSignOutService/signIn"));
    // An empty path joined to an empty base is an empty string, which cannot be told apart from a
    // missing row.
    EXPECT_EQ(GetTransactionUrl(QStringLiteral("2303"), QString()), QString());
}

TEST(TransactionTable, EveryNumberOnceAndEveryPathWellFormed)
{
    const auto &rows = transactionPathRows();
    // The count pins the table size, so adding or removing a row fails here until the expectation
    // changes too.
    EXPECT_EQ(rows.size(), 141); // the platform's 140 numbers and "3301A"
    QSet<QString> numbers;
    int empty = 0;
    // Pairs of (number, path); a repeated number is reported by name before being inserted into
    // the set.
    for (const auto &row : rows) {
        EXPECT_FALSE(numbers.contains(row.first)) << row.first.toStdString();
        numbers.insert(row.first);
        if (row.second.isEmpty()) {
            ++empty;
            continue;
        }
        // A leading slash, no trailing slash and no space keep base + path a well-formed address.
        EXPECT_TRUE(row.second.startsWith(QLatin1Char('/'))) << row.first.toStdString();
        EXPECT_FALSE(row.second.endsWith(QLatin1Char('/'))) << row.first.toStdString();
        EXPECT_FALSE(row.second.contains(QLatin1Char(' '))) << row.first.toStdString();
    }
    EXPECT_EQ(empty, 14);
}

// The rules of the rows the module's procedures send, and the defaults of a number without a row.
TEST(TransactionTable, RulesOfTheRows)
{
    using G = SignInGate;
    using L = ReplyLogRule;
    using A = AreaRule;
    // One expected rule per number; each field is compared with the rule field of the same name.
    struct Case
    {
        const char *infNo;
        const char *node;
        G gate;
        L dayLogReply;
        bool localLog;
        A area;
    } cases[] = {
        {"1101", "data", G::SignInAndRerun, L::Always, true, A::Standard},
        {"1201", "medinsinfo", G::Checked, L::Always, true, A::PoolingArea},
        {"1301", "data", G::Checked, L::UnlessNoCatalogueLog, false, A::PoolingArea},
        {"1312", "data", G::Checked, L::UnlessNoCatalogueLog, false, A::Standard},
        {"1901", "data", G::Checked, L::Always, true, A::Standard},
        {"1505", "data", G::Checked, L::Always, true, A::ProvincialService},
        {"1812", "data", G::Checked, L::Always, true, A::ProvincialCrossRegion},
        {"2601", "data", G::Checked, L::Always, true, A::CentralReceiver},
        {"3201", "data", G::Checked, L::Always, true, A::PoolingArea},
        {"3401A", "deptinfo", G::Checked, L::Always, true, A::Standard},
        {"3501", "invinfo", G::SignInAndResend, L::Always, true, A::Standard},
        {"3503", "purcinfo", G::SignInAndResend, L::Always, true, A::Standard},
        {"3505", "selinfo", G::SignInAndResend, L::Always, true, A::Standard},
        {"3507", "data", G::SignInAndResend, L::Always, true, A::Standard},
        {"4301", "", G::SignInAndResend, L::Always, true, A::Standard},
        {"4701", "adminfo", G::Checked, L::Always, true, A::Standard},
        {"5101", "", G::SignInAndResend, L::Always, true, A::Standard},
        {"5201", "data", G::Checked, L::TestEnvironmentOnly, true, A::Standard},
        {"5206", "data", G::Checked, L::Always, true, A::Standard},
        {"9001", "signin", G::IsSignIn, L::Always, true, A::PoolingArea},
        {"9002", "signout", G::WrapperOnly, L::Always, true, A::PoolingArea},
        {"9101", "fsuploadin", G::Checked, L::Always, true, A::PoolingArea},
        {"9102", "fsdownloadin", G::Checked, L::Always, true, A::Standard},
        // No row: what the generic send of any number gets.
        {"99999", "", G::WrapperOnly, L::Always, true, A::Standard},
        {" 9001", "", G::WrapperOnly, L::Always, true, A::Standard},
    };
    // SCOPED_TRACE names the number on every failing field, since one case checks five fields.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.infNo);
        // transactionRule returns a reference even for "99999" and " 9001", so the unknown rows
        // expect a default rule. That default has an empty node, WrapperOnly, Always, local
        // logging on and Standard. " 9001" shows the number is not trimmed before lookup.
        const TransactionRule &rule = transactionRule(QString::fromUtf8(c.infNo));
        EXPECT_EQ(rule.inputNode, QString::fromUtf8(c.node));
        EXPECT_EQ(rule.gate, c.gate);
        EXPECT_EQ(rule.dayLogReply, c.dayLogReply);
        EXPECT_EQ(rule.localLog, c.localLog);
        EXPECT_EQ(rule.area, c.area);
    }
}

// The logging rules follow the platform's number families on every row: the 13xx catalogue
// transactions keep no local row and may leave their reply out of the day log; the
// integrated queries 52xx (but 5206) log their reply only in the test environment.
TEST(TransactionTable, LoggingRulesOfEveryRow)
{
    // Walks every row, not just the sampled ones, so a new row that breaks the family rule fails
    // here.
    for (const TransactionRule &rule : transactionTable()) {
        SCOPED_TRACE(rule.infNo.toStdString());
        // Catalogue transactions are any number starting with "13"; they keep no local log row.
        const bool catalogue = rule.infNo.startsWith(QLatin1String("13"));
        // The integrated-query family is "52" numbers minus "5206", which logs its reply like any
        // other row.
        const bool integrated
            = rule.infNo.startsWith(QLatin1String("52")) && rule.infNo != QLatin1String("5206");
        EXPECT_EQ(rule.localLog, !catalogue);
        // Catalogue is tested first. So "1301" expects UnlessNoCatalogueLog, "5201" expects
        // TestEnvironmentOnly, and "5206" or "9001" expect Always.
        EXPECT_EQ(rule.dayLogReply, catalogue    ? ReplyLogRule::UnlessNoCatalogueLog
                                    : integrated ? ReplyLogRule::TestEnvironmentOnly
                                                 : ReplyLogRule::Always);
        // Pointer equality proves the lookup lands on this exact row, so no earlier row with the
        // same number hides it.
        EXPECT_EQ(findTransaction(rule.infNo), &rule);
    }
}
