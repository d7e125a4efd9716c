// The detail file the organisation uploads and the result file the centre returns.
#include "ReconciliationFiles.h"

#include "Query.h"
#include "support/PeakMemory.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace htsys;

namespace {

// The eight columns of the local detail list, in order. Written lines have seven fields, because
// czbz is read as a removal flag (-1) and never written.
const QStringList ListFields = {"setl_id",         "mdtrt_id", "psn_no",         "medfee_sumamt",
                                "fund_pay_sumamt", "acct_pay", "refd_setl_flag", "czbz"};
// The field types of the local detail list as the driver gives them.
const QVector<int> ListTypes
    = {QMetaType::QString, QMetaType::QString, QMetaType::QString,  QMetaType::Double,
       QMetaType::Double,  QMetaType::Double,  QMetaType::LongLong, QMetaType::LongLong};

// Builds an in-memory query with these rows and the driver's field types, so the writer formats by
// column type as it would for real data.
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
        // Past the first character outside ASCII the whole text is written in GBK.
        {"a text outside ASCII",
         {"S4", QStringLiteral("M4张三"), "P4", "1.00", "1.00", "0", 0, 0},
         "S4\tM4\xD5\xC5\xC8\xFD\tP4\t1.00\t1.00\t0.00\t0"},
        {"bytes and numbers where texts are",
         {QByteArray("S5"), 5, QByteArray(), "1.00", "1.00", "0", 0, 0},
         "S5\t5\tnull\t1.00\t1.00\t0.00\t0"},
    };
    // Double columns come out with two decimals, rounded, in whatever form they arrive: "-50"
    // becomes -50.00, 60.5 becomes 60.50, 12.345 becomes 12.35. A null or empty text becomes
    // "null" and a null number becomes 0, while the text "0" becomes 0.00. LongLong columns are
    // written as integers.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a one-row list, read at row 0.
        EXPECT_EQ(detailFileLine(*list({c.row}), 0), QByteArray(c.line));
    }

    // Other column types: booleans 1/0, date-times in full or "null".
    db::Query other;
    // The last column is named czbz, as in the list, so it is left out and each line has three
    // fields.
    other.setRows({"flag", "at", "none", "czbz"},
                  {{true, QDateTime(QDate(2024, 4, 12), QTime(9, 5, 7)), QVariant(), 0},
                   {QVariant(), QVariant(), QVariant(), 0}},
                  {QMetaType::Bool, QMetaType::QDateTime, QMetaType::QDateTime, QMetaType::Int});
    // A line alone carries no line end; the file writer adds it.
    EXPECT_EQ(detailFileLine(other, 0), "1\t2024-04-12 09:05:07\tnull");
    EXPECT_EQ(detailFileLine(other, 1), "0\tnull\tnull");
}

TEST(DetailFile, WritesEveryRowButTheRemovedOnesAndAddsThemUp)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("x.txt");
    // S2 has czbz -1 and is removed. S3 is a refund with negative amounts and refd_setl_flag 1.
    const auto q = list({{"S1", "M1", "P1", "100.10", "60.00", "10.05", 0, 0},
                         {"S2", "M2", "P2", "500.00", "400.00", "0", 0, -1},
                         {"S3", "M3", "P3", "-20.00", "-20.00", "0", 1, 0}});
    DetailFileTotals totals;
    QString error;
    int reported = 0;
    ASSERT_TRUE(writeDetailFile(*q, path, totals, &error, [&](int, int) { ++reported; }));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Each written line ends in CRLF, and S2 is absent.
    EXPECT_EQ(f.readAll(), "S1\tM1\tP1\t100.10\t60.00\t10.05\t0\r\n"
                           "S3\tM3\tP3\t-20.00\t-20.00\t0.00\t1\r\n");
    EXPECT_EQ(totals.count, 2);
    // Totals are in cents over the written rows only. medfee is 10010 - 2000 = 8010. fund is 6000
    // - 2000 = 4000. cash is (10010 - 1005) + (-2000 - 0) = 7005.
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

    // A folder that does not exist gives false with an error text.
    EXPECT_FALSE(
        writeDetailFile(*q, QDir(dir.path()).filePath("no/such/folder/x.txt"), totals, &error));
    EXPECT_FALSE(error.isEmpty());
}

