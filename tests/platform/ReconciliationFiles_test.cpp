// The detail file the organisation uploads and the result file the centre returns.
#include "ReconciliationFiles.h"

#include "Query.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace htsys;

namespace {

const QStringList ListFields = {"setl_id",         "mdtrt_id", "psn_no",         "medfee_sumamt",
                                "fund_pay_sumamt", "acct_pay", "refd_setl_flag", "czbz"};
// The field types of the local detail list as the driver gives them.
const QVector<int> ListTypes
    = {QMetaType::QString, QMetaType::QString, QMetaType::QString,  QMetaType::Double,
       QMetaType::Double,  QMetaType::Double,  QMetaType::LongLong, QMetaType::LongLong};

std::unique_ptr<db::Query> list(const QVector<QVector<QVariant>> &rows)
{
    auto q = std::make_unique<db::Query>();
    q->setRows(ListFields, rows, ListTypes);
    return q;
}

} // namespace

TEST(DetailFile, LinesByColumnType)
{
    struct Case
    {
        const char *name;
        QVector<QVariant> row;
        const char *line;
    } cases[] = {
        {"exact decimals",
         {"S1", "M1", "P1", "112.00", "60.5", "0", 0, 0},
         "S1\tM1\tP1\t112.00\t60.50\t0.00\t0"},
        {"a refund",
         {"S2", "M2", "P2", "-50", "-50.00", "0.00", 1, 0},
         "S2\tM2\tP2\t-50.00\t-50.00\t0.00\t1"},
        {"empty texts and nulls",
         {"S3", "", QVariant(), QVariant(), 12.345, QVariant(), QVariant(), 0},
         "S3\tnull\tnull\t0\t12.35\t0\t0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detailFileLine(*list({c.row}), 0), QByteArray(c.line));
    }

    // Other column types: booleans 1/0, date-times in full or "null".
    db::Query other;
    other.setRows({"flag", "at", "none", "czbz"},
                  {{true, QDateTime(QDate(2024, 4, 12), QTime(9, 5, 7)), QVariant(), 0},
                   {QVariant(), QVariant(), QVariant(), 0}},
                  {QMetaType::Bool, QMetaType::QDateTime, QMetaType::QDateTime, QMetaType::Int});
    EXPECT_EQ(detailFileLine(other, 0), "1\t2024-04-12 09:05:07\tnull");
    EXPECT_EQ(detailFileLine(other, 1), "0\tnull\tnull");
}

TEST(DetailFile, WritesEveryRowButTheRemovedOnesAndAddsThemUp)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("x.txt");
    const auto q = list({{"S1", "M1", "P1", "100.10", "60.00", "10.05", 0, 0},
                         {"S2", "M2", "P2", "500.00", "400.00", "0", 0, -1},
                         {"S3", "M3", "P3", "-20.00", "-20.00", "0", 1, 0}});
    DetailFileTotals totals;
    QString error;
    int reported = 0;
    ASSERT_TRUE(writeDetailFile(*q, path, totals, &error, [&](int, int) { ++reported; }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "S1\tM1\tP1\t100.10\t60.00\t10.05\t0\r\n"
                           "S3\tM3\tP3\t-20.00\t-20.00\t0.00\t1\r\n");
    EXPECT_EQ(totals.count, 2);
    EXPECT_EQ(totals.medfeeCents, 8010);
    EXPECT_EQ(totals.fundCents, 4000);
    EXPECT_EQ(totals.cashCents, 10010 - 1005 - 2000); // fee minus account payment
    EXPECT_GT(reported, 0);

    // Only removed rows: an empty file and zero totals.
    ASSERT_TRUE(writeDetailFile(*list({{"S2", "M2", "P2", "500.00", "400.00", "0", 0, -1}}), path,
                                totals, &error));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(totals.count, 0);
    EXPECT_EQ(totals.medfeeCents, 0);

    EXPECT_FALSE(
        writeDetailFile(*q, QDir(dir.path()).filePath("no/such/folder/x.txt"), totals, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(DetailFile, NameTakesTheInstitutionAndThePeriod)
{
    EXPECT_EQ(detailFileBaseName("H33010000001", "2024-04-01", "2024-04-30"), "H33010000001"
                                                                              "3202"
                                                                              "20240401"
                                                                              "20240430");
}

TEST(ResultFile, LinesIntoRows)
{
    struct Case
    {
        const char *name;
        QByteArray line;
        QVector<QVariant> row;
    } cases[] = {
        {"a full line",
         "P1\tM1\tS1\tMSG1\t0\t0\t平\t10.00\t5.50\t2",
         {"P1", "M1", "S1", "MSG1", "0", "0", "平", 10.0, 5.5, 2.0}},
        {"null texts and a centre-only settlement",
         "null\tnull\tnull\tMSG2\t1\t101\tnull\t10\t5\t2",
         {"", "", "", "MSG2", "1", "101", "", 10.0, 5.0, 2.0}},
        // "null" is kept where it is data, not an empty field.
        {"null in msgid",
         "P3\tM3\tS3\tnull\tnull\tnull\tx\t1\t1\t1",
         {"P3", "M3", "S3", "null", "null", "null", "x", 1.0, 1.0, 1.0}},
        {"a short line", "P4\tM4", {"P4", "M4", "", "", "", "", "", 0.0, 0.0, 0.0}},
        {"a trailing tab after memo",
         "P5\tM5\tS5\tMSG5\t0\t0\tmemo\t",
         {"P5", "M5", "S5", "MSG5", "0", "0", "memo", 0.0, 0.0, 0.0}},
        {"amounts that are no numbers",
         "P6\tM6\tS6\tMSG6\t0\t0\tm\tabc\t\t1,5",
         {"P6", "M6", "S6", "MSG6", "0", "0", "m", 0.0, 0.0, 0.0}},
        {"empty fields between tabs count",
         "\t\tS7",
         {"", "", "S7", "", "", "", "", 0.0, 0.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detailResultRow(c.line), c.row);
    }
}

TEST(ResultFile, ReadsEveryLineOfUtf8Text)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("r.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xEF\xBB\xBFP1\tM1\tS1\tMSG1\t0\t0\t中心有本地无\t1\t1\t0\r\nP2\tM2\n");
    f.close();
    QVector<QVector<QVariant>> rows;
    ASSERT_TRUE(readDetailResultFile(path, rows, nullptr));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "P1");
    EXPECT_EQ(rows[0][6], "中心有本地无");
    EXPECT_EQ(rows[1][1], "M2");
    QString error;
    EXPECT_FALSE(readDetailResultFile(QDir(dir.path()).filePath("none.txt"), rows, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(ResultFile, OnlyPlainNamesInTheFolder)
{
    QTemporaryDir dir;
    QFile::link("/etc/hostname", QDir(dir.path()).filePath("link.txt"));
    const struct
    {
        const char *name;
        bool plain;
    } cases[] = {{"result.zip", true}, {"结果.zip", true},  {"../x", false},
                 {"..", false},        {".", false},        {"/etc/passwd", false},
                 {"a/b.txt", false},   {"a\\b.txt", false}, {"C:x.txt", false},
                 {"", false},          {"link.txt", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_EQ(isPlainFileName(dir.path(), QString::fromUtf8(c.name), &reason), c.plain);
        EXPECT_EQ(reason.isEmpty(), c.plain);
    }
}
