// Reading the first sheet of .xls and .xlsx workbooks as cell texts.
#include "Workbook.h"

#include "ExactDecimal.h"
#include "GridServices.h"
#include "Query.h"
#include "support/PeakMemory.h"
#include "support/SheetFiles.h"

#include <QElapsedTimer>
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

QString writeSheet(const QString &folder, const QByteArray &rowsXml)
{
    const QString path = test::writeXlsxSheet(folder, rowsXml);
    EXPECT_FALSE(path.isEmpty());
    return path;
}

QByteArray numberCell(const char *reference, int value)
{
    return test::xlsxNumberCell(reference, value);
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
    EXPECT_EQ(workbookColumnOfReference("XFD1"), 16384);
    EXPECT_EQ(workbookColumnOfReference("12"), 0);
    // Beyond the last column, however many letters: never a wrapped-around number.
    EXPECT_EQ(workbookColumnOfReference("XFE1"), WorkbookMaxColumns + 1);
    EXPECT_EQ(workbookColumnOfReference("ZZZZZZZZZZZZZZ1"), WorkbookMaxColumns + 1);
    EXPECT_EQ(workbookCellReference(5, 2), "B5");
    EXPECT_EQ(workbookCellReference(1, 16384), "XFD1");
    EXPECT_EQ(workbookCellReference(4, 1048578), "BGQCX4");
}

// A sheet naming a cell beyond the format's last row or column is refused, naming it; before,
// such a cell wrapped onto another one or made the import walk two thousand million rows.
TEST(Workbook, ASheetBeyondTheFormatsBoundsIsRefusedNamingTheCell)
{
    QTemporaryDir dir;
    const struct
    {
        QByteArray rows;
        QString named;
    } cases[] = {
        {"<row r=\"2147483647\">" + numberCell("A2147483647", 1) + "</row>", "第2147483647行"},
        {"<row r=\"2147483648\"><c><v>1</v></c></row>", "第2147483648行"},
        {"<row r=\"4\">" + numberCell("BGQCX4", 1) + "</row>", "单元格BGQCX4"},
        {"<row r=\"3\">" + numberCell("XFE3", 1) + "</row>", "单元格XFE3"},
        {"<row r=\"1\">" + numberCell("AAAAAAA1", 1) + "</row>", "单元格AAAAAAA1"},
        {"<row r=\"1\">" + numberCell("A99999999999", 1) + "</row>", "单元格A99999999999"},
    };
    for (const auto &c : cases) {
        Workbook book;
        QString error;
        EXPECT_FALSE(book.open(writeSheet(dir.path(), c.rows), &error)) << c.rows.constData();
        EXPECT_TRUE(error.contains(c.named)) << error.toStdString();
        EXPECT_EQ(book.lastRow(), 0);
        EXPECT_EQ(book.cellText(5, 2), "");
    }
}

// The last row and column of the format are read where they are; only the rows that hold
// values are listed for a walk over the sheet.
TEST(Workbook, TheFormatsLastCellIsReadAndOnlyFilledRowsAreListed)
{
    QTemporaryDir dir;
    Workbook book;
    QString error;
    ASSERT_TRUE(book.open(writeSheet(dir.path(), "<row r=\"2\">" + numberCell("B2", 7) + "</row>"
                                                     + "<row r=\"4\">" + numberCell("B4", 8)
                                                     + "</row><row r=\"1048576\">"
                                                     + numberCell("XFD1048576", 9) + "</row>"),
                          &error))
        << error.toStdString();
    EXPECT_EQ(book.lastRow(), 1048576);
    EXPECT_EQ(book.rowsWithValues(), (QList<int>{2, 4, 1048576}));
    EXPECT_EQ(book.cellText(1048576, 16384), "9");
    EXPECT_EQ(book.cellText(4, 2), "8");
    EXPECT_EQ(book.cellText(5, 2), ""); // not another cell's value by a wrapped key
}

// What an .xlsx workbook may make the reader unpack and hold is bounded: a member that
// unpacks beyond the limit, or more cells than are kept, is refused with a message.
TEST(Workbook, AnXlsxWorkbookBeyondWhatIsHeldIsRefused)
{
    QTemporaryDir dir;
    {
        QByteArray rows;
        rows.reserve(WorkbookMaxCells * 24);
        for (int r = 1; r <= WorkbookMaxCells + 1; ++r)
            rows += "<row><c><v>1</v></c></row>";
        Workbook book;
        QString error;
        EXPECT_FALSE(book.open(writeSheet(dir.path(), rows), &error));
        EXPECT_TRUE(error.contains(QString::number(WorkbookMaxCells))) << error.toStdString();
        EXPECT_EQ(book.lastRow(), 0);
    }
    {
        // Spaces between rows: tiny packed, beyond the unpacked limit.
        QByteArray rows = "<row>" + numberCell("A1", 1) + "</row>";
        rows += QByteArray(WorkbookMaxMemberBytes, ' ');
        Workbook book;
        QString error;
        EXPECT_FALSE(book.open(writeSheet(dir.path(), rows), &error));
        EXPECT_TRUE(error.contains("MB")) << error.toStdString();
    }
}