// A text with a tab or a line break would shift the fields of its line at the centre: the
// file is refused, naming the row and its column, and not written.
TEST(DetailFile, ATextWithATabOrALineBreakIsRefusedByName)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("x.txt");
    struct Case
    {
        QVector<QVariant> row;
        const char *named;
    } cases[] = {
        {{"S2", "M\t2", "P2", "1.00", "1.00", "0", 0, 0}, "第2行（结算单ID S2）的mdtrt_id"},
        {{"S2", "M2", "P\n2", "1.00", "1.00", "0", 0, 0}, "第2行（结算单ID S2）的psn_no"},
        {{"S\r2", "M2", "P2", "1.00", "1.00", "0", 0, 0}, "的setl_id"},
        {{"S2", "M2", QByteArray("P\t2"), "1.00", "1.00", "0", 0, 0}, "的psn_no"},
        {{"S2", "M2", "P2", "1.00\t", "1.00", "0", 0, 0}, "的medfee_sumamt"},
    };
    // The bad row comes second, after a good one. The message names row 2 with its settlement id
    // and the column, and not even the good first row is written.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        DetailFileTotals totals;
        QString error;
        EXPECT_FALSE(writeDetailFile(*list({{"S1", "M1", "P1", "1.00", "1.00", "0", 0, 0}, c.row}),
                                     path, totals, &error));
        // "1.00\t" in a Double column is refused as well, so the check covers the stored value
        // before any number formatting.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    // A removed row is not written, whatever it holds.
    DetailFileTotals totals;
    // The error pointer may be null.
    EXPECT_TRUE(writeDetailFile(*list({{"S1", "M\t1", "P1", "1.00", "1.00", "0", 0, -1}}), path,
                                totals, nullptr));
}

TEST(DetailFile, NameTakesTheInstitutionAndThePeriod)
{
    // Institution code, then 3202, then the start and end dates without dashes.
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
    // A result line has ten fields: seven texts, then three amounts as doubles. "null" becomes
    // empty in the first three fields and the seventh, but is kept in msgid and the two fields
    // after it. Short lines are padded with "" and 0.0. Amounts that do not parse ("abc", "",
    // "1,5") become 0.0 and the row is still accepted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVector<QVariant> row;
        EXPECT_TRUE(detailResultRow(c.line, row));
        EXPECT_EQ(row, c.row);
    }
}

// An amount that is a number but none an amount can be is not read as a value.
TEST(ResultFile, AmountsThatAreNoAmountsRefuseTheRow)
{
    struct Case
    {
        const char *amounts; // the last three fields
        const char *named;
    } cases[] = {
        {"inf\t1\t1", "medfee_sumamt=inf"},
        {"1\tnan\t1", "fund_pay_sumamt=nan"},
        {"1\t1\t-INF", "acct_pay=-INF"},
        {"1\t1e20\t1", "fund_pay_sumamt=1e20"},
        {"123456789012345678\t1\t1", "medfee_sumamt=123456789012345678"},
        {"1e400\t1\t1", "medfee_sumamt=1e400"},
    };
    // Infinities, NaN, 1e20, an 18-digit integer and an overflowing 1e400 each refuse the row. The
    // reason is field=text as written, and the row passed in keeps its content.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amounts);
        QVector<QVariant> row{QStringLiteral("kept")};
        QString why;
        EXPECT_FALSE(
            detailResultRow(QByteArray("P1\tM1\tS1\tMSG1\t0\t0\tm\t") + c.amounts, row, &why));
        EXPECT_EQ(why, QString::fromLatin1(c.named));
        EXPECT_EQ(row, QVector<QVariant>{QStringLiteral("kept")});
    }
    QVector<QVariant> row;
    // The largest amount shown to pass has 14 digits before the point, and a negative acct_pay of
    // -5 is accepted.
    ASSERT_TRUE(detailResultRow("P1\tM1\tS1\tMSG1\t0\t0\tm\t99999999999999.99\t0\t-5", row));
    EXPECT_EQ(row[7], 99999999999999.99);
}

