// Reading the first sheet of .xls and .xlsx workbooks as cell texts.
#include "Workbook.h"

#include "ExactDecimal.h"
#include "GridServices.h"
#include "Query.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace htsys;

namespace {

// A workbook written by the module's own export: title in row 1, captions in row 2, the
// rows from row 3 (code in column A, price in column B).
QString writeXlsx(const QString &folder)
{
    db::Query rows;
    rows.setRows({"code", "price"},
                 {{QString("X001"), 10.0},
                  {QString("X002"), 12.5},
                  {QString(), 9.0},
                  {QString("O'1\\"), 7.25},
                  {QString("X003"), QVariant()}},
                 {QMetaType::QString, QMetaType::Double});
    SheetLayout layout;
    layout.title = "医保支付价表";
    const QString path = folder + "/prices.xlsx";
    QString error;
    EXPECT_TRUE(writeDataSetSheet(rows, {{"医保编码", "code", 20}, {"支付价", "price", 10}}, layout,
                                  path, &error))
        << error.toStdString();
    return path;
}

} // namespace

TEST(Workbook, ReadsTheFirstSheetOfAnXlsWorkbook)
{
    Workbook book;
    QString error;
    ASSERT_TRUE(book.open(HTSYS_SOURCE_DIR "/tests/fixtures/prices.xls", &error))
        << error.toStdString();
    EXPECT_EQ(book.cellText(1, 1), "医保支付价表");
    EXPECT_EQ(book.cellText(3, 2), "X001");
    EXPECT_EQ(book.cellText(3, 17), "10");   // a number without decimals
    EXPECT_EQ(book.cellText(4, 17), "12.5"); // a text
    EXPECT_EQ(book.cellText(5, 2), "");      // an empty cell
    EXPECT_EQ(book.cellText(9, 2), "O'1\\");
    EXPECT_EQ(book.cellText(9, 17), "7.25");
    EXPECT_EQ(book.lastRow(), 9); // the second sheet is not read
    EXPECT_EQ(book.cellText(100, 100), "");
}

TEST(Workbook, ReadsTheFirstSheetOfAnXlsxWorkbook)
{
    QTemporaryDir dir;
    Workbook book;
    QString error;
    ASSERT_TRUE(book.open(writeXlsx(dir.path()), &error)) << error.toStdString();
    EXPECT_EQ(book.cellText(1, 1), "医保支付价表");
    EXPECT_EQ(book.cellText(2, 1), "医保编码");
    EXPECT_EQ(book.cellText(3, 1), "X001");
    EXPECT_EQ(book.cellText(3, 2), "10");
    EXPECT_EQ(book.cellText(4, 2), "12.5");
    EXPECT_EQ(book.cellText(5, 1), "");
    EXPECT_EQ(book.cellText(6, 1), "O'1\\");
    EXPECT_EQ(book.cellText(7, 2), "");
    EXPECT_EQ(book.lastRow(), 7);
}

TEST(Workbook, AFileThatIsNoWorkbookIsRefusedWithAReason)
{
    QTemporaryDir dir;
    for (const QByteArray &content :
         {QByteArray("code\tprice\r\n"), QByteArray("PK\x03\x04broken")}) {
        QFile f(dir.path() + "/not.xlsx");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        Workbook book;
        QString error;
        EXPECT_FALSE(book.open(f.fileName(), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(book.lastRow(), 0);
    }
    Workbook book;
    EXPECT_FALSE(book.open(dir.path() + "/missing.xls"));
}

TEST(Workbook, ColumnsOfCellReferences)
{
    EXPECT_EQ(workbookColumnOfReference("B3"), 2);
    EXPECT_EQ(workbookColumnOfReference("Q17"), 17);
    EXPECT_EQ(workbookColumnOfReference("AA10"), 27);
    EXPECT_EQ(workbookColumnOfReference("12"), 0);
}

TEST(ExactDecimalProduct, RoundsHalfAwayFromZeroAtTheWantedDecimals)
{
    const auto d = [](const char *text) {
        Decimal v;
        EXPECT_TRUE(Decimal::parse(QString::fromLatin1(text), &v)) << text;
        return v;
    };
    EXPECT_EQ(d("10.0000").multipliedBy(d("1.15"), 2).toString(), "11.50");
    EXPECT_EQ(d("10").multipliedBy(d("1.1"), 4).rescaled(2).toString(), "11.00");
    EXPECT_EQ(d("0.0045").multipliedBy(d("1"), 2).toString(), "0.00");
    EXPECT_EQ(d("0.005").multipliedBy(d("1"), 2).toString(), "0.01");
    EXPECT_EQ(d("-0.005").multipliedBy(d("1"), 2).toString(), "-0.01");
    EXPECT_EQ(d("3.333").multipliedBy(d("3"), 2).toString(), "10.00");
}
