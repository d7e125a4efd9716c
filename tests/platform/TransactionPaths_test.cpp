/*
 * Checks GetTransactionUrl against a table of transaction numbers, and the shape of
 * transactionPathRows. Each case expects one of three results: the base followed by a path, the
 * base alone for a row with an empty path, or an empty string for a number with no row. The lookup
 * is exact: "4101a", " 3505" and "3505 " find no row even though "4101A" and "3505" do. The row
 * test requires 141 distinct numbers and exactly 14 empty paths. Every other path must start with
 * one slash, end without one and hold no space.
 */
#include "TransactionPaths.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// Any base works, because every expectation is built as this base plus the case's suffix.
const QString base = QStringLiteral("https://ybpt.example:8443/api");

struct PathCase
{
    const char *infNo;
    const char *expected; // nullptr: no address at all
};

} // namespace

TEST(TransactionPaths, AddressOfEachKindOfRow)
{
    // An empty expected string still takes the first branch below, so "2303" must give exactly the
    // base, not an empty string.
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
        if (c.expected)
            EXPECT_EQ(url, base + QString::fromUtf8(c.expected)) << c.infNo;
        else
            EXPECT_TRUE(url.isEmpty()) << c.infNo << " gave " << url.toStdString();
    }
}

TEST(TransactionPaths, EmptyBaseGivesTheBarePath)
{
    // With an empty base the result is the bare path, so the address is the base with the path
    // appended and nothing added between them.
    EXPECT_EQ(GetTransactionUrl(QStringLiteral("9001"), QString()),
              QStringLiteral("/fsi/api/signInSignOutService/signIn"));
    // An empty path with an empty base yields an empty string, the same as a number with no row.
    EXPECT_EQ(GetTransactionUrl(QStringLiteral("2303"), QString()), QString());
}

TEST(TransactionPaths, EveryNumberOnceAndEveryPathWellFormed)
{
    const auto &rows = transactionPathRows();
    EXPECT_EQ(rows.size(), 141); // the platform's 140 numbers and "3301A"
    QSet<QString> numbers;
    int empty = 0;
    for (const auto &row : rows) {
        // A number seen twice fails here, naming it, so later rows never silently shadow earlier
        // ones.
        EXPECT_FALSE(numbers.contains(row.first)) << row.first.toStdString();
        numbers.insert(row.first);
        // Empty paths mean "the base address itself" and are only counted, not shape-checked.
        if (row.second.isEmpty()) {
            ++empty;
            continue;
        }
        // These three checks let base + path join with a single slash, given a base that does not
        // end in one.
        EXPECT_TRUE(row.second.startsWith(QLatin1Char('/'))) << row.first.toStdString();
        EXPECT_FALSE(row.second.endsWith(QLatin1Char('/'))) << row.first.toStdString();
        EXPECT_FALSE(row.second.contains(QLatin1Char(' '))) << row.first.toStdString();
    }
    EXPECT_EQ(empty, 14);
}