TEST(ResultFile, ReadsEveryLineOfUtf8Text)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("r.txt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A UTF-8 byte-order mark before the first field is dropped, so rows[0][0] is "P1". CRLF and
    // LF both end lines, and the short second line is padded.
    f.write("\xEF\xBB\xBFP1\tM1\tS1\tMSG1\t0\t0\t中心有本地无\t1\t1\t0\r\nP2\tM2\n");
    f.close();
    QVector<QVector<QVariant>> rows;
    ASSERT_TRUE(readDetailResultFile(path, rows, nullptr));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0], "P1");
    EXPECT_EQ(rows[0][6], "中心有本地无");
    EXPECT_EQ(rows[1][1], "M2");
    QString error;
    // A missing file gives false with an error text.
    EXPECT_FALSE(readDetailResultFile(QDir(dir.path()).filePath("none.txt"), rows, &error));
    EXPECT_FALSE(error.isEmpty());
}

// Blank lines carry no row; a row the reader refuses stops it, naming the line, with no rows.
TEST(ResultFile, BlankLinesAreSkippedAndARefusedRowIsNamed)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("r.txt");
    struct Case
    {
        const char *name;
        QByteArray content;
        // rows holds the expected row count, or -1 when the file is refused.
        int rows;      // -1: refused
        QString error; // part of the reason
    } cases[] = {
        {"blank lines around and between rows",
         "\r\n\n   \nP1\tM1\tS1\tMSG1\t0\t0\tm\t1\t1\t0\r\n\t\t\r\n\nP2\tM2\r\n\n", 2, ""},
        {"a line with no line end", "P1\tM1", 1, ""},
        {"an amount that is no amount",
         "P1\tM1\tS1\tMSG1\t0\t0\tm\t1\t1\t0\n\nP2\tM2\tS2\tMSG2\t0\t0\tm\tnan\t1\t0\n", -1,
         QStringLiteral("第3行（P2）的金额无法识别：medfee_sumamt=nan")},
        {"a line longer than any result line",
         "P1\n" + QByteArray(MaxResultLineBytes + 10, 'x') + "\n", -1, QStringLiteral("第2行超过")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.content);
        f.close();
        QVector<QVector<QVariant>> rows;
        QString error;
        EXPECT_EQ(readDetailResultFile(path, rows, &error), c.rows >= 0);
        // A refused file leaves no rows, not the ones read before it.
        EXPECT_EQ(rows.size(), qMax(0, c.rows));
        // An empty expected error is contained in any text, so cases that pass check nothing here.
        EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
    }
}

// 100 MB of empty lines hold nothing: the reader's memory stays within a few pieces of the
// file, however long it is.
TEST(ResultFile, ItsMemoryDoesNotGrowWithBlankLines)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("blank.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // One MiB of newlines written 100 times gives 100 MiB of blank lines, followed by a single
        // row.
        const QByteArray lines(1 << 20, '\n');
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(f.write(lines), lines.size());
        f.write("P1\tM1\tS1\tMSG1\t0\t0\tm\t1\t1\t0\r\n");
    }
    // Growth is measured from here, and the bound is scaled by SanitizerFactor.
    test::PeakMemory peak;
    QVector<QVector<QVariant>> rows;
    int calls = 0;
    ASSERT_TRUE(readDetailResultFile(path, rows, nullptr, [&](int) { ++calls; }));
    EXPECT_EQ(rows.size(), 1);
    // The callback runs while the blank lines are read, not only when rows are found.
    EXPECT_GT(calls, 100); // the screen stays alive while the lines are read
    EXPECT_LT(peak.growth(), test::PeakMemory::MB(8) * test::SanitizerFactor) << peak.growth();
}

TEST(ResultFile, OnlyPlainNamesInTheFolder)
{
    QTemporaryDir dir;
    // A link inside the folder to a file outside it; its name alone would pass.
    QFile::link("/etc/hostname", QDir(dir.path()).filePath("link.txt"));
    const struct
    {
        const char *name;
        bool plain;
    } cases[] = {{"result.zip", true}, {"结果.zip", true},  {"../x", false},
                 {"..", false},        {".", false},        {"/etc/passwd", false},
                 {"a/b.txt", false},   {"a\\b.txt", false}, {"C:x.txt", false},
                 {"", false},          {"link.txt", false}};
    // Only a bare, non-empty name is accepted: no separator of either kind, no drive prefix, not
    // "." or "..", and not a link. The reason is empty exactly when the name is accepted.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_EQ(isPlainFileName(dir.path(), QString::fromUtf8(c.name), &reason), c.plain);
        EXPECT_EQ(reason.isEmpty(), c.plain);
    }
}