// An .xlsx workbook's shared texts are held beside its cells and counted with them, in number
// and in bytes: a table past either bound is refused naming the bound, read no further than it
// (3.9 million one-character texts, 165 KB packed, raised the peak by 330 MB before), and a
// workbook within the bounds opens.
TEST(Workbook, AnXlsxWorkbooksSharedTextsAreCountedInWhatIsHeld)
{
    QTemporaryDir dir;
    const auto texts = [](qsizetype count, const QByteArray &last) {
        QByteArray items;
        items.reserve((count + 1) * 17 + last.size());
        for (qsizetype i = 0; i < count; ++i)
            items += "<si><t>a</t></si>";
        return items + "<si><t>" + last + "</t></si>";
    };
    const QByteArray longText(WorkbookMaxTextBytes / 4, 'x'); // half the bound's characters
    const struct
    {
        const char *name;
        QByteArray shared; // the table's items, the last one read by A1
        QByteArray rows;
        const char *refused; // the bound named; null: it opens, A1 showing the last text
        qint64 peakMB;       // the most the peak may grow by: the unpacked table and what the
                             // bounds let be held (0: not measured)
    } cases[] = {
        {"3.9 million texts", texts(3900000, "z"), "", "单元格与共享文本合计超过1000000个", 120},
        {"one text more than the cells held", texts(WorkbookMaxCells, "z"), "",
         "单元格与共享文本合计超过1000000个", 0},
        {"texts and cells together", texts(WorkbookMaxCells - 2, "z"),
         "<row r=\"1\">" + test::xlsxSharedTextCell("A1", WorkbookMaxCells - 2)
             + numberCell("B1", 7) + "</row>",
         "单元格与共享文本合计超过1000000个", 0},
        {"just within the cells held", texts(WorkbookMaxCells - 2, "z"),
         "<row r=\"1\">" + test::xlsxSharedTextCell("A1", WorkbookMaxCells - 2) + "</row>", nullptr,
         0},
        {"texts longer than the bytes held", texts(2, longText + longText + "x"), "",
         "文本超过64 MB", 0},
        {"a shared and an inline text together", texts(0, longText),
         "<row r=\"1\">" + test::xlsxSharedTextCell("A1", 0)
             + test::xlsxTextCell("B1", QString::fromLatin1(longText + "x")) + "</row>",
         "文本超过64 MB", 0},
        {"just within the bytes held", texts(0, longText),
         "<row r=\"1\">" + test::xlsxSharedTextCell("A1", 0)
             + test::xlsxTextCell("B1", QString::fromLatin1(longText.chopped(4))) + "</row>",
         nullptr, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = test::writeXlsxSheet(dir.path(), c.rows, "shared.xlsx", c.shared);
        ASSERT_FALSE(path.isEmpty());
        Workbook book;
        QString error;
        test::PeakMemory peak;
        const bool opened = book.open(path, &error);
        if (!c.refused) {
            ASSERT_TRUE(opened) << error.toStdString();
            const QByteArray last = c.shared.mid(c.shared.lastIndexOf("<t>") + 3).chopped(9);
            EXPECT_TRUE(book.cellText(1, 1) == QString::fromLatin1(last)) << last.left(20).data();
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.refused))) << error.toStdString();
        EXPECT_EQ(book.lastRow(), 0);
        if (c.peakMB) {
            EXPECT_LT(peak.growth(), test::PeakMemory::MB(c.peakMB) * test::SanitizerFactor)
                << peak.growth();
        }
    }
}

// A damaged .xls of 2.9 KB makes the BIFF library allocate without end; it is read apart,
// within bounded memory and time, and refused with a message while the module goes on.
TEST(Workbook, ADamagedXlsIsRefusedWithinBoundedMemoryAndTime)
{
    QElapsedTimer clock;
    clock.start();
    Workbook book;
    QString error;
    EXPECT_FALSE(book.open(HTSYS_SOURCE_DIR "/tests/fixtures/xls-unbounded-memory.xls", &error));
    EXPECT_TRUE(error.contains("无法读取")) << error.toStdString();
    EXPECT_LT(clock.elapsed(), 60000);
    EXPECT_EQ(book.lastRow(), 0);
    // The reader is still there for the next workbook.
    ASSERT_TRUE(book.open(HTSYS_SOURCE_DIR "/tests/fixtures/prices.xls", &error))
        << error.toStdString();
    EXPECT_EQ(book.cellText(3, 2), "X001");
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
