// Workbooks of the tests' own making: an .xlsx archive holding one sheet's rows as written.
#pragma once

#include <QByteArray>
#include <QString>

namespace htsys::test {

// Writes folder/name holding only the sheet "xl/worksheets/sheet1.xml" around rowsXml (the
// reader falls back to that path) and, when sharedItemsXml is given, the shared string table
// "xl/sharedStrings.xml" around it (<si> items); returns the path.
QString writeXlsxSheet(const QString &folder, const QByteArray &rowsXml,
                       const QString &name = QStringLiteral("sheet.xlsx"),
                       const QByteArray &sharedItemsXml = QByteArray());
// A number cell as a sheet writes it: <c r="B3"><v>7</v></c>.
QByteArray xlsxNumberCell(const char *reference, int value);
// A text cell written inline: <c r="B3" t="inlineStr"><is><t>text</t></is></c>.
QByteArray xlsxTextCell(const char *reference, const QString &text);
// A cell showing the shared string table's text at index: <c r="B3" t="s"><v>0</v></c>.
QByteArray xlsxSharedTextCell(const char *reference, int index);

} // namespace htsys::test
