#include "support/SheetFiles.h"

#include <QFile>

#include <zip.h>

namespace htsys::test {

QString writeXlsxSheet(const QString &folder, const QByteArray &rowsXml, const QString &name)
{
    const QByteArray sheet
        = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
          "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
          "<sheetData>"
          + rowsXml + "</sheetData></worksheet>";
    const QString path = folder + QLatin1Char('/') + name;
    QFile::remove(path);
    int code = 0;
    zip_t *archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &code);
    if (!archive)
        return QString();
    // The buffer is read when the archive is closed, below.
    zip_source_t *source = zip_source_buffer(archive, sheet.constData(), sheet.size(), 0);
    if (!source
        || zip_file_add(archive, "xl/worksheets/sheet1.xml", source, ZIP_FL_ENC_UTF_8) < 0) {
        zip_source_free(source);
        zip_discard(archive);
        return QString();
    }
    return zip_close(archive) == 0 ? path : QString();
}

QByteArray xlsxNumberCell(const char *reference, int value)
{
    return QByteArray("<c r=\"") + reference + "\"><v>" + QByteArray::number(value) + "</v></c>";
}

QByteArray xlsxTextCell(const char *reference, const QString &text)
{
    return QByteArray("<c r=\"") + reference + "\" t=\"inlineStr\"><is><t>"
           + text.toHtmlEscaped().toUtf8() + "</t></is></c>";
}

} // namespace htsys::test
